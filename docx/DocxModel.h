#pragma once
// A small model of a Word (.docx) document: what the program writes and what it reads back from
// documents that teachers bring. Body blocks are paragraphs and tables; paragraphs hold runs of
// text with their formatting, line breaks, tabs, pictures and formulas (Word's own math markup);
// tables hold rows of cells that may span columns or continue a vertical merge. The last section's
// page set-up is kept. Everything else of a document (styles, lists, headers, notes, comments) is
// neither modelled nor written.
#include <QByteArray>
#include <QString>
#include <vector>

namespace docx {

struct RunFormat {
    enum class VerticalAlign { Baseline, Superscript, Subscript };
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    VerticalAlign verticalAlign = VerticalAlign::Baseline;
    double pointSize = 0;       // 0: the style's size
    QString fontFamily;         // empty: the style's font
    QString color;              // "RRGGBB", empty: automatic
    bool operator==(const RunFormat &) const = default;
};

struct Picture {
    QByteArray data;            // the picture file's bytes (PNG, JPEG, GIF, BMP, ...)
    QString extension;          // "png", "jpeg", ... (lower case, no dot)
    qint64 widthEmu = 0;        // shown size in English metric units (914400 per inch)
    qint64 heightEmu = 0;
    bool operator==(const Picture &) const = default;
};

struct Run {
    enum class Kind { Text, Tab, LineBreak, Picture, Math };
    Kind kind = Kind::Text;
    QString text;               // Text: the characters; Math: the formula's plain text
    RunFormat format;
    Picture picture;            // Picture only
    QString mathXml;            // Math only: one <m:oMath> element, prefixes m: and w:
    bool operator==(const Run &) const = default;

    static Run plain(const QString &text, const RunFormat &format = {});
    static Run tab();
    static Run lineBreak();
    static Run image(const Picture &picture);
    static Run math(const QString &mathXml, const QString &text);
};

struct Paragraph {
    enum class Alignment { Default, Left, Center, Right, Justify };
    Alignment alignment = Alignment::Default;
    bool bottomBorder = false;  // a single rule under the paragraph (a horizontal line)
    int spaceAfter = 0;         // twips after the paragraph; 0: the style's
    std::vector<Run> runs;
    bool operator==(const Paragraph &) const = default;

    // The paragraph's text: tabs as '\t', line breaks as '\v', a picture as U+FFFC, a formula as
    // its plain text.
    QString text() const;
    bool hasPictureOrMath() const;
};

struct Table;

// A paragraph or a table (exactly one of the two; tables holds one element for a table).
struct Block {
    Paragraph paragraph;
    std::vector<Table> table;   // empty for a paragraph
    bool isTable() const { return !table.empty(); }
    bool operator==(const Block &) const;
};

struct Cell {
    enum class VerticalMerge { None, Restart, Continue };
    std::vector<Block> blocks;  // a written cell always has at least one paragraph
    int gridSpan = 1;
    VerticalMerge verticalMerge = VerticalMerge::None;
    bool operator==(const Cell &) const = default;

    // The cell's text: its paragraphs joined by '\r' (nested tables' paragraphs included).
    QString text() const;
    // True when a picture or a formula sits anywhere in the cell.
    bool hasPictureOrMath() const;
};

struct Row {
    std::vector<Cell> cells;
    bool operator==(const Row &) const = default;
};

struct Table {
    std::vector<int> columnWidths;  // twips per grid column; empty: even widths over the page
    bool borders = true;            // false: no lines at all, outside or inside
    std::vector<Row> rows;
    bool operator==(const Table &) const = default;

    int columnCount() const;        // grid columns: the widest row counted with its spans
};

struct Section {
    int pageWidth = 11906;          // twips (A4 portrait)
    int pageHeight = 16838;
    bool landscape = false;
    int marginTop = 1440;
    int marginBottom = 1440;
    int marginLeft = 1800;
    int marginRight = 1800;
    int headerDistance = 851;       // from the page's edge to the header
    int footerDistance = 992;
    int gutter = 0;
    int columns = 1;                // text columns, evenly spaced
    int columnSpacing = 425;        // between text columns
    bool columnSeparator = false;   // a line between text columns
    int linePitch = 0;              // twips per line of the section's line grid; 0: no grid
    bool operator==(const Section &) const = default;
};

struct Document {
    std::vector<Block> body;
    Section section;
    QString defaultFont;            // the document's base font; empty: the writer's standard fonts
    QString title;                  // the document's properties: title and author
    QString author;
    bool operator==(const Document &) const = default;

    Paragraph &addParagraph(const QString &text = {});
    Table &addTable();
    // The tables of the body in document order (top level only).
    std::vector<const Table *> tables() const;
};

inline Block paragraphBlock(Paragraph paragraph)
{
    Block b;
    b.paragraph = std::move(paragraph);
    return b;
}

inline Block tableBlock(Table table)
{
    Block b;
    b.table.push_back(std::move(table));
    return b;
}

} // namespace docx
