#include "clsConnection.h"

#include "AppContext.h"
#include "Clock.h"
#include "ConnectionSettings.h"
#include "DatabaseTarget.h"
#include "MessageSource.h"
#include "Prompt.h"
#include "Schema.h"
#include "ServerLink.h"
#include "SqlDialect.h"
#include "CodePage.h"
#include "TextHelpers.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QDateTime>
#include <QCursor>
#include <QGuiApplication>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

clsConnection *g_Connection = nullptr;

namespace {
QAtomicInt g_counter;

clsConnection::FailureHook &failureHook()
{
    static clsConnection::FailureHook h;
    return h;
}
bool g_hookRunning = false;

// Databases already prepared in this process, with the schema generation they were prepared for.
QMap<QString, int> &prepared()
{
    static QMap<QString, int> p;
    return p;
}

// The connection's own texts: shared catalogue keys, with the Simplified texts until the catalogue
// is installed.
QString message(const char *key)
{
    return MessageSource::sharedText(QLatin1String(key));
}
QString systemInformation() { return message("InformationFormCaption"); }
QString otherThreadText()
{
    return message("ConnectionOtherThread");
}
QString unreachableText() { return message("ServerUnreachable"); }
QString loginWrongText() { return message("LoginWrong"); }
QString cannotOpenText() { return message("DatabaseCannotOpen"); }
QString notOpenText() { return message("ConnectionNotOpen"); }
QString noTransactionText() { return message("NoTransaction"); }
QString failedTransactionText()
{
    return message("TransactionRolledBack");
}

SessionLimits &sessionLimits()
{
    static SessionLimits l;
    return l;
}

// The value a statement is given for a bound value. Truth values go as 0/1 (the whole-number
// column type of both engines; PostgreSQL refuses a boolean there) and date-times as the one stored
// text form, so both engines store the same thing; a null date-time is a null. A date that is no
// date is refused rather than stored as a null, and so is a text holding U+0000, which neither
// engine keeps whole (SQLite cuts the text there, PostgreSQL refuses the statement); any other
// text goes in the form its engine stores as given.
QVariant boundValue(const QVariant &v, const QString &source, const SqlDialect &dialect)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.isNull() ? QVariant() : QVariant(v.toBool() ? 1 : 0);
    case QMetaType::QDateTime: {
        // A null date-time (no date and no time) is the database's null.
        const QDateTime dt = v.toDateTime();
        if (v.isNull() || dt.isNull())
            return QVariant();
        if (!dt.isValid())
            throw DbError(DbError::Other, source, SqlDialect::invalidDateText());
        return QVariant(DateTimeText(dt));
    }
    case QMetaType::QDate:
        // Qt keeps no date that is no date (30 February): it is refused, never stored as a null.
        // A null is given as a null value.
        if (v.isNull())
            return QVariant();
        if (!v.toDate().isValid())
            throw DbError(DbError::Other, source, SqlDialect::invalidDateText());
        return v;
    case QMetaType::QString: {
        const QString &text = *static_cast<const QString *>(v.constData());
        if (text.contains(QChar(u'\0')))
            throw DbError(DbError::Other, source, SqlDialect::nulCharacterText());
        if (v.isNull())
            return v;
        const QString bound = dialect.boundText(text);
        return bound.size() == text.size() ? v : QVariant(bound);
    }
    default:
        return v;
    }
}
} // namespace

void clsConnection::setSessionLimits(const SessionLimits &limits) { sessionLimits() = limits; }

// ---------------------------------------------------------------- calls that wait for a server

namespace {
using SteadyClock = std::chrono::steady_clock;
// A call answered within this never runs the event loop: most statements take a millisecond.
constexpr int kQuietWaitMs = 200;
// The busy cursor shows once a call has waited this long.
constexpr int kBusyCursorMs = 300;
// How long each side of a call looks for the other before it sleeps: a statement on a near server
// takes a few tens of microseconds, and statements come in bursts, so waking a sleeping thread at
// each hand-over would cost about as much as the statement itself.
constexpr auto kLookBeforeSleeping = std::chrono::microseconds(50);

// Looks whether ready() holds for a moment, giving the processor away between looks.
template <class Ready>
bool readySoon(Ready ready)
{
    const auto until = SteadyClock::now() + kLookBeforeSleeping;
    do {
        if (ready())
            return true;
        std::this_thread::yield();
    } while (SteadyClock::now() < until);
    return ready();
}

bool onApplicationThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

// One call handed to the connection's thread.
struct clsConnection::Call {
    std::function<void()> job;
    std::exception_ptr failure;
    std::unique_ptr<ServerLink::SocketHold> socket;
    std::optional<SteadyClock::time_point> deadline;   // none: no limit
    std::atomic<bool> done{false};
    bool cut = false;              // the connection was cut off before the call was done
    QEventLoop *loop = nullptr;    // the caller's wait, ended when the call is done
};

// The thread on which a server connection's calls run, one at a time. The client library's
// connection belongs to no thread; it only must never serve two calls at once: its caller waits
// while a call runs here, and a call started during that wait waits for it first.
class clsConnection::Waiter {
public:
    Waiter() : m_thread([this] { run(); }) {}
    ~Waiter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Waiter(const Waiter &) = delete;
    Waiter &operator=(const Waiter &) = delete;

    void start(const std::shared_ptr<Call> &call)
    {
        {
            std::lock_guard lock(m_mutex);
            m_call = call;
            m_pending = true;
        }
        m_changed.notify_all();
    }
    // The call not done yet, or none.
    std::shared_ptr<Call> inFlight()
    {
        std::lock_guard lock(m_mutex);
        return m_call;
    }
    // Waits until the call is done or `until` has come (none: for ever); true when it is done.
    bool waitDone(Call &call, const std::optional<SteadyClock::time_point> &until)
    {
        if (readySoon([&] { return call.done.load(); }))
            return true;
        std::unique_lock lock(m_mutex);
        if (!until) {
            m_changed.wait(lock, [&] { return call.done.load(); });
            return true;
        }
        return m_changed.wait_until(lock, *until, [&] { return call.done.load(); });
    }
    // The event loop to end when the call is done (nullptr: none any more); false when it is done
    // already.
    bool wakeWhenDone(Call &call, QEventLoop *loop)
    {
        std::lock_guard lock(m_mutex);
        call.loop = call.done ? nullptr : loop;
        return !call.done;
    }
    // Cuts the call's connection off unless the call is done, and waits until it is: the client
    // library finds its socket closed and returns at once.
    void cutOff(Call &call)
    {
        std::unique_lock lock(m_mutex);
        if (!call.done && !call.cut) {
            call.cut = true;
            if (call.socket)
                call.socket->cutOff();
        }
        m_changed.wait(lock, [&] { return call.done.load(); });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_pending && !m_stop) {
                lock.unlock();
                readySoon([&] { return m_pending.load() || m_stop.load(); });
                lock.lock();
            }
            m_changed.wait(lock, [&] { return m_stop || m_pending; });
            if (m_stop)
                return;
            m_pending = false;
            const std::shared_ptr<Call> call = m_call;
            lock.unlock();
            try {
                call->job();
            } catch (...) {
                call->failure = std::current_exception();
            }
            lock.lock();
            call->done = true;
            m_call.reset();
            if (call->loop)
                QMetaObject::invokeMethod(call->loop, &QEventLoop::quit, Qt::QueuedConnection);
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::shared_ptr<Call> m_call;
    std::atomic<bool> m_pending{false};   // m_call waits to be run
    std::atomic<bool> m_stop{false};
    std::thread m_thread;   // last: starts when everything above is set up
};

bool clsConnection::driverCall(const std::function<bool()> &call, const QString &source)
{
    return callWithin(call, source, sessionLimits().clientLimitMs());
}

bool clsConnection::callWithin(const std::function<bool()> &call, const QString &source, qint64 limitMs)
{
    if (!dialect().waitsForServer())
        return call();
    const QString src = source.isEmpty() ? QStringLiteral("clsConnection") : source;
    checkThread(src);
    settle(true, src);
    if (!m_waiter)
        m_waiter = std::make_unique<Waiter>();
    auto c = std::make_shared<Call>();
    QList<QSqlQuery> released;
    released.swap(m_released);
    bool answer = false;
    c->job = [&] {
        released.clear();
        answer = call();
    };
    c->socket = std::make_unique<ServerLink::SocketHold>(Connection());
    if (limitMs > 0)
        c->deadline = SteadyClock::now() + std::chrono::milliseconds(limitMs);
    m_waiter->start(c);
    waitFor(*c);
    if (c->cut)
        dropLost(src);
    if (c->failure)
        std::rethrow_exception(c->failure);
    return answer;
}

void clsConnection::waitFor(Call &c)
{
    const auto started = SteadyClock::now();
    auto quiet = started + std::chrono::milliseconds(kQuietWaitMs);
    if (c.deadline && *c.deadline < quiet)
        quiet = *c.deadline;
    if (m_waiter->waitDone(c, quiet))
        return;
    if (onApplicationThread()) {
        // The windows go on painting and timers run; nothing the user does reaches them meanwhile.
        QEventLoop loop;
        if (m_waiter->wakeWhenDone(c, &loop)) {
            QTimer limit;
            if (c.deadline) {
                limit.setSingleShot(true);
                limit.setTimerType(Qt::PreciseTimer);
                connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*c.deadline - SteadyClock::now());
                limit.start(int(qMax<qint64>(0, left.count())));
            }
            bool cursor = false;
            QTimer busyCursor;
            busyCursor.setSingleShot(true);
            connect(&busyCursor, &QTimer::timeout, &loop, [&cursor] {
                if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
                    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                    cursor = true;
                }
            });
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started);
            busyCursor.start(int(qMax<qint64>(0, kBusyCursorMs - waited.count())));
            ++m_busy;
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            --m_busy;
            m_waiter->wakeWhenDone(c, nullptr);
            if (cursor)
                QGuiApplication::restoreOverrideCursor();
        }
    }
    // Elsewhere (and when the application ends the loop early) the wait goes on here.
    if (!m_waiter->waitDone(c, c.deadline))
        m_waiter->cutOff(c);
}

bool clsConnection::settle(bool raise, const QString &source)
{
    if (!m_waiter)
        return true;
    // A call in flight: this one was started during its wait (a timer's), on this thread.
    const std::shared_ptr<Call> c = m_waiter->inFlight();
    if (!c)
        return true;
    if (!m_waiter->waitDone(*c, c->deadline))
        m_waiter->cutOff(*c);
    if (!c->cut)
        return true;
    if (raise)
        dropLost(source);
    m_inTransaction = false;
    m_statementFailed = false;
    closeAfterLoss();
    return false;
}

void clsConnection::dropLost(const QString &source)
{
    m_inTransaction = false;
    m_statementFailed = false;
    closeAfterLoss();
    throw DbError(DbError::ConnectionLost, source, SqlDialect::connectionLostText());
}

void clsConnection::closeAfterLoss()
{
    dropKeptStatements();
    m_released.clear();
    QSqlDatabase db = Connection();
    if (db.isValid())
        db.close();
}

void clsConnection::releaseLater(const QSqlQuery &query)
{
    if (dialect().waitsForServer())
        m_released.append(query);
}

clsConnection::clsConnection(QObject *parent) : QObject(parent)
{
    m_driverName = QStringLiteral("quorin-%1").arg(g_counter.fetchAndAddRelaxed(1));
    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    connect(m_idleTimer, &QTimer::timeout, this, [this] {
        if (!m_logicalOpen)
            closePhysical();
    });
    m_keptCloseTimer = new QTimer(this);
    m_keptCloseTimer->setSingleShot(true);
    connect(m_keptCloseTimer, &QTimer::timeout, this, [this] {
        if (m_inTransaction || !physicallyOpen() || (m_thread && m_thread != QThread::currentThread()))
            return;
        if (const QString sql = dialect().keptCloseStatement(); !sql.isEmpty()) {
            QSqlQuery q(Connection());
            q.exec(sql);
        }
    });
}

clsConnection::~clsConnection()
{
    closePhysical();
    if (QSqlDatabase::contains(m_driverName))
        QSqlDatabase::removeDatabase(m_driverName);
    if (g_Connection == this)
        g_Connection = nullptr;
    if (m_widthPageRead)
        CodePage::setDatabasePage(0);
}

void clsConnection::setFailureHook(FailureHook hook) { failureHook() = std::move(hook); }

void clsConnection::runFailureHook()
{
    if (g_hookRunning || !failureHook())
        return;
    g_hookRunning = true;
    try {
        failureHook()();
    } catch (...) {
    }
    g_hookRunning = false;
}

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
    if (m_keptCloseTimer)
        m_keptCloseTimer->stop();
    settle(false, QString());
    dropKeptStatements();
    if (!m_released.isEmpty()) {
        // Freeing prepared statements waits for the server: within the limit, off this thread.
        if (physicallyOpen() && (!m_thread || m_thread == QThread::currentThread())) {
            try {
                driverCall([] { return true; }, QStringLiteral("clsConnection"));
            } catch (const DbError &) {
            }
        }
        m_released.clear();
    }
    QSqlDatabase db = Connection();
    if (db.isValid() && db.isOpen())
        db.close();
    if (!m_thread || m_thread == QThread::currentThread())
        m_thread = nullptr;
    m_inTransaction = false;
    m_widthPageRead = false;
    m_preparedGeneration = -1;
    m_logicalOpen = false;
}

void clsConnection::CloseConnection()
{
    if (!m_logicalOpen || (m_thread && m_thread != QThread::currentThread()))
        return;
    m_logicalOpen = false;
    if (physicallyOpen()) {
        if (m_inTransaction) {
            // Closing has always undone an unfinished transaction; the kept connection must not
            // carry it into the next open.
            QSqlQuery q(Connection());
            bool rolledBack = false;
            try {
                rolledBack = driverCall([&] { return q.exec(QStringLiteral("ROLLBACK")); },
                                        QStringLiteral("clsConnection.CloseConnection"));
            } catch (const DbError &) {
            }
            if (!rolledBack)
                closePhysical();
            m_inTransaction = false;
        }
        if (m_idleMs <= 0 || QThread::currentThread() != thread()) {
            closePhysical();
        } else {
            // The statement that makes the file alone whole (the SQLite checkpoint) waits until
            // the closes stop for a moment: run at every close it costs two disk flushes per
            // operation, and a burst of saves needs it once, at its end.
            if (!dialect().keptCloseStatement().isEmpty())
                m_keptCloseTimer->start(kKeptCloseDelayMs);
            m_idleTimer->start(m_idleMs);
        }
    }
    m_inTransaction = false;
    emit closed();
}

void clsConnection::releasePhysical()
{
    CloseConnection();
    closePhysical();
}

void clsConnection::checkThread(const QString &source) const
{
    if (m_thread && m_thread != QThread::currentThread())
        throw DbError(DbError::Other, source, otherThreadText());
}

bool clsConnection::reusePhysical()
{
    if (!physicallyOpen() || m_thread != QThread::currentThread())
        return false;
    // Not closed for idleness while the check waits. A kept connection that does not answer
    // the check within the log-in time-out is given up for a new one, as a log-in would be.
    m_idleTimer->stop();
    QSqlQuery q(Connection());
    bool alive = false;
    try {
        alive = callWithin([&] { return q.exec(QStringLiteral("SELECT 1")); }, QStringLiteral("clsConnection"),
                           qint64(qMax(1, m_timeoutSeconds)) * 1000);
    } catch (const DbError &) {
    }
    if (alive) {
        q.finish();
        m_logicalOpen = true;
        return true;
    }
    closePhysical();   // lost: opened again below
    return false;
}

bool clsConnection::CloseUnlessInTransaction()
{
    if (m_inTransaction)
        return false;
    CloseConnection();
    return true;
}

void clsConnection::openDriver()
{
    const DatabaseTarget target = DatabaseTarget::parse(m_connectionString);
    closePhysical();
    if (QSqlDatabase::contains(m_driverName))
        QSqlDatabase::removeDatabase(m_driverName);
    m_thread = QThread::currentThread();
    m_engine = target.engine;
    m_readOnly = false;
    m_widthPage = CodePage::current();
    SqlDialect::DriverOpen how;
    how.driverName = m_driverName;
    how.timeoutSeconds = qMax(1, m_timeoutSeconds);
    how.limits = &sessionLimits();
    how.widthPage = &m_widthPage;
    m_readOnly = dialect().openDriver(target, how).readOnly;
    m_logicalOpen = true;
}

void clsConnection::tellReadOnly()
{
    static QSet<QString> told;
    if (!m_readOnly)
        return;
    const QString file = Connection().databaseName();
    if (told.contains(file))
        return;
    told.insert(file);
    Prompt::information(message("DatabaseOpenedReadOnly"),
                        systemInformation());
}

void clsConnection::prepareDatabase()
{
    // Asked at every open: this physical connection remembers that it is done.
    if (m_preparedGeneration == Schema::generation() && m_widthPageRead)
        return;
    const QSqlDatabase db = Connection();
    const QString id = db.driverName() + "|" + db.hostName() + "|" + QString::number(db.port()) + "|" + db.databaseName();
    auto it = prepared().find(id);
    if (it == prepared().end() || it.value() != Schema::generation()) {
        Schema::ensure(*this);
        prepared().insert(id, Schema::generation());
    }
    if (!m_widthPageRead) {
        m_widthPage = Schema::readWidthPage(*this);
        m_widthPageRead = true;
        CodePage::setDatabasePage(m_widthPage);
    }
    m_preparedGeneration = Schema::generation();
}

const SqlDialect &clsConnection::dialect() const { return SqlDialect::of(m_engine); }

QString clsConnection::OpenConnection()
{
    if (isOpen()) {
        // The schema may have grown since this database was prepared.
        try {
            prepareDatabase();
        } catch (const DbError &) {
        }
        return QString();
    }
    // (Asked of the member: Qt answers another thread that the connection does not exist.)
    if (m_thread && m_thread != QThread::currentThread())
        return otherThreadText();
    m_lastOpenError.clear();
    try {
        if (!reusePhysical()) {
            openDriver();
            prepareDatabase();
            m_logicalOpen = true;
        } else {
            prepareDatabase();
        }
        tellReadOnly();
        emit opened();
        return QString();
    } catch (const DbError &e) {
        m_lastOpenError = e.description();
        closePhysical();
        QString shown;
        switch (e.number()) {
        case DbError::Unreachable: shown = unreachableText(); break;
        case DbError::LoginRefused: shown = loginWrongText(); break;
        case DbError::DatabaseUnusable: shown = e.description(); break;
        default: shown = cannotOpenText(); break;
        }
        runFailureHook();
        // The dialog may have opened the connection with the user's new settings.
        return isOpen() ? QString() : shown;
    }
}

void clsConnection::openOrRaise(bool prepareSchema)
{
    if (isOpen())
        return;
    try {
        // The kept physical connection serves as it does for OpenConnection: no new log-in, no
        // second look at the schema.
        if (!reusePhysical())
            openDriver();
        if (prepareSchema)
            prepareDatabase();
    } catch (const DbError &) {
        closePhysical();
        throw;
    }
    m_logicalOpen = true;
    emit opened();
}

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
    m_timeoutSeconds = int(std::nearbyint(dblConnectionTimeout));
    try {
        openDriver();
        prepareDatabase();
        m_logicalOpen = true;
        tellReadOnly();
        emit opened();
        return true;
    } catch (const DbError &e) {
        closePhysical();
        QString shown;
        switch (e.number()) {
        case DbError::Unreachable: shown = message("ServerUnreachableBuild"); break;
        case DbError::LoginRefused: shown = message("LoginWrongBuild"); break;
        case DbError::DatabaseUnusable: shown = e.description(); break;
        default: shown = message("DatabaseCannotOpenBuild"); break;
        }
        Prompt::warning(shown, systemInformation());
        runFailureHook();
        return false;
    }
}

void clsConnection::setConnectionString(const QString &value)
{
    if (isOpen()) {
        if (m_inTransaction)
            throw DbError(DbError::Other, "clsConnection",
                          message("TransactionBlocksReconnect"));
        CloseConnection();
        m_connectionString = value;
        openDriver();
        prepareDatabase();
        m_logicalOpen = true;
        tellReadOnly();
        emit opened();
    } else {
        // A kept physical connection belongs to the old settings.
        if (value != m_connectionString)
            closePhysical();
        m_connectionString = value;
    }
}

bool clsConnection::BeginTransaction(int waitSeconds)
{
    const QString source = QStringLiteral("clsConnection.BeginTransaction");
    if (m_inTransaction)
        throw DbError(DbError::Other, source, message("TransactionAlreadyBegun"));
    const SqlDialect &d = dialect();
    if (!d.beginWaitsForWriters()) {
        exec(d.beginStatement(), {}, source);
        m_inTransaction = true;
        return true;
    }
    QSqlDatabase db = Connection();
    if (!db.isValid() || !db.isOpen())
        throw DbError(DbError::ConnectionLost, source, notOpenText());
    ShortLockWait shortWait(*this);
    const bool begun = waitWithEvents(
        [&] {
            QSqlQuery q(db);
            if (q.exec(d.beginStatement()))
                return true;
            if (d.isLockConflict(q.lastError()))
                return false;
            throw toDbError(q.lastError(), source);
        },
        waitSeconds < 0 ? m_timeoutSeconds : waitSeconds);
    if (!begun)
        throw DbError(DbError::LockTimeout, source,
                      MessageSource::sharedText(QStringLiteral("WriterWaitGaveUp")));
    m_inTransaction = true;
    m_statementFailed = false;
    m_commitFailed = false;
    return true;
}

namespace {
void pauseWithEvents(int ms)
{
    if (!QCoreApplication::instance()) {
        QThread::msleep(ms);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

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
    if (attempt())
        return true;
    const qint64 since = Clock::steadyMs();
    DataOperationGuard guard;
    for (;;) {
        // Short, uneven pauses so that waiting workstations do not try in step; the tries
        // themselves wait on the lock for a moment.
        pauseWithEvents(1 + int(QRandomGenerator::global()->bounded(10)));
        if (attempt())
            return true;
        if (Clock::steadyMs() - since > qint64(waitSeconds) * 1000)
            return false;
    }
}

ShortLockWait::ShortLockWait(clsConnection &c, int milliseconds) : m_c(c)
{
    if (!c.isOpen())
        return;
    const SqlDialect &d = c.dialect();
    if (const int previous = d.swapLockWait(c.Connection(), milliseconds); previous >= 0) {
        m_direct = true;
        m_previousMilliseconds = previous;
        m_active = true;
        return;
    }
    QSqlQuery q(c.Connection());
    c.driverCall(
        [&] {
            if (q.exec(d.readLockWaitStatement()) && q.next()) {
                m_previous = q.value(0).toString();
                q.finish();
                m_active = q.exec(d.lockWaitStatement(milliseconds, false));
            }
            return m_active;
        },
        QStringLiteral("ShortLockWait"));
}

ShortLockWait::~ShortLockWait()
{
    if (!m_active || !m_c.isOpen())
        return;
    if (m_direct) {
        m_c.dialect().swapLockWait(m_c.Connection(), m_previousMilliseconds);
        return;
    }
    QSqlQuery q(m_c.Connection());
    const QString restore = m_c.dialect().restoreLockWaitStatement(m_previous);
    try {
        m_c.driverCall([&] { return q.exec(restore); }, QStringLiteral("ShortLockWait"));
    } catch (const DbError &) {
    }
}

bool clsConnection::CommitTransaction()
{
    const QString source = QStringLiteral("clsConnection.CommitTransaction");
    if (!m_inTransaction)
        throw DbError(DbError::Other, source, noTransactionText());
    // A statement of this transaction failed and its caller went on: committing the rest would
    // store half of the work (SQLite would). Both engines roll back and say so.
    if (m_statementFailed) {
        m_inTransaction = false;
        m_statementFailed = false;
        m_commitFailed = true;
        try {
            exec(QStringLiteral("ROLLBACK"), {}, source);
        } catch (const DbError &) {
        }
        throw DbError(DbError::Other, source, failedTransactionText());
    }
    if (dialect().commitThroughDriver()) {
        // After a failed statement the server has given the transaction up: its COMMIT rolls back
        // and says so only in its command tag, which the driver's commit reads. A COMMIT that fails
        // ends the transaction as well.
        QSqlDatabase db = Connection();
        if (!db.isValid() || !db.isOpen()) {
            m_inTransaction = false;
            throw DbError(DbError::ConnectionLost, source, notOpenText());
        }
        bool committed = false;
        try {
            committed = driverCall([&] { return db.commit(); }, source);
        } catch (const DbError &) {
            // Cut off while the server did not answer: the connection is gone, and so is the
            // transaction unless the server had already committed it.
            m_inTransaction = false;
            m_commitFailed = true;
            throw;
        }
        if (!committed) {
            m_inTransaction = false;
            m_commitFailed = true;
            const QSqlError error = db.lastError();
            DbError e = toDbError(error, source);
            if (e.number() == DbError::ConnectionLost) {
                closeAfterLoss();
            } else if (error.nativeErrorCode().isEmpty())
                e = DbError(DbError::Other, source,
                            failedTransactionText());
            throw e;
        }
        m_inTransaction = false;
        return true;
    }
    try {
        exec(QStringLiteral("COMMIT"), {}, source);
    } catch (const DbError &) {
        // A commit that fails (a full disk) ends the transaction: nothing of it is kept.
        m_inTransaction = false;
        m_commitFailed = true;
        try {
            exec(QStringLiteral("ROLLBACK"), {}, source);
        } catch (const DbError &) {
        }
        throw;
    }
    m_inTransaction = false;
    return true;
}

bool clsConnection::RollbackTransaction()
{
    if (!m_inTransaction) {
        // The commit that failed has rolled back already; its error is what the user must see.
        if (m_commitFailed) {
            m_commitFailed = false;
            return true;
        }
        throw DbError(DbError::Other, "clsConnection.RollbackTransaction", noTransactionText());
    }
    m_inTransaction = false;
    m_statementFailed = false;
    exec(QStringLiteral("ROLLBACK"), {}, "clsConnection.RollbackTransaction");
    return true;
}

QSqlDatabase clsConnection::databaseFor(const QString &src)
{
    checkThread(src);
    settle(true, src);
    QSqlDatabase db = Connection();
    if (!m_logicalOpen || !db.isValid() || !db.isOpen()) {
        // Closed underneath a running transaction: the server has ended the session.
        if (m_inTransaction) {
            m_inTransaction = false;
            m_statementFailed = false;
            throw DbError(DbError::ConnectionLost, src, SqlDialect::connectionLostText());
        }
        throw DbError(DbError::ConnectionLost, src, notOpenText());
    }
    return db;
}

namespace {
// A statement that changes the schema: the kept statements may name what it changed.
bool changesSchema(const QString &sql)
{
    QStringView s = QStringView(sql).trimmed();
    for (const char *word : {"CREATE", "ALTER", "DROP"})
        if (s.startsWith(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}
} // namespace

struct clsConnection::KeptStatement {
    QSqlQuery query;
    bool inUse = false;       // a reader of its rows runs the same statement again: not shared
    quint64 lastUse = 0;
};

void clsConnection::dropKeptStatements()
{
    for (const std::shared_ptr<KeptStatement> &k : std::as_const(m_kept))
        releaseLater(k->query);
    m_kept.clear();
}

int clsConnection::execKept(const QString &sql, const QVariantList &params, const QString &source,
                            const std::function<void(QSqlQuery &)> &read)
{
    const QString src = source.isEmpty() ? QStringLiteral("clsConnection") : source;
    QSqlDatabase db = databaseFor(src);
    std::shared_ptr<KeptStatement> kept;
    bool reused = false;
    if (!params.isEmpty()) {
        auto it = m_kept.find(sql);
        if (it != m_kept.end()) {
            if (!it.value()->inUse) {
                kept = it.value();
                reused = true;
            }
        } else {
            auto k = std::make_shared<KeptStatement>();
            k->query = QSqlQuery(db);
            k->query.setForwardOnly(true);
            if (!driverCall([&] { return k->query.prepare(sql); }, src))
                raiseStatementError(k->query.lastError(), src);
            if (m_kept.size() >= kKeptStatements) {
                // The one used longest ago goes.
                auto oldest = m_kept.begin();
                for (auto i = m_kept.begin(); i != m_kept.end(); ++i)
                    if (!i.value()->inUse && i.value()->lastUse < oldest.value()->lastUse)
                        oldest = i;
                if (!oldest.value()->inUse) {
                    releaseLater(oldest.value()->query);
                    m_kept.erase(oldest);
                }
            }
            m_kept.insert(sql, k);
            kept = k;
        }
    }
    Schema::checkStatementValues(sql, params, src);
    auto once = [&] {   // no values, or the kept statement's rows are being read
        QSqlQuery q = exec(sql, params, src);
        const int affected = q.numRowsAffected();
        if (read)
            read(q);
        q.finish();
        return affected;
    };
    if (!kept)
        return once();
    QSqlQuery &q = kept->query;
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, boundValue(params.at(i), src, dialect()));
    if (!driverCall([&] { return q.exec(); }, src)) {
        const QSqlError error = q.lastError();
        // A statement that failed may not be sound any more: it is prepared anew next time.
        releaseLater(q);
        m_kept.remove(sql);
        kept.reset();
        // Another workstation changed a table it reads: outside a transaction the failure
        // changed nothing, and the statement runs once more, prepared anew.
        if (reused && !m_inTransaction && dialect().isStalePreparedStatement(error))
            return once();
        raiseStatementError(error, src);
    }
    kept->lastUse = ++m_keptClock;
    const int affected = q.numRowsAffected();
    if (read) {
        kept->inUse = true;
        try {
            read(q);
        } catch (...) {
            kept->inUse = false;
            q.finish();
            throw;
        }
        kept->inUse = false;
    }
    q.finish();
    return affected;
}

QSqlQuery clsConnection::exec(const QString &sql, const QVariantList &params, const QString &source)
{
    const QString src = source.isEmpty() ? QStringLiteral("clsConnection") : source;
    QSqlDatabase db = databaseFor(src);
    if (!m_kept.isEmpty() && changesSchema(sql))
        dropKeptStatements();
    QVariantList values;
    values.reserve(params.size());
    for (const QVariant &v : params)
        values.append(boundValue(v, src, dialect()));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!params.isEmpty())
        Schema::checkStatementValues(sql, params, src);
    const bool ok = driverCall(
        [&] {
            if (values.isEmpty())
                return q.exec(sql);
            if (!q.prepare(sql))
                return false;
            for (int i = 0; i < values.size(); ++i)
                q.bindValue(i, values.at(i));
            return q.exec();
        },
        src);
    // The caller's copy reads the rows; the statement is freed at the next call, within the limit.
    releaseLater(q);
    if (!ok)
        raiseStatementError(q.lastError(), src);
    // Going back to a savepoint undoes the failed statement: the transaction may go on.
    if (m_inTransaction && sql.startsWith(QLatin1String("ROLLBACK TO"), Qt::CaseInsensitive))
        m_statementFailed = false;
    return q;
}

void clsConnection::raiseStatementError(const QSqlError &error, const QString &source)
{
    DbError e = toDbError(error, source);
    if (e.number() == DbError::ConnectionLost) {
        m_inTransaction = false;
        m_statementFailed = false;
        closeAfterLoss();
    } else if (m_inTransaction) {
        m_statementFailed = true;
    }
    throw e;
}

DbError clsConnection::toDbError(const QSqlError &error, const QString &source) const
{
    return dialect().toDbError(error, source, Connection());
}

QString clsConnection::quotedTable(const QString &name) const
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QString n = name.trimmed();
    QSqlDatabase db = Connection();
    if (!plain.match(n).hasMatch() || !db.isValid() || !db.driver())
        return n;
    return db.driver()->escapeIdentifier(dialect().tableKey(n), QSqlDriver::TableName);
}

void clsConnection::ExcuteSQLString(const QString &strSqlString, const QVariantList &params)
{
    exec(strSqlString, params, "clsConnection.ExcuteSQLString");
}

void clsConnection::ExcuteDelete(const QString &strTableName, const QString &strCondition, const QVariantList &params)
{
    exec("Delete From " + quotedTable(strTableName) + " Where " + strCondition.trimmed(), params,
         "clsConnection.ExcuteDelete");
}

bool clsConnection::IsConnectionAlive()
{
    try {
        exec(QStringLiteral("Select Getdate()"), {}, "clsConnection.IsConnectionAlive");
        return true;
    } catch (const DbError &) {
        Prompt::warning(SqlDialect::connectionLostText(), systemInformation());
        runFailureHook();
        return false;
    }
}

SharedConnectionScope::SharedConnectionScope()
{
    if (!g_Connection)
        throw DbError(DbError::ConnectionLost, QStringLiteral("SharedConnectionScope"),
                      MessageSource::sharedText(QStringLiteral("NoConnectionObject")));
    g_Connection->openOrRaise();
}

SharedConnectionScope::~SharedConnectionScope()
{
    if (g_Connection)
        g_Connection->CloseUnlessInTransaction();
}
