// The server engine's store. Backups are made with pg_dump in its custom format and restored with
// pg_restore, run as child processes; the password reaches them through a private password file,
// never the command line. A restore goes into a new database first; only when that has worked is
// it swapped in under the configured name, in one transaction with the old one renamed away. Other
// sessions on the configured database make the swap fail, so the restore is refused and nothing
// changes. Server-wide statements (create, rename, drop) run over a connection to the maintenance
// database "postgres".
//
// The databases this work makes on its way are named <first 16 characters of the name>_restore_,
// _new_ or _old_ followed by eight hexadecimal digits; while it works on one it holds an advisory
// lock of the server named after it. A program killed half way leaves such a database behind, of
// full size, and its lock goes with its session: removeLeftovers drops those, and only those.
#include "DatabaseStore.h"

#include "DatabaseTarget.h"
#include "SqlDialect.h"
#include "TransactionGuard.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <optional>

using namespace StoreSupport;
namespace dm = DatabaseMaintenance;

namespace {

const QString kSource = QStringLiteral("DatabaseMaintenance");

QString quoteIdentifier(const QString &name)
{
    QString n = name;
    n.replace('"', QStringLiteral("\"\""));
    return '"' + n + '"';
}

// The part of a name the work's own databases start with.
QString workPrefix(const QString &database) { return database.left(16); }
QString workName(const QString &database, const char *kind)
{
    return workPrefix(database) + '_' + QLatin1String(kind) + '_' + randomSuffix();
}

// A connection to the server's maintenance database, for statements about whole databases.
class Maintenance {
public:
    explicit Maintenance(const DatabaseTarget &target)
    {
        DbError last;
        for (const char *db : {"postgres", "template1"}) {
            m_connection.setConnectionString(target.connectionString(QString::fromLatin1(db)));
            try {
                m_connection.openOrRaise(false);
                return;
            } catch (const DbError &e) {
                if (e.number() == DbError::LoginRefused || e.number() == DbError::Unreachable)
                    throw;
                last = e;
            }
        }
        throw last;
    }
    ~Maintenance() { m_connection.releasePhysical(); }

    QSqlQuery exec(const QString &sql, const QVariantList &params = {})
    {
        return m_connection.exec(sql, params, kSource);
    }
    // Raises DbError::ConnectionLost when the server does not answer within the statement limit.
    void checkAnswers() { exec(QStringLiteral("SELECT 1")); }
    int serverMajor()
    {
        QSqlQuery q = exec(QStringLiteral("SHOW server_version_num"));
        return q.next() ? q.value(0).toInt() / 10000 : 0;
    }
    bool exists(const QString &name)
    {
        return exec(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {name}).next();
    }
    int otherSessions(const QString &name)
    {
        QSqlQuery q = exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = ? AND pid <> pg_backend_pid()"),
                           {name});
        return q.next() ? q.value(0).toInt() : 0;
    }
    void createEmpty(const QString &name)
    {
        exec("CREATE DATABASE " + quoteIdentifier(name) + " TEMPLATE template0 ENCODING 'UTF8'");
    }
    void dropQuietly(const QString &name)
    {
        try {
            exec("DROP DATABASE IF EXISTS " + quoteIdentifier(name));
        } catch (const DbError &) {
        }
    }

    // The advisory lock that marks a database of the work as worked on; held by this session until
    // released or the session ends.
    static qint64 lockKey(const QString &name)
    {
        const QByteArray digest = QCryptographicHash::hash("quorin-database-work:" + name.toUtf8(), QCryptographicHash::Md5);
        return qFromBigEndian<qint64>(digest.constData());
    }
    void lock(const QString &name) { exec(QStringLiteral("SELECT pg_advisory_lock(CAST(? AS bigint))"), {lockKey(name)}); }
    bool tryLock(const QString &name)
    {
        QSqlQuery q = exec(QStringLiteral("SELECT pg_try_advisory_lock(CAST(? AS bigint))"), {lockKey(name)});
        return q.next() && q.value(0).toBool();
    }
    void unlock(const QString &name)
    {
        try {
            exec(QStringLiteral("SELECT pg_advisory_unlock(CAST(? AS bigint))"), {lockKey(name)});
        } catch (const DbError &) {
        }
    }

    // Puts the database `fresh` in the place of `name` in one transaction; the old one is dropped.
    // Refused with InUse while other sessions use `name`; `fresh` is dropped on any failure.
    void swapIn(const QString &fresh, const QString &name)
    {
        try {
            const bool hadOld = exists(name);
            if (hadOld && otherSessions(name) > 0)
                raise(dm::InUse, text("MaintenanceServerDatabaseInUse").arg(name));
            const QString old = workName(name, "old");
            lock(old);
            {
                TransactionGuard transaction(m_connection);
                if (hadOld)
                    exec("ALTER DATABASE " + quoteIdentifier(name) + " RENAME TO " + quoteIdentifier(old));
                exec("ALTER DATABASE " + quoteIdentifier(fresh) + " RENAME TO " + quoteIdentifier(name));
                transaction.commit();
            }
            if (hadOld)
                dropQuietly(old);
            unlock(old);
        } catch (...) {
            dropQuietly(fresh);
            throw;
        }
    }

    // The work's own databases beside `database` that nobody works on any more, dropped.
    QStringList removeLeftovers(const QString &database)
    {
        const QString prefix = workPrefix(database);
        const QRegularExpression own('^' + QRegularExpression::escape(prefix) + QStringLiteral("_(restore|new|old)_[0-9a-f]{8}$"));
        QStringList candidates;
        {
            QSqlQuery q = exec(QStringLiteral("SELECT datname FROM pg_database WHERE left(datname, ?) = ? ORDER BY datname"),
                               {int(prefix.size()), prefix});
            while (q.next())
                candidates << q.value(0).toString();
        }
        QStringList removed;
        for (const QString &name : candidates) {
            if (name == database || !own.match(name).hasMatch() || !tryLock(name))
                continue;
            if (otherSessions(name) == 0) {
                try {
                    exec("DROP DATABASE IF EXISTS " + quoteIdentifier(name));
                    removed << name;
                } catch (const DbError &) {
                }
            }
            unlock(name);
        }
        return removed;
    }

private:
    clsConnection m_connection;
};

// The client program of the server's own version (or a later one): an older pg_dump refuses a
// newer server.
QString pgTool(const QString &tool, int serverMajor)
{
    QList<int> majors;
    const QDir base(QStringLiteral("/usr/lib/postgresql"));
    for (const QString &d : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int major = d.toInt(&ok);
        if (ok && major >= serverMajor)
            majors.append(major);
    }
    std::sort(majors.begin(), majors.end());
    for (int major : majors) {
        const QString path = base.filePath(QStringLiteral("%1/bin/%2").arg(major).arg(tool));
        if (QFileInfo(path).isExecutable())
            return path;
    }
    const QString found = QStandardPaths::findExecutable(tool);
    if (found.isEmpty())
        raise(DbError::Other, text("MaintenanceToolMissing").arg(tool));
    return found;
}

// libpq's connection-parameter form of one value.
QString conninfoValue(const QString &value)
{
    QString v = value;
    v.replace('\\', QStringLiteral("\\\\"));
    v.replace('\'', QStringLiteral("\\'"));
    return '\'' + v + '\'';
}

// How often the server is asked whether it still answers while a client program works on it.
constexpr int kWatchMs = 1000;

// A client program run against the target's server, started at once. Host, port and user go
// through the environment, the password through a password file readable by this user only. A run
// given up before it finished (its owner gone, by a failure or by choice) is ended.
class ToolRun {
public:
    ToolRun(const DatabaseTarget &target, const QString &program, const QStringList &arguments)
        : m_program(program), m_passwordFile(QDir::tempPath() + QStringLiteral("/quorin-pgpass-XXXXXX"))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"PGPASSWORD", "PGSERVICE", "PGSERVICEFILE", "PGDATABASE", "PGOPTIONS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("PGHOST"), target.host);
        env.insert(QStringLiteral("PGPORT"), QString::number(target.port));
        env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
        // The program's messages in one language, so a lost connection is known by its words.
        if (env.contains(QStringLiteral("LC_ALL"))) {
            env.insert(QStringLiteral("LC_CTYPE"), env.value(QStringLiteral("LC_ALL")));
            env.remove(QStringLiteral("LC_ALL"));
        }
        env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));
        if (!target.integrated) {
            env.insert(QStringLiteral("PGUSER"), target.user);
            if (!m_passwordFile.open())
                raise(DbError::Other, text("MaintenanceCannotMakeTempFile").arg(m_passwordFile.errorString()));
            m_passwordFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QString password = target.password;
            password.replace('\\', QStringLiteral("\\\\"));
            password.replace(':', QStringLiteral("\\:"));
            m_passwordFile.write(("*:*:*:*:" + password + "\n").toUtf8());
            m_passwordFile.flush();
            env.insert(QStringLiteral("PGPASSFILE"), m_passwordFile.fileName());
        }
        m_process.setProcessEnvironment(env);
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(-1))
            raise(DbError::Other, text("MaintenanceToolCannotStart").arg(program, m_process.errorString()));
        m_process.closeWriteChannel();
    }
    ~ToolRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(-1);
        }
    }
    ToolRun(const ToolRun &) = delete;
    ToolRun &operator=(const ToolRun &) = delete;

    const QString &program() const { return m_program; }

    // Waits for the program. With a watcher, the server is asked every moment whether it still
    // answers, through the connection the watcher gives (opened when first asked for): a server
    // that does not (a frozen machine, whose kernel still answers the program's keepalives) ends
    // the program, and the connection's error (the connection lost) is raised.
    void wait(const std::function<Maintenance &()> &watcher = {})
    {
        while (!m_process.waitForFinished(watcher ? kWatchMs : -1) && m_process.state() != QProcess::NotRunning)
            watcher().checkAnswers();
    }
    bool succeeded() const { return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0; }
    // The finished program's standard output, or DbError with what it said when it failed.
    QString result()
    {
        const QString output = QString::fromLocal8Bit(m_process.readAllStandardOutput());
        const QString errors = QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed();
        if (!succeeded()) {
            qint64 number = DbError::Other;
            if (errors.contains(QLatin1String("password authentication failed")) || errors.contains(QLatin1String("no password supplied")))
                number = DbError::LoginRefused;
            else if (errors.contains(QLatin1String("could not connect")) || errors.contains(QLatin1String("Connection refused")))
                number = DbError::Unreachable;
            raise(number, errors.isEmpty() ? text("MaintenanceToolFailed").arg(QFileInfo(m_program).fileName()) : errors);
        }
        return output;
    }

private:
    QString m_program;
    QTemporaryFile m_passwordFile;
    QProcess m_process;
};

// Runs a client program to its end, watched through the server connection when one is given;
// its standard output.
QString runPgTool(const DatabaseTarget &target, const QString &program, const QStringList &arguments,
                  Maintenance *server = nullptr)
{
    ToolRun run(target, program, arguments);
    if (server)
        run.wait([server]() -> Maintenance & { return *server; });
    else
        run.wait();
    return run.result();
}

// True when a client program's failure came from the connection to the server (the server
// stopped, restarted or ended the sessions) rather than from what it was given: the failure says
// so, or the work's own session no longer gets an answer.
bool lostDuringWork(const DbError &e, Maintenance &server)
{
    if (e.number() == DbError::ConnectionLost || e.number() == DbError::Unreachable)
        return true;
    static const QStringList lost = {QStringLiteral("terminating connection"), QStringLiteral("server closed the connection"),
                                     QStringLiteral("connection to server was lost"),
                                     QStringLiteral("could not receive data from server"),
                                     QStringLiteral("the database system is shutting down")};
    for (const QString &words : lost)
        if (e.description().contains(words, Qt::CaseInsensitive))
            return true;
    try {
        server.checkAnswers();
    } catch (const DbError &) {
        return true;
    }
    return false;
}

// How long a restore whose server went away waits for it to answer again, to remove its copy.
constexpr int kComeBackMs = 10000;

// Drops the work's database `name` over a new connection once the server answers again (and the
// sessions it ended have gone), waiting a short while for that; what is not dropped then is a
// leftover for the next restore or start.
void dropWhenBack(const DatabaseTarget &target, const QString &name)
{
    QDeadlineTimer deadline(kComeBackMs);
    while (!deadline.hasExpired()) {
        try {
            Maintenance again(target);
            if (!again.exists(name))
                return;
            if (again.tryLock(name)) {
                if (again.otherSessions(name) == 0) {
                    again.exec("DROP DATABASE IF EXISTS " + quoteIdentifier(name));
                    again.unlock(name);
                    return;
                }
                again.unlock(name);
            }
        } catch (const DbError &) {
        }
        QThread::msleep(200);
    }
}

// Creates a database and its tables under the name; removes it again when that fails.
void createWithSchema(const DatabaseTarget &target, Maintenance &server, const QString &name)
{
    server.createEmpty(name);
    createTables(target, name, [&] { server.dropQuietly(name); });
}

class PostgresServerStore final : public DatabaseStore {
public:
    void backup(const DatabaseTarget &target, const QString &file) const override
    {
        auto scratch = scratchBeside(file);
        const QStringList arguments = {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                                       "--file=" + scratch->fileName(), "--dbname=dbname=" + conninfoValue(target.database)};
        // pg_dump starts at once, the oldest client installed. When it succeeds it was the right
        // one (a client refuses a server newer than itself, and no older one is installed). This
        // side logs in only to watch a dump that takes more than a moment, and to tell why one
        // failed: the log-in, the database, or a server newer than the client, which gets the
        // dump again from the client of its own version.
        std::optional<Maintenance> server;
        const auto watcher = [&]() -> Maintenance & {
            if (!server)
                server.emplace(target);
            return *server;
        };
        std::optional<ToolRun> dump;
        dump.emplace(target, pgTool(QStringLiteral("pg_dump"), 0), arguments);
        dump->wait(watcher);
        if (!dump->succeeded()) {
            Maintenance &s = watcher();
            if (!s.exists(target.database))
                raise(DbError::Other, text("MaintenanceDatabaseMissing").arg(target.database));
            const QString pgDump = pgTool(QStringLiteral("pg_dump"), s.serverMajor());
            if (pgDump != dump->program()) {
                dump.reset();
                dump.emplace(target, pgDump, arguments);
                dump->wait(watcher);
            }
        }
        dump->result();
        dump.reset();
        replaceFile(scratch->fileName(), file);
    }

    void restore(const DatabaseTarget &target, const QString &file) const override
    {
        if (!QFileInfo(file).isFile())
            raise(DbError::Other, text("MaintenanceFileMissing"));
        Maintenance server(target);
        const QString pgRestore = pgTool(QStringLiteral("pg_restore"), server.serverMajor());

        // The archive's table of contents must list the system's tables.
        QString contents;
        try {
            contents = runPgTool(target, pgRestore, {QStringLiteral("--list"), file});
        } catch (const DbError &e) {
            raise(dm::NotABackup, e.description());
        }
        static const QRegularExpression tableLine(QStringLiteral("^\\d+;\\s*\\d+\\s+\\d+\\s+TABLE\\s+\\S+\\s+(\\S+)\\s"),
                                                  QRegularExpression::MultilineOption);
        QSet<QString> present;
        for (auto it = tableLine.globalMatch(contents); it.hasNext();)
            present.insert(it.next().captured(1).toLower());
        for (const QString &t : expectedTables())
            if (!present.contains(t.toLower()))
                raise(dm::NotABackup, text("MaintenanceTableMissing").arg(t));

        const QString fresh = workName(target.database, "restore");
        server.lock(fresh);
        server.createEmpty(fresh);
        try {
            runPgTool(target, pgRestore,
                      {QStringLiteral("--no-password"), QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"),
                       QStringLiteral("--single-transaction"), "--dbname=dbname=" + conninfoValue(fresh), file},
                      &server);
        } catch (const DbError &e) {
            if (lostDuringWork(e, server)) {
                // The server stopped or ended the restore's sessions: nothing was swapped in, and
                // the copy goes as soon as the server answers again (else as a leftover later).
                dropWhenBack(target, fresh);
                raise(DbError::ConnectionLost, text("MaintenanceRestoreConnectionLost"));
            }
            server.dropQuietly(fresh);
            raise(e.number() == DbError::Other ? dm::NotABackup : e.number(), e.description());
        }
        server.swapIn(fresh, target.database);
        server.unlock(fresh);
    }

    bool exists(const DatabaseTarget &target, const QString &name) const override
    {
        Maintenance server(target);
        return server.exists(name);
    }

    void create(const DatabaseTarget &target, const QString &name, bool replace) const override
    {
        if (!isValidName(name, target.engine))
            raise(dm::InvalidName, text("MaintenanceNameInvalid").arg(name));
        Maintenance server(target);
        if (!server.exists(name)) {
            createWithSchema(target, server, name);
            return;
        }
        if (!replace)
            raise(dm::AlreadyExists, text("MaintenanceDatabaseExists").arg(name));
        const QString fresh = workName(name, "new");
        server.lock(fresh);
        createWithSchema(target, server, fresh);
        server.swapIn(fresh, name);
        server.unlock(fresh);
    }

    bool takesFiles() const override { return false; }
    void attachFile(const DatabaseTarget &, const QString &, const QString &) const override
    {
        raise(dm::NotAvailable, text("MaintenanceFilesNotTaken"));
    }

    QStringList removeLeftovers(const DatabaseTarget &target) const override
    {
        Maintenance server(target);
        return server.removeLeftovers(target.database);
    }
};

} // namespace

const DatabaseStore &postgresServerStore()
{
    static const PostgresServerStore store;
    return store;
}
