#include "PartPicture.h"

#include "RichTextObjects.h"
#include "RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextObjectInterface>
#include <QUrl>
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
    QTextCursor c(&doc);
    c.beginEditBlock();
    while (doc.blockCount() > 1) {
        QTextBlock last = doc.lastBlock();
        if (last.length() > 1)
            break;
        c.movePosition(QTextCursor::End);
        c.deletePreviousChar();   // joins the empty paragraph to the one before it
    }
    c.endEditBlock();
}

// The pictures of a part (its own pictures, formulas, other programs' objects) as the part's
// drawing shows them. A picture shown at its own size lands on whole pixels and is copied pixel for
// pixel; a scaled one is smoothed. Pictures are drawn without edge antialiasing: on a scaled
// picture at a fractional position it costs several times the drawing itself, for a soft border
// of at most one pixel. Sizes and anything that is no picture are left to the document's own
// handler.
class PartPictureObjects : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit PartPictureObjects(QTextObjectInterface *standard) : m_standard(standard) {}

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override
    {
        return m_standard->intrinsicSize(doc, posInDocument, format);
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override
    {
        const QPixmap pixmap = picture(doc, format);
        if (pixmap.isNull()) {
            m_standard->drawObject(painter, rect, doc, posInDocument, format);
            return;
        }
        const QTransform transform = painter->combinedTransform();
        const QRectF target = transform.mapRect(rect);
        const QPainter::RenderHints hints = painter->renderHints();
        painter->setRenderHint(QPainter::Antialiasing, false);
        if (transform.type() <= QTransform::TxTranslate && std::abs(target.width() - pixmap.width()) < 0.01
            && std::abs(target.height() - pixmap.height()) < 0.01) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            const QPointF onPixels(std::round(target.left()), std::round(target.top()));
            painter->drawPixmap(rect.topLeft() + (onPixels - target.topLeft()), pixmap);
        } else {
            painter->drawPixmap(rect, pixmap, QRectF(pixmap.rect()));
        }
        painter->setRenderHint(QPainter::Antialiasing, hints.testFlag(QPainter::Antialiasing));
        painter->setRenderHint(QPainter::SmoothPixmapTransform, hints.testFlag(QPainter::SmoothPixmapTransform));
    }

private:
    // The picture of an object as a pixmap, as the document's own handler takes it. Pictures the
    // reader left encoded are decoded once and kept decoded in the document's resources.
    static QPixmap picture(QTextDocument *doc, const QTextFormat &format)
    {
        const QUrl url(format.toImageFormat().name());
        const QVariant resource = doc->resource(QTextDocument::ImageResource, url);
        switch (resource.typeId()) {
        case QMetaType::QPixmap:
            return resource.value<QPixmap>();
        case QMetaType::QImage:
            return QPixmap::fromImage(resource.value<QImage>());
        case QMetaType::QByteArray:
            break;
        default:
            return QPixmap();
        }
        const QByteArray bytes = resource.toByteArray();
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // The reader told the kind apart already; naming it spares probing every image format.
        const char *type = bytes.startsWith("\x89PNG") ? "png" : bytes.startsWith("\xff\xd8") ? "jpeg"
                         : bytes.startsWith("BM") ? "bmp" : nullptr;
        QImageReader reader(&buffer, type);
        const QPixmap pixmap = QPixmap::fromImage(reader.read());
        if (!pixmap.isNull())
            doc->addResource(QTextDocument::ImageResource, url, pixmap);
        return pixmap;
    }

    QTextObjectInterface *m_standard;
};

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
    // Lines keep the glyphs their layout shaped, so drawing does not shape the text again.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    QTextObjectInterface *standard = layout->handlerForObject(QTextFormat::ImageObject);
    PartPictureObjects objects(standard);
    if (standard)
        layout->registerHandler(QTextFormat::ImageObject, &objects);

    // The drawing of the cell: its content and the foot below it, as wide as the cell and its
    // outer edge.
    const double contentPx = layout->documentSize().height();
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
    layout->draw(&painter, context);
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

#include "PartPicture.moc"
