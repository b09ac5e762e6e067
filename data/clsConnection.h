#pragma once
#include "DbError.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QHash>
#include <QVariantList>
#include <functional>
#include <memory>

class QThread;

enum class DbEngine { SQLite, PostgreSQL };
struct SessionLimits;

// The program's one database connection. Every data operation opens it ("unless open") at its
// start and closes it at its end; nested operations share it, and so does the one transaction.
//
// Opening and closing are cheap: the physical connection (a server log-in) stays open across a
// close and is checked for life when the next open reuses it (one short statement, answered within
// the log-in time-out); a lost one is opened again, with the usual messages when that fails. A close ends any transaction (rolled
// back), so a transaction never outlives its open, nor spans a re-open. The physical connection is
// closed after an idle time (idleClose), when the object is destroyed (at exit: the data tier makes
// it a child of the application) and by releasePhysical(). It belongs to the thread that opened it:
// another thread is refused and opens a clsConnection of its own.
//
// The connection string keeps the long-standing key=value grammar ("Data Source=.;Initial
// Catalog=QuorinDB;User ID=sa;Password=...;"). Data Source "." or empty means the embedded SQLite
// file Data/<Initial Catalog>.db in the program folder (created with its schema when missing); any
// other Data Source is a PostgreSQL host, optionally "host:port". DatabaseTarget reads it; the
// engine's dialect opens what it names.
//
// Statements take "?" placeholders bound in order; this class never pastes a value into statement
// text. (Qt's PostgreSQL driver does send the bound values as escaped literals of an EXECUTE, which
// is why a text holding U+0000 is refused here before it reaches a driver.) Failures raise DbError
// with number, source and description; a description never carries the server's DETAIL lines or
// the statement's values.
class clsConnection : public QObject {
    Q_OBJECT
public:
    explicit clsConnection(QObject *parent = nullptr);
    ~clsConnection() override;

    void CloseConnection();
    // Closes the physical connection now (before copying or replacing the database file).
    void releasePhysical();
    // How long an unused physical connection stays open (milliseconds; 0 closes it at once).
    void setIdleClose(int milliseconds) { m_idleMs = milliseconds; }
    int idleClose() const { return m_idleMs; }
    // True while the physical connection is open, whether or not the connection is.
    bool physicallyOpen() const;
    // The close at the end of a data operation: while a transaction runs the connection stays
    // open (closing would silently undo the work of the operation that began it) and the answer
    // is false; the owner of the transaction commits or rolls back and closes then.
    bool CloseUnlessInTransaction();
    bool TestConnection();
    // Opens the connection when it is not open. "" on success; otherwise one of
    // "不能与服务器建立连接!", "用户名或密码错!", "不能打开数据库,请与开发商联系!" and the
    // failure hook (the connection dialog) has run. Never raises.
    QString OpenConnection();
    bool BuildConnection(const QString &strServerName, const QString &strDatabaseName, const QString &strLoginName,
                         const QString &strPassword, const QString &strLoginMode, double dblConnectionTimeout,
                         const QString &strAppName);
    bool BuildConnectionEx(const QString &strConnectionString, double dblConnectionTimeout);

    // Begins the one transaction. Where beginning waits for another workstation's writer (SQLite),
    // the wait is retried with the event loop running between short tries, like the numbering
    // lock, and gives up after waitSeconds (-1: the connection time-out) with DbError::LockTimeout.
    bool BeginTransaction(int waitSeconds = -1);
    bool CommitTransaction();
    bool RollbackTransaction();

    // The driver connection itself.
    QSqlDatabase Connection() const;

    void ExcuteSQLString(const QString &strSqlString, const QVariantList &params = {});
    void ExcuteDelete(const QString &strTableName, const QString &strCondition, const QVariantList &params = {});

    QString ConnectionString() const { return m_connectionString; }
    void setConnectionString(const QString &value);
    int ConnectionTimeOut() const { return m_timeoutSeconds; }
    void setConnectionTimeOut(int seconds) { m_timeoutSeconds = seconds; }

    // The probe run before statements: "Select Getdate()". On failure warns the user, runs the
    // failure hook and answers false.
    bool IsConnectionAlive();

    // --- beyond the long-standing interface ---
    bool isOpen() const;
    // Opens the connection when it is not open and raises DbError when that fails; the failure
    // hook does not run. Without prepareSchema the database is used as it stands and no table is
    // created in it (a connection to a server's maintenance database).
    void openOrRaise(bool prepareSchema = true);
    bool inTransaction() const { return m_inTransaction; }
    DbEngine engine() const { return m_engine; }
    // Everything that differs between the engines.
    const class SqlDialect &dialect() const;
    // The code page in which this database counts text widths (see CodePage::widthPage()).
    int widthPage() const { return m_widthPage; }
    // The open/closed state of the engine-level error last seen by OpenConnection ("" when none).
    QString lastOpenError() const { return m_lastOpenError; }
    // True when the embedded database file could only be opened for reading: its tables can be
    // looked at, nothing can be saved.
    bool isReadOnly() const { return m_readOnly; }

    // Time-outs and keepalives of server sessions, for physical connections opened from now on (the data
    // tier sets them from the settings; tests set short ones). The program's own limit on a
    // statement's answer (SessionLimits::clientLimitMs()) holds from the next statement on.
    static void setSessionLimits(const SessionLimits &limits);

    // Runs call, a call of the driver on this connection that waits for the database's answer (a
    // statement, a commit), and answers what call answered. On SQLite it just runs. On a server it
    // runs on a thread of the connection while the caller waits; on the application's thread the
    // event loop runs meanwhile without user input (windows keep painting, a busy cursor shows
    // after a moment, isBusy() is true). A server that has not answered within the program's limit
    // (the statement time-out and a grace: a frozen server answers no statement, while its kernel
    // still answers keepalives) gets its connection cut off: the physical connection is dropped
    // (the next open opens a new one; the server rolls back whatever the session had not
    // committed) and DbError::ConnectionLost is raised with the connection-lost text. A call
    // started during that wait (by a timer) waits for the one in flight first, within its limit:
    // the connection never runs two calls at once. Calls must not read the QSqlDatabase
    // themselves (Connection()): Qt answers other threads with an invalid one.
    bool driverCall(const std::function<bool()> &call, const QString &source);
    // Keeps a query of this connection until its next call on the server, where its end (a
    // prepared statement is freed with a round trip to the server) runs under the limit as well,
    // off the caller's thread. Nothing on SQLite.
    void releaseLater(const QSqlQuery &query);

    // Runs a statement and returns the positioned-before-first, forward-only query. Raises DbError
    // (classified: too long, lost connection, other) on failure. The connection must be open.
    // Values bound straight to columns of a registered table are checked before the statement is
    // sent (Schema::checkStatementValues), and a date value that is no date is never sent.
    QSqlQuery exec(const QString &sql, const QVariantList &params = {}, const QString &source = QString());

    // Runs a statement through a prepared statement kept for its text on this physical connection,
    // hands its rows to read (when given) and finishes it; answers the rows affected. A server
    // prepares the statement once instead of at every run (exec() prepares, runs and deallocates:
    // three round trips). For statements whose rows are read at once; raises DbError as exec().
    // The kept statements go with the physical connection and whenever the schema changes
    // through it.
    int execKept(const QString &sql, const QVariantList &params, const QString &source,
                 const std::function<void(QSqlQuery &)> &read = {});

    // A table's name for a statement: a plain name quoted by the driver in the form the database
    // stores it (PostgreSQL folds unquoted names to lower case); a table list the program wrote
    // (with an alias or a join) as it stands.
    QString quotedTable(const QString &name) const;
    // Raises the failure of a statement run on this connection (also one found while its rows are
    // read): a lost connection is closed, any other failure marks the running transaction failed.
    [[noreturn]] void raiseStatementError(const class QSqlError &error, const QString &source);
    // Classifies a driver error into a DbError with the given source.
    DbError toDbError(const class QSqlError &error, const QString &source) const;

    // Data operations must not start while one is suspended in a wait (the numbering lock): a
    // window asks this before it starts one, and DataOperationGuard marks the wait.
    bool isBusy() const { return m_busy > 0; }
    void setBusy(bool busy) { m_busy += busy ? 1 : -1; }

    // Calls attempt until it answers true or waitSeconds have passed since its first failure,
    // running the event loop between tries with the connection marked busy. True when an attempt
    // succeeded. Other errors the attempt raises pass through.
    static bool waitWithEvents(const std::function<bool()> &attempt, int waitSeconds);
    // How long one try waits for a lock held elsewhere before the event loop runs again.
    static constexpr int kLockTryMilliseconds = 40;

    // Runs when opening fails or the probe fails: the program shows the connection dialog here.
    // Tests install a recorder. The hook is not run while it is already running.
    using FailureHook = std::function<void()>;
    static void setFailureHook(FailureHook hook);

signals:
    void opened();
    void closed();

private:
    class Waiter;
    struct Call;
    bool callWithin(const std::function<bool()> &call, const QString &source, qint64 limitMs);   // 0: no limit
    void waitFor(Call &call);
    bool settle(bool raise, const QString &source);   // a call in flight done first; false: cut off
    [[noreturn]] void dropLost(const QString &source);
    void closeAfterLoss();        // the physical connection is gone: its statements and driver connection go
    void runFailureHook();
    void openDriver();           // raises DbError
    void prepareDatabase();      // engine functions and schema, once per file/database
    void closePhysical();
    bool reusePhysical();        // the kept physical connection answers: open again on it
    void checkThread(const QString &source) const;   // raises DbError from another thread
    void tellReadOnly();         // once per file and process
    QSqlDatabase databaseFor(const QString &source);   // the open driver connection, or raises
    void dropKeptStatements();

    struct KeptStatement;
    QHash<QString, std::shared_ptr<KeptStatement>> m_kept;   // execKept's statements by text
    QList<QSqlQuery> m_released;     // releaseLater's queries, ended at the next call
    std::unique_ptr<Waiter> m_waiter;
    quint64 m_keptClock = 0;
    static constexpr int kKeptStatements = 64;

    QString m_connectionString;
    QString m_driverName;        // unique Qt connection name
    int m_timeoutSeconds = 5;
    DbEngine m_engine = DbEngine::SQLite;
    int m_widthPage = 0;             // read from the database at each physical open
    bool m_widthPageRead = false;
    int m_preparedGeneration = -1;   // the schema generation this physical connection was prepared for
    bool m_inTransaction = false;
    bool m_logicalOpen = false;      // open for callers (the physical connection may outlive it)
    QThread *m_thread = nullptr;     // the thread the physical connection belongs to
    class QTimer *m_idleTimer = nullptr;
    int m_idleMs = 60000;
    class QTimer *m_keptCloseTimer = nullptr;   // the dialect's kept-close statement, after a burst
    static constexpr int kKeptCloseDelayMs = 500;
    bool m_statementFailed = false;  // a statement failed inside the running transaction
    bool m_commitFailed = false;     // the last commit failed and ended the transaction
    bool m_readOnly = false;
    int m_busy = 0;
    QString m_lastOpenError;
};

// The one shared connection of the process (created by the data tier at start-up; tests create
// their own and set it here).
extern clsConnection *g_Connection;

// While it lives, a statement on the connection waits only a short time for a lock held elsewhere
// (the engine's lock wait), so the caller can run the event loop between tries; the previous wait
// comes back at its end.
class ShortLockWait {
public:
    explicit ShortLockWait(clsConnection &c, int milliseconds = clsConnection::kLockTryMilliseconds);
    ~ShortLockWait();
    ShortLockWait(const ShortLockWait &) = delete;
    ShortLockWait &operator=(const ShortLockWait &) = delete;

private:
    clsConnection &m_c;
    QString m_previous;
    int m_previousMilliseconds = 0;
    bool m_direct = false;   // set without statements (the dialect keeps the wait)
    bool m_active = false;
};

// The shared connection (g_Connection) open for the length of a scope: the constructor opens it,
// or joins it when it is open already (raises DbError when there is none or it cannot be opened);
// the end of the scope closes it unless a transaction still runs on it. Nested scopes share it.
class SharedConnectionScope {
public:
    SharedConnectionScope();
    ~SharedConnectionScope();
    SharedConnectionScope(const SharedConnectionScope &) = delete;
    SharedConnectionScope &operator=(const SharedConnectionScope &) = delete;
};

// Marks a data operation that waits inside the event loop (the numbering lock): while it lives,
// g_Connection->isBusy() is true so windows and timers start no other database work.
class DataOperationGuard {
public:
    DataOperationGuard() { if (g_Connection) g_Connection->setBusy(true); }
    ~DataOperationGuard() { if (g_Connection) g_Connection->setBusy(false); }
    DataOperationGuard(const DataOperationGuard &) = delete;
    DataOperationGuard &operator=(const DataOperationGuard &) = delete;
};
