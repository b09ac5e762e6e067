#pragma once
// The question exchange document: one Word table per question type, the type code at the start of
// cell (1,1), a header row of captions, then one question per row in the column plan of the type.
// Both the question export and the question import use these definitions.
#include "DocxModel.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace exchange {

enum class Plan { SingleChoice, MultipleChoice, General };

// One question type of the exchange document.
struct TableType {
    int tableTypeNo;            // the document's own numbering, 1 to 10
    QString kindWord;           // "Singleton", "YesNo", ... (the twin's name without "t_" and "Question")
    QString questionTable;      // "t_WebSingletonQuestion"
    QString twinTable;          // "t_SingletonQuestion"
    QString headerKey;          // text-catalogue key under the window "frmExportQuestion"
    Plan plan;
    int standardQuestionTypeNo; // QuestionTypeNo in the standard type rows

    QString kind() const { return kindWord + QStringLiteral("Question"); }   // "SingletonQuestion"
};

// The ten types in the order of their type code.
const std::vector<TableType> &tableTypes();
const TableType *typeByCode(int tableTypeNo);
const TableType *typeByQuestionTable(const QString &questionTable);   // exact, case counts

// One column of a plan.
struct Column {
    QString field;              // question field: "QuestionText", "ChoiceAText", "Answer", ...
    QString pictureColumn;      // its picture column, empty for a plain field
    QString partName;           // rich-capable: "Question", "ChoiceA", ..., "Answer", "Explain"
    QString pictureStem;        // rich-capable: "Singleton_QestionText", "SingleA", ...
    bool richCapable() const { return !partName.isEmpty(); }
};

// The columns of a type's plan in order, the ability column last (it is read, never written).
std::vector<Column> columnPlan(const TableType &type);
// Columns the writer writes (the plan without the ability column) and the reader's minimum.
int writtenColumnCount(const TableType &type);
int requiredColumnCount(const TableType &type);

// ---- the type code

// The leading number of a text as the reader takes it: leading blanks skipped, then digits with
// at most one decimal point ("2是非题" 2, "10作图题" 10, " 3" 3, "2.5" 2.5); 0 when the text does
// not begin with a number.
double leadingNumber(QStringView text);

struct TypeCode {
    enum Status { Valid, Missing, OutOfRange };
    Status status = Missing;
    int code = 0;               // Valid only
};
TypeCode readTypeCode(QStringView firstCellText);

// ---- reading

struct ExchangeCell {
    QString text;               // paragraphs joined by '\r', no trailing paragraph mark
    bool rich = false;          // a picture or a formula sits in the cell
    const docx::Cell *source = nullptr;   // the cell as read (valid while the document lives)
};

struct ExchangeTable {
    TypeCode typeCode;
    const TableType *type = nullptr;      // null unless the code is valid
    int columnCount = 0;                  // columns of the header row (spans counted)
    std::vector<std::vector<ExchangeCell>> rows;   // the question rows, header row left out
    const docx::Table *source = nullptr;  // the table as read (valid while the document lives)

    // The plain text of column c (0-based) of row r; empty beyond the row's cells.
    QString text(size_t row, int column) const;
};

// The tables of the document in document order, each with its type code and question rows.
// Tables whose type code is missing or out of range are returned too (the import refuses them).
std::vector<ExchangeTable> readExchangeTables(const docx::Document &document);

// Whether a table has the columns its plan needs: the import's minimum, or the export's count
// (an exported table lacks the ability column and is read with an empty ability).
bool hasEnoughColumns(const ExchangeTable &table);

// ---- values on reading

// Rounds half to even and fits the result into 16 bits; nullopt when it does not fit.
std::optional<qint16> roundHalfEven16(double value);

// The options count of a choice row: the CC cell's value when it is not blank, otherwise the
// position of the last non-blank option cell (0 when all are blank).
std::optional<qint16> optionsCount(const QString &countCell, const QStringList &optionCells);
// Difficulty: a blank cell gives the import's degree; otherwise the import's degree when it is not
// 0, else the cell's value.
std::optional<qint16> degreeOf(const QString &cell, qint16 importDegree);
// Score: the cell's number, or the type's default score when blank or not numeric; rounded half
// to even to 16 bits.
std::optional<qint16> scoreOf(const QString &cell, double defaultScore);

// ---- writing

// One cell as the writer gives it: plain text, or rich content (paragraphs, pictures, formulas).
struct ExportCell {
    QString text;
    std::vector<docx::Block> rich;        // used when not empty
};

// Builds the exchange document: tables in the order added, each followed by one empty paragraph.
class ExchangeWriter {
public:
    // Adds the table of one type: the captions as its header row (caption k in column k), then one
    // row per question. Rows longer than the captions are cut, shorter ones filled with empty cells.
    // Each column is as wide as its content needs (within the page's text width; the widest give
    // way first), and the page turns landscape when a table needs more than an upright page holds.
    void addTable(const QStringList &captions, const std::vector<std::vector<ExportCell>> &rows);
    const docx::Document &document() const { return m_document; }
    docx::Document takeDocument() { return std::move(m_document); }
    int tableCount() const;

private:
    docx::Document m_document;
};

} // namespace exchange
