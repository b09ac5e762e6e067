/*
 * Exports questions to a docx file and supplies the exporter with its data. ExportQuestion has
 * BuildDocument run the exporter over a QuestionBankSource, then writes the result and reports
 * failures. The source reads questions in chunks and loads the rich rows they need into a cache,
 * from which richPart later answers; a row not found there is fetched on demand. OpenConnection
 * guards nest, so the outer one in BuildDocument keeps a single connection open for the whole run.
 * The code uses g_Connection without a null check, so it must exist first.
 */
#include "clsExportQuestion.h"

#include "DbError.h"
#include "DocxMessages.h"
#include "DocxWriter.h"
#include "Prompt.h"
#include "QuestionTables.h"
#include "RichPartRuns.h"
#include "TextHelpers.h"
#include "clsConnection.h"
#include "modLanguageTexts.h"

#include <QScopedValueRollback>
#include <QSqlQuery>
#include <algorithm>
#include <QSqlRecord>

namespace {

const QString kWindow = QStringLiteral("frmExportQuestion");
const QString kSource = QStringLiteral("clsExportQuestion");
// Bound values per statement, well inside every engine's limit.
constexpr qsizetype ChunkSize = 500;

// Keeps the shared connection open for one piece of work and closes it after (a transaction that
// runs is left to its owner).
class OpenConnection {
public:
    // The earlier state is recorded before opening. An inner guard therefore finds the connection
    // open and leaves it so, and only the guard that opened it closes it.
    OpenConnection() : m_wasOpen(g_Connection->isOpen()) { g_Connection->openOrRaise(); }
    ~OpenConnection()
    {
        if (!m_wasOpen)
            g_Connection->CloseUnlessInTransaction();
    }
    // A copy would close the connection a second time, possibly under work still running.
    OpenConnection(const OpenConnection &) = delete;
    OpenConnection &operator=(const OpenConnection &) = delete;

private:
    bool m_wasOpen;
};

QString valueText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    // Fifteen significant digits hide binary rounding: a stored 0.30000000000000004 is written as
    // "0.3".
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15);
    return NzText(v);
}

QString placeholders(qsizetype n)
{
    // For n = 3 this gives "?,?,?". Callers must not pass 0, because "in ()" is not valid SQL on
    // every engine; both skip empty lists.
    QString s;
    s.reserve(n * 2);
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

exchange::QuestionRow rowOf(const QSqlQuery &q)
{
    exchange::QuestionRow row;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        row.set(rec.fieldName(i), valueText(q.value(i)));
    return row;
}

QString messageText(const char *key)
{
    return modLanguage::GetMessageText(kWindow, QString::fromLatin1(key));
}

QString sharedText(const char *key)
{
    return modLanguage::GetMessageText(QString(), QString::fromLatin1(key));
}

} // namespace

// ---------------------------------------------------------------- the storage

QString QuestionBankSource::tableNameOfType(int questionTypeNo)
{
    OpenConnection open;
    QSqlQuery q = g_Connection->exec(QStringLiteral("select TableName from t_QuestionType where QuestionTypeNo=?"),
                                     {QString::number(questionTypeNo)}, kSource);
    // An unknown type number gives an empty name, not an error.
    return q.next() ? NzText(q.value(0)) : QString();
}

std::vector<exchange::QuestionRow> QuestionBankSource::questions(const QString &questionTable, const QStringList &libraryNos)
{
    std::vector<exchange::QuestionRow> rows;
    const QuestionTables::TypeTables *t = QuestionTables::byTableName(questionTable);
    // The name must be that of the question table itself; a lookup that matched through another
    // name gives no rows. These early returns leave the rich cache as it was.
    if (!t || t->questionTable.compare(questionTable, Qt::CaseInsensitive) != 0 || libraryNos.isEmpty())
        return rows;
    OpenConnection open;
    const QString table = g_Connection->quotedTable(t->questionTable);
    QStringList richNos;
    // 1200 library numbers run as three statements of 500, 500 and 200; mid() shortens the last
    // one by itself.
    for (qsizetype from = 0; from < libraryNos.size(); from += ChunkSize) {
        const QStringList chunk = libraryNos.mid(from, ChunkSize);
        QVariantList params;
        for (const QString &no : chunk)
            params << no;
        QSqlQuery q = g_Connection->exec(QStringLiteral("select * from %1 where ParentNode in (%2) order by QuestionNo")
                                             .arg(table, placeholders(chunk.size())),
                                         params, kSource);
        while (q.next()) {
            exchange::QuestionRow row = rowOf(q);
            for (const QuestionTables::Part &p : t->parts) {
                if (!row.value(p.pictureColumn).isEmpty()) {
                    richNos << row.value(QStringLiteral("QuestionNo"));
                    // One filled picture column is enough; stopping here lists the question only
                    // once.
                    break;
                }
            }
            rows.push_back(std::move(row));
        }
    }
    // Each statement sorts only its own chunk, so the joined rows need sorting again. The numbers
    // are compared as text, and a single chunk keeps the database's order.
    if (libraryNos.size() > ChunkSize) {
        std::stable_sort(rows.begin(), rows.end(), [](const exchange::QuestionRow &a, const exchange::QuestionRow &b) {
            return a.value(QStringLiteral("QuestionNo")) < b.value(QStringLiteral("QuestionNo"));
        });
    }
    m_richTable = t->richTable;
    // The cache holds rows of one rich table at a time, so it is emptied before the new rows come
    // in.
    m_richRows.clear();
    loadRichRows(t->richTable, richNos);
    return rows;
}

void QuestionBankSource::loadRichRows(const QString &richTable, const QStringList &questionNos)
{
    if (questionNos.isEmpty())
        return;
    // Adds to m_richRows without clearing it; callers empty the cache when the table changes.
    OpenConnection open;
    const QString table = g_Connection->quotedTable(richTable);
    for (qsizetype from = 0; from < questionNos.size(); from += ChunkSize) {
        const QStringList chunk = questionNos.mid(from, ChunkSize);
        QVariantList params;
        for (const QString &no : chunk)
            params << no;
        QSqlQuery q = g_Connection->exec(
            QStringLiteral("select * from %1 where QuestionNo in (%2)").arg(table, placeholders(chunk.size())), params, kSource);
        while (q.next()) {
            QHash<QString, QString> row;
            const QSqlRecord rec = q.record();
            // Column names are stored in lower case and question numbers trimmed, the same forms
            // richPart uses for its lookups.
            for (int i = 0; i < rec.count(); ++i)
                row.insert(rec.fieldName(i).toLower(), q.value(i).isNull() ? QString() : q.value(i).toString());
            m_richRows.insert(row.value(QStringLiteral("questionno")).trimmed(), row);
        }
    }
}

QByteArray QuestionBankSource::richPart(const QString &twinTable, const QString &questionNo, const QString &field)
{
    const QuestionTables::TypeTables *t = QuestionTables::byTableName(twinTable);
    // Accepts only the name of a rich table; others give an empty part.
    if (!t || t->richTable.compare(twinTable, Qt::CaseInsensitive) != 0)
        return QByteArray();
    const QString no = questionNo.trimmed();
    if (m_richTable != t->richTable) {
        m_richTable = t->richTable;
        m_richRows.clear();
    }
    // Covers questions that were not loaded ahead. A number without a row is not remembered, so
    // asking again runs the query again.
    if (!m_richRows.contains(no))
        loadRichRows(t->richTable, {no});
    // Only the row's own columns are read: a field the table lacks gives an empty part.
    const QString rtf = m_richRows.value(no).value(field.toLower());
    // Stored RTF is 7-bit text; anything else a program may have put there keeps its characters.
    for (const QChar c : rtf)
        if (c.unicode() > 0xFF)
            return rtf.toUtf8();
    // Here no character is above 0xFF, so each becomes one byte: U+00E9 turns into E9. A single
    // higher one, such as U+4E2D, sends the whole part out as UTF-8 above.
    return rtf.toLatin1();
}

// ---------------------------------------------------------------- the export

exchange::ExportResult clsExportQuestion::BuildDocument(const exchange::ExportSelection &selection, const Progress &progress)
{
    // Declared before the exporter, which works on it, so that it is destroyed after it.
    QuestionBankSource source;
    exchange::QuestionExport exporter(source, exchange::richPartBlocks,
                                      [](const QString &key) { return modLanguage::GetMessageText(kWindow, key); });
    exporter.setProgress(progress);
    OpenConnection open;
    return exporter.run(selection);
}

bool clsExportQuestion::ExportQuestion(const exchange::ExportSelection &selection, const QString &strFile,
                                       const Progress &progress, QWidget *parent)
{
    // Turns away a second call while one is running, for instance from the progress callback,
    // without a message.
    if (m_running)
        return false;
    // Resets the flag on every way out, including exceptions.
    const QScopedValueRollback<bool> running(m_running, true);
    m_wrote = false;
    m_lastCount = 0;
    try {
        exchange::ExportResult result = BuildDocument(selection, progress);
        // Returns true although no file was written; m_wrote stays false, which tells this case
        // from a finished export.
        if (result.tableCount <= 0) {
            Prompt::information(messageText("NotTableInDocument"), sharedText("InformationFormCaption"), parent);
            return true;
        }
        // Writing starts only after the whole document is built, so a failed build leaves an
        // existing file alone.
        docx::writeFile(result.document, strFile);
        m_wrote = true;
        m_lastCount = result.questionCount;
        return true;
    } catch (const docx::Error &e) {
        // This handler has to stand before the general one, since handlers are tried in order and
        // this one can name the file and the cause.
        Prompt::critical(exchange::docxErrorMessage(e, strFile), sharedText("CriticalFormCaption"), parent);
    } catch (const std::exception &) {
        Prompt::critical(sharedText("ExportError"), sharedText("CriticalFormCaption"), parent);
    }
    return false;
}
