/*
 * Defines the layout of the question tables and uses it in both directions. On reading,
 * readExchangeTables turns each Word table into rows of grid cells and finds its type from the
 * number that opens the first cell; optionsCount, degreeOf and scoreOf then turn cell texts into
 * 16-bit values, with nullopt for what cannot be used. On writing, ExchangeWriter gathers tables
 * in a single document. The cells read keep pointers into the source document, which must
 * therefore outlive them.
 */
#include "ExchangeFormat.h"

#include "TableWidths.h"

#include <cmath>

namespace exchange {

// Built once on first use and never changed, so the pointers handed out by typeByCode and
// typeByQuestionTable stay valid while the program runs.
const std::vector<TableType> &tableTypes()
{
    static const std::vector<TableType> types = [] {
        struct Row {
            int code;
            const char *kind;
            Plan plan;
            int questionTypeNo;
        };
        // The first and last numbers are separate numberings and must not be swapped: "Multi" has
        // code 5 in the document but question type number 2.
        const Row rows[] = {
            {1, "Singleton", Plan::SingleChoice, 1},
            {2, "YesNo", Plan::General, 3},
            {3, "FillEmpty", Plan::General, 4},
            {4, "Answer", Plan::General, 6},
            {5, "Multi", Plan::MultipleChoice, 2},
            {6, "Read", Plan::General, 5},
            {7, "Composition", Plan::General, 7},
            {8, "Calculate", Plan::General, 8},
            {9, "Laboratorial", Plan::General, 9},
            {10, "Construct", Plan::General, 10},
        };
        std::vector<TableType> out;
        for (const Row &r : rows) {
            const QString kind = QString::fromLatin1(r.kind);
            // For "YesNo" this gives t_WebYesNoQuestion, t_YesNoQuestion and
            // YesNoQuestionTableHeader.
            out.push_back({r.code, kind, QStringLiteral("t_Web%1Question").arg(kind),
                           QStringLiteral("t_%1Question").arg(kind), QStringLiteral("%1QuestionTableHeader").arg(kind),
                           r.plan, r.questionTypeNo});
        }
        return out;
    }();
    return types;
}

const TableType *typeByCode(int tableTypeNo)
{
    for (const TableType &t : tableTypes())
        if (t.tableTypeNo == tableTypeNo)
            return &t;
    return nullptr;
}

const TableType *typeByQuestionTable(const QString &questionTable)
{
    for (const TableType &t : tableTypes())
        if (t.questionTable == questionTable)
            return &t;
    return nullptr;
}

// The order here is the column order in the document. A single-choice plan has 1 stem, 5 options,
// count, answer, degree, explanation and 6 plain fields, 16 in all; multiple choice has 18 and the
// general plan 10.
std::vector<Column> columnPlan(const TableType &type)
{
    std::vector<Column> cols;
    cols.push_back({QStringLiteral("QuestionText"), QStringLiteral("QuestionPicture"), QStringLiteral("Question"),
                    type.kindWord + QStringLiteral("_QestionText")});
    if (type.plan != Plan::General) {
        const int options = type.plan == Plan::SingleChoice ? 5 : 7;
        const QString stem = type.plan == Plan::SingleChoice ? QStringLiteral("Single") : QStringLiteral("Multi");
        for (int i = 0; i < options; ++i) {
            const QChar letter(u'A' + i);
            cols.push_back({QStringLiteral("Choice%1Text").arg(letter), QStringLiteral("Choice%1Picture").arg(letter),
                            QStringLiteral("Choice%1").arg(letter), stem + letter});
        }
        cols.push_back({QStringLiteral("ChoiceCount"), {}, {}, {}});
        cols.push_back({QStringLiteral("Answer"), {}, {}, {}});
    } else if (type.tableTypeNo == 2) {
        // Type 2 has a plain answer without picture or rich part. It is still one column, so the
        // general count of 10 holds.
        cols.push_back({QStringLiteral("Answer"), {}, {}, {}});
    } else {
        cols.push_back({QStringLiteral("Answer"), QStringLiteral("AnswerPicture"), QStringLiteral("Answer"),
                        type.kindWord + QStringLiteral("_Answer")});
    }
    cols.push_back({QStringLiteral("Degree"), {}, {}, {}});
    cols.push_back({QStringLiteral("ExplainText"), QStringLiteral("ExplainPicture"), QStringLiteral("Explain"),
                    type.kindWord + QStringLiteral("_ExplainText")});
    for (const char *f : {"ExplainAudio", "ExplainVideo", "ParentClass", "ContentKind", "DefaultScore", "Ability"})
        cols.push_back({QString::fromLatin1(f), {}, {}, {}});
    return cols;
}

// These counts repeat the length of columnPlan and must change together with it.
int requiredColumnCount(const TableType &type)
{
    switch (type.plan) {
    case Plan::SingleChoice: return 16;
    case Plan::MultipleChoice: return 18;
    case Plan::General: return 10;
    }
    return 10;
}

int writtenColumnCount(const TableType &type) { return requiredColumnCount(type) - 1; }

// Signs are not accepted, so "-3" gives 0. A second point ends the number: "1.2.3" gives 1.2.
double leadingNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t') || text[i] == QChar(0x3000)))
        ++i;
    QString number;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        // Compares with ASCII digits on purpose of range: full-width digits end the number.
        if (c.unicode() >= '0' && c.unicode() <= '9')
            number += c;
        else if (c == QLatin1Char('.') && !point) {
            point = true;
            number += c;
        } else
            break;
        if (number.size() > 64)
            break;
    }
    bool ok = false;
    const double v = number.toDouble(&ok);
    return ok ? v : 0.0;
}

// A text without a number and a written "0" both count as Missing. "2.5" and "11" are OutOfRange;
// the conversion to int comes after these checks, so it loses nothing.
TypeCode readTypeCode(QStringView firstCellText)
{
    TypeCode tc;
    const double v = leadingNumber(firstCellText);
    if (v == 0) {
        tc.status = TypeCode::Missing;
    } else if (v != std::floor(v) || v < 1 || v > 10) {
        tc.status = TypeCode::OutOfRange;
    } else {
        tc.status = TypeCode::Valid;
        tc.code = int(v);
    }
    return tc;
}

QString ExchangeTable::text(size_t row, int column) const
{
    if (row >= rows.size() || column < 0 || size_t(column) >= rows[row].size())
        return {};
    return rows[row][size_t(column)].text;
}

static std::vector<ExchangeCell> cellsOf(const docx::Row &row)
{
    // A cell spanning several grid columns fills them all: the plan counts grid columns.
    std::vector<ExchangeCell> out;
    for (const docx::Cell &c : row.cells) {
        ExchangeCell cell{c.text(), c.hasPictureOrMath(), &c};
        // A cell spanning three columns gives itself and two empty cells without a source, which
        // keeps later cells at their plan index. A span of 0 counts as 1.
        for (int k = 0; k < qMax(1, c.gridSpan); ++k)
            out.push_back(k == 0 ? cell : ExchangeCell{});
    }
    return out;
}

// Each table gives one entry, even one without rows, which has column count 0 and a Missing code.
// The result thus lines up with document.tables() by index.
std::vector<ExchangeTable> readExchangeTables(const docx::Document &document)
{
    std::vector<ExchangeTable> out;
    for (const docx::Table *t : document.tables()) {
        ExchangeTable et;
        et.source = t;
        if (!t->rows.empty()) {
            const std::vector<ExchangeCell> header = cellsOf(t->rows.front());
            et.columnCount = int(header.size());
            et.typeCode = readTypeCode(header.empty() ? QString() : header.front().text);
            for (size_t r = 1; r < t->rows.size(); ++r)
                et.rows.push_back(cellsOf(t->rows[r]));
        }
        if (et.typeCode.status == TypeCode::Valid)
            et.type = typeByCode(et.typeCode.code);
        out.push_back(std::move(et));
    }
    return out;
}

bool hasEnoughColumns(const ExchangeTable &table)
{
    // The type is tested first because it is null for tables without a valid code. The lower,
    // written count is enough: 9 for the general plan.
    return table.type && table.columnCount >= writtenColumnCount(*table.type);
}

std::optional<qint16> roundHalfEven16(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Rounding comes before the range test: 2.5 gives 2, 3.5 gives 4, and 32767.4 still fits,
    // while 32767.5 becomes 32768 and is refused.
    const double r = std::nearbyint(value);   // the default rounding mode: half to even
    if (r < -32768 || r > 32767)
        return std::nullopt;
    return qint16(r);
}

// Unlike leadingNumber, the whole trimmed text must be a number, so "3x" gives nullopt.
static std::optional<double> numberOf(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

std::optional<qint16> optionsCount(const QString &countCell, const QStringList &optionCells)
{
    if (countCell.trimmed().isEmpty()) {
        // Searches from the end, so gaps count: with A, B and D filled the result is 4. A count
        // cell that is filled but not numeric gives nullopt and does not fall back to this search.
        for (qsizetype i = optionCells.size(); i > 0; --i)
            if (!optionCells[i - 1].trimmed().isEmpty())
                return qint16(i);
        return qint16(0);
    }
    const auto v = numberOf(countCell);
    return v ? roundHalfEven16(*v) : std::nullopt;
}

// With cell "3", an import degree of 0 gives 3 and one of 2 gives 2. The cell's text is checked
// just in the first case, so "x" fails with 0 and passes with 2.
std::optional<qint16> degreeOf(const QString &cell, qint16 importDegree)
{
    if (cell.trimmed().isEmpty() || importDegree != 0)
        return importDegree;
    const auto v = numberOf(cell);
    return v ? roundHalfEven16(*v) : std::nullopt;
}

// Text that is not a number takes the default here, where degreeOf would give nullopt. The default
// is rounded as well.
std::optional<qint16> scoreOf(const QString &cell, double defaultScore)
{
    const auto v = numberOf(cell);
    return roundHalfEven16(v ? *v : defaultScore);
}

void ExchangeWriter::addTable(const QStringList &captions, const std::vector<std::vector<ExportCell>> &rows)
{
    docx::Table table;
    const int columns = int(captions.size());
    auto makeCell = [](const ExportCell &ec) {
        docx::Cell c;
        if (!ec.rich.empty()) {
            c.blocks = ec.rich;
        } else {
            // Paragraph marks in the text become paragraphs of the cell.
            QString t = ec.text;
            // "\r\n" must be replaced first, or it would end up as two marks and add an empty
            // paragraph.
            t.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
            t.replace(QLatin1Char('\n'), QLatin1Char('\r'));
            // Splitting an empty text still gives one empty line, so the cell gets the one
            // paragraph that Word requires in every cell.
            for (const QString &line : t.split(QLatin1Char('\r'))) {
                docx::Paragraph p;
                if (!line.isEmpty())
                    p.runs.push_back(docx::Run::plain(line));
                c.blocks.push_back(docx::paragraphBlock(std::move(p)));
            }
        }
        return c;
    };
    docx::Row header;
    for (const QString &caption : captions)
        header.cells.push_back(makeCell(ExportCell{caption, {}}));
    table.rows.push_back(std::move(header));
    for (const auto &row : rows) {
        docx::Row r;
        // The captions set the width: with 10 captions, a row of 8 cells gets two empty ones and a
        // row of 12 loses its last two.
        for (int k = 0; k < columns; ++k)
            r.cells.push_back(makeCell(size_t(k) < row.size() ? row[size_t(k)] : ExportCell{}));
        table.rows.push_back(std::move(r));
    }
    // Each column as wide as what it holds: a stem keeps its lines and its pictures whole, a code
    // column stays narrow.
    docx::TableWidths::fitTableToPage(table, m_document.section);
    // The table is moved away here, so its widths have to be fitted before this step, once its
    // rows are complete.
    m_document.body.push_back(docx::tableBlock(std::move(table)));
    // Word joins tables that follow each other directly; the empty paragraph keeps them apart, so
    // each is read back as its own.
    m_document.addParagraph();
}


// Counted from the document itself, so ask before takeDocument() moves it out.
int ExchangeWriter::tableCount() const { return int(m_document.tables().size()); }

} // namespace exchange
