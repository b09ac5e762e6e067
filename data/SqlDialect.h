#pragma once
#include "clsConnection.h"

#include <QString>

class DatabaseStore;
class QSqlDatabase;
class QSqlError;
struct DatabaseTarget;
struct SessionLimits;

// Everything that differs between the two database engines, in one place: how a transaction
// begins, how the numbering's counter row is locked and how long a lock is waited for, which
// errors mean "held by somebody else", how a table's existence is asked, the column types of the
// neutral schema form, the functions statements may call, and how a text's width is counted by
// the database. Code outside the dialects asks the connection's dialect instead of comparing
// engines.
class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    static const SqlDialect &of(DbEngine engine);
    // The engine a connection string's data source names: "." or empty is the embedded database
    // file, anything else a server.
    static DbEngine engineFor(const QString &dataSource);

    virtual DbEngine engine() const = 0;

    // --- transactions and locks ---
    // The statement that begins a transaction. On SQLite it takes the writer lock at once, so a
    // transaction never fails half way for a lock; the wait for that lock is at the begin.
    virtual QString beginStatement() const = 0;
    // True when beginning can wait for another workstation's writer (retried by the caller).
    virtual bool beginWaitsForWriters() const = 0;
    // Sets how long one statement waits for a lock held elsewhere (milliseconds; 0 = fail at
    // once). inTransaction: the setting may be scoped to the running transaction.
    virtual QString lockWaitStatement(int milliseconds, bool inTransaction) const = 0;
    // The statement that reads the current lock wait (one row, one column), and the statement that
    // sets a value it returned again.
    virtual QString readLockWaitStatement() const = 0;
    virtual QString restoreLockWaitStatement(const QString &previous) const = 0;
    // Sets the lock wait of the driver connection directly where the program keeps it (SQLite),
    // without a statement, and answers the previous wait; -1 where it is set by the statements
    // above.
    virtual int swapLockWait(const QSqlDatabase &, int) const { return -1; }
    // Locks the counter row of a numbered table ("?" = its name) for the running transaction and
    // reads MaximumCode; an empty answer when locking takes a separate write (SQLite: the write
    // below takes the database's writer lock, then the row is read plainly).
    virtual QString lockCounterRowStatement() const = 0;
    virtual QString touchCounterRowStatement() const = 0;
    // The same for the rows of any table whose key column equals "?" (a record being saved over
    // what it held when it was read): the statement that locks them and reads them (one row each),
    // and the write that takes the lock first where the engine locks by writing ("" otherwise).
    // Table and column are the program's own names, never text from data.
    virtual QString lockRowsStatement(const QString &table, const QString &keyColumn) const = 0;
    virtual QString touchRowsStatement(const QString &table, const QString &keyColumn) const = 0;
    // Reads the key column of the rows whose key is one of `count` values ("?" each) and keeps
    // them from being deleted or re-keyed by another transaction until the running one ends
    // (PostgreSQL: a key-share lock that other readers and plain updates pass; SQLite: the
    // transaction's writer lock already keeps every row). Table and column are the program's own.
    virtual QString keepRowsStatement(const QString &table, const QString &keyColumn, int count) const = 0;
    // Locks the counter row ("?" = its table's name) for the running transaction and reads
    // MaximumCode and BeforeCode, in one statement that neither waits nor spoils the transaction:
    // no row when the row is held elsewhere (or missing), and the caller then waits for it with
    // lockCounterRowStatement.
    virtual QString quickLockCounterRowStatement() const = 0;
    // Run first in the transaction that creates missing tables, so that two workstations opening a
    // new database do not both create it ("" when beginning the transaction serialises already).
    virtual QString schemaLockStatement() const = 0;
    // True when COMMIT goes through the driver, which reads the server's answer (a transaction
    // the server gave up answers COMMIT with a rollback).
    virtual bool commitThroughDriver() const = 0;
    // Run shortly after the connection was closed for callers while the physical connection is
    // kept (once after a burst of operations, when no close follows for a moment), so the database
    // file alone holds everything committed, as after a real close ("" for none).
    virtual QString keptCloseStatement() const = 0;
    // True when a statement waits for a server's answer over the network, and so for a server
    // that may stop answering without closing the connection: such calls run off the caller's
    // thread under the program's own limit (clsConnection::driverCall). False for the embedded
    // file, whose calls run as they are.
    virtual bool waitsForServer() const = 0;
    // A text as it is bound so that the database stores it as given (SQLite reads a leading
    // U+FEFF or U+FFFE of a bound text as a byte-order mark, drops it or swaps the bytes of the
    // rest; a mark of its own in front keeps the text's own first character).
    virtual QString boundText(const QString &text) const { return text; }
    // True when a refused lock spoils the transaction, so the try runs inside a savepoint.
    virtual bool lockTryNeedsSavepoint() const = 0;
    // A kept prepared statement the database no longer runs because a table it reads changed
    // (run again, it is prepared anew).
    virtual bool isStalePreparedStatement(const QSqlError &error) const = 0;
    // A lock held by another connection (busy, locked, lock not available, lock time-out).
    virtual bool isLockConflict(const QSqlError &error) const = 0;

    // --- errors ---
    // A driver error of this engine in the classes the program tells apart (server unreachable,
    // log-in refused, too long, lock conflict, time-out, connection lost, other), classified by the
    // engine's codes and the connection's state, never by message text. The description carries
    // the primary message only, never the server's DETAIL with the failing row's values.
    virtual DbError toDbError(const QSqlError &error, const QString &source, const QSqlDatabase &db) const = 0;
    // How many rows one INSERT of many rows may carry. A server takes them in one round trip; the
    // embedded engine runs one row per statement as fast, and a statement of several rows would
    // make it keep an undo journal of that statement (in a temporary file) while it runs.
    virtual int rowsPerInsert() const = 0;

    // The shared texts of the classes both engines have.
    static QString connectionLostText();
    static QString invalidDateText();
    static QString nulCharacterText();

    // --- whole databases ---
    // True when the database is a file on this workstation (copied and replaced as a file); false
    // for a server's database (dumped and restored by the server's tools).
    virtual bool embedded() const = 0;
    // The longest name a database may have, in UTF-8 bytes.
    virtual int maxDatabaseNameBytes() const = 0;
    // Backup, restore, existence and creation of whole databases on this engine.
    virtual const DatabaseStore &store() const = 0;
    // Completes a target read from a connection string with where its database lies (the file's
    // name; the server's host and port), and gives the data source that names the same place again.
    virtual void locate(DatabaseTarget &target) const = 0;
    virtual QString dataSourceOf(const DatabaseTarget &target) const = 0;

    // --- opening ---
    // What opening a driver connection takes from the connection that asks.
    struct DriverOpen {
        QString driverName;              // the name of the driver connection to add
        int timeoutSeconds = 5;          // log-in
        const SessionLimits *limits = nullptr;
        const int *widthPage = nullptr;  // read by the width functions at each call
    };
    struct DriverOpened {
        bool readOnly = false;           // the database can be looked at, not written
    };
    // Adds and opens the driver connection to the target's database, creating a missing database
    // where the engine does so at the first open (an SQLite file; a server's database when the
    // role may). Raises DbError classified as unreachable, log-in refused, unusable or other.
    virtual DriverOpened openDriver(const DatabaseTarget &target, const DriverOpen &how) const = 0;

    // --- schema ---
    // One row when the table exists ("?" = tableKey(name)).
    virtual QString tableExistsStatement() const = 0;
    virtual QString tableKey(const QString &name) const = 0;
    // The names of the open database's indexes, one a row (in tableKey form).
    virtual QString indexNamesStatement() const = 0;
    // The neutral schema form (see Schema.h) in this engine's words.
    virtual QString translate(const QString &neutral) const = 0;
    // A text column as the engine's plain text, for grouping or matching many rows cheaply. Text
    // columns compare without regard to letter case; on PostgreSQL that type folds every value it
    // hashes or compares, so this gives the column as plain text, which tells apart values that
    // differ in letter case only (callers fold what they read, or match values without letters).
    // On SQLite the case-blind collation costs nothing worth avoiding and keeps the indexes in
    // use: the column itself.
    virtual QString plainText(const QString &column) const = 0;
    // A list's key column in the order a list read in pages follows (ORDER BY and the keyset
    // comparisons), served by an index whose key column is written with the token {KEYORDER}
    // after it. Both engines order it alike, character by character of the case-folded text: on
    // SQLite the column's own collation; on PostgreSQL the byte collation, which the table's
    // primary key does not have, so the planner reads a long list's first page from the list's
    // index and never walks the primary key past the other lists' rows.
    virtual QString keyOrder(const QString &column) const = 0;

    // --- functions and the width rule ---
    // Makes getdate(), newid(), len(), charindex() and cpbytes() callable on this connection:
    // SQLite registers them on the driver connection (widthPage is read at each call); the
    // server's live in the database and are created by createFunctions.
    virtual void registerFunctions(QSqlDatabase &db, const int *widthPage) const = 0;
    // Whether the database lacks its functions (server) and the statements that create them,
    // counting widths in the given code page.
    virtual bool functionsMissing(clsConnection &c) const = 0;
    virtual void createFunctions(clsConnection &c, int widthPage) const = 0;
};
