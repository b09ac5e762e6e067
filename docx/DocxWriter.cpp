/*
 * Turns a document model into a .docx package, either as bytes or as a file on disk. A body writer
 * walks the blocks, tables, paragraphs and runs, appending WordprocessingML to one buffer and
 * collecting the pictures it meets as media parts. The package step runs that walk first, because
 * the content types, relationships and media members are built from what the walk collected.
 * Styles and core properties come from a few document-level fields. The file step saves the
 * finished bytes through a temporary file and reports failure by throwing Error.
 */
#include "DocxWriter.h"
#include "DocxPackage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QImageReader>
#include <QSaveFile>

namespace docx {

namespace {

// Declared once on the root element so that the body markup can use these prefixes freely. Math
// markup is copied in unchanged, so a prefix it uses without declaring it must be bound here.
constexpr char NsDeclarations[] =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";

// Appends text escaped for XML content and attribute values, leaving out what XML 1.0 cannot
// carry (control characters, lone surrogates, U+FFFE/U+FFFF).
void appendEscaped(QByteArray &out, QStringView text)
{
    // Text is collected as UTF-16 and converted once at the end, so a surrogate pair reaches
    // toUtf8 whole and becomes one four-byte sequence.
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A high surrogate is kept only together with the low one after it, and the inner
        // increment consumes both. A lone one is dropped without touching its neighbour: a high
        // surrogate followed by A leaves just A.
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                clean += c;
                clean += text[++i];
            }
            continue;
        }
        // Paired low surrogates were consumed above, so one that arrives here has no partner.
        if (c.isLowSurrogate())
            continue;
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        switch (u) {
        case '&': clean += QLatin1String("&amp;"); break;
        case '<': clean += QLatin1String("&lt;"); break;
        case '>': clean += QLatin1String("&gt;"); break;
        case '"': clean += QLatin1String("&quot;"); break;
        default: clean += c;
        }
    }
    out += clean.toUtf8();
}

QByteArray num(qint64 v) { return QByteArray::number(v); }

// One picture file of the package. The name is relative to the word folder, which lets it serve
// unchanged as a relationship target; relId is what the drawing markup refers to.
struct MediaPart {
    QString name;       // "media/image1.png"
    QString relId;
    QByteArray data;
};

// Serialises one document body. It keeps a reference to the document, which must outlive it, and
// is meant for a single run, since the buffer, media list and drawing ids accumulate and are not
// reset.
class BodyWriter {
public:
    explicit BodyWriter(const Document &doc) : m_doc(doc) {}

    QByteArray run()
    {
        m_out.reserve(4096);
        m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document";
        m_out += NsDeclarations;
        m_out += "><w:body>";
        writeBlocks(m_doc.body, textWidth(), 0);
        // A paragraph must follow a closing table, and an empty body gets one too, so the section
        // properties come after a paragraph in both cases.
        if (m_doc.body.empty() || m_doc.body.back().isTable())
            m_out += "<w:p/>";
        // Section properties for the whole document have to be the last child of the body.
        writeSection();
        m_out += "</w:body></w:document>";
        return m_out;
    }

    // Filled while run walks the pictures, so these three are complete only after it returns. The
    // position of a part in the vector fixes its number: index 2 is image3 with relationship
    // rIdImg3.
    std::vector<MediaPart> media;
    // Maps content hash plus extension to an index in media, so a picture used many times is
    // stored once.
    QHash<QByteArray, int> mediaByHash;
    // Distinct extensions in use; each needs one content type entry in the package.
    QSet<QString> extensions;

private:
    // Width of one text column, used to share out table columns that have no width of their own. A
    // page of 12000 with margins of 1500 on both sides and two columns gives 9000 / 2 = 4500. The
    // floor of 720 keeps the result positive when margins exceed the page, and a column count of 0
    // counts as 1.
    int textWidth() const
    {
        const Section &s = m_doc.section;
        return qMax(720, (s.pageWidth - s.marginLeft - s.marginRight) / qMax(1, s.columns));
    }

    // Recurses with writeTable: cells hold blocks again. The width is the space open to a table at
    // this level, and depth counts the enclosing tables.
    void writeBlocks(const std::vector<Block> &blocks, int width, int depth)
    {
        for (const Block &b : blocks) {
            if (b.isTable())
                writeTable(b.table.front(), width, depth);
            else
                writeParagraph(b.paragraph);
        }
    }

    void writeTable(const Table &t, int width, int depth)
    {
        // The depth limit bounds the recursion: tables at depths 0 to 32 are written and deeper
        // ones are left out. The enclosing cell stays valid, because a cell ending in a table
        // block gets an empty paragraph whether or not that table was written.
        if (t.rows.empty() || depth > 32)
            return;
        const int cols = qMax(1, t.columnCount());
        std::vector<int> grid = t.columnWidths;
        // Known widths are kept and only the missing columns are filled with an even share. With
        // width 9000, three columns and one stored width of 2000, the grid becomes 2000, 3000,
        // 3000. Since cols is at least 1, the grid has at least one entry from here on.
        if (int(grid.size()) < cols) {
            const int each = qMax(1, width / cols);
            grid.resize(size_t(cols), each);
        }
        m_out += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
        for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
            m_out += "<w:";
            m_out += side;
            m_out += t.borders ? " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                               : " w:val=\"none\" w:sz=\"0\" w:space=\"0\" w:color=\"auto\"/>";
        }
        // With fixed layout the widths of the grid and cells decide the columns, not their
        // contents.
        m_out += "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblLook w:val=\"04A0\"/></w:tblPr><w:tblGrid>";
        for (int w : grid)
            m_out += "<w:gridCol w:w=\"" + num(w) + "\"/>";
        m_out += "</w:tblGrid>";
        for (const Row &row : t.rows) {
            m_out += "<w:tr>";
            // A row needs at least one cell, so an empty one gets a filler cell as wide as the
            // first column.
            if (row.cells.empty()) {
                m_out += "<w:tc><w:tcPr><w:tcW w:w=\"" + num(grid[0]) + "\" w:type=\"dxa\"/></w:tcPr><w:p/></w:tc>";
            }
            size_t col = 0;
            for (const Cell &c : row.cells) {
                const int span = qMax(1, c.gridSpan);
                // The cell is as wide as the grid columns it spans. In a grid of 2000, 3000, 3000,
                // a first cell spanning two is 5000 wide and the next one starts at column 2.
                // Columns past the end of the grid add nothing, so an oversized span cannot read
                // out of range.
                int w = 0;
                for (int k = 0; k < span && col + size_t(k) < grid.size(); ++k)
                    w += grid[col + size_t(k)];
                col += size_t(span);
                m_out += "<w:tc><w:tcPr><w:tcW w:w=\"" + num(w) + "\" w:type=\"dxa\"/>";
                if (span > 1)
                    m_out += "<w:gridSpan w:val=\"" + num(span) + "\"/>";
                // A vMerge element without a value continues the merge begun by the restart cell
                // above it.
                if (c.verticalMerge == Cell::VerticalMerge::Restart)
                    m_out += "<w:vMerge w:val=\"restart\"/>";
                else if (c.verticalMerge == Cell::VerticalMerge::Continue)
                    m_out += "<w:vMerge/>";
                m_out += "</w:tcPr>";
                // The cell's own width becomes the available width for tables nested in it.
                writeBlocks(c.blocks, w, depth + 1);
                // The format requires a cell to end with a paragraph.
                if (c.blocks.empty() || c.blocks.back().isTable())
                    m_out += "<w:p/>";
                m_out += "</w:tc>";
            }
            m_out += "</w:tr>";
        }
        m_out += "</w:tbl>";
    }

    void writeParagraph(const Paragraph &p)
    {
        m_out += "<w:p>";
        // Stays null for default alignment, so no jc element is written and the paragraph takes
        // the document default from the styles part, which is justified. Left alignment therefore
        // has to be written out.
        const char *jc = nullptr;
        switch (p.alignment) {
        case Paragraph::Alignment::Default: break;
        case Paragraph::Alignment::Left: jc = "left"; break;
        case Paragraph::Alignment::Center: jc = "center"; break;
        case Paragraph::Alignment::Right: jc = "right"; break;
        case Paragraph::Alignment::Justify: jc = "both"; break;
        }
        // The order of these elements is fixed by the format.
        if (jc || p.bottomBorder || p.spaceAfter > 0) {
            m_out += "<w:pPr>";
            if (p.bottomBorder)
                m_out += "<w:pBdr><w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"auto\"/></w:pBdr>";
            if (p.spaceAfter > 0)
                m_out += "<w:spacing w:after=\"" + num(p.spaceAfter) + "\"/>";
            if (jc) {
                m_out += "<w:jc w:val=\"";
                m_out += jc;
                m_out += "\"/>";
            }
            m_out += "</w:pPr>";
        }
        for (const Run &r : p.runs)
            writeRun(r);
        m_out += "</w:p>";
    }

    void writeRunProperties(const RunFormat &f)
    {
        // An all-default format writes nothing and leaves the run to the style defaults.
        if (f == RunFormat{})
            return;
        // The order of these elements is fixed by the format.
        m_out += "<w:rPr>";
        if (!f.fontFamily.isEmpty()) {
            // Escaped once into a local buffer because the same name goes into three attributes.
            QByteArray name;
            appendEscaped(name, f.fontFamily);
            m_out += "<w:rFonts w:ascii=\"" + name + "\" w:hAnsi=\"" + name + "\" w:eastAsia=\"" + name + "\"/>";
        }
        if (f.bold)
            m_out += "<w:b/>";
        if (f.italic)
            m_out += "<w:i/>";
        if (f.strike)
            m_out += "<w:strike/>";
        if (!f.color.isEmpty()) {
            m_out += "<w:color w:val=\"";
            appendEscaped(m_out, f.color);
            m_out += "\"/>";
        }
        if (f.pointSize > 0) {
            // Sizes are stored in half points: 10.5 becomes 21. Rounding copes with fractions such
            // as 10.3, which gives 21 as well, and tiny sizes are raised to 2, that is one point.
            const QByteArray half = num(qMax<qint64>(2, qRound64(f.pointSize * 2)));
            m_out += "<w:sz w:val=\"" + half + "\"/><w:szCs w:val=\"" + half + "\"/>";
        }
        if (f.underline)
            m_out += "<w:u w:val=\"single\"/>";
        if (f.verticalAlign == RunFormat::VerticalAlign::Superscript)
            m_out += "<w:vertAlign w:val=\"superscript\"/>";
        else if (f.verticalAlign == RunFormat::VerticalAlign::Subscript)
            m_out += "<w:vertAlign w:val=\"subscript\"/>";
        m_out += "</w:rPr>";
    }

    void writeText(const Run &r)
    {
        // Tabs and line feeds inside a text run become their own elements.
        qsizetype start = 0;
        const QString &t = r.text;
        // Writes the pending stretch from start up to end, or nothing if it is empty, so
        // neighbouring separators leave no empty text elements. It does not move start; the loop
        // does that after each separator. The preserve attribute keeps leading and trailing
        // spaces.
        auto flush = [&](qsizetype end) {
            if (end > start) {
                m_out += "<w:t xml:space=\"preserve\">";
                appendEscaped(m_out, QStringView(t).mid(start, end - start));
                m_out += "</w:t>";
            }
        };
        for (qsizetype i = 0; i < t.size(); ++i) {
            const char16_t u = t[i].unicode();
            if (u == '\t' || u == '\n' || u == '\v' || u == '\r' || u == 0x2028) {
                flush(i);
                // A carriage return with a line feed counts as one break. The index moves onto the
                // line feed, so start below lands behind both characters.
                if (u == '\r' && i + 1 < t.size() && t[i + 1] == QLatin1Char('\n'))
                    ++i;
                m_out += (u == '\t') ? "<w:tab/>" : "<w:br/>";
                start = i + 1;
            }
        }
        // Writes what follows the last separator, or the whole text if there was none.
        flush(t.size());
    }

    void writeRun(const Run &r)
    {
        // Each kind writes its own complete element, and an empty text, formula or picture leaves
        // no trace in the output.
        switch (r.kind) {
        case Run::Kind::Text:
            if (r.text.isEmpty())
                return;
            m_out += "<w:r>";
            writeRunProperties(r.format);
            writeText(r);
            m_out += "</w:r>";
            return;
        case Run::Kind::Tab:
        case Run::Kind::LineBreak:
            m_out += "<w:r>";
            writeRunProperties(r.format);
            m_out += r.kind == Run::Kind::Tab ? "<w:tab/>" : "<w:br/>";
            m_out += "</w:r>";
            return;
        case Run::Kind::Math:
            // The stored markup goes in unescaped and outside a run element, as a direct child of
            // the paragraph, so it has to be well-formed on its own.
            if (!r.mathXml.isEmpty())
                m_out += r.mathXml.toUtf8();
            return;
        case Run::Kind::Picture:
            writePicture(r);
            return;
        }
    }

    void writePicture(const Run &r)
    {
        const Picture &pic = r.picture;
        if (pic.data.isEmpty())
            return;
        QString ext = pic.extension.toLower();
        QSize px;
        // The image data is examined only when the model lacks the extension or a usable size.
        // QImageReader can usually tell format and size without decoding the pixels.
        if (ext.isEmpty() || pic.widthEmu <= 0 || pic.heightEmu <= 0) {
            QBuffer buf;
            buf.setData(pic.data);
            buf.open(QIODevice::ReadOnly);
            QImageReader reader(&buf);
            if (ext.isEmpty())
                ext = QString::fromLatin1(reader.format()).toLower();
            px = reader.size();
        }
        // One spelling for JPEG, so that both share a content type and equal data shares a part.
        if (ext == QLatin1String("jpg"))
            ext = QStringLiteral("jpeg");
        // The extension goes into a part name and into attributes without escaping, so anything
        // but ASCII letters and digits, or an empty one, falls back to bin.
        if (ext.isEmpty() || !std::all_of(ext.begin(), ext.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }))
            ext = QStringLiteral("bin");
        qint64 cx = pic.widthEmu, cy = pic.heightEmu;
        // If either side is missing, both are replaced, so a single stored side is not mixed with
        // a measured one. At 9525 EMU per pixel, which is 96 pixels to the inch, 200 x 100 pixels
        // become 1905000 x 952500. Without a readable size the picture is one inch square.
        if (cx <= 0 || cy <= 0) {
            cx = px.isValid() ? qint64(px.width()) * 9525 : 914400;
            cy = px.isValid() ? qint64(px.height()) * 9525 : 914400;
        }

        // The extension is part of the key, so equal bytes under two extensions make two parts,
        // each with its own content type.
        const QByteArray hash = QCryptographicHash::hash(pic.data, QCryptographicHash::Sha1) + ext.toLatin1();
        int index = mediaByHash.value(hash, -1);
        if (index < 0) {
            index = int(media.size());
            MediaPart part;
            part.name = QStringLiteral("media/image%1.%2").arg(index + 1).arg(ext);
            part.relId = QStringLiteral("rIdImg%1").arg(index + 1);
            part.data = pic.data;
            media.push_back(part);
            mediaByHash.insert(hash, index);
            extensions.insert(ext);
        }
        // Taken only after the insertion above, because push_back may move the elements and
        // invalidate earlier references.
        const MediaPart &part = media[size_t(index)];
        // Counts drawings, not media parts: a picture shown twice shares one part but gets two
        // different drawing ids.
        const QByteArray id = num(++m_drawingId);
        // Holds both values with the quotes between them. The surrounding markup opens the first
        // attribute and closes the second, and the same text serves the extent and the shape
        // transform, which keeps them equal.
        const QByteArray ext2 = num(cx) + "\" cy=\"" + num(cy);
        m_out += "<w:r>";
        writeRunProperties(r.format);
        // The picture is placed inline with the text. The name drops the six characters of the
        // folder prefix, so media/image1.png shows up as image1.png.
        m_out += "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + ext2
            + "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"" + id + "\" name=\"Picture " + id
            + "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
              "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
              "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"" + part.name.mid(6).toUtf8()
            + "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + part.relId.toUtf8()
            + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
              "<a:ext cx=\"" + ext2 + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
              "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
    }

    // Page size, margins, columns and grid appear in the order the schema demands. The landscape
    // flag adds only the orientation attribute; width and height are written as stored and are not
    // swapped here.
    void writeSection()
    {
        const Section &s = m_doc.section;
        m_out += "<w:sectPr><w:pgSz w:w=\"" + num(s.pageWidth) + "\" w:h=\"" + num(s.pageHeight) + "\"";
        if (s.landscape)
            m_out += " w:orient=\"landscape\"";
        m_out += "/><w:pgMar w:top=\"" + num(s.marginTop) + "\" w:right=\"" + num(s.marginRight) + "\" w:bottom=\""
            + num(s.marginBottom) + "\" w:left=\"" + num(s.marginLeft)
            + "\" w:header=\"" + num(s.headerDistance) + "\" w:footer=\"" + num(s.footerDistance) + "\" w:gutter=\""
            + num(s.gutter) + "\"/>";
        m_out += "<w:cols";
        if (s.columns > 1)
            m_out += " w:num=\"" + num(s.columns) + "\"";
        m_out += " w:space=\"" + num(s.columnSpacing) + "\"";
        if (s.columnSeparator)
            m_out += " w:sep=\"1\"";
        m_out += "/>";
        if (s.linePitch > 0)
            m_out += "<w:docGrid w:type=\"lines\" w:linePitch=\"" + num(s.linePitch) + "\"/>";
        m_out += "</w:sectPr>";
    }

    const Document &m_doc;
    QByteArray m_out;
    int m_drawingId = 0;
};

// Expects the lower-case extension that writePicture settled on, where jpg has already become
// jpeg. Unlisted ones, bin included, are declared as plain binary data.
QString contentTypeOf(const QString &ext)
{
    if (ext == QLatin1String("png")) return QStringLiteral("image/png");
    if (ext == QLatin1String("jpeg")) return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("gif")) return QStringLiteral("image/gif");
    if (ext == QLatin1String("bmp")) return QStringLiteral("image/bmp");
    if (ext == QLatin1String("tiff") || ext == QLatin1String("tif")) return QStringLiteral("image/tiff");
    if (ext == QLatin1String("emf")) return QStringLiteral("image/x-emf");
    if (ext == QLatin1String("wmf")) return QStringLiteral("image/x-wmf");
    if (ext == QLatin1String("svg")) return QStringLiteral("image/svg+xml");
    return QStringLiteral("application/octet-stream");
}

// The styles part; a base font, when the document names one, serves every script.
QByteArray stylesXml(const QString &baseFont)
{
    // Used when the document names no base font; East Asian text then gets a different face from
    // the other scripts.
    QByteArray fonts = "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" "
                       "w:eastAsia=\"SimSun\" w:cs=\"Times New Roman\"/>";
    if (!baseFont.isEmpty()) {
        QByteArray name;
        appendEscaped(name, baseFont);
        fonts = "<w:rFonts w:ascii=\"" + name + "\" w:hAnsi=\"" + name + "\" w:eastAsia=\"" + name + "\" w:cs=\"" + name
            + "\"/>";
    }
    // Text without a size of its own takes the default of 21 half points, or 10.5 points, and
    // paragraphs without an alignment are justified. The default table style gives cells side
    // padding of 108 twentieths of a point, or 5.4 points.
    return QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr>") + fonts + QByteArrayLiteral("<w:kern w:val=\"2\"/><w:sz w:val=\"21\"/><w:szCs w:val=\"22\"/>"
    "<w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:jc w:val=\"both\"/></w:pPr></w:pPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/>"
    "<w:pPr><w:widowControl w:val=\"0\"/></w:pPr></w:style>"
    "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
    "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/><w:unhideWhenUsed/></w:style>"
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
    "<w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar>"
    "<w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
    "<w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
    "</w:styles>");
}

} // namespace

// Gives the main part alone. Pictures in it refer to relationship ids whose parts are discarded
// with the writer, so only toBytes yields a package that can resolve them.
QByteArray documentXml(const Document &document)
{
    BodyWriter w(document);
    return w.run();
}

QByteArray toBytes(const Document &document)
{
    BodyWriter body(document);
    // Has to come before the content types and relationships below, which read the media and
    // extensions gathered during this call.
    const QByteArray main = body.run();

    QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    // The set has no stable order, so sorting makes the content types part come out the same for
    // the same document.
    QStringList exts(body.extensions.begin(), body.extensions.end());
    exts.sort();
    for (const QString &ext : exts)
        types += "<Default Extension=\"" + ext.toUtf8() + "\" ContentType=\"" + contentTypeOf(ext).toUtf8() + "\"/>";
    types +=
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "</Types>";

    const QByteArray rootRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
        "</Relationships>";

    QByteArray core =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>";
    appendEscaped(core, document.title);
    core += "</dc:title>";
    // Without an author both name elements are left out, while the title element is written even
    // if empty.
    if (!document.author.isEmpty()) {
        core += "<dc:creator>";
        appendEscaped(core, document.author);
        core += "</dc:creator><cp:lastModifiedBy>";
        appendEscaped(core, document.author);
        core += "</cp:lastModifiedBy>";
    }
    core += "</cp:coreProperties>";

    // Targets are relative to the word folder. The ids rIdStyles and rIdImg1, rIdImg2 and so on
    // cannot collide with one another.
    QByteArray docRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rIdStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>";
    for (const MediaPart &m : body.media)
        docRels += "<Relationship Id=\"" + m.relId.toUtf8()
            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\""
            + m.name.toUtf8() + "\"/>";
    docRels += "</Relationships>";

    std::vector<std::pair<QString, QByteArray>> members;
    // Six fixed parts plus one for each picture.
    members.reserve(6 + body.media.size());
    members.emplace_back(QStringLiteral("[Content_Types].xml"), types);
    members.emplace_back(QStringLiteral("_rels/.rels"), rootRels);
    members.emplace_back(QStringLiteral("docProps/core.xml"), core);
    members.emplace_back(QStringLiteral("word/document.xml"), main);
    members.emplace_back(QStringLiteral("word/styles.xml"), stylesXml(document.defaultFont));
    members.emplace_back(QStringLiteral("word/_rels/document.xml.rels"), docRels);
    // The folder prefix is added here so that the member path matches the relative target:
    // media/image1.png is stored as word/media/image1.png.
    for (const MediaPart &m : body.media)
        members.emplace_back(QStringLiteral("word/") + m.name, m.data);
    return buildPackage(members);
}

void writeFile(const Document &document, const QString &path)
{
    // The package is built completely before the target is opened, so an error while building
    // leaves the disk untouched.
    const QByteArray bytes = toBytes(document);
    // QSaveFile writes to a temporary file and replaces the target only on commit. If writing
    // fails, the exception leaves before that and an existing file keeps its contents.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw Error(ErrorCode::CannotWrite, QStringLiteral("%1: %2").arg(path, f.errorString()));
    // The commit is attempted only after a full write; a short write counts as failure.
    if (f.write(bytes) != bytes.size() || !f.commit())
        throw Error(ErrorCode::CannotWrite, QStringLiteral("%1: %2").arg(path, f.errorString()));
}

} // namespace docx
