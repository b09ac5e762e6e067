#pragma once
#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

// The pictures an RTF \pict group can hold, decoded for showing.
namespace richtext {

enum class BlipType { Unknown, Png, Jpeg, Dib, Wmf, Emf, WBitmap, MacPict };

struct PictureInfo {
    BlipType type = BlipType::Unknown;
    QByteArray data;          // the picture's bytes (hex or \bin already undone)
    int picW = 0, picH = 0;   // \picw \pich: pixels for bitmaps, 0.01 mm for metafiles
    int goalW = 0, goalH = 0; // \picwgoal \pichgoal, twips
    int scaleX = 100, scaleY = 100;
    int cropL = 0, cropT = 0, cropR = 0, cropB = 0;  // \piccrop*, twips
    bool damaged = false;     // bad hex, cut short or too large
};

struct DecodedPicture {
    QImage image;             // a placeholder when the bytes do not decode; null when encoded is set
    QByteArray encoded;       // an intact PNG, JPEG or BMP left for the document to decode when drawn
    QSize pixels;             // the picture's size in pixels
    QSizeF sizePt;            // the size it is shown at, in points
    bool decoded = false;
};

struct DecodeOptions {
    bool drawMetafiles = true;
    // Intact bitmaps are only checked (format and size) and left encoded.
    bool lazyBitmaps = false;
    qsizetype maxPixels = 40'000'000;
};

DecodedPicture decodePicture(const PictureInfo &info, const DecodeOptions &options = DecodeOptions());

// A light grey box with a cross, for pictures that cannot be shown.
QImage placeholderImage(QSizeF sizePt);

// Shown sizes are kept between 1 point and this many points on either side.
constexpr double MaxPictureSidePt = 2000.0;

// The DIB of \dibitmap (a BITMAPINFO and its bits) as a .bmp file; empty when the header is not
// sound.
QByteArray dibToBmp(const QByteArray &dib);

} // namespace richtext
