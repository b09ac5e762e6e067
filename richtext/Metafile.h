#pragma once
#include <QByteArray>
#include <QImage>
#include <QSizeF>

// Windows metafiles (WMF, EMF) are turned into SVG by a separate converter program
// (quorin-metafile, beside the program), so a malformed metafile can never take the program down
// with it; the SVG is drawn with QtSvg, a CJK font standing in for the Chinese fonts it names.
namespace richtext {

enum class MetafileKind { Wmf, Emf };

// The SVG text of the metafile; empty when it could not be converted in time.
QByteArray metafileToSvg(const QByteArray &data, MetafileKind kind);

// Draws SVG into an image of the given pixel size (transparent background); null when the SVG
// does not load. Font families are replaced by the CJK stand-in.
QImage renderSvg(const QByteArray &svg, QSize pixels);

// The font that stands in for the fonts metafiles name.
QString cjkStandInFont();

// Where the converter program is looked for (beside the running program unless
// QUORIN_METAFILE_TOOL names it).
QString metafileToolPath();

} // namespace richtext
