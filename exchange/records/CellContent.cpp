/*
 * Converts one parsed table cell into stored text, either plain with "\r\n" between paragraphs or
 * rich as RTF. For the rich form, cellToRtf fills a temporary QTextDocument through
 * cellToDocument, which flattens nested tables into a list of paragraphs and passes their runs in
 * order to insertRun. The runs share one cursor, so the order of insertion is the order of the
 * content. Pictures and formulas go in as inline objects, and a formula that cannot be converted
 * falls back to its text.
 */
#include "CellContent.h"

#include "Formula.h"
#include "OmmlFormula.h"
#include "RichTextObjects.h"
#include "RtfPicture.h"
#include "RtfWriter.h"

#include <QBuffer>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace exchange {

namespace {

// Shown sizes: 914400 EMU per inch, 12700 per point.
constexpr double EmuPerPoint = 12700.0;

// The result points into the given blocks, so the cell must outlive the list and stay unchanged
// while it is used.
void collectParagraphs(const std::vector<docx::Block> &blocks, std::vector<const docx::Paragraph *> &out, int depth = 0)
{
    for (const docx::Block &b : blocks) {
        if (!b.isTable()) {
            out.push_back(&b.paragraph);
            continue;
        }
        // The cell itself is depth 0, so tables are opened down to nine levels; one met at depth 9
        // is skipped, which bounds the recursion.
        if (depth > 8)
            continue;
        // A table inside the cell: its cells' paragraphs in reading order.
        for (const docx::Row &row : b.table.front().rows)
            for (const docx::Cell &c : row.cells)
                collectParagraphs(c.blocks, out, depth + 1);
    }
}

// Sets just the properties the run states. The others stay absent from the format, so the
// document's default font shows through.
QTextCharFormat charFormat(const docx::RunFormat &f)
{
    QTextCharFormat cf;
    if (f.bold)
        cf.setFontWeight(QFont::Bold);
    if (f.italic)
        cf.setFontItalic(true);
    if (f.underline)
        cf.setFontUnderline(true);
    if (f.strike)
        cf.setFontStrikeOut(true);
    if (f.verticalAlign == docx::RunFormat::VerticalAlign::Superscript)
        cf.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (f.verticalAlign == docx::RunFormat::VerticalAlign::Subscript)
        cf.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (f.pointSize > 0 && f.pointSize <= 1638)
        cf.setFontPointSize(f.pointSize);
    if (!f.fontFamily.isEmpty())
        cf.setFontFamilies({f.fontFamily});
    // Six characters are taken as RRGGBB, so "FF0000" is parsed as "#FF0000". Word's "auto" fails
    // the length test and six characters that are not hex fail isValid(); both keep the default
    // colour.
    if (f.color.size() == 6) {
        const QColor c(QLatin1Char('#') + f.color);
        if (c.isValid())
            cf.setForeground(c);
    }
    return cf;
}

Qt::Alignment alignment(docx::Paragraph::Alignment a)
{
    switch (a) {
    case docx::Paragraph::Alignment::Center: return Qt::AlignHCenter;
    case docx::Paragraph::Alignment::Right: return Qt::AlignRight;
    case docx::Paragraph::Alignment::Justify: return Qt::AlignJustify;
    case docx::Paragraph::Alignment::Left:
    case docx::Paragraph::Alignment::Default: break;
    }
    return Qt::AlignLeft;
}

// Size in points: 914400 EMU / 12700 = 72 pt, one inch. If either side is missing, both come from
// the pixels, so 96 pixels give 72 pt. Each side is then held between 1 and MaxPictureSidePt on
// its own.
QSizeF shownSize(const docx::Picture &p, QSize pixels)
{
    QSizeF pt(p.widthEmu / EmuPerPoint, p.heightEmu / EmuPerPoint);
    if (pt.width() <= 0 || pt.height() <= 0)
        pt = QSizeF(pixels.width() * 0.75, pixels.height() * 0.75);   // 96 dots per inch
    return QSizeF(qBound(1.0, pt.width(), richtext::MaxPictureSidePt), qBound(1.0, pt.height(), richtext::MaxPictureSidePt));
}

// A Windows metafile in a document may carry the 22-byte placeable header, which RTF leaves out.
QByteArray withoutPlaceableHeader(const QByteArray &wmf)
{
    // The size test comes first so that the four reads stay in range. The casts matter because a
    // plain char may be signed and would never equal a value above 0x7F.
    if (wmf.size() > 22 && quint8(wmf[0]) == 0xD7 && quint8(wmf[1]) == 0xCD && quint8(wmf[2]) == 0xC6
        && quint8(wmf[3]) == 0x9A)
        return wmf.mid(22);
    return wmf;
}

// Writes 64 bytes, 128 digits, to a line. The newline before the first byte is needed too: it ends
// the control word in front, since digits directly after "\pichgoal1440" would be read as part of
// its number.
QByteArray hexLines(const QByteArray &data)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(data.size() * 2 + data.size() / 64 + 2);
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (i % 64 == 0)
            out += '\n';
        out += hex[quint8(data[i]) >> 4];
        out += hex[quint8(data[i]) & 15];
    }
    return out;
}

// Stores the metafile as an RTF picture group and shows a decoded preview of it. The goal sizes
// are twips, 20 to the point: a picture 72 pt wide gets goalW 1440 and picW 2540.
void insertMetafile(QTextCursor &cursor, const docx::Picture &p, bool emf, const QTextCharFormat &around)
{
    richtext::PictureInfo info;
    info.type = emf ? richtext::BlipType::Emf : richtext::BlipType::Wmf;
    info.data = emf ? p.data : withoutPlaceableHeader(p.data);
    // A metafile is not measured here, so 96 by 96 pixels stands in when the document gives no
    // size, which makes it one inch square.
    const QSizeF pt = shownSize(p, QSize(96, 96));
    info.goalW = qRound(pt.width() * 20);
    info.goalH = qRound(pt.height() * 20);
    info.picW = qRound(pt.width() * 2540 / 72);   // 0.01 mm
    info.picH = qRound(pt.height() * 2540 / 72);
    const richtext::DecodedPicture decoded = richtext::decodePicture(info);
    // The group as the RTF writer gives it back, byte for byte.
    const QByteArray raw = QByteArray("{\\pict") + (emf ? "\\emfblip" : "\\wmetafile8") + "\\picw"
        + QByteArray::number(info.picW) + "\\pich" + QByteArray::number(info.picH) + "\\picwgoal"
        + QByteArray::number(info.goalW) + "\\pichgoal" + QByteArray::number(info.goalH) + hexLines(info.data) + '}';
    // The preview comes either as encoded bytes with their pixel size or as an image; empty
    // encoded bytes select the image.
    QTextImageFormat f = decoded.encoded.isEmpty()
        ? richtext::objectFormat(cursor.document(), richtext::ObjectKind::Picture, decoded.image, pt, raw)
        : richtext::objectFormat(cursor.document(), richtext::ObjectKind::Picture, decoded.encoded, decoded.pixels, pt, raw);
    f.setProperty(richtext::prop::RawRtf, raw);
    if (around.fontPointSize() > 0)
        f.setFontPointSize(around.fontPointSize());
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
}

// The picture's kind is read from its bytes, not from the file extension. PNG and JPEG go in
// without being decoded; other kinds are decoded and saved as PNG.
void insertBitmap(QTextCursor &cursor, const docx::Picture &p)
{
    QBuffer buffer;
    buffer.setData(p.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The limit is in megabytes. A picture needing more fails in read() and is left out of the
    // document.
    reader.setAllocationLimit(256);
    QByteArray type = reader.format();
    const QSize pixels = reader.size();
    if (pixels.isEmpty())
        return;   // no picture: nothing to show
    QByteArray bytes = p.data;
    QImage image;
    if (type != "png" && type != "jpeg") {
        // GIF, BMP and the like are kept as PNG: the RTF pictures readers know.
        image = reader.read();
        if (image.isNull())
            return;
        // QBuffer writes over the array from its start, so without the clear a PNG shorter than
        // the source would keep the tail of the old bytes.
        bytes.clear();
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        image.save(&out, "PNG");
        type = "png";
    }
    const QSizeF pt = shownSize(p, pixels);
    QTextImageFormat f = richtext::objectFormat(cursor.document(), richtext::ObjectKind::Picture, bytes, pixels, pt, bytes);
    f.setProperty(richtext::prop::BlipData, bytes);
    f.setProperty(richtext::prop::BlipType, QString::fromLatin1(type));
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
}

void insertRun(QTextCursor &cursor, const docx::Run &run)
{
    const QTextCharFormat cf = charFormat(run.format);
    switch (run.kind) {
    case docx::Run::Kind::Text:
        if (!run.text.isEmpty())
            cursor.insertText(run.text, cf);
        break;
    case docx::Run::Kind::Tab:
        cursor.insertText(QStringLiteral("\t"), cf);
        break;
    case docx::Run::Kind::LineBreak:
        cursor.insertText(QString(QChar::LineSeparator), cf);
        break;
    case docx::Run::Kind::Picture: {
        const QString ext = run.picture.extension.toLower();
        if (ext == QLatin1String("wmf") || ext == QLatin1String("emf"))
            insertMetafile(cursor, run.picture, ext == QLatin1String("emf"), cf);
        else
            insertBitmap(cursor, run.picture);
        break;
    }
    case docx::Run::Kind::Math: {
        // insertFormula takes no format, so the run's format is set on the cursor beforehand. If
        // the conversion or the insertion fails, control runs on to the italic text below.
        if (const auto source = ommlToFormula(run.mathXml)) {
            cursor.setCharFormat(cf);
            if (richtext::insertFormula(cursor, *source))
                break;
        }
        // A formula the language cannot say keeps its text.
        QTextCharFormat italic = cf;
        italic.setFontItalic(true);
        if (!run.text.isEmpty())
            cursor.insertText(run.text, italic);
        break;
    }
    }
}

} // namespace

QString cellPlainText(const docx::Cell &cell)
{
    return cellPlainText(cell.text());
}

// Expects lone '\r' marks. The trailing ones go first: "a\rb\r\r" becomes "a\rb" and then
// "a\r\nb". The other way round, the text would end in '\n' and the loop would find nothing to
// strip.
QString cellPlainText(QString t)
{
    while (t.endsWith(QLatin1Char('\r')))
        t.chop(1);
    t.replace(QLatin1Char('\r'), QStringLiteral("\r\n"));
    return t;
}

// Replaces whatever the document held. Empty paragraphs between others are kept as blank lines.
void cellToDocument(const docx::Cell &cell, QTextDocument *document)
{
    document->clear();
    richtext::applyDefaultFont(document);
    std::vector<const docx::Paragraph *> paragraphs;
    collectParagraphs(cell.blocks, paragraphs);
    // Trailing empty paragraphs are no content.
    while (!paragraphs.empty() && paragraphs.back()->runs.empty())
        paragraphs.pop_back();
    QTextCursor cursor(document);
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        QTextBlockFormat bf;
        bf.setAlignment(alignment(paragraphs[i]->alignment));
        // A cleared document already has one block. The first paragraph takes that block over,
        // because inserting another would leave an empty line at the top.
        if (i == 0)
            cursor.setBlockFormat(bf);
        else
            cursor.insertBlock(bf);
        for (const docx::Run &run : paragraphs[i]->runs)
            insertRun(cursor, run);
    }
}

QByteArray cellToRtf(const docx::Cell &cell)
{
    QTextDocument document;
    cellToDocument(cell, &document);
    return richtext::writeRtf(document);
}

} // namespace exchange
