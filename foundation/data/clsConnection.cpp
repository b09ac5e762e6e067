/*
 * Manages one named Qt connection to SQLite or PostgreSQL and keeps its logical state apart from
 * the physical one, so a close can leave the driver open for a while and the next open can take it
 * up again. A fresh open runs openDriver and then prepareDatabase, which ensures the schema and
 * reads the width page. Most statements then pass through exec, which binds values and turns
 * driver errors into DbError. An open connection belongs to the thread that opened it, and
 * m_inTransaction decides whether begin, commit and rollback are allowed.
 */
#include "clsConnection.h"

#include "AppContext.h"
#include "ConnectionSettings.h"
#include "MessageSource.h"
#include "Prompt.h"
#include "Schema.h"
#include "SqlDialect.h"
#include "CodePage.h"
#include "TextHelpers.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <cmath>

clsConnection *g_Connection = nullptr;

namespace {
// Qt registers connections by name for the whole process, so this counter gives each clsConnection
// object a name of its own.
QAtomicInt g_counter;

clsConnection::FailureHook &failureHook()
{
    static clsConnection::FailureHook h;
    return h;
}
// Set while the failure hook runs, for all connections together.
bool g_hookRunning = false;

// Databases already prepared in this process, with the schema generation they were prepared for.
QMap<QString, int> &prepared()
{
    // Shared by all clsConnection objects, so a second object on the same database skips the
    // schema step.
    static QMap<QString, int> p;
    return p;
}

// The value a statement is given for a bound value. Truth values go as 0/1 (the whole-number
// column type of both engines; PostgreSQL refuses a boolean there) and date-times as the one stored
// text form, so both engines store the same thing; a null or invalid date-time is a null.
QVariant boundValue(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.isNull() ? QVariant() : QVariant(v.toBool() ? 1 : 0);
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return v.isNull() || !dt.isValid() ? QVariant() : QVariant(DateTimeText(dt));
    }
    default:
        return v;
    }
}

bool containsAny(const QString &text, std::initializer_list<const char *> needles)
{
    for (const char *n : needles)
        if (text.contains(QLatin1String(n), Qt::CaseInsensitive))
            return true;
    return false;
}
} // namespace

clsConnection::clsConnection(QObject *parent) : QObject(parent)
{
    m_driverName = QStringLiteral("quorin-%1").arg(g_counter.fetchAndAddRelaxed(1));
    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    // The timeout may arrive after the connection was logically opened again; the test keeps it
    // from closing a connection in use.
    connect(m_idleTimer, &QTimer::timeout, this, [this] {
        if (!m_logicalOpen)
            closePhysical();
    });
}

clsConnection::~clsConnection()
{
    closePhysical();
    if (QSqlDatabase::contains(m_driverName))
        QSqlDatabase::removeDatabase(m_driverName);
    // Cleared only when it points here, so destroying a secondary connection leaves the main one
    // reachable.
    if (g_Connection == this)
        g_Connection = nullptr;
    if (m_widthPageRead)
        CodePage::setDatabasePage(0);
}

void clsConnection::setFailureHook(FailureHook hook) { failureHook() = std::move(hook); }

void clsConnection::runFailureHook()
{
    // The hook may try to open a connection, and a failure there leads back to this method; the
    // flag stops that from starting a second hook inside the first.
    if (g_hookRunning || !failureHook())
        return;
    g_hookRunning = true;
    // Exceptions end here so that the flag is always lowered and the caller's own error handling
    // goes on.
    try {
        failureHook()();
    } catch (...) {
    }
    g_hookRunning = false;
}

// The false keeps Qt from opening a closed connection merely because its handle was asked for.
QSqlDatabase clsConnection::Connection() const { return QSqlDatabase::database(m_driverName, false); }

bool clsConnection::physicallyOpen() const
{
    QSqlDatabase db = Connection();
    return db.isValid() && db.isOpen();
}

bool clsConnection::isOpen() const { return m_logicalOpen && physicallyOpen(); }

void clsConnection::closePhysical()
{
    if (m_idleTimer)
        m_idleTimer->stop();
    QSqlDatabase db = Connection();
    if (db.isValid() && db.isOpen())
        db.close();
    // Giving up ownership lets another thread open this object next. A call from a foreign thread
    // leaves the owner in place, since Qt gives that thread an invalid handle and nothing was
    // closed.
    if (!m_thread || m_thread == QThread::currentThread())
        m_thread = nullptr;
    m_inTransaction = false;
    // Makes the next prepareDatabase read the width page again, as the next open may reach a
    // different database.
    m_widthPageRead = false;
    m_logicalOpen = false;
}

void clsConnection::CloseConnection()
{
    // A second close, or one from a foreign thread, does nothing, so the closed signal is not
    // repeated.
    if (!m_logicalOpen || (m_thread && m_thread != QThread::currentThread()))
        return;
    m_logicalOpen = false;
    if (physicallyOpen()) {
        if (m_inTransaction) {
            // Closing has always undone an unfinished transaction; the kept connection must not
            // carry it into the next open.
            QSqlQuery q(Connection());
            // If the rollback fails, the physical connection is given up instead, which ends the
            // transaction with it.
            if (!q.exec(QStringLiteral("ROLLBACK")))
                closePhysical();
            m_inTransaction = false;
        }
        // A QTimer can only be started in the thread its object lives in, so a connection opened
        // in another thread is closed at once instead of being kept.
        if (m_idleMs <= 0 || QThread::currentThread() != thread()) {
            closePhysical();
        } else {
            // Some engines need a statement before the connection is set aside; an empty text
            // means there is none. Its result is ignored, as the connection is already logically
            // closed.
            if (const QString sql = dialect().keptCloseStatement(); !sql.isEmpty()) {
                QSqlQuery q(Connection());
                q.exec(sql);
            }
            m_idleTimer->start(m_idleMs);
        }
    }
    m_inTransaction = false;
    emit closed();
}

void clsConnection::releasePhysical()
{
    // The logical close comes first because it rolls back an unfinished transaction and emits
    // closed; closePhysical alone does neither.
    CloseConnection();
    closePhysical();
}

void clsConnection::checkThread(const QString &source) const
{
    if (m_thread && m_thread != QThread::currentThread())
        throw DbError(DbError::Other, source, QStringLiteral("数据库连接属于另一个线程,不能共用。"));
}

bool clsConnection::reusePhysical()
{
    if (!physicallyOpen() || m_thread != QThread::currentThread())
        return false;
    // A kept connection can have been dropped by the server while idle, and isOpen would not
    // notice. Only an answered query proves that it still works.
    QSqlQuery q(Connection());
    if (q.exec(QStringLiteral("SELECT 1"))) {
        q.finish();
        // The idle timer is stopped before the connection counts as open, and m_logicalOpen is
        // raised here because exec refuses to work without it.
        m_idleTimer->stop();
        m_logicalOpen = true;
        return true;
    }
    closePhysical();   // lost: opened again below
    return false;
}

bool clsConnection::CloseUnlessInTransaction()
{
    // Leaves the connection to whoever began the transaction, because closing would roll that work
    // back.
    if (m_inTransaction)
        return false;
    CloseConnection();
    return true;
}

// Opens the driver from m_connectionString and throws DbError on failure, leaving the clean-up to
// the caller. An empty data source or "." selects a SQLite file, anything else a PostgreSQL host.
void clsConnection::openDriver()
{
    const auto v = ConnectionString::parse(m_connectionString);
    const QString source = v.value("data source").trimmed();
    const QString catalog = v.value("initial catalog");
    const bool integrated = v.value("integrated security").compare("SSPI", Qt::CaseInsensitive) == 0
        || v.value("integrated security").compare("true", Qt::CaseInsensitive) == 0;

    // The old registration has to be closed and removed before addDatabase can use the same name.
    // Adding it again also ties the new connection to the current thread, which is recorded as the
    // owner.
    closePhysical();
    if (QSqlDatabase::contains(m_driverName))
        QSqlDatabase::removeDatabase(m_driverName);
    m_thread = QThread::currentThread();

    if (source.isEmpty() || source == ".") {
        m_engine = DbEngine::SQLite;
        const QString name = catalog.trimmed().isEmpty() ? QStringLiteral("QuorinDB") : catalog.trimmed();
        // The name becomes a file name below the Data folder, so path separators and dot names are
        // refused: "a/b" throws, while "Exam" gives Data/Exam.db.
        if (name.contains('/') || name.contains('\\') || name == ".." || name == ".")
            throw DbError(DbError::Other, "clsConnection", QStringLiteral("数据库名称无效: ") + name);
        const QString dir = AppContext::path("Data");
        QDir().mkpath(dir);
        const QString file = dir + "/" + name + ".db";
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_driverName);
        db.setDatabaseName(file);
        // SQLite takes the busy timeout in milliseconds: 15 seconds become 15000.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_timeoutSeconds * 1000));
        if (!db.open())
            throw toDbError(db.lastError(), "clsConnection");
        // The registration receives the address of m_widthPage, not its value, so the member needs
        // a value beforehand; prepareDatabase may overwrite it later.
        m_widthPage = CodePage::current();
        dialect().registerFunctions(db, &m_widthPage);
        QSqlQuery q(db);
        // In WAL mode readers and a writer do not block each other, and NORMAL then syncs to disk
        // less often than FULL.
        q.exec("PRAGMA journal_mode=WAL");
        q.exec("PRAGMA synchronous=NORMAL");
        // A file that is not a database shows itself at the first read.
        if (!q.exec("SELECT count(*) FROM sqlite_master")) {
            // Whatever number toDbError finds, the error is passed on as Other, so OpenConnection
            // reports it with its general text.
            DbError e = toDbError(q.lastError(), "clsConnection");
            db.close();
            throw DbError(DbError::Other, e.source(), e.description());
        }
    } else {
        m_engine = DbEngine::PostgreSQL;
        QString host = source;
        int port = 5432;
        // Only a numeric part after the last colon counts as a port: "srv:5433" gives host srv and
        // port 5433, while "srv:abc" stays whole as the host with port 5432.
        const int colon = source.lastIndexOf(':');
        if (colon > 0) {
            bool ok = false;
            const int p = source.mid(colon + 1).toInt(&ok);
            if (ok) {
                host = source.left(colon);
                port = p;
            }
        }
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", m_driverName);
        db.setHostName(host);
        db.setPort(port);
        db.setDatabaseName(catalog);
        // With integrated security no name or password is set, even if the connection string holds
        // them.
        if (!integrated) {
            db.setUserName(v.value("user id"));
            db.setPassword(v.value("password"));
        }
        // libpq takes a connect timeout of 0 as waiting without limit, so at least 1 is passed.
        db.setConnectOptions(QStringLiteral("connect_timeout=%1;application_name=quorin").arg(qMax(1, m_timeoutSeconds)));
        if (!db.open())
            throw toDbError(db.lastError(), "clsConnection");
        QSqlQuery q(db);
        q.exec("SET client_min_messages = warning");
    }
    // Raised already here because prepareDatabase runs its statements on this connection, and exec
    // demands a logically open one.
    m_logicalOpen = true;
}

void clsConnection::prepareDatabase()
{
    const QSqlDatabase db = Connection();
    const QString id = db.driverName() + "|" + db.hostName() + "|" + QString::number(db.port()) + "|" + db.databaseName();
    auto it = prepared().find(id);
    // The schema step runs when this database is new to the process or the schema generation has
    // changed since. It is recorded only after Schema::ensure returns, so a failed attempt is
    // repeated at the next open.
    if (it == prepared().end() || it.value() != Schema::generation()) {
        Schema::ensure(*this);
        prepared().insert(id, Schema::generation());
    }
    // Read once per physical opening, then handed to CodePage for the whole process.
    if (!m_widthPageRead) {
        m_widthPage = Schema::readWidthPage(*this);
        m_widthPageRead = true;
        CodePage::setDatabasePage(m_widthPage);
    }
}

const SqlDialect &clsConnection::dialect() const { return SqlDialect::of(m_engine); }

// Returns an empty text on success and otherwise the message for the user; DbError does not leave
// this method. A kept connection is tried first, then a fresh one is opened.
QString clsConnection::OpenConnection()
{
    if (isOpen()) {
        // The schema may have grown since this database was prepared.
        try {
            // An error is dropped here because the connection was open before the call and remains
            // usable for its caller.
            prepareDatabase();
        } catch (const DbError &) {
        }
        return QString();
    }
    // (Asked of the member: Qt answers another thread that the connection does not exist.)
    if (m_thread && m_thread != QThread::currentThread())
        return QStringLiteral("数据库连接属于另一个线程,不能共用。");
    m_lastOpenError.clear();
    try {
        if (!reusePhysical()) {
            openDriver();
            prepareDatabase();
            m_logicalOpen = true;
        } else {
            prepareDatabase();
        }
        emit opened();
        return QString();
    } catch (const DbError &e) {
        // Keeps the engine's own description, since the returned text names only the broad kind of
        // failure.
        m_lastOpenError = e.description();
        // Closed before the hook runs, so that the hook starts from a clean state if it opens this
        // same object.
        closePhysical();
        QString text;
        switch (e.number()) {
        case DbError::Unreachable: text = QStringLiteral("不能与服务器建立连接!"); break;
        case DbError::LoginRefused: text = QStringLiteral("用户名或密码错!"); break;
        default: text = QStringLiteral("不能打开数据库,请与开发商联系!"); break;
        }
        runFailureHook();
        // The dialog may have opened the connection with the user's new settings.
        return isOpen() ? QString() : text;
    }
}

// For callers that want the DbError itself: no text, no failure hook. Passing false for
// prepareSchema opens the bare database, without the schema step or the width page.
void clsConnection::openOrRaise(bool prepareSchema)
{
    if (isOpen())
        return;
    try {
        openDriver();
        if (prepareSchema)
            prepareDatabase();
    } catch (const DbError &) {
        // openDriver may have succeeded before prepareDatabase threw, so the half-prepared
        // connection is closed before the error goes on.
        closePhysical();
        throw;
    }
    m_logicalOpen = true;
    emit opened();
}

// Success leaves the connection open, though without the opened signal; failure is reported by the
// return value alone.
bool clsConnection::TestConnection()
{
    if (isOpen())
        return true;
    try {
        openDriver();
        prepareDatabase();
        m_logicalOpen = true;
        return true;
    } catch (const DbError &) {
        closePhysical();
        return false;
    }
}

bool clsConnection::BuildConnection(const QString &strServerName, const QString &strDatabaseName,
                                    const QString &strLoginName, const QString &strPassword,
                                    const QString &strLoginMode, double dblConnectionTimeout, const QString &)
{
    using ConnectionString::quoteValue;
    // Values are quoted so that a semicolon inside a password does not end its entry. With
    // "Windows" as login mode the name and password are still written, but openDriver passes them
    // over.
    QString s = "Provider=SQLOLEDB.1;Persist Security Info=False;";
    if (strLoginMode == "Windows")
        s += "Integrated Security=SSPI;";
    s += "User ID=" + quoteValue(strLoginName) + ";Password=" + quoteValue(strPassword) + ";Initial Catalog="
        + quoteValue(strDatabaseName) + ";Data Source=" + quoteValue(strServerName) + ";";
    return BuildConnectionEx(s, dblConnectionTimeout);
}

bool clsConnection::BuildConnectionEx(const QString &strConnectionString, double dblConnectionTimeout)
{
    CloseConnection();
    m_connectionString = strConnectionString.trimmed();
    // Rounds halves to the even number under the default rounding mode: 2.5 becomes 2 and 3.5
    // becomes 4.
    m_timeoutSeconds = int(std::nearbyint(dblConnectionTimeout));
    try {
        openDriver();
        prepareDatabase();
        m_logicalOpen = true;
        emit opened();
        return true;
    } catch (const DbError &e) {
        closePhysical();
        QString text;
        switch (e.number()) {
        case DbError::Unreachable: text = QStringLiteral("不能与服务器建立连接"); break;
        case DbError::LoginRefused: text = QStringLiteral("用户名或密码错"); break;
        default: text = QStringLiteral("不能打开数据库,请与开发商联系."); break;
        }
        Prompt::warning(text, QStringLiteral("系统信息"));
        runFailureHook();
        return false;
    }
}

// On an open connection the change takes effect at once, and a failed reopening reaches the caller
// as DbError. On a closed one the text is only stored for the next open.
void clsConnection::setConnectionString(const QString &value)
{
    if (isOpen()) {
        // Changing the connection means closing it, which would roll the running transaction back
        // unasked.
        if (m_inTransaction)
            throw DbError(DbError::Other, "clsConnection", QStringLiteral("事务进行中,不能更换连接。"));
        CloseConnection();
        m_connectionString = value;
        openDriver();
        prepareDatabase();
        m_logicalOpen = true;
        emit opened();
    } else {
        // A kept physical connection belongs to the old settings.
        if (value != m_connectionString)
            closePhysical();
        m_connectionString = value;
    }
}

// Returns true or throws. A negative waitSeconds stands for the connection's own timeout.
bool clsConnection::BeginTransaction(int waitSeconds)
{
    const QString source = QStringLiteral("clsConnection.BeginTransaction");
    if (m_inTransaction)
        throw DbError(DbError::Other, source, QStringLiteral("事务已经开始。"));
    const SqlDialect &d = dialect();
    // Where beginning a transaction does not wait for other writers, one plain statement is enough
    // and waitSeconds plays no part.
    if (!d.beginWaitsForWriters()) {
        exec(d.beginStatement(), {}, source);
        m_inTransaction = true;
        return true;
    }
    QSqlDatabase db = Connection();
    if (!db.isValid() || !db.isOpen())
        throw DbError(DbError::ConnectionLost, source, QStringLiteral("与数据库的连接没有打开。"));
    // Shortens the engine's own lock wait for this scope, so each try comes back soon and events
    // are handled between tries. The destructor restores the former setting on return and on a
    // throw.
    ShortLockWait shortWait(*this);
    const bool begun = waitWithEvents(
        [&] {
            QSqlQuery q(db);
            if (q.exec(d.beginStatement()))
                return true;
            // Only a lock conflict is worth another try; any other error is thrown and ends the
            // waiting at once.
            if (d.isLockConflict(q.lastError()))
                return false;
            throw toDbError(q.lastError(), source);
        },
        waitSeconds < 0 ? m_timeoutSeconds : waitSeconds);
    if (!begun)
        throw DbError(DbError::LockTimeout, source,
                      MessageSource::sharedText(QStringLiteral("WriterWaitGaveUp"),
                                                QStringLiteral("其他工作站正在保存数据,等候已超时,请稍后再试!")));
    m_inTransaction = true;
    return true;
}

namespace {
void pauseWithEvents(int ms)
{
    // Without an application object there is no event loop to run, so the thread simply sleeps.
    if (!QCoreApplication::instance()) {
        QThread::msleep(ms);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

// Repeats read until it returns true or the time is up. A DbError from read ends the waiting and
// reaches the caller; any other exception counts as "not yet".
bool clsConnection::waitWithEvents(const std::function<bool()> &read, int waitSeconds)
{
    auto attempt = [&read] {
        try {
            return read();
        } catch (const DbError &) {
            throw;
        } catch (...) {
            return false;
        }
    };
    // The first try comes before the clock and the guard, so an uncontended call pays for neither.
    if (attempt())
        return true;
    QElapsedTimer since;
    since.start();
    // Held through all the pauses, because handlers of other events can run during them.
    DataOperationGuard guard;
    for (;;) {
        // Short, uneven pauses so that waiting workstations do not try in step; the tries
        // themselves wait on the lock for a moment.
        pauseWithEvents(1 + int(QRandomGenerator::global()->bounded(10)));
        if (attempt())
            return true;
        // The time is checked after a try, so even waitSeconds 0 gives two tries. The 64-bit
        // product keeps large waits from overflowing an int.
        if (since.elapsed() > qint64(waitSeconds) * 1000)
            return false;
    }
}

ShortLockWait::ShortLockWait(clsConnection &c, int milliseconds) : m_c(c)
{
    if (!c.isOpen())
        return;
    const SqlDialect &d = c.dialect();
    QSqlQuery q(c.Connection());
    // The old value must be read before the new one is set. m_active becomes true only if both
    // statements succeed, so the destructor never restores a value it did not read.
    if (q.exec(d.readLockWaitStatement()) && q.next()) {
        m_previous = q.value(0).toString();
        q.finish();
        m_active = q.exec(d.lockWaitStatement(milliseconds, false));
    }
}

ShortLockWait::~ShortLockWait()
{
    // If the connection was closed in the meantime there is nothing to restore.
    if (!m_active || !m_c.isOpen())
        return;
    QSqlQuery q(m_c.Connection());
    q.exec(m_c.dialect().restoreLockWaitStatement(m_previous));
}

bool clsConnection::CommitTransaction()
{
    const QString source = QStringLiteral("clsConnection.CommitTransaction");
    if (!m_inTransaction)
        throw DbError(DbError::Other, source, QStringLiteral("没有进行中的事务。"));
    // Two ways to commit: engines that ask for it go through the driver's commit, the others send
    // COMMIT as a statement.
    if (dialect().commitThroughDriver()) {
        // After a failed statement the server has given the transaction up: its COMMIT rolls back
        // and says so only in its command tag, which the driver's commit reads. A COMMIT that fails
        // ends the transaction as well.
        QSqlDatabase db = Connection();
        if (!db.isValid() || !db.isOpen()) {
            m_inTransaction = false;
            throw DbError(DbError::ConnectionLost, source, QStringLiteral("与数据库的连接没有打开。"));
        }
        if (!db.commit()) {
            m_inTransaction = false;
            const QSqlError error = db.lastError();
            DbError e = toDbError(error, source);
            // A lost connection is closed so that isOpen turns false. An error without a native
            // code did not come from the server as a failed COMMIT: the driver saw that the
            // transaction had been rolled back, and the caller is told so.
            if (e.number() == DbError::ConnectionLost)
                db.close();
            else if (error.nativeErrorCode().isEmpty())
                e = DbError(DbError::Other, source,
                            QStringLiteral("事务中有语句执行出错,事务已回滚,所做的修改都没有保存。"));
            throw e;
        }
        m_inTransaction = false;
        return true;
    }
    // If COMMIT throws, the flag stays up and the caller can try again or roll back, except after
    // a lost connection, where exec lowers it.
    exec(QStringLiteral("COMMIT"), {}, source);
    m_inTransaction = false;
    return true;
}

bool clsConnection::RollbackTransaction()
{
    if (!m_inTransaction)
        throw DbError(DbError::Other, "clsConnection.RollbackTransaction", QStringLiteral("没有进行中的事务。"));
    // Lowered before the statement, unlike at commit, so that a failing ROLLBACK does not make the
    // next BeginTransaction refuse.
    m_inTransaction = false;
    exec(QStringLiteral("ROLLBACK"), {}, "clsConnection.RollbackTransaction");
    return true;
}

// Runs one statement and returns its active query, or throws DbError. An empty source is replaced
// by the class name in errors.
QSqlQuery clsConnection::exec(const QString &sql, const QVariantList &params, const QString &source)
{
    const QString src = source.isEmpty() ? QStringLiteral("clsConnection") : source;
    checkThread(src);
    QSqlDatabase db = Connection();
    if (!m_logicalOpen || !db.isValid() || !db.isOpen())
        throw DbError(DbError::ConnectionLost, src, QStringLiteral("与数据库的连接没有打开。"));
    QSqlQuery q(db);
    // Forward-only rows can be read once, from first to last; callers cannot step back or jump
    // within the result.
    q.setForwardOnly(true);
    bool ok;
    if (params.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            // Values are bound by position, so params must follow the order of the placeholders in
            // the statement.
            for (int i = 0; i < params.size(); ++i)
                q.bindValue(i, boundValue(params.at(i)));
            ok = q.exec();
        }
    }
    if (!ok) {
        DbError e = toDbError(q.lastError(), src);
        // Closing the handle makes isOpen false although m_logicalOpen stays up, so the next
        // OpenConnection opens the driver anew. The transaction is gone with the session.
        if (e.number() == DbError::ConnectionLost) {
            m_inTransaction = false;
            db.close();
        }
        throw e;
    }
    return q;
}

// Sorts an engine error into the few kinds callers act on, by code first and by message text where
// there is no code. The order of the tests matters; whatever matches none stays Other.
DbError clsConnection::toDbError(const QSqlError &error, const QString &source) const
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    const QString code = error.nativeErrorCode();
    qint64 number = DbError::Other;
    // Width checks first: the SQLite driver reports statement failures as connection errors.
    if ((code == "23514" && text.contains("len_")) || code == "22001"
        || (text.contains("CHECK constraint failed") && text.contains("len_"))) {
        number = DbError::TooLong;
    } else if (code.startsWith("08") || code == "57P01" || code == "57P02" || code == "57P03"
               || containsAny(text, {"server closed the connection", "no connection to the server",
                                     "terminating connection", "connection not open"})) {
        number = DbError::ConnectionLost;
    } else if (error.type() == QSqlError::ConnectionError && m_engine == DbEngine::PostgreSQL && code.isEmpty()) {
        // Login texts are tested before the network texts because newer libpq messages begin with
        // "connection to server" in either case. "connection to server at ... failed: FATAL:
        // password authentication failed" contains both and must give LoginRefused, not
        // Unreachable.
        if (containsAny(text, {"password authentication failed", "no password supplied", "authentication failed",
                               "role \"", "Peer authentication", "pg_hba.conf"}))
            number = DbError::LoginRefused;
        else if (containsAny(text, {"database \""}))
            number = DbError::Other;
        else if (containsAny(text, {"could not connect", "Connection refused", "could not translate host",
                                    "timeout expired", "No route to host", "Network is unreachable",
                                    "Name or service not known", "connection to server"}))
            number = DbError::Unreachable;
    }
    return DbError(number, source, text.trimmed().isEmpty() ? error.text() : text.trimmed());
}

void clsConnection::ExcuteSQLString(const QString &strSqlString, const QVariantList &params)
{
    // The returned query is dropped, so rows or row counts are not available to the caller.
    exec(strSqlString, params, "clsConnection.ExcuteSQLString");
}

void clsConnection::ExcuteDelete(const QString &strTableName, const QString &strCondition, const QVariantList &params)
{
    // Table name and condition go into the text as they are, so values belong in params. An empty
    // condition leaves a bare Where, which the engine rejects instead of deleting every row.
    exec("Delete From " + strTableName.trimmed() + " Where " + strCondition.trimmed(), params,
         "clsConnection.ExcuteDelete");
}

bool clsConnection::IsConnectionAlive()
{
    try {
        // Goes through exec, so a closed connection or one owned by another thread also counts as
        // not alive.
        exec(QStringLiteral("Select Getdate()"), {}, "clsConnection.IsConnectionAlive");
        return true;
    } catch (const DbError &) {
        Prompt::warning(QStringLiteral("与数据库的连接已经中断,请重设置数据源尝试"), QStringLiteral("系统信息"));
        runFailureHook();
        return false;
    }
}
