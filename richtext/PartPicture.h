#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <stdexcept>

// Pictures of rich parts: a part's RTF laid out in one borderless table cell of fixed width at the
// part's default size of 10 points, its trailing empty paragraphs removed, drawn, and cropped with
// the cell's arithmetic. The picture is stored as PNG data under the part's file name (readers load
// pictures by their content). No clipboard and no outside program take part.
namespace richtext {

// Width of the cell a part is laid out in, in points.
constexpr double PartCellWidthPt = 425.0;
// Default text size of parts, in points.
constexpr double PartDefaultPointSize = 10.0;
// Resolution the picture is drawn at.
constexpr double PartDotsPerInch = 96.0;

// The crop of a part's drawing, in twips: the drawing less 250 twips at its foot, and the cell's
// width plus 150 twips. A drawing no higher than 250 twips keeps one pixel row (15 twips), so a
// part always has a picture.
struct PartCrop {
    double widthTwips = 0;
    double heightTwips = 0;
};
PartCrop partPictureCrop(double drawingHeightTwips, double cellWidthPt = PartCellWidthPt);

// The part drawn and cropped (white background).
QImage renderPartPicture(const QByteArray &rtf);

class PartPictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether a rich part's picture must be drawn again at a save: only when its RTF differs from the
// RTF stored with the picture, or there is no picture. A part saved unchanged keeps the picture it
// has, so pictures made by other programs are not replaced by a redrawing of lesser quality.
bool partPictureNeedsDrawing(const QByteArray &rtf, const QByteArray &storedRtf, const QString &storedPictureName);

// Draws the part and writes it into the folder as strPicName + ".bmp" (PNG data); when the PNG
// cannot be made the drawing is written as a Windows bitmap under strPicName + ".wmf" instead, and
// that name is returned. Returns the file name without a folder. The folder is created when it is
// missing; a file of the same name is replaced. Raises PartPictureError when the name is no plain
// file name or the file cannot be written.
QString BuildPictureWithRtf(const QByteArray &strRtf, const QString &strPicName, const QString &folder);

} // namespace richtext
