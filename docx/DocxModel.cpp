/*
 * Builds the runs, paragraphs and tables of the document model and answers questions about their
 * content. The factories set only the fields that belong to one kind of run. Text and picture
 * queries walk the blocks of a cell and recurse through nested tables, so a cell's answer covers
 * everything below it. A block counts as a table once its table vector is filled, and the walks
 * then read the first element only.
 */
#include "DocxModel.h"

#include <QStringList>

namespace docx {

Run Run::plain(const QString &text, const RunFormat &format)
{
    Run r;
    r.text = text;
    r.format = format;
    return r;
}

Run Run::tab()
{
    Run r;
    r.kind = Kind::Tab;
    return r;
}

Run Run::lineBreak()
{
    Run r;
    r.kind = Kind::LineBreak;
    return r;
}

Run Run::image(const Picture &picture)
{
    Run r;
    r.kind = Kind::Picture;
    r.picture = picture;
    return r;
}

Run Run::math(const QString &mathXml, const QString &text)
{
    Run r;
    r.kind = Kind::Math;
    r.mathXml = mathXml;
    r.text = text;
    return r;
}

QString Paragraph::text() const
{
    if (runs.size() == 1 && (runs.front().kind == Run::Kind::Text || runs.front().kind == Run::Kind::Math))
        return runs.front().text;   // most paragraphs: one run, its text shared
    // Pictures become U+FFFC here, so even a paragraph of one picture has non-empty text; with no
    // runs the result is empty.
    QString out;
    for (const Run &r : runs) {
        switch (r.kind) {
        case Run::Kind::Text: out += r.text; break;
        case Run::Kind::Tab: out += QLatin1Char('\t'); break;
        case Run::Kind::LineBreak: out += QLatin1Char('\v'); break;
        case Run::Kind::Picture: out += QChar(0xFFFC); break;
        case Run::Kind::Math: out += r.text; break;
        }
    }
    return out;
}

bool Paragraph::hasPictureOrMath() const
{
    for (const Run &r : runs)
        if (r.kind == Run::Kind::Picture || r.kind == Run::Kind::Math)
            return true;
    return false;
}

bool Block::operator==(const Block &other) const
{
    return paragraph == other.paragraph && table == other.table;
}

// Appends one entry per paragraph in reading order, row by row and cell by cell. An empty
// paragraph adds an empty entry, so its separator survives the join in Cell::text.
static void collectText(const std::vector<Block> &blocks, QStringList &out)
{
    for (const Block &b : blocks) {
        if (!b.isTable()) {
            out << b.paragraph.text();
            continue;
        }
        for (const Row &row : b.table.front().rows)
            for (const Cell &c : row.cells)
                collectText(c.blocks, out);
    }
}

QString Cell::text() const
{
    if (blocks.size() == 1 && !blocks.front().isTable())
        return blocks.front().paragraph.text();
    QStringList parts;
    collectText(blocks, parts);
    return parts.join(QLatin1Char('\r'));
}

static bool anyPictureOrMath(const std::vector<Block> &blocks)
{
    for (const Block &b : blocks) {
        if (!b.isTable()) {
            if (b.paragraph.hasPictureOrMath())
                return true;
            continue;
        }
        for (const Row &row : b.table.front().rows)
            for (const Cell &c : row.cells)
                if (anyPictureOrMath(c.blocks))
                    return true;
    }
    return false;
}

bool Cell::hasPictureOrMath() const { return anyPictureOrMath(blocks); }

int Table::columnCount() const
{
    // Starts from the declared grid, so short rows never narrow the table. Two declared widths and
    // a row with spans 1 and 3 give 4; a span below 1 counts as 1.
    int widest = int(columnWidths.size());
    for (const Row &r : rows) {
        int n = 0;
        for (const Cell &c : r.cells)
            n += qMax(1, c.gridSpan);
        widest = qMax(widest, n);
    }
    return widest;
}

Paragraph &Document::addParagraph(const QString &text)
{
    Paragraph p;
    if (!text.isEmpty())
        p.runs.push_back(Run::plain(text));
    // The returned reference points into body, so it holds only until body grows again.
    body.push_back(paragraphBlock(std::move(p)));
    return body.back().paragraph;
}

Table &Document::addTable()
{
    body.push_back(tableBlock(Table{}));
    return body.back().table.front();
}

std::vector<const Table *> Document::tables() const
{
    std::vector<const Table *> out;
    for (const Block &b : body)
        if (b.isTable())
            out.push_back(&b.table.front());
    return out;
}

} // namespace docx
