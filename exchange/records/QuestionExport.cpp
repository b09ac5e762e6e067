/*
 * Turns the selected question types and libraries into one exchange document. run takes the types
 * in the map's ascending order, loads their rows from the source, has rowCells shape each row to
 * the type's column plan, and gives captions and cells to the writer. Progress and rich-part
 * rendering are optional callbacks, whereas the text lookup is called without a check and must be
 * set.
 */
#include "QuestionExport.h"

namespace exchange {

void QuestionExport::report(int value, int maximum, const QString &label)
{
    if (m_progress)
        m_progress(value, maximum, label);
}

std::vector<ExportCell> QuestionExport::rowCells(const TableType &type, const QuestionRow &row)
{
    std::vector<ExportCell> cells;
    const QString questionNo = row.value(QStringLiteral("QuestionNo"));
    // Each plan column yields exactly one cell, even an empty one, so later cells stay under their
    // captions.
    for (const Column &col : columnPlan(type)) {
        ExportCell cell;
        // A part whose picture column is filled is stored rich: its rich-text twin is written.
        if (!col.pictureColumn.isEmpty() && !row.value(col.pictureColumn).isEmpty()) {
            const QByteArray rtf = m_source.richPart(type.twinTable, questionNo, col.field);
            // Without a renderer the cell stays empty; the plain column is not used in its place.
            if (!rtf.isEmpty() && m_renderer)
                cell.rich = m_renderer(rtf);
            if (cell.rich.empty())
                cell.text.clear();   // an empty twin gives an empty cell
        } else {
            cell.text = row.value(col.field);
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

ExportResult QuestionExport::run(const ExportSelection &selection)
{
    ExportResult result;
    ExchangeWriter writer;
    for (const auto &[typeNo, libraries] : selection) {
        if (libraries.isEmpty())
            continue;
        const TableType *type = typeByQuestionTable(m_source.tableNameOfType(typeNo).trimmed());
        if (!type)
            continue;
        const std::vector<QuestionRow> rows = m_source.questions(type->questionTable, libraries);
        if (rows.empty())
            continue;
        // Looked up only once rows exist, so a missing header stops the export only for a type
        // that has questions.
        const QString header = m_texts(type->headerKey);
        if (header.isEmpty())
            throw ExportFailed(QStringLiteral("no header text for %1").arg(type->headerKey));
        // "A|B|C" gives three captions, and the ability caption makes a fourth; the first one also
        // opens the progress label.
        QStringList captions = header.split(QLatin1Char('|'));
        // The ability column is written too, so the import reads what the export writes.
        captions << m_texts(QStringLiteral("AbilityColumnCaption"));

        const bool reports = type->tableTypeNo == 1;
        const QString total = captions.front() + m_texts(QStringLiteral("TotalQuestionCount"))
            + QString::number(rows.size());
        std::vector<std::vector<ExportCell>> cells;
        cells.reserve(rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            cells.push_back(rowCells(*type, rows[r]));
            // Counts from 1, so the last row reports value equal to maximum.
            if (reports)
                report(int(r + 1), int(rows.size()),
                       total + QStringLiteral("  ") + m_texts(QStringLiteral("ExportQuestionCount")) + QString::number(r + 1));
        }
        writer.addTable(captions, cells);
        result.questionCount += qint64(rows.size());
        // Clears the bar and label after every table written, including those that reported no
        // rows.
        report(0, 0, QString());
    }
    result.tableCount = writer.tableCount();
    result.document = writer.takeDocument();
    return result;
}

} // namespace exchange
