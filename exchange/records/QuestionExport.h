#pragma once
// The question export: every question of the ticked types and libraries written into one exchange
// document, one table per type in question-type order.
#include "DocxModel.h"
#include "ExchangeFormat.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

namespace exchange {

// One row of a question table: its values as text (a null as ""), by column name without regard
// to case.
class QuestionRow {
public:
    void set(const QString &column, const QString &value) { m_values.insert(column.toLower(), value); }
    QString value(const QString &column) const { return m_values.value(column.toLower()).trimmed(); }

private:
    QHash<QString, QString> m_values;
};

// What the export needs of the question storage. Library numbers and question numbers are values
// the implementation binds, never pastes into a statement.
class QuestionSource {
public:
    virtual ~QuestionSource() = default;
    // t_QuestionType.TableName of the type number ("" when there is none).
    virtual QString tableNameOfType(int questionTypeNo) = 0;
    // The rows of the question table whose ParentNode is one of the libraries.
    virtual std::vector<QuestionRow> questions(const QString &questionTable, const QStringList &libraryNos) = 0;
    // The RTF of one part in the rich-text twin table ("" when the row or the field is empty).
    virtual QByteArray richPart(const QString &twinTable, const QString &questionNo, const QString &field) = 0;
};

// Turns the RTF of a rich part into document paragraphs (through the rich-text layer).
using RichPartRenderer = std::function<std::vector<docx::Block>(const QByteArray &rtf)>;

// Texts of the export from the catalogue, by key of the window "frmExportQuestion".
using TextLookup = std::function<QString(const QString &key)>;

// Progress: the bar's value and maximum and the label's text.
using ExportProgress = std::function<void(int value, int maximum, const QString &label)>;

class ExportFailed : public std::runtime_error {
public:
    explicit ExportFailed(const QString &why) : std::runtime_error(why.toStdString()) {}
};

// The ticked libraries per question type number (the window's condition list).
using ExportSelection = std::map<int, QStringList>;

struct ExportResult {
    docx::Document document;
    int tableCount = 0;
    qint64 questionCount = 0;
};

class QuestionExport {
public:
    QuestionExport(QuestionSource &source, RichPartRenderer renderer, TextLookup texts)
        : m_source(source), m_renderer(std::move(renderer)), m_texts(std::move(texts)) {}

    void setProgress(ExportProgress progress) { m_progress = std::move(progress); }

    // Writes the tables in ascending type number. A type without questions gets no table; a type
    // whose table name is not one of the ten question tables is passed over. Throws ExportFailed
    // (the caller shows the export error) when a header text is missing or the source fails.
    ExportResult run(const ExportSelection &selection);

    // The cells of one question row in the type's column plan (ability column included).
    std::vector<ExportCell> rowCells(const TableType &type, const QuestionRow &row);

private:
    void report(int value, int maximum, const QString &label);

    QuestionSource &m_source;
    RichPartRenderer m_renderer;
    TextLookup m_texts;
    ExportProgress m_progress;
};

} // namespace exchange
