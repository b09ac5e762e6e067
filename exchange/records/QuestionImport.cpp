#include "QuestionImport.h"

#include "AppContext.h"
#include "CellContent.h"
#include "Clock.h"
#include "DbError.h"
#include "NodeKey.h"
#include "DocxError.h"
#include "DocxMessages.h"
#include "DocxReader.h"
#include "DocxWriter.h"
#include "ExchangeFormat.h"
#include "LegacyDocument.h"
#include "LibraryTypes.h"
#include "MessageSource.h"
#include "NavigationUpkeep.h"
#include "Numbering.h"
#include "PartPicture.h"
#include "PictureStore.h"
#include "Prompt.h"
#include "QuestionTables.h"
#include "RowSet.h"
#include "Schema.h"
#include "SqlDialect.h"
#include "TextHelpers.h"
#include "TransactionGuard.h"
#include "clsConnection.h"
#include "clsPersistentDataAccess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStandardPaths>

namespace exchange {

namespace {

const QString kSource = QStringLiteral("clsImport");

QString msg(const char *key)
{
    return MessageSource::text(kSource, QLatin1String(key));
}

QString criticalCaption() { return MessageSource::sharedText(QStringLiteral("CriticalFormCaption")); }
QString informationCaption() { return MessageSource::sharedText(QStringLiteral("InformationFormCaption")); }

// The tail of a format error. Where the work copy is comes with the failure itself (the desktop
// may have no program that opens it).
QString formatTail()
{
    return QStringLiteral("\r") + msg("FormatErrorTail2");
}

// The column-count text of a table of the type at position n.
QString columnCountText(int code, int n)
{
    static const char *const keys[] = {"ColumnsSingle",    "ColumnsYesNo",        "ColumnsFillEmpty", "ColumnsAnswer",
                                       "ColumnsMulti",       "ColumnsRead",      "ColumnsComposition",
                                       "ColumnsCalculate",   "ColumnsLaboratorial", "ColumnsConstruct"};
    return msg(keys[qBound(1, code, 10) - 1]).arg(n);
}

// The work copy could not be written: the user's document is fine, the work folder is not.
QString workCopyError()
{
    return msg("WorkCopyCannotWrite");
}

// A failure inside one table, with the cell it happened in (1-based; 0 when not at a cell), and
// whether the document's content caused it (or the server, the connection, another user's work).
struct TableFailure {
    QString description;
    int row = 0;
    int column = 0;
    bool inDocument = true;
};

struct PictureFiles {
    QStringList written;
    ~PictureFiles() = default;
    void removeAll()
    {
        for (const QString &f : written)
            QFile::remove(f);
        written.clear();
    }
};

QString pictureFolder() { return AppContext::path(QStringLiteral("SysImage/")); }

bool cellEmpty(const ExchangeCell &c) { return !c.rich && c.text.trimmed().isEmpty(); }

// The number the picture name and the rich-part row use for a question.
QVariant textOrNull(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// The fingerprints of the tables of a document that an unfinished import has stored, kept beside
// its work copy, one per line. The work copy is not written again after every table: a line "-"
// marks where it was last written, so the tables listed after the last mark are still in it.
const QByteArray kWrittenMark = QByteArrayLiteral("-");

QList<QByteArray> readDoneLines(const QString &workCopy)
{
    QFile f(workCopy + QStringLiteral(".done"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out;
}

// Every table stored.
QList<QByteArray> readDone(const QString &workCopy)
{
    QList<QByteArray> out = readDoneLines(workCopy);
    out.removeAll(kWrittenMark);
    return out;
}

// The tables stored since the work copy was last written (still in it).
QList<QByteArray> readStoredSinceWritten(const QString &workCopy)
{
    const QList<QByteArray> lines = readDoneLines(workCopy);
    const qsizetype mark = lines.lastIndexOf(kWrittenMark);
    return lines.mid(mark + 1);
}

// An insert of the columns' bound values, its GUID column (when named) made by newid().
QString insertText(const QString &table, const QStringList &columns, const QString &guidColumn = QStringLiteral("GuId"))
{
    QStringList marks;
    for (qsizetype k = 0; k < columns.size(); ++k)
        marks << QStringLiteral("?");
    if (guidColumn.isEmpty())
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    return QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (newid(), %4)")
        .arg(table, guidColumn, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// Rows for one table's insert, sent as inserts of as many rows each as the engine takes in one
// (SqlDialect::rowsPerInsert): a table's rows share the statements' texts, each prepared once on
// the connection. Every row's values are checked as they come in (a value its column refuses is
// blamed on its own row); the server sees them at flush().
class InsertBatch {
public:
    explicit InsertBatch(int rows) : m_maxRows(qMax(1, rows)) {}

    // The statement's values for one row; columns may differ from the last row's (the rows held so
    // far go first then). The caller flushes a full batch.
    void add(const QString &table, const QStringList &columns, const QString &guidColumn, const QVariantList &values)
    {
        if (table != m_table || columns != m_columns || guidColumn != m_guidColumn) {
            flush();
            m_table = table;
            m_columns = columns;
            m_guidColumn = guidColumn;
            m_one = insertText(table, columns, guidColumn);
            m_full.clear();
        }
        Schema::checkStatementValues(m_one, values, kSource);
        m_values << values;
        ++m_rows;
    }
    bool full() const { return m_rows >= m_maxRows; }
    void flush()
    {
        if (m_rows == 0)
            return;
        QString sql;
        if (m_rows == m_maxRows && !m_full.isEmpty()) {
            sql = m_full;
        } else {
            const QString marks = m_one.mid(m_one.indexOf(QLatin1String(" VALUES ")) + 8);
            sql = m_one;
            for (int r = 1; r < m_rows; ++r)
                sql += QStringLiteral(", ") + marks;
            if (m_rows == m_maxRows)
                m_full = sql;
        }
        QVariantList values;
        values.swap(m_values);
        m_rows = 0;
        g_Connection->execKept(sql, values, kSource);
    }

private:
    QString m_table, m_guidColumn, m_one, m_full;
    QStringList m_columns;
    QVariantList m_values;
    int m_rows = 0;
    const int m_maxRows;
};

void appendDone(const QString &workCopy, const QByteArray &fingerprint)
{
    QFile f(workCopy + QStringLiteral(".done"));
    if (f.open(QIODevice::Append))
        f.write(fingerprint + '\n');
}

// Leaves out of the document the tables of the list (each entry once); true when any went.
bool dropTables(docx::Document &document, QList<QByteArray> fingerprints)
{
    bool dropped = false;
    for (auto it = document.body.begin(); it != document.body.end() && !fingerprints.isEmpty();) {
        if (it->isTable() && fingerprints.removeOne(clsQuestionImport::tableFingerprint(it->table.front()))) {
            it = document.body.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    return dropped;
}

// The document without its first n tables (those an import has dealt with); the document itself
// stays as read, for the tables still to import point into it.
docx::Document withoutFirstTables(const docx::Document &document, int n)
{
    docx::Document rest = document;
    for (auto it = rest.body.begin(); it != rest.body.end() && n > 0;) {
        if (it->isTable()) {
            it = rest.body.erase(it);
            --n;
        } else {
            ++it;
        }
    }
    return rest;
}

// Writes the work copy as the document now stands and marks the stored tables as gone from it.
bool writeWorkCopy(const docx::Document &document, const QString &workCopy)
{
    try {
        docx::writeFile(document, workCopy);
    } catch (const docx::Error &) {
        return false;
    }
    appendDone(workCopy, kWrittenMark);
    return true;
}

} // namespace

QByteArray clsQuestionImport::tableFingerprint(const docx::Table &table)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    std::function<void(const docx::Table &)> add = [&](const docx::Table &t) {
        for (const docx::Row &row : t.rows) {
            h.addData("\x1e");
            for (const docx::Cell &cell : row.cells) {
                h.addData("\x1f");
                h.addData(cell.text().toUtf8());
                for (const docx::Block &b : cell.blocks) {
                    if (b.isTable()) {
                        add(b.table.front());
                        continue;
                    }
                    for (const docx::Run &r : b.paragraph.runs) {
                        if (r.kind == docx::Run::Kind::Picture)
                            h.addData(QCryptographicHash::hash(r.picture.data, QCryptographicHash::Sha1));
                        else if (r.kind == docx::Run::Kind::Math)
                            h.addData(r.mathXml.toUtf8());
                    }
                }
            }
        }
    };
    add(table);
    return h.result().toHex();
}

clsQuestionImport::clsQuestionImport() : m_types(std::make_unique<clsPersistentDataAccess>()) {}

clsQuestionImport::~clsQuestionImport() = default;

// ---------------------------------------------------------------- preparing

RowSet *clsQuestionImport::GetScore(QStringList &typeNames)
{
    RowSet *rs = nullptr;
    m_types->OpenConnection();
    try {
        // A read that failed (the connection gone) ends here with the connection's text.
        const QString failure =
            m_types->PerformEx(QStringLiteral("Select QuestionTypeName, DefaultScore, QuestionTypeNo from t_QuestionType Order By SysID"));
        if (!failure.isEmpty())
            throw DbError(DbError::ConnectionLost, QStringLiteral("GetScore"), failure);
        rs = m_types->DataSource();
    } catch (...) {
        m_types->Disconnection();
        throw;
    }
    m_types->Disconnection();
    typeNames.clear();
    const int name = rs->requireField(QStringLiteral("QuestionTypeName"));
    for (int r = 0; r < rs->recordCount(); ++r)
        typeNames.append(NzText(rs->valueAt(r, name)));
    m_typeOrder = typeNames;
    return rs;
}

bool clsQuestionImport::GetParentText(const QString &nodeKey)
{
    const QString key = nodeKey.trimmed();
    const auto refuse = [](const char *k) {
        Prompt::message(MessageSource::text(QStringLiteral("frmImport"), QLatin1String(k)), criticalCaption(),
                        Prompt::Icon::Critical);
        return false;
    };
    if (key.isEmpty())
        return refuse("NotChooseQuestionLibrary");
    const NodeKey parsed(key);
    if (!parsed.is(NodeKey::Kind::Library) || parsed.libraryNo().trimmed().isEmpty())
        return refuse("RightChooseQuestionLibrary");

    // The chain of libraries from the chosen one up to its top-level library.
    QStringList names;
    QString top;
    try {
        SharedConnectionScope connection;
        QString no = parsed.libraryNo().trimmed();
        for (int guard = 0; guard < 64 && !no.isEmpty(); ++guard) {
            QSqlQuery q = g_Connection->exec(
                QStringLiteral("SELECT QuestionLibraryName, ParentNode, Level FROM t_QuestionLibrary WHERE QuestionLibraryNo = ?"),
                {no}, kSource);
            if (!q.next())
                break;
            names.prepend(TrimSpaces(q.value(0).toString()));
            top = no;
            const QString parent = TrimSpaces(q.value(1).toString());
            if (q.value(2).toInt() <= 2 || parent.isEmpty() || parent == QLatin1String("0") || parent == no)
                break;
            no = parent;
        }
    } catch (const DbError &e) {
        Prompt::message(e.description(), criticalCaption(), Prompt::Icon::Critical);
        return false;
    }
    if (names.isEmpty())
        return refuse("RightChooseQuestionLibrary");
    m_targetLibraryNo = parsed.libraryNo().trimmed();
    m_mainLibraryNo = top;
    // A top-level library names itself; deeper ones the path from the top down to their parent.
    if (names.size() > 1)
        names.removeLast();
    m_chapterPath = names.join(QStringLiteral("→"));
    return true;
}

QString clsQuestionImport::workFolder() const
{
    if (!m_workFolder.isEmpty())
        return m_workFolder;
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        base = AppContext::path(QStringLiteral("temp"));
    const QString user = g_CurrentUserNo.trimmed().isEmpty() ? QStringLiteral("0") : g_CurrentUserNo.trimmed();
    return QDir(base).filePath(QStringLiteral("ImportWork/") + user);
}

QString clsQuestionImport::workCopyPath(const QString &sourcePath) const
{
    // One work copy per source document: its name carries a digest of the source's full path.
    const QFileInfo info(sourcePath);
    const QByteArray digest = QCryptographicHash::hash(info.absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(workFolder()).filePath(QString::fromLatin1(digest) + QLatin1Char('-') + info.completeBaseName()
                                       + QStringLiteral(".docx"));
}

// ---------------------------------------------------------------- the paper header

void clsQuestionImport::writeHeader(const QString &number)
{
    QString builder = TrimSpaces(Builder);
    // The composing wizard's rule: a teacher builds his own papers, and a blank builder is the
    // user who imports.
    if (builder.isEmpty() || g_CurrentUserLevel >= 3)
        builder = g_CurrentLoginName;
    QString guid;
    {
        QSqlQuery q = g_Connection->exec(QStringLiteral("Select NewID() as GUID"), {}, kSource);
        guid = q.next() ? TrimSpaces(q.value(0).toString()) : QString();
    }
    g_Connection->exec(QStringLiteral("INSERT INTO t_TestPaper (GUID, TestPaperNo, TestPaperName, TatolScore, PassScore, Degree, "
                                      "Builder, BuildDate, Remark, TestPaperType, ValidTime, InvalidTime, QuestionLibraryNo) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {guid, number, TestPaperName, int(TatolScore), int(PassScore), int(Degree), builder,
                        DateTimeText(QDateTime(Clock::now().date(), QTime(0, 0))), Remark, TestPaperType,
                        textOrNull(ValidTime), textOrNull(InvalidTime), m_mainLibraryNo},
                       kSource);
    GUID = guid;
}

bool clsQuestionImport::Savetestpaper()
{
    try {
        SharedConnectionScope connection;
        TransactionGuard tx(*g_Connection);
        const Numbering::Taken taken = Numbering::takeNumber(
            QStringLiteral("t_TestPaper"), [this](const QString &no) { writeHeader(no); }, std::nullopt, m_lockWaitSeconds);
        tx.commit();
        TestpaperNo = taken.number;
        return true;
    } catch (const DbError &e) {
        if (e.number() == Numbering::LockRefused)
            return false;
        Prompt::message(e.description(), g_AppTitle, Prompt::Icon::Critical);
        return false;
    }
}

// ---------------------------------------------------------------- importing

clsQuestionImport::Outcome clsQuestionImport::ImportQuestion(const QString &strFileName, const Progress &progress)
{
    return run(strFileName, false, progress);
}

clsQuestionImport::Outcome clsQuestionImport::ImportTestPaper(const QString &strFileName, const Progress &progress)
{
    return run(strFileName, true, progress);
}

void clsQuestionImport::showFailure(const QString &text, bool paper, bool showCopy, const QString &workCopy)
{
    const bool haveCopy = showCopy && QFileInfo::exists(workCopy);
    QString shown = text;
    if (haveCopy)
        shown += QStringLiteral("\r") + msg("WorkCopyAt").arg(QDir::toNativeSeparators(workCopy));
    Prompt::message(shown, paper ? g_AppTitle : informationCaption(), Prompt::Icon::Critical);
    if (haveCopy && m_showWorkCopy)
        m_showWorkCopy(workCopy);
}

bool clsQuestionImport::prepareWorkCopy(const QString &source, const QString &workCopy, bool &found, bool &fresh)
{
    found = QFileInfo::exists(workCopy);
    fresh = true;
    if (found) {
        const QString ask = msg("ResumeOffer1") + QStringLiteral("\r")
            + msg("ResumeOffer2");
        if (Prompt::message(ask, g_AppTitle, Prompt::Icon::Question, Prompt::Yes | Prompt::No) == Prompt::Yes) {
            fresh = false;
            return true;
        }
    } else {
        QFile::remove(workCopy + QStringLiteral(".done"));   // left by a work copy removed by hand
    }
    if (!QDir().mkpath(QFileInfo(workCopy).absolutePath())) {
        Prompt::message(workCopyError(), informationCaption(), Prompt::Icon::Critical);
        return false;
    }
    QString from = source;
    if (docx::isLegacyWordDocument(source)) {
        const docx::Conversion c = docx::convertLegacyDocument(source, QFileInfo(workCopy).absolutePath(), m_conversionTimeoutMs);
        if (c.status != docx::Conversion::Converted) {
            Prompt::message(MessageSource::text(kSource, c.messageKey()), informationCaption(), Prompt::Icon::Critical);
            return false;
        }
        from = c.output;
    }
    // The copy is written beside its place and then put there whole.
    const QString partial = workCopy + QStringLiteral(".part");
    QFile::remove(partial);
    const bool copied = QFile::copy(from, partial);
    if (from != source)
        QFile::remove(from);
    if (!copied) {
        QFile::remove(partial);
        Prompt::message(QFileInfo::exists(source) ? workCopyError() : docxErrorMessage(docx::ErrorCode::CannotOpen, {}, source),
                        informationCaption(), Prompt::Icon::Critical);
        return false;
    }
    QFile::remove(workCopy);
    if (!QFile::rename(partial, workCopy)) {
        QFile::remove(partial);
        Prompt::message(workCopyError(), informationCaption(), Prompt::Icon::Critical);
        return false;
    }
    return true;
}

bool clsQuestionImport::choosePaper(bool found)
{
    m_paperPending = false;
    if (found && !TestpaperNo.isEmpty())
        return true;
    if (!found) {
        m_paperPending = true;
        return true;
    }
    const QString ask = msg("PaperNoLost1") + QStringLiteral("\r")
        + msg("PaperNoLost2");
    for (;;) {
        const int b = Prompt::message(ask, g_AppTitle, Prompt::Icon::Warning, Prompt::Yes | Prompt::No | Prompt::Cancel);
        if (b == Prompt::No) {
            m_paperPending = true;
            return true;
        }
        if (b != Prompt::Yes)
            return false;
        for (;;) {
            QString value;
            const bool given = Prompt::input(msg("AskPaperNo"),
                                             g_AppTitle, QString(), value);
            value = value.trimmed();
            if (!given || value.isEmpty()) {
                if (Prompt::message(msg("ReallyCancel"), g_AppTitle, Prompt::Icon::Question,
                                    Prompt::Yes | Prompt::No)
                    == Prompt::Yes)
                    return false;
                continue;
            }
            bool exists = false;
            try {
                SharedConnectionScope connection;
                exists = g_Connection->exec(QStringLiteral("SELECT 1 FROM t_TestPaper WHERE TestPaperNo = ?"), {value}, kSource).next();
            } catch (const DbError &e) {
                Prompt::message(e.description(), g_AppTitle, Prompt::Icon::Critical);
                return false;
            }
            if (exists) {
                TestpaperNo = value;
                return true;
            }
            Prompt::message(msg("PaperNoNotFound"), g_AppTitle,
                            Prompt::Icon::Information);
            break;   // and the question again
        }
    }
}

clsQuestionImport::Outcome clsQuestionImport::run(const QString &file, bool paper, const Progress &progress)
{
    m_imported = 0;
    const QString source = file.trimmed();
    if (m_targetLibraryNo.isEmpty()) {
        Prompt::message(MessageSource::text(QStringLiteral("frmImport"), QStringLiteral("NotChooseQuestionLibrary")),
                        criticalCaption(), Prompt::Icon::Critical);
        return Outcome::Refused;
    }
    if (!QFileInfo(source).isFile()) {
        showFailure(docxErrorMessage(docx::ErrorCode::CannotOpen, {}, source), paper, false, {});
        return Outcome::Failed;
    }
    const QString workCopy = workCopyPath(source);
    bool found = false, fresh = true;
    if (!prepareWorkCopy(source, workCopy, found, fresh))
        return Outcome::Failed;

    docx::Document document;
    try {
        document = docx::readFile(workCopy);
    } catch (const docx::Error &e) {
        // Nothing of an unreadable document can be resumed.
        QFile::remove(workCopy);
        QFile::remove(workCopy + QStringLiteral(".done"));
        showFailure(docxErrorMessage(e.code(), e.detail(), source), paper, false, {});
        return Outcome::Failed;
    } catch (const std::exception &) {
        QFile::remove(workCopy);
        QFile::remove(workCopy + QStringLiteral(".done"));
        showFailure(docxErrorMessage(docx::ErrorCode::BadXml, {}, source), paper, false, {});
        return Outcome::Failed;
    }

    if (fresh && found) {
        // Imported again from the start: the tables this document's unfinished import has already
        // stored are not stored a second time.
        if (dropTables(document, readDone(workCopy)) && !writeWorkCopy(document, workCopy)) {
            showFailure(workCopyError(), paper, false, {});
            return Outcome::Failed;
        }
    } else if (fresh) {
        QFile::remove(workCopy + QStringLiteral(".done"));
    } else {
        // Resumed: the tables stored since the work copy was last written are left out.
        dropTables(document, readStoredSinceWritten(workCopy));
    }

    // Every table is checked before anything is stored.
    const std::vector<ExchangeTable> tables = readExchangeTables(document);
    if (tables.empty()) {
        showFailure(msg("NoTable"), paper, true, workCopy);
        return Outcome::FormatError;
    }
    int total = 0;
    for (size_t i = 0; i < tables.size(); ++i) {
        const ExchangeTable &t = tables[i];
        const int n = int(i) + 1;
        QString problem;
        if (t.typeCode.status == TypeCode::Missing)
            problem = msg("TypeCodeMissing").arg(n);
        else if (t.typeCode.status == TypeCode::OutOfRange || !t.type)
            problem = msg("TypeCodeWrong").arg(n);
        else if (!hasEnoughColumns(t))
            problem = columnCountText(t.type->tableTypeNo, n);
        if (!problem.isEmpty()) {
            showFailure(problem + formatTail(), paper, true, workCopy);
            return Outcome::FormatError;
        }
        total += int(t.rows.size());
    }

    if (paper && !choosePaper(found))
        return Outcome::Cancelled;

    if (progress)
        progress(0, total);
    int done = 0;
    const int tableCount = int(tables.size());
    // Whether the document has left tables behind that the work copy still holds. A stored table
    // is listed at once; the work copy is written again only when the user is to see it (a
    // failure) or when a declined table must not be offered again.
    bool changed = false;
    for (int i = 0; i < tableCount; ++i) {
        bool declined = false;
        const TableResult result = importTable(tables[size_t(i)], 1, paper, done, total, progress, declined);
        if (!result.failure.isEmpty()) {
            if (changed && !writeWorkCopy(withoutFirstTables(document, i), workCopy)) {
                showFailure(workCopyError(), paper, false, {});
                return Outcome::Failed;
            }
            // The work copy is shown for mending only when its content is at fault; it is kept
            // either way, and the next import goes on from the table that failed.
            showFailure(result.failure, paper, result.inDocument, workCopy);
            return Outcome::Failed;
        }
        // The table is dealt with: listed as stored, it leaves the work copy when that is written.
        if (!declined)
            appendDone(workCopy, tableFingerprint(*tables[size_t(i)].source));
        changed = true;
        if (declined && i + 1 < tableCount) {
            if (!writeWorkCopy(withoutFirstTables(document, i + 1), workCopy)) {
                showFailure(workCopyError(), paper, false, {});
                return Outcome::Failed;
            }
            changed = false;
        }
    }
    QFile::remove(workCopy);
    QFile::remove(workCopy + QStringLiteral(".done"));
    Prompt::message(msg("ImportSucceeded"), paper ? g_AppTitle : informationCaption(),
                    Prompt::Icon::Information);
    return Outcome::Imported;
}

// One table: checks the library's types, then stores every non-empty row in one transaction.
clsQuestionImport::TableResult clsQuestionImport::importTable(const ExchangeTable &table, int position, bool paper, int &done,
                                                              int total, const Progress &progress, bool &declined)
{
    const TableType &type = *table.type;
    const QuestionTables::TypeTables *storage = QuestionTables::byTableName(type.questionTable);
    const QString questionTable = LibraryTypes::knownTable(type.questionTable);
    const QString twinTable = storage ? storage->richTable : QString();
    const QString where = msg("FailurePlace");
    const QString mend = msg("FailureMend");
    // A failure of the content says where it is and how to mend it; any other says what happened.
    const auto failureText = [&](const TableFailure &f) {
        if (!f.inDocument)
            return TableResult{f.description, false};
        QString t = f.description;
        if (f.row > 0)
            t += QStringLiteral("\r\n") + where.arg(position).arg(f.row).arg(f.column);
        return TableResult{t + QStringLiteral("\r") + mend, true};
    };
    const auto failureOf = [](const DbError &e) { return TableFailure{e.description(), 0, 0, false}; };
    if (!storage || questionTable.isEmpty())
        return failureText({msg("TypeCodeWrong").arg(position)});

    // The type of the table's questions, found through its question table.
    QString typeNo, typeName, containTypes;
    double defaultScore = 0;
    try {
        SharedConnectionScope connection;
        QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT QuestionTypeNo, QuestionTypeName FROM t_QuestionType WHERE TableName = ?"),
                                         {questionTable}, kSource);
        if (q.next()) {
            typeNo = TrimSpaces(q.value(0).toString());
            typeName = TrimSpaces(q.value(1).toString());
        }
        QSqlQuery l = g_Connection->exec(QStringLiteral("SELECT ContainQuestionType FROM t_QuestionLibrary WHERE QuestionLibraryNo = ?"),
                                         {m_targetLibraryNo}, kSource);
        if (!l.next())
            return failureText({msg("LibraryMissing"), 0, 0, false});
        containTypes = NzText(l.value(0));
    } catch (const DbError &e) {
        return failureText(failureOf(e));
    }
    if (typeNo.isEmpty())
        return failureText({msg("TypeMissing"), 0, 0, false});
    const int typeNumber = LibraryTypes::typeOfItem(typeNo);

    // The library must hold the type; it gets it when the user agrees, inside the transaction.
    bool extend = false;
    if (!LibraryTypes::holdsType(containTypes, typeNumber)) {
        const QString ask = msg("LibraryLacksType1") + typeName + QStringLiteral("\r\n")
            + msg("LibraryLacksType2");
        if (Prompt::message(ask, criticalCaption(), Prompt::Icon::Critical, Prompt::Yes | Prompt::No) != Prompt::Yes) {
            declined = true;
            done += int(table.rows.size());
            if (progress)
                progress(done, total);
            return {};
        }
        extend = true;
    }

    // The type's default score from the (possibly edited) type list; its place in the paper.
    if (RowSet *rs = m_types->DataSource(); rs && rs->isOpen()) {
        const int no = rs->fieldIndex(QStringLiteral("QuestionTypeNo"));
        const int score = rs->fieldIndex(QStringLiteral("DefaultScore"));
        for (int r = 0; no >= 0 && score >= 0 && r < rs->recordCount(); ++r) {
            if (NzText(rs->valueAt(r, no)) == typeNo) {
                defaultScore = rs->valueAt(r, score).toDouble();
                break;
            }
        }
    }
    const int orderIndex = qMax(0, int(m_typeOrder.indexOf(typeName)));
    const qint16 importDegree = paper ? Degree : qint16(0);
    const std::vector<Column> plan = columnPlan(type);
    QStringList tableColumns;   // the question table's own columns: a plan column it lacks stores nothing
    tableColumns << QStringLiteral("Answer") << QStringLiteral("Degree") << QStringLiteral("DefaultScore")
                 << QStringLiteral("ExplainAudio") << QStringLiteral("ExplainVideo") << QStringLiteral("ParentClass")
                 << QStringLiteral("ContentKind") << QStringLiteral("Ability");
    if (storage->hasChoices)
        tableColumns << QStringLiteral("ChoiceCount");
    for (const QuestionTables::Part &p : storage->parts)
        tableColumns << p.textColumn;

    PictureFiles pictures;
    QString headerNumber;
    int stored = 0;
    TableFailure failure;
    int at = done;
    try {
        SharedConnectionScope connection;
        // Beginning waits for another workstation's writer as long as a row waits for its lock.
        TransactionGuard tx(*g_Connection, TransactionGuard::Begin, m_lockWaitSeconds);
        try {
            if (extend)
                g_Connection->exec(QStringLiteral("UPDATE t_QuestionLibrary SET ContainQuestionType = ? WHERE QuestionLibraryNo = ?"),
                                   {LibraryTypes::addType(containTypes, typeNumber), m_targetLibraryNo}, kSource);
            // The table's questions are numbered in one run: the counter row is locked at the first
            // and written once after the last.
            Numbering::Run numbers(questionTable, Numbering::BeforeCode(questionTable), m_lockWaitSeconds);
            const int rowsPerInsert = g_Connection->dialect().rowsPerInsert();
            InsertBatch questions(rowsPerInsert), twins(rowsPerInsert), details(rowsPerInsert);
            // What the server refuses of a batch is no one row's fault.
            const auto flush = [&] {
                const int row = failure.row;
                failure.row = 0;
                questions.flush();
                twins.flush();
                details.flush();
                failure.row = row;
            };
            clsAllPicture store;
            const QDateTime today(Clock::now().date(), QTime(0, 0));
            for (size_t r = 0; r < table.rows.size(); ++r) {
                const std::vector<ExchangeCell> &row = table.rows[r];
                failure.row = int(r) + 2;
                failure.column = 0;
                ++at;
                if (progress)
                    progress(at, total);
                const auto cellAt = [&](size_t c) -> const ExchangeCell & {
                    static const ExchangeCell empty;
                    return c < row.size() ? row[c] : empty;
                };
                bool empty = true;
                for (size_t c = 0; c < row.size() && c < plan.size(); ++c)
                    empty = empty && cellEmpty(row[c]);
                if (empty)
                    continue;   // an empty row is no question
                if (paper && m_paperPending && headerNumber.isEmpty()) {
                    failure.row = 0;
                    headerNumber = Numbering::takeNumber(QStringLiteral("t_TestPaper"), [this](const QString &no) { writeHeader(no); },
                                                         std::nullopt, m_lockWaitSeconds)
                                       .number;
                    failure.row = int(r) + 2;
                }
                {
                    const QString no = numbers.next();
                    // The GUID is made by the insert itself (newid() in its values).
                    QStringList columns{QStringLiteral("QuestionNo"), QStringLiteral("ParentNode"),
                                        QStringLiteral("Builder"), QStringLiteral("BuildDate")};
                    QVariantList values;
                    values << no << m_targetLibraryNo << g_CurrentUserNo << today;
                    QStringList twinColumns;
                    QVariantList twinValues;
                    qint16 degree = importDegree, score = 0;
                    QStringList options;
                    for (const Column &col : plan)
                        if (col.field.startsWith(QLatin1String("Choice")) && col.field.endsWith(QLatin1String("Text")))
                            options << cellAt(size_t(&col - plan.data())).text;
                    for (size_t c = 0; c < plan.size(); ++c) {
                        const Column &col = plan[c];
                        const ExchangeCell &cell = cellAt(c);
                        failure.column = int(c) + 1;
                        if (int(c) >= table.columnCount)
                            break;   // an exported table has no ability column
                        if (!tableColumns.contains(col.field)) {
                            if (!cellEmpty(cell))
                                throw TableFailure{msg("ColumnNotStored"),
                                                   failure.row, failure.column};
                            continue;
                        }
                        if (col.richCapable() && cell.rich && cell.source) {
                            const QByteArray rtf = cellToRtf(*cell.source);
                            QString file;
                            try {
                                file = richtext::BuildPictureWithRtf(rtf, col.pictureStem + no, pictureFolder());
                            } catch (const richtext::PartPictureError &e) {
                                throw TableFailure{QString::fromUtf8(e.what()), failure.row, failure.column};
                            }
                            pictures.written << pictureFolder() + file;
                            store.SavePicture(file);
                            columns << col.field << col.pictureColumn;
                            values << QString() << file;
                            twinColumns << col.field;
                            twinValues << QString::fromLatin1(rtf);
                            continue;
                        }
                        const QString text = cell.source ? cellPlainText(cell.text) : QString();
                        std::optional<qint16> number;
                        if (col.field == QLatin1String("ChoiceCount")) {
                            number = optionsCount(text, options);
                        } else if (col.field == QLatin1String("Degree")) {
                            number = degreeOf(text, importDegree);
                            if (number)
                                degree = *number;
                        } else if (col.field == QLatin1String("DefaultScore")) {
                            number = scoreOf(text, defaultScore);
                            if (number)
                                score = *number;
                        } else {
                            columns << col.field;
                            values << text;
                            if (col.richCapable()) {
                                columns << col.pictureColumn;
                                values << QString();
                            }
                            continue;
                        }
                        if (!number)
                            throw TableFailure{msg("NotANumber"), failure.row, failure.column};
                        columns << col.field;
                        values << int(*number);
                    }
                    if (!columns.contains(QStringLiteral("DefaultScore"))) {
                        const auto s = roundHalfEven16(defaultScore);
                        score = s ? *s : qint16(0);
                        columns << QStringLiteral("DefaultScore");
                        values << int(score);
                    }
                    if (!columns.contains(QStringLiteral("Degree"))) {
                        columns << QStringLiteral("Degree");
                        values << int(degree);
                    }
                    failure.column = 0;
                    questions.add(questionTable, columns, QStringLiteral("GuId"), values);
                    if (!twinColumns.isEmpty()) {
                        g_Connection->execKept(QStringLiteral("DELETE FROM %1 WHERE QuestionNo = ?").arg(twinTable), {no}, kSource);
                        twinValues.prepend(no);
                        twins.add(twinTable, QStringList{QStringLiteral("QuestionNo")} + twinColumns, QStringLiteral("GuID"), twinValues);
                    }
                    if (paper) {
                        static const QStringList detailColumns{
                            QStringLiteral("TestPaperNo"), QStringLiteral("QuestionNo"), QStringLiteral("QuestionTypeNo"),
                            QStringLiteral("Degree"), QStringLiteral("QuestionLibraryNo"), QStringLiteral("Score"),
                            QStringLiteral("QuestionPath"), QStringLiteral("ParentNode"), QStringLiteral("OrderIndex")};
                        details.add(QStringLiteral("t_TestPaperDetail"), detailColumns, QString(),
                                    {headerNumber.isEmpty() ? TestpaperNo : headerNumber, no, typeNo, int(degree),
                                     m_mainLibraryNo, int(score), m_chapterPath, m_targetLibraryNo, orderIndex});
                    }
                    if (questions.full())
                        flush();
                }
                ++stored;
            }
            flush();
            numbers.finish();
            failure = {};
            tx.commit();
        } catch (const DbError &e) {
            // A value too long for its column (counted in code-page bytes), a refused numbering
            // lock or another failure: the table is rolled back and the import stops here. Only
            // the value is the document's to mend.
            if (e.number() == DbError::TooLong) {
                failure.description = msg("TooLong");
                throw failure;
            }
            throw failureOf(e);
        }
    } catch (const TableFailure &f) {
        pictures.removeAll();
        done = at;
        return failureText(f);
    } catch (const DbError &e) {
        pictures.removeAll();
        done = at;
        return failureText(failureOf(e));
    }
    done = at;
    m_imported += stored;
    if (!headerNumber.isEmpty()) {
        TestpaperNo = headerNumber;
        m_paperPending = false;
    }
    if (extend) {
        try {
            SharedConnectionScope connection;
            QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT Level FROM t_QuestionLibrary WHERE QuestionLibraryNo = ?"),
                                             {m_targetLibraryNo}, kSource);
            const int level = q.next() ? q.value(0).toInt() : 0;
            NavigationUpkeep::AddNavigationNode(QStringLiteral("QuestionType"),
                                                NodeKey::library(m_targetLibraryNo, level).text(),
                                                NodeKey::questionType(m_targetLibraryNo, typeNo, level + 1).text(),
                                                typeName);
        } catch (const DbError &) {
            // The tree shows the type at its next refresh.
        }
    }
    return {};
}

} // namespace exchange
