/*
 * Turns the picture data of an RTF group into something a document can show, together with its
 * size in points. decodePicture works out the intended size first, then either passes a bitmap on
 * still encoded after reading just its header, or decodes it, or draws a metafile by way of SVG.
 * Device-independent bitmaps first get a file header from dibToBmp so that the BMP reader takes
 * them. When no image results, a placeholder takes its place, so the caller has something to show
 * in either case.
 */
#include "RtfPicture.h"

#include "Metafile.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace richtext {

namespace {

QSizeF clampSize(QSizeF size)
{
    // NaN and infinity become 1 point, since qBound gives no useful answer for NaN.
    auto side = [](double v) { return std::isfinite(v) ? qBound(1.0, v, MaxPictureSidePt) : 1.0; };
    return QSizeF(side(size.width()), side(size.height()));
}

// Decodes a PNG, JPEG or BMP with a bound on the pixels it may allocate.
QImage readBitmap(const QByteArray &bytes, const char *format, qsizetype maxPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The limit is in megabytes at four bytes a pixel: 16,000,000 pixels give 61 + 1 = 62. It
    // still bounds the reading when the header gives no size for the check below.
    reader.setAllocationLimit(int(qMin<qsizetype>(maxPixels * 4 / (1024 * 1024) + 1, 512)));
    const QSize size = reader.size();
    // The product is formed in qsizetype, as two large int sides could overflow.
    if (size.isValid() && qsizetype(size.width()) * size.height() > maxPixels)
        return QImage();
    return reader.read();
}

// The size a PNG's header gives, when its header chunk is one every PNG reader takes (the checks
// libpng makes of it, its checksum included); an invalid size otherwise. It spares setting up an
// image reader for each picture of a part just to learn its size.
QSize pngHeaderSize(const QByteArray &png)
{
    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 33 bytes are the signature (8), the chunk's length (4), type (4), data (13) and checksum
    // (4).
    if (png.size() < 33 || std::memcmp(png.constData(), signature, 8) != 0)
        return QSize();
    const auto *d = reinterpret_cast<const uchar *>(png.constData());
    if (qFromBigEndian<quint32>(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0)
        return QSize();
    quint32 crc = 0xffffffffu;
    // The checksum covers the chunk's type and data, bytes 12 to 28, but not its length; the
    // stored value follows at byte 29.
    for (int i = 12; i < 29; ++i) {
        crc ^= d[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    if ((crc ^ 0xffffffffu) != qFromBigEndian<quint32>(d + 29))
        return QSize();
    const quint32 width = qFromBigEndian<quint32>(d + 16);
    const quint32 height = qFromBigEndian<quint32>(d + 20);
    const int depth = d[24], colour = d[25];
    if (width == 0 || height == 0 || width > 1'000'000 || height > 1'000'000)
        return QSize();
    bool depthFits = false;
    // The depths allowed depend on the colour type: a palette picture (3) has at most 8 bits, and
    // types 2, 4 and 6 have 8 or 16.
    switch (colour) {
    case 0: depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
    case 3: depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
    case 2: case 4: case 6: depthFits = depth == 8 || depth == 16; break;
    default: break;
    }
    if (!depthFits || d[26] != 0 || d[27] != 0 || d[28] > 1)
        return QSize();
    return QSize(int(width), int(height));
}

} // namespace

QImage placeholderImage(QSizeF sizePt)
{
    // 72 by 36 points give 96 by 48 pixels; each side is kept between 4 and 400, so a huge picture
    // gets a small placeholder that is stretched when shown.
    const QSize px(qBound(4, int(sizePt.width() * 96 / 72), 400), qBound(4, int(sizePt.height() * 96 / 72), 400));
    QImage image(px, QImage::Format_ARGB32);
    image.fill(QColor(240, 240, 240));
    QPainter p(&image);
    p.setPen(QColor(160, 160, 160));
    p.drawRect(0, 0, px.width() - 1, px.height() - 1);
    p.drawLine(0, 0, px.width() - 1, px.height() - 1);
    p.drawLine(0, px.height() - 1, px.width() - 1, 0);
    return image;
}

// Puts the 14-byte file header before a bitmap that lacks it. The hard part is the offset of the
// pixels, which depends on the header's kind and the palette; an empty result means that the
// headers do not fit the data.
QByteArray dibToBmp(const QByteArray &dib)
{
    if (dib.size() < 12)
        return QByteArray();
    const auto *d = reinterpret_cast<const uchar *>(dib.constData());
    const quint32 headerSize = qFromLittleEndian<quint32>(d);
    if (headerSize < 12 || headerSize > quint32(dib.size()))
        return QByteArray();
    quint32 paletteBytes = 0;
    // The old 12-byte header has its bit count at byte 10 and palette entries of three bytes, not
    // four.
    if (headerSize == 12) {
        const quint16 bits = qFromLittleEndian<quint16>(d + 10);
        if (bits <= 8)
            paletteBytes = (1u << bits) * 3;
    } else {
        if (headerSize < 40)
            return QByteArray();
        const quint16 bits = qFromLittleEndian<quint16>(d + 14);
        const quint32 compression = qFromLittleEndian<quint32>(d + 16);
        quint32 used = qFromLittleEndian<quint32>(d + 32);
        if (bits <= 8) {
            // A count of 0 stands for the full palette: 8 bits give 256 entries or 1024 bytes, so
            // with a 40-byte header the pixels start at 14 + 40 + 1024 = 1078.
            if (used == 0 || used > (1u << bits))
                used = 1u << bits;
            paletteBytes = used * 4;
        } else if (used <= 65536) {
            paletteBytes = used * 4;
        }
        // With a 40-byte header the colour masks follow it, three or four of 4 bytes each; longer
        // headers hold them inside.
        if (headerSize == 40 && (compression == 3 || compression == 6))
            paletteBytes += compression == 3 ? 12 : 16;
    }
    const quint64 offset = 14ull + headerSize + paletteBytes;
    if (offset > quint64(dib.size()) + 14)
        return QByteArray();
    QByteArray bmp;
    bmp.reserve(dib.size() + 14);
    uchar header[14] = {'B', 'M'};
    qToLittleEndian<quint32>(quint32(dib.size() + 14), header + 2);
    qToLittleEndian<quint32>(quint32(offset), header + 10);
    bmp.append(reinterpret_cast<const char *>(header), 14);
    bmp.append(dib);
    return bmp;
}

DecodedPicture decodePicture(const PictureInfo &info, const DecodeOptions &options)
{
    DecodedPicture out;
    QImage image;
    const bool metafile = info.type == BlipType::Wmf || info.type == BlipType::Emf;

    // The size the picture is meant to be shown at.
    QSizeF goal;
    // The goal size is in twips, so 1440 gives 72 points. Failing that, the picture's own size
    // counts: 2540 hundredths of a millimetre for a metafile, or 96 pixels for a bitmap, also give
    // 72 points. With neither, goal stays invalid and is settled later.
    if (info.goalW > 0 && info.goalH > 0)
        goal = QSizeF(info.goalW / 20.0, info.goalH / 20.0);
    else if (info.picW > 0 && info.picH > 0)
        goal = metafile ? QSizeF(info.picW / 2540.0 * 72.0, info.picH / 2540.0 * 72.0)
                        : QSizeF(info.picW * 0.75, info.picH * 0.75);
    // Scales are percentages; a missing one counts as 100, and 10000 (a hundredfold) is the most.
    const double sx = info.scaleX > 0 ? qMin(info.scaleX, 10000) / 100.0 : 1.0;
    const double sy = info.scaleY > 0 ? qMin(info.scaleY, 10000) / 100.0 : 1.0;

    // Here decoded means only that the header gave an acceptable size; the pixels have not been
    // read. Data marked as damaged, and sizes that are unknown or too large, go on to the full
    // decoding below.
    if (options.lazyBitmaps && !info.damaged
        && (info.type == BlipType::Png || info.type == BlipType::Jpeg || info.type == BlipType::Dib)) {
        const QByteArray bytes = info.type == BlipType::Dib ? dibToBmp(info.data) : info.data;
        QSize size = info.type == BlipType::Png ? pngHeaderSize(bytes) : QSize();
        if (!size.isValid()) {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, info.type == BlipType::Png ? "png" : info.type == BlipType::Jpeg ? "jpeg" : "bmp");
            size = reader.canRead() ? reader.size() : QSize();
        }
        if (size.isValid() && !size.isEmpty() && qsizetype(size.width()) * size.height() <= options.maxPixels) {
            if (!goal.isValid() || goal.isEmpty())
                goal = QSizeF(size.width() * 0.75, size.height() * 0.75);
            out.sizePt = clampSize(QSizeF(goal.width() * sx, goal.height() * sy));
            out.encoded = bytes;
            out.pixels = size;
            out.decoded = true;
            return out;
        }
    }

    switch (info.type) {
    case BlipType::Png:
        image = readBitmap(info.data, "png", options.maxPixels);
        break;
    case BlipType::Jpeg:
        image = readBitmap(info.data, "jpeg", options.maxPixels);
        break;
    case BlipType::Dib: {
        const QByteArray bmp = dibToBmp(info.data);
        if (!bmp.isEmpty())
            image = readBitmap(bmp, "bmp", options.maxPixels);
        break;
    }
    case BlipType::Wmf:
    case BlipType::Emf: {
        // Leaving the image null leads to the placeholder at the end, which still gets the
        // intended size.
        if (!options.drawMetafiles || info.data.isEmpty())
            break;
        const QByteArray svg = metafileToSvg(info.data, info.type == BlipType::Wmf ? MetafileKind::Wmf : MetafileKind::Emf);
        if (svg.isEmpty())
            break;
        QSizeF size = goal.isValid() && !goal.isEmpty() ? QSizeF(goal.width() * sx, goal.height() * sy) : QSizeF(200, 100);
        size = clampSize(size);
        // Drawn at twice the screen resolution, so printing and zooming stay sharp.
        const QSize px(qMin(4096, qRound(size.width() * 96 / 72 * 2)), qMin(4096, qRound(size.height() * 96 / 72 * 2)));
        // 72 points become 192 pixels; the cap of 4096 applies to each side separately.
        image = renderSvg(svg, px.expandedTo(QSize(1, 1)));
        break;
    }
    default:
        break;
    }

    // Without a stated size a decoded image counts 0.75 points a pixel, and a failed one gets 72
    // by 36 points.
    if (!goal.isValid() || goal.isEmpty()) {
        if (!image.isNull())
            goal = QSizeF(image.width() * 0.75, image.height() * 0.75);
        else
            goal = QSizeF(72, 36);
    }
    out.sizePt = clampSize(QSizeF(goal.width() * sx, goal.height() * sy));
    // Must be set from the image before the placeholder replaces it; it is how a caller tells the
    // two apart.
    out.decoded = !image.isNull();
    out.image = image.isNull() ? placeholderImage(out.sizePt) : image;
    out.pixels = out.image.size();
    return out;
}

} // namespace richtext
