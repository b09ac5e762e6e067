/*
 * Reads, lists and creates the object characters of a QTextDocument, whose kind, size and source
 * are properties of their image formats. The text and count functions walk blocks and fragments
 * and ask objectKind what each fragment is, so that hidden holders drop out and a formula can give
 * its source. Creation runs the other way: the picture becomes a resource named after a key, a
 * format carrying that name is built, and a cursor inserts it. objectImage follows the name back
 * to the resource, so a format shows its picture only in a document that holds that resource.
 */
#include "RichTextObjects.h"

#include "RtfReader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace richtext {

ObjectKind objectKind(const QTextFormat &format)
{
    if (!format.isImageFormat())
        return ObjectKind::None;
    // A missing property reads as 0 and falls outside 1 to 4, so an ordinary image is None just as
    // text is. Callers that must tell the two apart test isImageFormat themselves.
    const int kind = format.intProperty(prop::Kind);
    if (kind < 1 || kind > 4)
        return ObjectKind::None;
    return ObjectKind(kind);
}

// Neighbouring object characters of equal format share one fragment, so the fragment's length is
// added and not 1: the same picture twice in a row counts 2.
int embeddedObjectCount(const QTextDocument &doc)
{
    int count = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            const ObjectKind kind = objectKind(fragment.charFormat());
            if (kind == ObjectKind::Hidden)
                continue;
            // A plain image format (pasted from elsewhere) counts as a picture too.
            count += fragment.length();
        }
    }
    return count;
}

QString plainText(const QTextDocument &doc)
{
    QString out;
    bool first = true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // The separator goes before each block but the first, so two paragraphs "a" and "b" give
        // "a\r\nb" and a single empty paragraph gives empty text.
        if (!first)
            out += QStringLiteral("\r\n");
        first = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            if (objectKind(fragment.charFormat()) == ObjectKind::Hidden)
                continue;
            QString text = fragment.text();
            // The document holds a line break inside a paragraph as U+2028; setPlainText makes the
            // opposite replacement.
            text.replace(QChar::LineSeparator, QLatin1Char('\v'));
            out += text;
        }
    }
    return out;
}

QString lineText(const QTextDocument &doc)
{
    QString out;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // Keeps the words of neighbouring paragraphs apart; simplified() takes away the surplus
        // blanks at the end, the leading one included.
        out += QLatin1Char(' ');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            switch (objectKind(format)) {
            case ObjectKind::Formula:
                // One object character per fragment of this format: each shows the source.
                for (qsizetype i = 0; i < fragment.text().size(); ++i)
                    out += QLatin1Char(' ') + format.stringProperty(prop::FormulaSource) + QLatin1Char(' ');
                break;
            case ObjectKind::None:
                // Plain image formats arrive here too; their U+FFFC is turned into a blank after
                // the loop.
                out += fragment.text();
                break;
            default:
                // Pictures, foreign objects and hidden holders add not even a blank, so "a", a
                // picture and "b" give "ab".
                break;
            }
        }
    }
    out.replace(QChar::ObjectReplacementCharacter, QLatin1Char(' '));
    return out.simplified();
}

QString lineTextOfRtf(const QString &storedRtf)
{
    if (storedRtf.isEmpty())
        return {};
    // One character above 0xFF switches the whole text to UTF-8; otherwise each character becomes
    // one byte. U+00E9 alone is passed on as E9, but next to a Chinese character as C3 A9.
    bool wide = false;
    for (const QChar c : storedRtf)
        wide = wide || c.unicode() > 0xFF;
    QTextDocument doc;
    ReadOptions options;
    // lineText uses no picture, so drawing metafiles would be wasted work.
    options.drawMetafiles = false;
    readRtf(wide ? storedRtf.toUtf8() : storedRtf.toLatin1(), &doc, options);
    return lineText(doc);
}

void setPlainText(QTextDocument *doc, const QString &text)
{
    QString normal = text;
    // The pair must go before the single "\r": in the other order "a\r\nb" would become "a\n\nb"
    // and gain an empty paragraph.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normal.replace(QLatin1Char('\v'), QChar::LineSeparator);
    doc->clear();
    QTextCursor cursor(doc);
    QTextCharFormat format;
    // The font is put into the character format itself, so the text does not depend on the
    // document's default font.
    format.setFontFamilies({defaultFontFamily()});
    format.setFontPointSize(DefaultFontPointSize);
    const QStringList paragraphs = normal.split(QLatin1Char('\n'));
    for (int i = 0; i < paragraphs.size(); ++i) {
        // A cleared document still has one empty block, which takes the first paragraph; inserting
        // a block for it too would leave an empty paragraph on top. Giving the format to the block
        // as well lets empty paragraphs keep the font.
        if (i > 0)
            cursor.insertBlock(QTextBlockFormat(), format);
        else
            cursor.setBlockCharFormat(format);
        cursor.insertText(paragraphs[i], format);
    }
}

QString addImageResource(QTextDocument *doc, const QVariant &picture, const QByteArray &key)
{
    // Names only need to be unique among the pictures of documents that exchange content; a
    // 64-bit hash of the picture's bytes with their length does that and costs little.
    const QString name = QStringLiteral("rtfimage:%1-%2")
                             .arg(qHash(key, 0), 16, 16, QLatin1Char('0'))
                             .arg(key.size());
    const QUrl url(name);
    // The first picture under a name stays and a later one with the same key is ignored, so the
    // key must identify the picture's content.
    if (!doc->resource(QTextDocument::ImageResource, url).isValid())
        doc->addResource(QTextDocument::ImageResource, url, picture);
    return name;
}

namespace {
QTextImageFormat sizedFormat(const QString &name, ObjectKind kind, QSize pixels, QSizeF sizePt)
{
    QTextImageFormat format;
    format.setName(name);
    // The size shown is in document units, 72 points being 96 units; the pixel size is stored
    // apart and does not affect the layout.
    format.setWidth(sizePt.width() * UnitsPerPoint);
    format.setHeight(sizePt.height() * UnitsPerPoint);
    format.setProperty(prop::Kind, int(kind));
    format.setProperty(prop::PixelWidth, pixels.width());
    format.setProperty(prop::PixelHeight, pixels.height());
    return format;
}
} // namespace

QTextImageFormat objectFormat(QTextDocument *doc, ObjectKind kind, const QImage &image, QSizeF sizePt,
                              const QByteArray &key)
{
    return sizedFormat(addImageResource(doc, image, key), kind, image.size(), sizePt);
}

// Nothing is decoded here, so the caller must supply the pixel size along with the bytes.
QTextImageFormat objectFormat(QTextDocument *doc, ObjectKind kind, const QByteArray &encoded, QSize pixels,
                              QSizeF sizePt, const QByteArray &key)
{
    return sizedFormat(addImageResource(doc, encoded, key), kind, pixels, sizePt);
}

QImage objectImage(const QTextDocument &doc, const QTextImageFormat &format)
{
    const QVariant resource = doc.resource(QTextDocument::ImageResource, QUrl(format.name()));
    if (resource.typeId() == QMetaType::QImage)
        return resource.value<QImage>();
    if (resource.typeId() == QMetaType::QPixmap)
        return resource.value<QPixmap>().toImage();
    // Encoded bytes are decoded afresh at each call and the result is not put back into the
    // document; a caller that needs the image repeatedly should keep it.
    if (resource.typeId() == QMetaType::QByteArray) {
        QImage image;
        image.loadFromData(resource.toByteArray());
        return image;
    }
    return QImage();
}

bool insertPicture(QTextCursor &cursor, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // No format was set on the reader, so the type comes from the content of the bytes. The
    // document is not touched until decoding has succeeded, so a false result leaves it as it was.
    const QByteArray type = reader.format();
    if (type != "png" && type != "jpeg")
        return false;
    // The limit is in megabytes; a picture needing more gives a null image and is refused below.
    reader.setAllocationLimit(256);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    // Shown at 96 dots per inch unless the picture says otherwise.
    const double dpmX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 96 / 0.0254;
    const double dpmY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 96 / 0.0254;
    // Pixels to metres to inches to points: 192 pixels at 96 dots per inch are 2 inches, hence 144
    // points.
    const QSizeF sizePt(image.width() / dpmX / 0.0254 * 72.0, image.height() / dpmY / 0.0254 * 72.0);
    QTextImageFormat format = objectFormat(cursor.document(), ObjectKind::Picture, image, sizePt, bytes);
    format.setProperty(prop::BlipData, bytes);
    format.setProperty(prop::BlipType, QString::fromLatin1(type));
    cursor.insertImage(format);
    return true;
}

QString defaultFontFamily()
{
    return QStringLiteral("宋体");
}

void applyDefaultFont(QTextDocument *doc)
{
    // Starting from the present font keeps its other attributes; only family and size change.
    QFont font = doc->defaultFont();
    font.setFamilies({defaultFontFamily()});
    font.setPointSizeF(DefaultFontPointSize);
    doc->setDefaultFont(font);
}

} // namespace richtext
