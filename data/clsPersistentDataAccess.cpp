/*
 * Runs statements on the shared connection and keeps the rows in a row set in memory, where
 * callers read, filter, sort and edit them. Edits stay in memory until a write sends them row by
 * row through a writer, which is prepared at the first write and reset when another result or
 * update table comes in. Single-row and batch writes need a successful OpenConnection first, which
 * marks the object attached. Rows written inside a transaction are journalled, so that a rollback
 * can put memory back along with the database. The last statement or paged list is remembered for
 * Requery.
 */
#include "clsPersistentDataAccess.h"
#include "AppContext.h"
#include "DbError.h"
#include "Prompt.h"
#include "SqlDialect.h"
#include "clsConnection.h"
#include "MessageSource.h"

#include <QDateTime>

// Perform, PerformEx, PerformPaged and ExecuteSQL answer with this text instead of raising when
// the connection is found lost; an empty answer means success. Callers have to look at the answer
// as well as catch DbError.
QString clsPersistentDataAccess::ConnectionLostText()
{
    return MessageSource::sharedText(QStringLiteral("ConnectionLostReenter"));
}

namespace {
clsConnection &shared(const char *source)
{
    // A process without a connection object gets a DbError carrying the caller's name, so the
    // methods below can use the reference without a null check of their own.
    if (!g_Connection)
        throw DbError(DbError::ConnectionLost, QString::fromLatin1(source), MessageSource::sharedText(QStringLiteral("NoConnectionObject")));
    return *g_Connection;
}

QString asText(const QVariant &v)
{
    return RowSetExpression::isNullValue(v) ? QString() : v.toString();
}
} // namespace

clsPersistentDataAccess::clsPersistentDataAccess(QObject *parent)
    : QObject(parent), m_rs(std::make_unique<RowSet>())
{
}

clsPersistentDataAccess::~clsPersistentDataAccess() = default;

int clsPersistentDataAccess::RecordCount() const
{
    return m_rs->isOpen() ? m_rs->recordCount() : 0;
}

int clsPersistentDataAccess::FieldCount() const
{
    return m_rs->fieldCount();
}

int clsPersistentDataAccess::CurrentPosition() const
{
    return m_rs->absolutePosition();
}

// ---------------------------------------------------------------- connection and transactions

bool clsPersistentDataAccess::OpenConnection()
{
    // A failure is shown there (the connection dialog); the operation stops here, in the words
    // every statement uses for a connection that is gone.
    if (!shared("clsPersistentDataAccess.OpenConnection").OpenConnection().isEmpty())
        throw DbError(DbError::ConnectionLost, QStringLiteral("clsPersistentDataAccess.OpenConnection"), SqlDialect::connectionLostText());
    // Set only once the open has succeeded. While it is false, Update writes nothing, UpdateBatch
    // raises and Delete works in memory only.
    m_attached = true;
    return true;
}

bool clsPersistentDataAccess::Disconnection()
{
    // Cleared even when a running transaction keeps the connection open and the answer is false.
    // Further writes through this object need OpenConnection again.
    m_attached = false;
    return g_Connection ? g_Connection->CloseUnlessInTransaction() : true;
}

bool clsPersistentDataAccess::BeginTransaction()
{
    shared("clsPersistentDataAccess.BeginTransaction").BeginTransaction();
    // Runs only when the begin has not raised. Snapshots from before this transaction must not be
    // restored by its rollback.
    m_journal.clear();
    return true;
}

bool clsPersistentDataAccess::CommitTransaction()
{
    shared("clsPersistentDataAccess.CommitTransaction").CommitTransaction();
    // Once committed, the old snapshots must go, or a later rollback would take rows back behind
    // the commit. When the commit raises, this line is skipped and the journal is still there for
    // RollbackTransaction.
    m_journal.clear();
    return true;
}

bool clsPersistentDataAccess::RollbackTransaction()
{
    // Memory is restored first, so the rows are back in their earlier state even if the rollback
    // on the connection raises.
    restoreJournal();
    shared("clsPersistentDataAccess.RollbackTransaction").RollbackTransaction();
    return true;
}

void clsPersistentDataAccess::restoreJournal()
{
    // The exchange empties the member at once, so a second call finds nothing to restore.
    const auto rows = std::exchange(m_journal, {});
    // the rows written in the transaction go back to what they were before, newest first
    QList<QPair<RowSet::Bookmark, RowSet::RowSnapshot>> reversed;
    // A row can be in the journal more than once. If a value went from 10 to 20 and was written,
    // then to 30 and was written, the snapshots hold 20 over 10 and 30 over 20. Backwards order
    // puts the first write's snapshot last, so the row ends as 20 with the original 10, its edit
    // pending again.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        reversed.append(*it);
    if (!reversed.isEmpty())
        m_rs->restore(reversed);
}

QSqlDatabase clsPersistentDataAccess::ActiveConnection()
{
    // Opens the connection without marking this object attached, so a call here does not make
    // Update write.
    clsConnection &c = shared("clsPersistentDataAccess.ActiveConnection");
    c.OpenConnection();
    return c.Connection();
}

// ---------------------------------------------------------------- statements

QString clsPersistentDataAccess::composedStatement() const
{
    // The parts are joined as they stand, so values belong in the parameters of Perform. Fields
    // "ID, Name", table "Items", condition "ID > ?" and order "Name" give "Select ID, Name From
    // Items Where ID > ? Order By Name".
    QString sql = QStringLiteral("Select ") + FieldsList + QStringLiteral(" From ") + TableList;
    if (!Where.isEmpty())
        sql += QStringLiteral(" Where ") + Where;
    if (!OrderBy.isEmpty())
        sql += QStringLiteral(" Order By ") + OrderBy;
    return sql;
}

QString clsPersistentDataAccess::open(const QString &sql, const QVariantList &params, const char *source)
{
    clsConnection &c = shared(source);
    if (!c.IsConnectionAlive()) {
        // the rows of an earlier statement are no answer to this one
        m_rs->close();
        // The writer was prepared for the columns and table of the closed rows, so it goes with
        // them.
        m_writer.reset();
        return ConnectionLostText();
    }
    // Runs before anything old is dropped: a statement that raises here leaves the earlier rows,
    // their writer, the journal and the remembered statement in place.
    QSqlQuery q = c.exec(sql, params, QString::fromLatin1(source));
    m_rs->close();
    m_writer.reset();
    // The journal's bookmarks belong to the rows just closed. A rollback later in the same
    // transaction therefore has none of them to put back.
    m_journal.clear();
    RowSetSql::load(*m_rs, q);
    m_lastSql = sql;
    m_lastParams = params;
    // Requery looks at the paged list first, so it must be empty for the plain statement to be run
    // again.
    m_lastPaged.reset();
    return {};
}

QString clsPersistentDataAccess::PerformPaged(const RowSetSql::PagedList &list)
{
    const char *source = "clsPersistentDataAccess.PerformPaged";
    clsConnection &c = shared(source);
    if (!c.IsConnectionAlive()) {
        m_rs->close();
        m_writer.reset();
        return ConnectionLostText();
    }
    // Unlike open(), this gives up the writer and journal before loading, because loadPaged works
    // directly on the row set and a failure closes it.
    m_writer.reset();
    m_journal.clear();
    try {
        RowSetSql::loadPaged(*m_rs, list, QString::fromLatin1(source));
    } catch (...) {
        m_rs->close();   // a list read in part is no answer
        throw;
    }
    // Either a statement or a paged list describes the current rows, not both; the statement is
    // cleared so that Requery cannot repeat an older one.
    m_lastSql.clear();
    m_lastParams.clear();
    m_lastPaged = list;
    m_derivedTable = list.table;
    return {};
}

QString clsPersistentDataAccess::Perform(const QVariantList &params)
{
    const QString r = open(composedStatement(), params, "clsPersistentDataAccess.Perform");
    // Set after open(), so when the statement raises, the earlier table name still matches the
    // earlier rows.
    m_derivedTable = RowSetSql::tableOfTableList(TableList);
    return r;
}

QString clsPersistentDataAccess::PerformEx(const QString &strSqlString, const QVariantList &params)
{
    const QString r = open(strSqlString, params, "clsPersistentDataAccess.PerformEx");
    m_derivedTable = RowSetSql::tableOfStatement(strSqlString);
    return r;
}

// The row set stays owned by this object and is reused by the next statement, so a holder of the
// pointer sees its rows change. After a lost connection it comes back closed.
RowSet *clsPersistentDataAccess::DataSourceEx(const QString &strSqlString, const QVariantList &params)
{
    PerformEx(strSqlString, params);
    return m_rs.get();
}

QString clsPersistentDataAccess::ExecuteSQL(const QString &strSqlString, const QVariantList &params)
{
    const char *source = "clsPersistentDataAccess.ExecuteSQL";
    clsConnection &c = shared(source);
    try {
        c.execKept(strSqlString, params, QString::fromLatin1(source));
    } catch (const DbError &e) {
        // A lost connection is told as the probe before a statement tells it (the probe itself
        // would cost a round trip on every statement).
        if (e.number() == DbError::ConnectionLost && !c.IsConnectionAlive())
            return ConnectionLostText();
        // A failure of the server or another user's hold already says what happened.
        if (e.liesElsewhere())
            throw;
        // The number and source are kept for callers that test them, while the description is
        // replaced by a general text, or by the one for over-long values when the number is
        // TooLong.
        throw DbError(e.number(), e.source(),
                      e.number() == DbError::TooLong ? MessageSource::sharedText(QStringLiteral("QuestionTextTooLong"))
                                                     : MessageSource::sharedText(QStringLiteral("StatementFailedAskAdmin")));
    }
    return {};
}

QString clsPersistentDataAccess::Requery()
{
    const char *source = "clsPersistentDataAccess.Requery";
    if (m_lastPaged) {
        // The first page again, filter and sort kept.
        const QString filter = m_rs->filter(), sort = m_rs->sort();
        // A copy is passed because PerformPaged assigns its argument to m_lastPaged, the very
        // member this list comes from.
        const QString failure = PerformPaged(RowSetSql::PagedList(*m_lastPaged));
        if (!failure.isEmpty())
            return failure;
        if (!sort.isEmpty())
            m_rs->setSort(sort);
        if (!filter.isEmpty())
            m_rs->setFilter(filter);
        return {};
    }
    // Neither a paged list nor a statement has been loaded, so there is nothing to repeat.
    if (m_lastSql.isEmpty())
        throw DbError(DbError::Other, QString::fromLatin1(source), MessageSource::sharedText(QStringLiteral("RowSetNotOpen")));
    // No probe runs first here, so a lost connection is raised by exec rather than answered as
    // text. The writer is kept, since the statement and its table are the same.
    QSqlQuery q = shared(source).exec(m_lastSql, m_lastParams, QString::fromLatin1(source));
    m_journal.clear();
    RowSetSql::reload(*m_rs, q);
    return {};
}

QString clsPersistentDataAccess::GetServerTime()
{
    const char *source = "clsPersistentDataAccess.GetServerTime";
    clsConnection &c = shared(source);
    if (!c.IsConnectionAlive())
        return {};
    QSqlQuery q = c.exec(QStringLiteral("Select GetDate() as ServerTime"), {}, QString::fromLatin1(source));
    if (!q.next())
        return {};
    const QVariant v = q.value(0);
    QDateTime dt;
    // A value that reads as a date is written in 24-hour form with leading zeros, so five past
    // seven in the morning ends in 07:05:00. Any other value is answered as its plain text, and
    // null as an empty string.
    if (RowSetExpression::toDateTime(v, dt))
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return asText(v);
}

// ---------------------------------------------------------------- fields and values

bool clsPersistentDataAccess::IsInFields(const QString &strField) const
{
    return m_rs->hasFieldExactly(strField);
}

QVariant clsPersistentDataAccess::GetFieldValueByName(const QString &FieldName) const
{
    return m_rs->value(m_rs->requireField(FieldName, QStringLiteral("clsPersistentDataAccess.GetFieldValueByName")));
}

QVariant clsPersistentDataAccess::GetFieldValueByNameEx(int RecordIndex, const QString &FieldName)
{
    // The name is looked up before the move, so a lookup that raises leaves the current row where
    // it was.
    const int f = m_rs->requireField(FieldName, QStringLiteral("clsPersistentDataAccess.GetFieldValueByNameEx"));
    // RecordIndex counts from 0 and the row set's position from 1, so index 0 becomes position 1.
    // The row set stays on that row afterwards.
    m_rs->setAbsolutePosition(RecordIndex + 1);
    return m_rs->value(f);
}

QVariant clsPersistentDataAccess::GetFieldValueByIndex(int Index) const
{
    m_rs->field(Index);
    return m_rs->value(Index);
}

QVariant clsPersistentDataAccess::GetFieldValueByIndexEx(int RecordIndex, int FieldIndex)
{
    // Called before the move for the same reason as the name lookup above: an index refused here
    // does not change the current row.
    m_rs->field(FieldIndex);
    m_rs->setAbsolutePosition(RecordIndex + 1);
    return m_rs->value(FieldIndex);
}

QVariant clsPersistentDataAccess::SetFieldValue(const QString &FieldName, const QVariant &varValue)
{
    // Changes the row in memory only; Update or UpdateBatch sends it to the database. The answer
    // is the value passed in, not one read back from the row.
    m_rs->setValue(m_rs->requireField(FieldName, QStringLiteral("clsPersistentDataAccess.SetFieldValue")), varValue);
    return varValue;
}

QVariant clsPersistentDataAccess::SetFieldValueEx(int RecordIndex, const QString &FieldName, const QVariant &varValue)
{
    const int f = m_rs->requireField(FieldName, QStringLiteral("clsPersistentDataAccess.SetFieldValueEx"));
    m_rs->setAbsolutePosition(RecordIndex + 1);
    m_rs->setValue(f, varValue);
    return varValue;
}

// ---------------------------------------------------------------- filter, sort, find, moves

QString clsPersistentDataAccess::Filter(const QString &strCondition)
{
    m_rs->setFilter(strCondition);
    return {};
}

bool clsPersistentDataAccess::Sort(const QString &strCondition)
{
    m_rs->setSort(strCondition);
    // Answered after every sort that was set, so callers must not take false for a failure.
    return false;
}

int clsPersistentDataAccess::Find(const QString &strCondition)
{
    return m_rs->find(strCondition);
}

void clsPersistentDataAccess::Move(int NumRecords, std::optional<RowSet::Bookmark> Start)
{
    m_rs->move(NumRecords, Start);
}

void clsPersistentDataAccess::MoveFirst() { m_rs->moveFirst(); }
void clsPersistentDataAccess::MoveLast() { m_rs->moveLast(); }
void clsPersistentDataAccess::MoveNext() { m_rs->moveNext(); }
void clsPersistentDataAccess::MovePrevious() { m_rs->movePrevious(); }

// ---------------------------------------------------------------- the comparison copy

QString clsPersistentDataAccess::Clone()
{
    // The copy is created once and refilled at each call. Taken before a Requery, it holds the
    // earlier values that IsFieldValueChanged compares with the new ones.
    if (!m_clone)
        m_clone = std::make_unique<RowSet>();
    m_clone->copyFrom(*m_rs);
    return {};
}

bool clsPersistentDataAccess::IsFieldValueChanged(bool &Continue, const QString &FieldName,
                                                  const QString &FieldDescription)
{
    // Continue is written only when the values differ, so the caller has to give it a starting
    // value. The early exits leave it alone and answer false.
    if (!m_rs->isOpen()) {
        Prompt::message(MessageSource::sharedText(QStringLiteral("NoMainRowSet")), g_AppTitle, Prompt::Icon::None);
        return false;
    }
    if (!m_clone) {
        Prompt::message(MessageSource::sharedText(QStringLiteral("NoRowSetCopy")), g_AppTitle, Prompt::Icon::None);
        return false;
    }
    // Each row set is read at its own current row, so both must stand on the same record. With 5
    // in the copy and 7 now, the user is shown both; Yes sets Continue to false, No sets it to
    // true, and the method answers true either way.
    const QVariant earlier = m_clone->value(FieldName);
    const QVariant now = m_rs->value(FieldName);
    if (RowSetSql::sameValue(earlier, now))
        return false;
    const QString label = FieldDescription.isEmpty() ? FieldName : FieldDescription;
    const auto answer = Prompt::message(MessageSource::sharedText(QStringLiteral("ValueChangedByOther"))
                                            .arg(label, asText(earlier), asText(now)),
                                        g_AppTitle, Prompt::Icon::None,
                                        Prompt::Yes | Prompt::No);
    // Yes gives the own change up; No goes on with it
    Continue = answer != Prompt::Yes;
    return true;
}

// ---------------------------------------------------------------- changes

void clsPersistentDataAccess::setUpdateTable(const QString &table, const QStringList &keyFields)
{
    m_explicitTable = table.trimmed();
    m_explicitKeys = keyFields;
    // Makes the next write prepare again for the new table and keys. A blank table name goes back
    // to the table derived from the statement.
    m_writer.reset();
}

QString clsPersistentDataAccess::updateTable() const
{
    return m_explicitTable.isEmpty() ? m_derivedTable : m_explicitTable;
}

void clsPersistentDataAccess::prepareWriter(const char *source)
{
    // A list read in pages is written by its key: its rows may not hold the other columns.
    const QStringList keys = m_explicitKeys.isEmpty() && m_lastPaged ? QStringList{m_lastPaged->key} : m_explicitKeys;
    // Prepared once and then used for each further row of the same result.
    if (!m_writer.isPrepared())
        m_writer.prepare(*m_rs, updateTable(), keys, QString::fromLatin1(source));
}

void clsPersistentDataAccess::journal(RowSet::Bookmark b)
{
    // Outside a transaction there is no rollback to follow, so nothing is kept. Inside one, the
    // call must come before acceptRow or deleteCurrent, while the row still has its pending state.
    if (g_Connection && g_Connection->inTransaction())
        m_journal.append({b, m_rs->snapshot(b)});
}

void clsPersistentDataAccess::writeRow(RowSet::Bookmark b, const char *source)
{
    const QString src = QString::fromLatin1(source);
    const RowSet::RowStatus st = m_rs->statusOf(b);
    // Rows with nothing to save cost no statement and do not prepare the writer.
    if (st == RowSet::RowStatus::Unchanged || st == RowSet::RowStatus::Removed)
        return;
    prepareWriter(source);
    const RowSet::RowSnapshot before = m_rs->snapshot(b);
    QVector<bool> which;
    QVector<QVariant> back;
    switch (st) {
    case RowSet::RowStatus::New:
        back = m_writer.insert(before.values, which, src);
        break;
    case RowSet::RowStatus::Modified:
        back = m_writer.update(before.values, before.original, which, src);
        break;
    case RowSet::RowStatus::Deleted:
        // The database still holds the values as read, not as edited. A row read with key 7,
        // changed to 8 and then deleted has to be removed by 7; the current values serve only when
        // no originals are kept.
        m_writer.remove(before.original.isEmpty() ? before.values : before.original, src);
        break;
    default:
        return;
    }
    // Reached only after the database took the change. If the write raises, the row keeps its
    // pending status and can be written again.
    journal(b);
    m_rs->acceptRow(b);
    // Values handed back by an insert or update are put into the row after it is accepted; a
    // delete leaves this empty.
    if (!back.isEmpty())
        m_rs->refreshRow(b, back, which);
}

QString clsPersistentDataAccess::AddNew()
{
    m_rs->addNew();
    return {};
}

void clsPersistentDataAccess::Update()
{
    const char *source = "clsPersistentDataAccess.Update";
    if (m_rs->currentRow() < 0)
        throw DbError(DbError::NoCurrentRow, QString::fromLatin1(source), MessageSource::sharedText(QStringLiteral("NoCurrentRowCannotSave")));
    // Without an attached connection the edit simply stays pending in memory, whereas UpdateBatch
    // raises in that case.
    if (m_attached)
        writeRow(m_rs->bookmark(), source);
}

void clsPersistentDataAccess::UpdateBatch()
{
    const char *source = "clsPersistentDataAccess.UpdateBatch";
    if (!m_attached)
        throw DbError(DbError::ConnectionLost, QString::fromLatin1(source), MessageSource::sharedText(QStringLiteral("RowSetNotConnected")));
    // Rows are written one by one, so when one raises, those before it are already written and
    // accepted. Run inside a transaction, RollbackTransaction takes back both the database and
    // these rows.
    for (RowSet::Bookmark b : m_rs->pendingRows())
        writeRow(b, source);
}

void clsPersistentDataAccess::CancelUpdate()
{
    m_rs->cancelUpdate();
}

void clsPersistentDataAccess::Delete()
{
    const char *source = "clsPersistentDataAccess.Delete";
    try {
        if (m_rs->recordCount() == 0)
            return;
        const RowSet::Bookmark b = m_rs->bookmark();
        const RowSet::RowSnapshot before = m_rs->snapshot(b);
        // A new row has no counterpart in the database yet, so there is nothing to remove there.
        if (m_attached && before.status != RowSet::RowStatus::New) {
            prepareWriter(source);
            m_writer.remove(before.original.isEmpty() ? before.values : before.original, QString::fromLatin1(source));
            // Snapshot first, then delete, then accept: the journal needs the row as it was, and
            // the acceptance keeps a later UpdateBatch from deleting it a second time.
            journal(b);
            m_rs->deleteCurrent();
            m_rs->acceptRow(b);
        } else {
            m_rs->deleteCurrent();   // memory only (written by UpdateBatch); a new row just goes
        }
    } catch (const DbError &e) {
        // The number survives, so callers can still tell the kind of failure; the source becomes
        // this method and the original description follows the general text.
        throw DbError(e.number(), QString::fromLatin1(source),
                      MessageSource::sharedText(QStringLiteral("DeleteRecordFailed")) + e.description());
    }
}

// ---------------------------------------------------------------- numbering

int clsPersistentDataAccess::GetMaxID(const QString &strTableName) { return Numbering::GetMaxID(strTableName); }
// This and the calls below work on the same m_lock, so one object carries the state of one lock
// through them; GetMaxID needs only the table name.
int clsPersistentDataAccess::GetMaxIDEx() { return Numbering::GetMaxIDEx(m_lock); }
QString clsPersistentDataAccess::IncreaseID() { return Numbering::IncreaseID(m_lock); }
QString clsPersistentDataAccess::DecreaseID() { return Numbering::DecreaseID(m_lock); }
bool clsPersistentDataAccess::LockRecordEx(const QString &strTableName, int lWaitSeconds)
{
    return Numbering::LockRecordEx(m_lock, strTableName, lWaitSeconds);
}
bool clsPersistentDataAccess::CancelLockRecordEx() { return Numbering::CancelLockRecordEx(m_lock); }
