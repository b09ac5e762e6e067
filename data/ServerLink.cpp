/*
 * Works with PostgreSQL servers through the client library, beside Qt's SQL driver. A trial log-in
 * and the creation of a database each open a connection of their own from the same keyword list
 * and finish it before returning. A failed trial is sorted by the SQLSTATE picked out of the error
 * text. The other functions borrow the connection inside an open QSqlDatabase, which stays the
 * driver's to close, or prepare the options for it.
 */
#include "ServerLink.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QVariant>
#include <cerrno>
#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace ServerLink {

namespace {

// Keyword/value arrays for the client library, kept alive together.
class Keywords {
public:
    // Keeps the key as a bare pointer, so it must outlive the object, as a literal does; the value
    // is kept as its own UTF-8 bytes.
    void add(const char *key, const QString &value)
    {
        m_keys.push_back(key);
        m_values.push_back(value.toUtf8());
    }
    void add(const char *key, int value) { add(key, QString::number(value)); }
    const char *const *keys()
    {
        m_k.clear();
        for (const char *k : m_keys)
            m_k.push_back(k);
        // The client library reads both arrays up to a null key.
        m_k.push_back(nullptr);
        return m_k.data();
    }
    const char *const *values()
    {
        m_v.clear();
        for (const QByteArray &v : m_values)
            m_v.push_back(v.constData());
        m_v.push_back(nullptr);
        return m_v.data();
    }

private:
    std::vector<const char *> m_keys;
    std::vector<QByteArray> m_values;
    std::vector<const char *> m_k, m_v;
};

Keywords keywordsFor(const Params &p, const QString &database)
{
    Keywords k;
    k.add("host", p.host);
    k.add("port", p.port);
    k.add("dbname", database);
    // Without credentials both keywords are left out, and the client library falls back on its own
    // defaults, such as its environment variables and password file.
    if (p.sendCredentials) {
        k.add("user", p.user);
        k.add("password", p.password);
    }
    // Zero or less would mean waiting without limit, so 0 becomes 1.
    k.add("connect_timeout", qMax(1, p.timeoutSeconds));
    k.add("application_name", QStringLiteral("quorin"));
    k.add("client_encoding", QStringLiteral("UTF8"));
    k.add("keepalives", 1);
    k.add("keepalives_idle", p.keepaliveIdleSeconds);
    k.add("keepalives_interval", p.keepaliveIntervalSeconds);
    k.add("keepalives_count", p.keepaliveCount);
    return k;
}

// With the SQLSTATE verbosity the client library writes a server's error as "<severity>:  <code>";
// its own errors (no server answer) stay texts without a code.
QString sqlStateIn(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(":\\s+([0-9A-Z]{5})\\s*$"),
                                       QRegularExpression::MultilineOption);
    QString code;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QString c = it.next().captured(1);
        // A code must hold a digit, so a capital word such as "FATAL" after a colon is passed
        // over. With several codes in the text the last one wins.
        if (c.contains(QRegularExpression(QStringLiteral("[0-9]"))))
            code = c;
    }
    return code;
}

PGconn *getPg(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    // Qt 6 names the handle's type after the client library's structure ("pg_conn*"), Qt 5 after
    // its type name ("PGconn*").
    QVariant v = db.driver()->handle();
    if (!v.isValid() || (qstrcmp(v.typeName(), "pg_conn*") != 0 && qstrcmp(v.typeName(), "PGconn*") != 0))
        return nullptr;
    // The variant stores the connection pointer itself, so data() gives a pointer to that pointer.
    // The type name checked above makes the cast valid.
    return *static_cast<PGconn **>(v.data());
}

PGresult *run(PGconn *c, const char *sql) { return PQexec(c, sql); }

} // namespace

// The order matters: a password the server asked for and did not get can come without any code,
// and the empty-code test would call that unreachable. So "28P01" gives LoginRefused, "08006"
// Unreachable and "42P04" Other.
Outcome classify(const QString &sqlState, bool needsPassword)
{
    if (needsPassword || sqlState == QLatin1String("28P01") || sqlState == QLatin1String("28000")
        || sqlState == QLatin1String("42501"))
        return Outcome::LoginRefused;
    if (sqlState == QLatin1String("3D000"))
        return Outcome::DatabaseMissing;
    // No answer from the server at all (refused, timed out, unknown host), or a server that is
    // starting, stopping or full.
    if (sqlState.isEmpty() || sqlState.startsWith(QLatin1String("08")) || sqlState == QLatin1String("57P03")
        || sqlState == QLatin1String("53300"))
        return Outcome::Unreachable;
    return Outcome::Other;
}

Probe probe(const Params &p)
{
    Probe result;
    Keywords k = keywordsFor(p, p.database);
    PGconn *c = PQconnectStartParams(k.keys(), k.values(), 0);
    if (!c) {
        result.outcome = Outcome::Unreachable;
        return result;
    }
    // Set before the log-in goes on, since sqlStateIn can read a server's refusal only in this
    // form.
    PQsetErrorVerbosity(c, PQERRORS_SQLSTATE);
    bool timedOut = false;
    if (PQstatus(c) != CONNECTION_BAD) {
        // The asynchronous log-in keeps no time-out of its own: the whole attempt gets one.
        QDeadlineTimer deadline(qint64(qMax(1, p.timeoutSeconds)) * 1000);
        // The library's protocol starts as if the last poll had asked for writing.
        PostgresPollingStatusType st = PGRES_POLLING_WRITING;
        while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED) {
            // The socket is asked for in each round, because the library may change it when it
            // tries another address.
            pollfd fd{PQsocket(c), short(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
            if (fd.fd < 0)
                break;
            const qint64 left = deadline.remainingTime();
            if (left <= 0) {
                timedOut = true;
                break;
            }
            // Waits in slices of at most a second: with 2500 ms left, about 1000, 1000 and 500. An
            // empty slice or a signal leads back to the deadline check without polling the
            // connection, which must wait until the socket is ready.
            const int r = ::poll(&fd, 1, int(qMin<qint64>(left, 1000)));
            if (r < 0 && errno != EINTR)
                break;
            if (r <= 0)
                continue;
            st = PQconnectPoll(c);
        }
    }
    if (!timedOut && PQstatus(c) == CONNECTION_OK) {
        result.outcome = Outcome::Open;
    } else {
        result.text = QString::fromUtf8(PQerrorMessage(c));
        // After a time-out the text belongs to a half-done log-in, so the code stays empty and
        // classify answers Unreachable.
        result.sqlState = timedOut ? QString() : sqlStateIn(result.text);
        result.outcome = classify(result.sqlState, !timedOut && PQconnectionNeedsPassword(c));
    }
    PQfinish(c);
    return result;
}

// True when the database was made or already exists. `why` may be null; it receives a fixed word
// for the caller to interpret, not a message.
bool createDatabase(const Params &p, QString *why)
{
    PGconn *c = nullptr;
    for (const char *maintenance : {"postgres", "template1"}) {
        Keywords k = keywordsFor(p, QString::fromLatin1(maintenance));
        c = PQconnectdbParams(k.keys(), k.values(), 0);
        if (c && PQstatus(c) == CONNECTION_OK)
            break;
        // A failed connection object must be finished too; null is accepted. Clearing the pointer
        // lets the check after the loop tell that neither database let us in.
        PQfinish(c);
        c = nullptr;
    }
    if (!c) {
        if (why)
            *why = QStringLiteral("no-maintenance-database");
        return false;
    }
    bool ok = false;
    PGresult *r = run(c, "SELECT rolcreatedb OR rolsuper FROM pg_roles WHERE rolname = current_user");
    const bool may = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
    PQclear(r);
    if (!may) {
        if (why)
            *why = QStringLiteral("no-right");
    } else {
        const QByteArray name = p.database.toUtf8();
        // A database name cannot be bound as a parameter, so it is quoted as an identifier: a"b
        // becomes "a""b", and capitals are kept.
        char *quoted = PQescapeIdentifier(c, name.constData(), size_t(name.size()));
        if (quoted) {
            // The program's texts need UTF-8; a server whose template is in another encoding gets
            // a UTF-8 database from the bare template.
            r = run(c, "SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE datname = 'template1'");
            const bool utf8 = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
                              && qstrcmp(PQgetvalue(r, 0, 0), "UTF8") == 0;
            PQclear(r);
            // PostgreSQL accepts an encoding that differs from the template's only with template0,
            // and the C locale fits any encoding.
            const QByteArray sql = QByteArray("CREATE DATABASE ") + quoted
                                   + (utf8 ? "" : " WITH ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
            PQfreemem(quoted);
            r = run(c, sql.constData());
            // Points into the result, so the result is cleared only after the last use of the
            // code.
            const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            // Another workstation may have created it a moment ago.
            ok = PQresultStatus(r) == PGRES_COMMAND_OK || (state && qstrcmp(state, "42P04") == 0);
            if (!ok && why)
                *why = state && qstrcmp(state, "42501") == 0 ? QStringLiteral("no-right") : QStringLiteral("refused");
            PQclear(r);
        }
    }
    PQfinish(c);
    return ok;
}

// Repeats the time-out, name and keepalive settings of keywordsFor in the driver's "key=value;"
// form; change both together, or a probe and the real connection will behave differently.
QString driverOptions(const Params &p)
{
    return QStringLiteral("connect_timeout=%1;application_name=quorin;keepalives=1;keepalives_idle=%2;"
                          "keepalives_interval=%3;keepalives_count=%4")
        .arg(qMax(1, p.timeoutSeconds))
        .arg(p.keepaliveIdleSeconds)
        .arg(p.keepaliveIntervalSeconds)
        .arg(p.keepaliveCount);
}

// Asks nothing of the server: a link that died silently counts as sound until the library has
// noticed a failure. An open database of another engine is not broken.
bool isBroken(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen())
        return true;
    PGconn *c = getPg(db);
    return c && PQstatus(c) == CONNECTION_BAD;
}

// Terse errors drop the detail, hint and context lines; a detail line can quote a row's values.
void useTerseErrors(const QSqlDatabase &db)
{
    if (PGconn *c = getPg(db))
        PQsetErrorVerbosity(c, PQERRORS_TERSE);
}

SocketHold::SocketHold(const QSqlDatabase &db)
{
    PGconn *c = getPg(db);
    const int fd = c ? PQsocket(c) : -1;
    // A duplicate keeps the socket reachable even if the driver closes its own descriptor, whose
    // number could then be reused for something else. Child processes do not inherit it past exec.
    if (fd >= 0)
        m_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

SocketHold::~SocketHold()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Shutdown acts on the connection behind both descriptors, so a call blocked on the driver's one
// wakes up and fails. Closing the duplicate, as the destructor does, leaves the driver's link
// working.
void SocketHold::cutOff()
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

} // namespace ServerLink
