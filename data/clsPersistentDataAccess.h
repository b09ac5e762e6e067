#pragma once
#include "Numbering.h"
#include "RowSet.h"
#include "RowSetPager.h"
#include "RowSetSql.h"

#include <QObject>
#include <QSqlDatabase>
#include <QVariantList>
#include <memory>
#include <optional>

// The updatable record set: rows read into memory (they stay readable, movable, filterable and
// sortable after Disconnection), changed in memory, and written back by key to their table.
//
// Attached (between OpenConnection and Disconnection) Update writes the current row's change and
// Delete deletes the row in the database at once, inside whatever transaction the shared
// connection has; detached, both work on the rows in memory only (fabricated sets, or rows kept
// for a later UpdateBatch). The table written is the one the statement reads from (a single
// table), or the one given with setUpdateTable; its key is its primary key. Columns that are not
// the table's own (computed columns) are never written; server defaults come back after an
// insert. A change that finds its row changed or gone raises DbError::RowChanged; a text wider
// than its column in code-page bytes raises DbError::TooLong before anything is sent.
//
// The rows written inside a transaction are journalled as they were before the write. The journal
// is one thing, the database's transaction another: restoreJournal puts the rows back (a new row is
// new again, a deleted row returns, so the user's input is kept) without any database work, and
// TransactionGuard does so on every end of its transaction without a commit, a failed commit
// included. RollbackTransaction, the long-standing call, does both.
//
// Counts, positions and Find are 32-bit.
class clsPersistentDataAccess : public QObject {
    Q_OBJECT
public:
    // The text a statement answers when the connection is lost (from the catalogue).
    static QString ConnectionLostText();

    explicit clsPersistentDataAccess(QObject *parent = nullptr);
    ~clsPersistentDataAccess() override;

    int RecordCount() const;
    int FieldCount() const;
    QString FieldsList, TableList, Where, OrderBy;
    RowSet *DataSource() { return m_rs.get(); }
    int CurrentPosition() const;
    int DataSourceState() const { return m_rs->isOpen() ? 1 : 0; }

    // Opens the shared connection (or joins it); raises DbError::ConnectionLost when it cannot be
    // opened, after the connection's own dialog. True otherwise.
    bool OpenConnection();
    // Detaches and closes the shared connection; False, leaving it open, while a transaction runs.
    bool Disconnection();
    // Begins the shared connection's transaction with an empty journal.
    bool BeginTransaction();
    // Commits; the journal is forgotten once the commit has worked (after a failed one it is kept
    // for restoreJournal).
    bool CommitTransaction();
    // Puts the journalled rows back, then rolls the database back (raising as the connection does).
    bool RollbackTransaction();
    // Puts the rows written since BeginTransaction back as they were, newest first, and empties
    // the journal. No database work; never raises.
    void restoreJournal();

    RowSet *DataSourceEx(const QString &strSqlString, const QVariantList &params = {});
    QString ExecuteSQL(const QString &strSqlString, const QVariantList &params = {});
    QString Perform(const QVariantList &params = {});
    QString PerformEx(const QString &strSqlString, const QVariantList &params = {});
    // The statement Perform composes from FieldsList, TableList, Where and OrderBy.
    QString composedStatement() const;
    // Opens the record set on a list read in pages (RowSetSql::PagedList): the first page now,
    // further pages as the grid asks, whole rows as they are opened. Changes are written to the
    // list's table by its key. RecordCount counts the rows read; DataSource()->totalCount() all.
    QString PerformPaged(const RowSetSql::PagedList &list);

    bool IsInFields(const QString &strField) const;
    QVariant GetFieldValueByName(const QString &FieldName) const;
    QVariant GetFieldValueByNameEx(int RecordIndex, const QString &FieldName);
    QVariant GetFieldValueByIndex(int Index) const;
    QVariant GetFieldValueByIndexEx(int RecordIndex, int FieldIndex);
    QVariant SetFieldValue(const QString &FieldName, const QVariant &varValue);
    QVariant SetFieldValueEx(int RecordIndex, const QString &FieldName, const QVariant &varValue);

    QString Filter(const QString &strCondition);
    QString Clone();
    bool IsFieldValueChanged(bool &Continue, const QString &FieldName, const QString &FieldDescription);

    QString AddNew();
    QString AddNewEx() { return AddNew(); }
    // Deletes the current row (attached: in the database at once). Raises DbError, its number kept
    // and its description after "删除记录出错——".
    void Delete();
    // Writes the current row's change (attached). Raises DbError.
    void Update();
    void Save() { Update(); }
    // Writes every pending row (new, changed, deleted), in the order they were stored. Raises DbError.
    void UpdateBatch();
    void CancelUpdate();

    void Move(int NumRecords, std::optional<RowSet::Bookmark> Start = std::nullopt);
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    QString Requery();
    int Find(const QString &strCondition);
    bool Sort(const QString &strCondition);
    QString GetServerTime();

    // Record numbering (the lock this object holds lasts until the transaction ends).
    int GetMaxID(const QString &strTableName);
    int GetMaxIDEx();
    QString IncreaseID();
    QString DecreaseID();
    bool LockRecordEx(const QString &strTableName, int lWaitSeconds);
    bool CancelLockRecordEx();

    QSqlDatabase ActiveConnection();

    // --- beyond the long-standing interface ---
    // Names the table (and key fields) that changes are written to, when the statement does not
    // tell it or the key should not be the primary key.
    void setUpdateTable(const QString &table, const QStringList &keyFields = {});
    QString updateTable() const;
    bool isAttached() const { return m_attached; }
    RowSet *cloneSet() { return m_clone.get(); }

private:
    QString open(const QString &sql, const QVariantList &params, const char *source);
    void prepareWriter(const char *source);
    void writeRow(RowSet::Bookmark b, const char *source);
    void journal(RowSet::Bookmark b);

    std::unique_ptr<RowSet> m_rs;
    std::unique_ptr<RowSet> m_clone;
    Numbering::Lock m_lock;
    bool m_attached = false;
    QString m_lastSql;
    QVariantList m_lastParams;
    std::optional<RowSetSql::PagedList> m_lastPaged;
    QString m_derivedTable;
    QString m_explicitTable;
    QStringList m_explicitKeys;
    RowSetSql::Writer m_writer;
    QList<QPair<RowSet::Bookmark, RowSet::RowSnapshot>> m_journal;
};
