/*
 * Turns a QTextDocument into docx blocks, one paragraph per text block, in document order.
 * documentBlocks walks the fragments of a block: text takes its formatting from runFormat and
 * becomes runs, while image fragments go to the caller's classifier, whose answer decides between
 * nothing, a math run and a picture. A formula that cannot be converted takes the picture path,
 * where pictureOf tries the stored bytes first and the document's image resource second. Nothing
 * is kept between calls.
 */
#include "RichContent.h"
#include "FormulaMath.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

namespace exchange {

// The default kind is Picture and the stored bytes are empty, so pictureOf goes straight to the
// image resource.
EmbeddedObject picturesOnly(const QTextImageFormat &) { return {}; }

namespace {

docx::RunFormat runFormat(const QTextCharFormat &f)
{
    docx::RunFormat r;
    // Weights from Bold upwards count as bold, so DemiBold text is written as not bold.
    r.bold = f.fontWeight() >= QFont::Bold;
    r.italic = f.fontItalic();
    r.underline = f.fontUnderline();
    r.strike = f.fontStrikeOut();
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        r.verticalAlign = docx::RunFormat::VerticalAlign::Superscript;
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        r.verticalAlign = docx::RunFormat::VerticalAlign::Subscript;
    // Set only when the text carries a point size of its own; otherwise pointSize keeps its
    // default.
    if (f.hasProperty(QTextFormat::FontPointSize))
        r.pointSize = f.fontPointSize();
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty())
        r.fontFamily = families.front();
    // Plain black is left out, just like a missing colour. For others, "#ff0000" loses its "#" and
    // becomes "FF0000".
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
        const QColor c = f.foreground().color();
        if (c != Qt::black)
            r.color = c.name().mid(1).toUpper();
    }
    return r;
}

docx::Paragraph::Alignment alignmentOf(Qt::Alignment a)
{
    // Flags are tested one at a time because the value may also hold a vertical part. Left
    // alignment matches none of them and ends as Default.
    if (a & Qt::AlignHCenter)
        return docx::Paragraph::Alignment::Center;
    if (a & Qt::AlignRight)
        return docx::Paragraph::Alignment::Right;
    if (a & Qt::AlignJustify)
        return docx::Paragraph::Alignment::Justify;
    return docx::Paragraph::Alignment::Default;
}

QByteArray pngOf(const QImage &image)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    return out;
}

// The format of picture bytes when they are PNG or JPEG (written as they are), otherwise empty.
QString keptFormat(const QByteArray &bytes, QSize *size)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // The reader detects the format from the content, so a wrongly stated type does no harm here.
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg")
        return {};
    // A picture without a readable size is turned down as well, so *size is written only together
    // with a non-empty answer.
    const QSize s = reader.size();
    if (!s.isValid() || s.isEmpty())
        return {};
    *size = s;
    return QString::fromLatin1(format);
}

// The picture of an object: its stored PNG or JPEG bytes as they are, otherwise its image resource
// as PNG; shown at the object's size.
std::optional<docx::Picture> pictureOf(const QTextDocument &doc, const QTextImageFormat &f, const EmbeddedObject &obj)
{
    docx::Picture p;
    QSize pixels;
    if (!obj.pictureData.isEmpty()) {
        const QString format = keptFormat(obj.pictureData, &pixels);
        if (!format.isEmpty()) {
            p.data = obj.pictureData;
            p.extension = format;
        }
    }
    // Also reached when stored bytes exist in some other format: those are not converted, the
    // image resource takes their place.
    if (p.data.isEmpty()) {
        const QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(f.name()));
        if (res.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = res.toByteArray();
            const QString format = keptFormat(bytes, &pixels);
            if (!format.isEmpty()) {
                p.data = bytes;
                p.extension = format;
            }
        }
        if (p.data.isEmpty()) {
            QImage image;
            if (res.typeId() == QMetaType::QImage)
                image = res.value<QImage>();
            else if (res.typeId() == QMetaType::QPixmap)
                image = res.value<QPixmap>().toImage();
            else if (res.typeId() == QMetaType::QByteArray)
                image.loadFromData(res.toByteArray());
            // No decodable image means no picture, and documentBlocks then leaves the object out.
            if (image.isNull())
                return std::nullopt;
            p.data = pngOf(image);
            p.extension = QStringLiteral("png");
            pixels = image.size();
        }
    }
    // Document units are pixels at 96 dots per inch: 9525 EMU each.
    const double w = f.width() > 0 ? f.width() : pixels.width();
    // Width and height fall back to the pixel size independently of each other.
    const double h = f.height() > 0 ? f.height() : pixels.height();
    // A width of 96 gives 96 * 9525 = 914400 EMU, one inch. The lower bound of 1 keeps a tiny size
    // from rounding to zero.
    p.widthEmu = qMax<qint64>(1, qRound64(w * 9525));
    p.heightEmu = qMax<qint64>(1, qRound64(h * 9525));
    return p;
}

} // namespace

std::vector<docx::Block> documentBlocks(const QTextDocument &document, const ObjectClassifier &classify)
{
    std::vector<docx::Block> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        docx::Paragraph p;
        p.alignment = alignmentOf(block.blockFormat().alignment());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const QTextCharFormat cf = frag.charFormat();
            const QString text = frag.text();
            if (cf.isImageFormat()) {
                const QTextImageFormat imf = cf.toImageFormat();
                // Neighbouring objects with the same format share one fragment, so each
                // replacement character in it stands for one object.
                for (qsizetype i = 0; i < text.size(); ++i) {
                    if (text[i] != QChar::ObjectReplacementCharacter)
                        continue;
                    const EmbeddedObject obj = classify(imf);
                    if (obj.kind == EmbeddedObject::Kind::Hidden)
                        continue;
                    if (obj.kind == EmbeddedObject::Kind::Formula) {
                        QString plain;
                        if (auto omml = formulaToOmml(obj.formulaSource, &plain)) {
                            p.runs.push_back(docx::Run::math(*omml, plain));
                            // Goes on to the next character. When the conversion fails, control
                            // drops to the picture code below instead.
                            continue;
                        }
                    }
                    if (auto pic = pictureOf(document, imf, obj)) {
                        docx::Run r = docx::Run::image(*pic);
                        p.runs.push_back(r);
                    }
                }
                continue;
            }
            const docx::RunFormat rf = runFormat(cf);
            QString piece;
            // Ends the run collected so far. It must run before a line break is added, so "ab",
            // break, "cd" gives three runs in that order.
            auto flush = [&] {
                if (!piece.isEmpty())
                    p.runs.push_back(docx::Run::plain(piece, rf));
                piece.clear();
            };
            for (const QChar c : text) {
                if (c == QChar::LineSeparator || c == QLatin1Char('\v')) {
                    flush();
                    p.runs.push_back(docx::Run::lineBreak());
                } else if (c == QChar::ObjectReplacementCharacter) {
                    // an object without an image format: nothing to show
                } else {
                    piece += c;
                }
            }
            flush();
        }
        // A block without text still adds its empty paragraph, which keeps blank lines.
        out.push_back(docx::paragraphBlock(std::move(p)));
    }
    if (out.empty())
        out.push_back(docx::paragraphBlock(docx::Paragraph{}));
    return out;
}

} // namespace exchange
