#pragma once
#include <QColor>
#include <QString>
#include <QtGlobal>

class QPalette;
class QWidget;

#if defined(MENLATCH_LIBRARY)
#define MENLATCH_EXPORT Q_DECL_EXPORT
#else
#define MENLATCH_EXPORT Q_DECL_IMPORT
#endif

// The Menlatch control library: the button-tab header control and the few helpers a host needs to
// site it (creation by name, twips, OLE colours, the dispatch identifiers stored window data uses).
namespace Menlatch {

// The name a host creates the control by.
inline constexpr char ButtonTabMenuProgId[] = "Menlatch.ctrlButtonTabMenu";

// Creates the control named progId (compared without regard to case) as a child of parent.
// Returns nullptr for a name this library does not know.
MENLATCH_EXPORT QWidget *create(const QString &progId, QWidget *parent = nullptr);

// Dispatch identifiers of the control's properties. Hosts that bind by identifier rather than by
// name (the tab-header windows set Selected this way) use these.
namespace DispatchId {
inline constexpr qint32 Caption = 0x6803000B;
inline constexpr qint32 BackColor = 0x6803000A;
inline constexpr qint32 BorderStyle = 0x68030009;
inline constexpr qint32 BorderColor = 0x68030008;
inline constexpr qint32 Style = 0x68030007;
inline constexpr qint32 EnterBackColor = 0x68030006;
inline constexpr qint32 SelectBackColor = 0x68030005;
inline constexpr qint32 FontSize = 0x68030004;
inline constexpr qint32 Font = 0x68030003;
inline constexpr qint32 Picture = 0x68030002;
inline constexpr qint32 Selected = 0x68030001;
inline constexpr qint32 IsHaveFocus = 0x68030000;
}

// The property name behind a dispatch identifier, empty when there is none.
MENLATCH_EXPORT QString propertyNameForDispatchId(qint32 dispatchId);

// Lengths: the control is laid out in twips. 1440 twips make an inch, so at 96 dpi a pixel is 15.
inline constexpr double TwipsPerInch = 1440.0;
inline constexpr double TwipsPerPixelAt96Dpi = 15.0;
MENLATCH_EXPORT double twipsPerPixel(double dotsPerInch);
// Twips per pixel of widget's screen (horizontal and vertical).
MENLATCH_EXPORT double twipsPerPixelX(const QWidget *widget);
MENLATCH_EXPORT double twipsPerPixelY(const QWidget *widget);

// OLE colours: 0x00BBGGRR for a fixed colour, 0x80000000 plus an index for a system colour.
using OleColor = quint32;
inline constexpr OleColor SystemColorFlag = 0x80000000u;
inline constexpr OleColor ButtonFace = SystemColorFlag | 15u;
// The colour an OLE colour stands for; system colours are taken from palette.
MENLATCH_EXPORT QColor toQColor(OleColor color, const QPalette &palette);
// The fixed OLE colour of an RGB colour.
MENLATCH_EXPORT OleColor toOleColor(const QColor &color);

} // namespace Menlatch
