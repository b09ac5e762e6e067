#include "PartPicture.h"

#include "RichTextObjects.h"
#include "RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <cmath>

namespace richtext {

namespace {

constexpr double TwipsPerPixel = 1440.0 / PartDotsPerInch;
// The drawing of a cell carries this much below its last line (the row's end), which the crop
// takes off again.
constexpr double FootTwips = 250.0;
constexpr double CellPaddingPt = 5.4;

// Trailing empty paragraphs go; a part whose only paragraph is empty keeps it.
void removeTrailingEmptyParagraphs(QTextDocument &doc)
{
    while (doc.blockCount() > 1) {
        QTextBlock last = doc.lastBlock();
        if (last.length() > 1)
            break;
        QTextCursor c(&doc);
        c.movePosition(QTextCursor::End);
        c.deletePreviousChar();   // joins the empty paragraph to the one before it
    }
}

bool isPlainFileName(const QString &name)
{
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c == QLatin1Char(':'))
            return false;
    return true;
}

} // namespace

PartCrop partPictureCrop(double drawingHeightTwips, double cellWidthPt)
{
    PartCrop crop;
    crop.heightTwips = std::max(drawingHeightTwips - FootTwips, TwipsPerPixel);
    crop.widthTwips = cellWidthPt * 20.0 + 150.0;
    return crop;
}

QImage renderPartPicture(const QByteArray &rtf)
{
    QTextDocument doc;
    ReadOptions options;
    options.defaultHalfPoints = int(PartDefaultPointSize * 2);
    readRtf(rtf, &doc, options);
    removeTrailingEmptyParagraphs(doc);
    doc.setDocumentMargin(0);
    // The cell's text area: its width less the padding on both sides.
    const double unitsPerPt = PartDotsPerInch / 72.0;
    doc.setTextWidth((PartCellWidthPt - 2 * CellPaddingPt) * unitsPerPt);

    // The drawing of the cell: its content and the foot below it, as wide as the cell and its
    // outer edge.
    const double contentPx = doc.documentLayout()->documentSize().height();
    const double drawingTwips = contentPx * TwipsPerPixel + FootTwips;
    const PartCrop crop = partPictureCrop(drawingTwips);
    const int width = std::max(1, int(std::lround(crop.widthTwips / TwipsPerPixel)));
    const int height = std::max(1, int(std::lround(crop.heightTwips / TwipsPerPixel)));

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int dpm = int(std::lround(PartDotsPerInch / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(CellPaddingPt * unitsPerPt, 0);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = QRectF(-CellPaddingPt * unitsPerPt, 0, width, height);
    doc.documentLayout()->draw(&painter, context);
    painter.end();
    return image;
}

bool partPictureNeedsDrawing(const QByteArray &rtf, const QByteArray &storedRtf, const QString &storedPictureName)
{
    return storedPictureName.trimmed().isEmpty() || rtf != storedRtf;
}

QString BuildPictureWithRtf(const QByteArray &strRtf, const QString &strPicName, const QString &folder)
{
    if (!isPlainFileName(strPicName))
        throw PartPictureError("picture name is not a plain file name: " + strPicName.toStdString());
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        throw PartPictureError("cannot create the picture folder " + folder.toStdString());
    const QImage image = renderPartPicture(strRtf);

    QByteArray data;
    QString fileName = strPicName + QStringLiteral(".bmp");
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG") || data.isEmpty()) {
            data.clear();
            buffer.close();
            buffer.setData(QByteArray());
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "BMP");
            data = buffer.data();
            fileName = strPicName + QStringLiteral(".wmf");
        }
    }
    if (data.isEmpty())
        throw PartPictureError("the part's picture could not be encoded");
    QSaveFile file(dir.filePath(fileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw PartPictureError("cannot write " + dir.filePath(fileName).toStdString());
    // A picture of the other kind left by an earlier save is no longer the part's picture.
    const QString other = strPicName + (fileName.endsWith(QLatin1String(".bmp")) ? QStringLiteral(".wmf") : QStringLiteral(".bmp"));
    QFile::remove(dir.filePath(other));
    return fileName;
}

} // namespace richtext
