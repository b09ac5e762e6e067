/*
 * Estimates how wide each column of a table wants to be and then shares out the available twips.
 * Cell contents pass through a LineMeter, which yields two figures, the widest line and the widest
 * unbreakable piece; these are merged per grid column into Measure values. fit turns those values
 * into final widths without looking at the table again, so measuring has to come first. fitTable
 * and fitTableToPage chain the two steps and store the result in the table.
 */
#include "TableWidths.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace docx::TableWidths {

namespace {

// 914400 EMU to the inch divided by 1440 twips to the inch.
constexpr qint64 EmuPerTwip = 635;
// A narrow character's share of an em (Latin letters and digits of the standard fonts average
// about half an em; a little more keeps a word from wrapping).
constexpr double NarrowShare = 0.55;

// Expects whole code points: the two halves of a surrogate pair match none of these ranges and
// would count as two narrow characters.
bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
        || (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
}

// Walks the runs of a paragraph, line by line, keeping the widest line and the widest piece that
// cannot wrap.
class LineMeter {
public:
    explicit LineMeter(double defaultPointSize) : m_default(defaultPointSize) {}

    void paragraph(const Paragraph &p)
    {
        // m_word is not reset between runs, so a word whose letters are formatted differently
        // still counts as one unbreakable piece.
        for (const Run &r : p.runs) {
            // A point is 20 twips, so 10.5 points give an em of 210.
            const double em = (r.format.pointSize > 0 ? r.format.pointSize : m_default) * 20.0;
            switch (r.kind) {
            case Run::Kind::Text:
                text(r.text, em);
                break;
            case Run::Kind::Math:
                // A formula does not wrap inside itself.
                endWord();
                piece(double(r.text.size()) * em * 0.6);
                break;
            case Run::Kind::Picture:
                endWord();
                piece(double(r.picture.widthEmu) / EmuPerTwip);
                break;
            case Run::Kind::Tab:
                endWord();
                m_line += 4 * em * NarrowShare;
                break;
            case Run::Kind::LineBreak:
                endLine();
                break;
            }
        }
        // Without this the next paragraph would carry on the same line and add to its width.
        endLine();
    }

    double widest() const { return m_widest; }
    double least() const { return m_least; }

private:
    void text(const QString &s, double em)
    {
        for (char32_t c : s.toUcs4()) {
            if (c == U' ' || c == U'\t') {
                endWord();
                m_line += em * NarrowShare;
            } else if (c == U'\r' || c == U'\n' || c == U'\v') {
                endLine();
            } else if (isWide(c)) {
                endWord();
                // Text may wrap on either side of a wide character, so each one is a piece by
                // itself.
                piece(em);
            } else {
                // The letter goes into both sums at once, which is why endWord leaves m_line
                // alone. At an em of 210, "abc d" makes a line of 577.5 and a longest word of
                // 346.5.
                m_word += em * NarrowShare;
                m_line += em * NarrowShare;
            }
        }
    }

    void piece(double width)
    {
        m_least = std::max(m_least, width);
        m_line += width;
    }

    void endWord()
    {
        m_least = std::max(m_least, m_word);
        m_word = 0;
    }

    void endLine()
    {
        endWord();
        m_widest = std::max(m_widest, m_line);
        m_line = 0;
    }

    double m_default;
    double m_line = 0;
    double m_word = 0;
    double m_widest = 0;
    double m_least = 0;
};

void measureBlocks(const std::vector<Block> &blocks, LineMeter &meter, int depth)
{
    for (const Block &b : blocks) {
        if (!b.isTable()) {
            meter.paragraph(b.paragraph);
            continue;
        }
        // Bounds the recursion: tables at depths 0 to 8 are measured, deeper ones add nothing.
        if (depth > 8)
            continue;
        // A table inside a cell: each of its cells in turn (its own widths are not ours to set).
        for (const Row &row : b.table.front().rows)
            for (const Cell &c : row.cells)
                measureBlocks(c.blocks, meter, depth + 1);
    }
}

// Rounds up so that the column is never narrower than its content: 577.5 becomes 578, and 794 with
// the margins. An empty cell gives 216.
int twips(double width)
{
    return int(std::ceil(width)) + CellMargins;
}

} // namespace

Measure measureCell(const Cell &cell, double defaultPointSize)
{
    LineMeter meter(defaultPointSize);
    measureBlocks(cell.blocks, meter, 0);
    return Measure{twips(meter.widest()), twips(meter.least())};
}

std::vector<Measure> measureColumns(const Table &table, double defaultPointSize)
{
    // A column that holds only spanning cells, or none, keeps this margin-only measure.
    std::vector<Measure> columns(size_t(std::max(0, table.columnCount())), Measure{CellMargins, CellMargins});
    for (const Row &row : table.rows) {
        size_t col = 0;
        for (const Cell &cell : row.cells) {
            const int span = std::max(1, cell.gridSpan);
            if (span == 1 && col < columns.size()) {
                const Measure m = measureCell(cell, defaultPointSize);
                columns[col].natural = std::max(columns[col].natural, m.natural);
                columns[col].least = std::max(columns[col].least, m.least);
            }
            // Spanning cells are not measured but still move the grid position, so a cell after a
            // span of 2 in the first column counts for the third.
            col += size_t(span);
        }
    }
    // When everything fits, fit hands out natural alone, so it must not be below least.
    for (Measure &m : columns)
        m.natural = std::max(m.natural, m.least);
    return columns;
}

int naturalWidth(const std::vector<Measure> &columns)
{
    // Summed in 64 bits and capped, so huge columns cannot overflow to a negative width.
    qint64 sum = 0;
    for (const Measure &m : columns)
        sum += m.natural;
    return int(std::min<qint64>(sum, std::numeric_limits<int>::max()));
}

std::vector<int> fit(const std::vector<Measure> &columns, int available, bool fill)
{
    std::vector<int> widths;
    widths.reserve(columns.size());
    if (columns.empty())
        return widths;
    available = std::max(available, 1);
    const qint64 natural = naturalWidth(columns);
    if (natural <= available) {
        qint64 given = 0;
        for (const Measure &m : columns) {
            int w = m.natural;
            // Division rounds down: three columns of 300 in 1000 get 333 each, and the last one
            // then takes the missing 1.
            if (fill && natural > 0)
                w = int(qint64(m.natural) * available / natural);
            widths.push_back(std::max(1, w));
            given += widths.back();
        }
        if (fill)
            widths.back() += int(available - given);   // what rounding left over
        return widths;
    }
    // The common level: the highest at which the columns still fit.
    auto total = [&](qint64 level) {
        qint64 sum = 0;
        for (const Measure &m : columns)
            sum += std::max<qint64>(m.least, std::min<qint64>(m.natural, level));
        return sum;
    };
    qint64 low = 0;
    qint64 high = 0;
    for (const Measure &m : columns)
        high = std::max<qint64>(high, m.natural);
    // With needs of 500 and 3000, small least widths and 2000 available, the level settles at
    // 1500, giving 500 and 1500. Rounding mid up keeps the loop moving when high is low + 1. If
    // even the least widths are too much, low stays 0 and each column falls back to its least.
    while (low < high) {
        const qint64 mid = (low + high + 1) / 2;
        if (total(mid) <= available)
            low = mid;
        else
            high = mid - 1;
    }
    for (const Measure &m : columns)
        widths.push_back(int(std::max<qint64>(1, std::max<qint64>(m.least, std::min<qint64>(m.natural, low)))));
    return widths;
}

void fitTable(Table &table, int available, bool fill, double defaultPointSize)
{
    table.columnWidths = fit(measureColumns(table, defaultPointSize), available, fill);
}

void fitTableToPage(Table &table, Section &page, double defaultPointSize)
{
    const std::vector<Measure> needs = measureColumns(table, defaultPointSize);
    // The needs do not depend on the page, so they are measured once; the text width does, and is
    // worked out again after the swap.
    if (!page.landscape && page.pageWidth < page.pageHeight && naturalWidth(needs) > columnTextWidth(page)) {
        page.landscape = true;
        std::swap(page.pageWidth, page.pageHeight);
    }
    table.columnWidths = fit(needs, columnTextWidth(page), false);
}

int columnTextWidth(const Section &section)
{
    // A page 12240 wide with margins of 1440 and two columns spaced 720 apart gives 8640 / 2 =
    // 4320. The floor of 720 keeps the result positive when margins use up the page.
    const int columns = std::max(1, section.columns);
    const int text = section.pageWidth - section.marginLeft - section.marginRight - (columns - 1) * section.columnSpacing;
    return std::max(720, text / columns);
}

} // namespace docx::TableWidths
