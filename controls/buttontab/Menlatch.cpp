#include "Menlatch.h"

#include "ctrlButtonTabMenu.h"

#include <QPalette>
#include <QWidget>

namespace Menlatch {

QWidget *create(const QString &progId, QWidget *parent)
{
    if (progId.compare(QLatin1String(ButtonTabMenuProgId), Qt::CaseInsensitive) == 0)
        return new ctrlButtonTabMenu(parent);
    return nullptr;
}

QString propertyNameForDispatchId(qint32 dispatchId)
{
    switch (dispatchId) {
    case DispatchId::Caption: return QStringLiteral("Caption");
    case DispatchId::BackColor: return QStringLiteral("BackColor");
    case DispatchId::BorderStyle: return QStringLiteral("BorderStyle");
    case DispatchId::BorderColor: return QStringLiteral("BorderColor");
    case DispatchId::Style: return QStringLiteral("Style");
    case DispatchId::EnterBackColor: return QStringLiteral("EnterBackColor");
    case DispatchId::SelectBackColor: return QStringLiteral("SelectBackColor");
    case DispatchId::FontSize: return QStringLiteral("FontSize");
    case DispatchId::Font: return QStringLiteral("Font");
    case DispatchId::Picture: return QStringLiteral("Picture");
    case DispatchId::Selected: return QStringLiteral("Selected");
    case DispatchId::IsHaveFocus: return QStringLiteral("IsHaveFocus");
    default: return {};
    }
}

double twipsPerPixel(double dotsPerInch)
{
    return dotsPerInch > 0 ? TwipsPerInch / dotsPerInch : TwipsPerPixelAt96Dpi;
}

double twipsPerPixelX(const QWidget *widget)
{
    return twipsPerPixel(widget ? widget->logicalDpiX() : 96);
}

double twipsPerPixelY(const QWidget *widget)
{
    return twipsPerPixel(widget ? widget->logicalDpiY() : 96);
}

QColor toQColor(OleColor color, const QPalette &palette)
{
    if ((color & SystemColorFlag) == 0)
        return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));

    // The system colour indices, each given the palette role that plays the same part here.
    using R = QPalette::ColorRole;
    static constexpr R roles[] = {
        R::Button,          // 0 scroll bar
        R::Dark,            // 1 desktop
        R::Highlight,       // 2 active caption
        R::Mid,             // 3 inactive caption
        R::Window,          // 4 menu
        R::Base,            // 5 window
        R::Shadow,          // 6 window frame
        R::WindowText,      // 7 menu text
        R::Text,            // 8 window text
        R::HighlightedText, // 9 caption text
        R::Button,          // 10 active border
        R::Button,          // 11 inactive border
        R::Mid,             // 12 application workspace
        R::Highlight,       // 13 highlight
        R::HighlightedText, // 14 highlighted text
        R::Button,          // 15 button face
        R::Dark,            // 16 button shadow
        R::PlaceholderText, // 17 grey text
        R::ButtonText,      // 18 button text
        R::WindowText,      // 19 inactive caption text
        R::Light,           // 20 button highlight
        R::Shadow,          // 21 3-D dark shadow
        R::Midlight,        // 22 3-D light
        R::ToolTipText,     // 23 info text
        R::ToolTipBase,     // 24 info background
    };
    const quint32 index = color & 0xFFFFu;
    if ((color & 0x7FFF0000u) != 0 || index >= std::size(roles))
        return QColor(Qt::black);
    return palette.color(QPalette::Active, roles[index]);
}

OleColor toOleColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return OleColor(rgb.red()) | (OleColor(rgb.green()) << 8) | (OleColor(rgb.blue()) << 16);
}

} // namespace Menlatch
