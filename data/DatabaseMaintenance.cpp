#include "DatabaseMaintenance.h"

#include "AppContext.h"
#include "ConnectionSettings.h"
#include "Schema.h"
#include "SqlDialect.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace DatabaseMaintenance {
namespace {

const QString kSource = QStringLiteral("DatabaseMaintenance");

[[noreturn]] void raise(qint64 number, const QString &description)
{
    throw DbError(number, kSource, description);
}

QString randomSuffix()
{
    return QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
}

QString quoteIdentifier(const QString &name)
{
    QString n = name;
    n.replace('"', QStringLiteral("\"\""));
    return '"' + n + '"';
}

// ---------------------------------------------------------------------------------- files

void syncPath(const QString &path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Puts a finished file in the place of the target, replacing a file there in one step.
void replaceFile(const QString &finished, const QString &target)
{
    syncPath(finished, false);
    if (::rename(QFile::encodeName(finished).constData(), QFile::encodeName(target).constData()) != 0)
        raise(DbError::Other, QStringLiteral("不能写入文件 %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    syncPath(QFileInfo(target).absolutePath(), true);
}

// A new empty file beside the target, removed again unless it was moved into place.
std::unique_ptr<QTemporaryFile> scratchBeside(const QString &target)
{
    const QFileInfo info(target);
    auto file = std::make_unique<QTemporaryFile>(info.absolutePath() + "/." + info.fileName() + ".XXXXXX");
    if (!file->open())
        raise(DbError::Other, QStringLiteral("不能在文件夹 %1 中写入文件: %2").arg(info.absolutePath(), file->errorString()));
    file->close();
    return file;
}

void removeSqliteFiles(const QString &file)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

// ---------------------------------------------------------------------------------- SQLite

class Sqlite {
public:
    Sqlite(const QString &file, int flags)
    {
        open(QFile::encodeName(file), flags, file);
    }
    // A file that does not change while it is read (a backup the user chose): opened read-only
    // without locks or side files, so it is read even from a folder that cannot be written.
    static std::unique_ptr<Sqlite> unchanging(const QString &file)
    {
        const QByteArray uri = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded() + "?mode=ro&immutable=1";
        return std::unique_ptr<Sqlite>(new Sqlite(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, file));
    }
    ~Sqlite() { close(); }
    Sqlite(const Sqlite &) = delete;
    Sqlite &operator=(const Sqlite &) = delete;

private:
    Sqlite(const QByteArray &name, int flags, const QString &file) { open(name, flags, file); }
    void open(const QByteArray &name, int flags, const QString &file)
    {
        const int rc = sqlite3_open_v2(name.constData(), &m_h, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString text = m_h ? QString::fromUtf8(sqlite3_errmsg(m_h)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(m_h);
            m_h = nullptr;
            raise(DbError::Other, QStringLiteral("不能打开数据库文件 %1: %2").arg(file, text));
        }
        sqlite3_busy_timeout(m_h, 3000);
    }

public:
    void close()
    {
        if (m_h)
            sqlite3_close_v2(m_h);
        m_h = nullptr;
    }
    sqlite3 *handle() const { return m_h; }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_h)); }

    // The first column of every row of a statement.
    QStringList column(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_h, sql, -1, &st, nullptr) != SQLITE_OK)
            raise(DbError::Other, error());
        QStringList values;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char *t = sqlite3_column_text(st, 0);
            values.append(t ? QString::fromUtf8(reinterpret_cast<const char *>(t)) : QString());
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            raise(DbError::Other, error());
        return values;
    }
    QString value(const char *sql)
    {
        const QStringList v = column(sql);
        return v.isEmpty() ? QString() : v.first();
    }

private:
    sqlite3 *m_h = nullptr;
};

// Checks that an open file is a sound database of the system; raises NotABackup otherwise.
void checkSqliteBackup(Sqlite &db)
{
    QStringList integrity;
    QStringList tables;
    try {
        integrity = db.column("PRAGMA integrity_check");
        tables = db.column("SELECT name FROM sqlite_master WHERE type = 'table'");
    } catch (const DbError &e) {
        raise(NotABackup, e.description());
    }
    if (integrity != QStringList{QStringLiteral("ok")})
        raise(NotABackup, integrity.mid(0, 3).join('\n'));
    QSet<QString> present;
    for (const QString &t : tables)
        present.insert(t.toLower());
    for (const QString &t : expectedTables())
        if (!present.contains(t.toLower()))
            raise(NotABackup, QStringLiteral("缺少数据表 %1。").arg(t));
}

// Copies the whole source database into the destination as one write transaction.
void copySqlite(Sqlite &source, Sqlite &destination)
{
    sqlite3_backup *b = sqlite3_backup_init(destination.handle(), "main", source.handle(), "main");
    if (!b)
        raise(DbError::Other, destination.error());
    // The destination's busy handler waits for a writer elsewhere to finish.
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        raise(InUse, QStringLiteral("数据库正在被其他程序使用,请关闭使用它的程序后再试。"));
    if (rc != SQLITE_DONE)
        raise(DbError::Other, QString::fromUtf8(sqlite3_errstr(rc)) + "\n" + destination.error());
}

void backupSqlite(const Target &target, const QString &file)
{
    const QString live = target.sqliteFile();
    if (!QFileInfo(live).isFile())
        raise(DbError::Other, QStringLiteral("数据库 %1 不存在。").arg(target.database));
    Sqlite source(live, SQLITE_OPEN_READWRITE);
    auto scratch = scratchBeside(file);
    {
        Sqlite copy(scratch->fileName(), SQLITE_OPEN_READWRITE);
        copySqlite(source, copy);
        // The backup stands alone: no write-ahead log beside it.
        copy.column("PRAGMA journal_mode=DELETE");
    }
    replaceFile(scratch->fileName(), file);
}

void restoreSqlite(const Target &target, const QString &file)
{
    if (!QFileInfo(file).isFile())
        raise(DbError::Other, QStringLiteral("文件不存在！"));
    const auto chosen = Sqlite::unchanging(file);
    Sqlite &source = *chosen;
    checkSqliteBackup(source);

    const QString live = target.sqliteFile();
    QDir().mkpath(QFileInfo(live).absolutePath());
    Sqlite destination(live, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const QString sourcePage = source.value("PRAGMA page_size");
    const QString livePage = destination.value("PRAGMA page_size");
    const bool logged = destination.value("PRAGMA journal_mode").compare("wal", Qt::CaseInsensitive) == 0;
    if (sourcePage == livePage || !logged) {
        copySqlite(source, destination);
        return;
    }
    // A database kept with a write-ahead log takes pages of its own size only: it leaves the log
    // for the copy, which needs it to be the only user, and takes the backup's page size.
    QString mode;
    try {
        mode = destination.value("PRAGMA journal_mode=DELETE");
    } catch (const DbError &) {
    }
    if (mode.compare("delete", Qt::CaseInsensitive) != 0)
        raise(InUse, QStringLiteral("数据库正在被其他程序使用,请关闭使用它的程序后再试。"));
    try {
        copySqlite(source, destination);
    } catch (...) {
        destination.column("PRAGMA journal_mode=WAL");
        throw;
    }
    destination.column("PRAGMA journal_mode=WAL");
}

// ---------------------------------------------------------------------------------- PostgreSQL

// A connection to the server's maintenance database, for statements about whole databases.
class Maintenance {
public:
    explicit Maintenance(const Target &target)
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
    // Puts the database `fresh` in the place of `name` in one transaction; the old one is dropped.
    // Refused with InUse while other sessions use `name`; `fresh` is dropped on any failure.
    void swapIn(const QString &fresh, const QString &name)
    {
        try {
            const bool hadOld = exists(name);
            if (hadOld && otherSessions(name) > 0)
                raise(InUse, QStringLiteral("数据库 %1 正在被其他连接使用,请关闭其他计算机上的系统后再试。").arg(name));
            const QString old = name.left(16) + "_old_" + randomSuffix();
            m_connection.BeginTransaction();
            try {
                if (hadOld)
                    exec("ALTER DATABASE " + quoteIdentifier(name) + " RENAME TO " + quoteIdentifier(old));
                exec("ALTER DATABASE " + quoteIdentifier(fresh) + " RENAME TO " + quoteIdentifier(name));
                m_connection.CommitTransaction();
            } catch (...) {
                if (m_connection.inTransaction()) {
                    try {
                        m_connection.RollbackTransaction();
                    } catch (const DbError &) {
                    }
                }
                throw;
            }
            if (hadOld)
                dropQuietly(old);
        } catch (...) {
            dropQuietly(fresh);
            throw;
        }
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
        raise(DbError::Other, QStringLiteral("找不到程序 %1,请安装 PostgreSQL 客户端程序。").arg(tool));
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

// Runs a client program against the target's server. Host, port and user go through the
// environment, the password through a password file readable by this user only.
QString runPgTool(const Target &target, const QString &program, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"PGPASSWORD", "PGSERVICE", "PGSERVICEFILE", "PGDATABASE", "PGOPTIONS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("PGHOST"), target.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(target.port));
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    QTemporaryFile passwordFile(QDir::tempPath() + QStringLiteral("/quorin-pgpass-XXXXXX"));
    if (!target.integrated) {
        env.insert(QStringLiteral("PGUSER"), target.user);
        if (!passwordFile.open())
            raise(DbError::Other, QStringLiteral("不能建立临时文件: ") + passwordFile.errorString());
        passwordFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QString password = target.password;
        password.replace('\\', QStringLiteral("\\\\"));
        password.replace(':', QStringLiteral("\\:"));
        passwordFile.write(("*:*:*:*:" + password + "\n").toUtf8());
        passwordFile.flush();
        env.insert(QStringLiteral("PGPASSFILE"), passwordFile.fileName());
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        raise(DbError::Other, QStringLiteral("不能启动程序 %1: %2").arg(program, process.errorString()));
    process.closeWriteChannel();
    process.waitForFinished(-1);
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qint64 number = DbError::Other;
        if (errors.contains(QLatin1String("password authentication failed")) || errors.contains(QLatin1String("no password supplied")))
            number = DbError::LoginRefused;
        else if (errors.contains(QLatin1String("could not connect")) || errors.contains(QLatin1String("Connection refused")))
            number = DbError::Unreachable;
        raise(number, errors.isEmpty() ? QStringLiteral("%1 失败。").arg(QFileInfo(program).fileName()) : errors);
    }
    return output;
}

void backupPostgres(const Target &target, const QString &file)
{
    QString pgDump;
    {
        Maintenance server(target);
        if (!server.exists(target.database))
            raise(DbError::Other, QStringLiteral("数据库 %1 不存在。").arg(target.database));
        pgDump = pgTool(QStringLiteral("pg_dump"), server.serverMajor());
    }
    auto scratch = scratchBeside(file);
    runPgTool(target, pgDump,
              {QStringLiteral("--format=custom"), QStringLiteral("--no-password"), "--file=" + scratch->fileName(),
               "--dbname=dbname=" + conninfoValue(target.database)});
    replaceFile(scratch->fileName(), file);
}

void restorePostgres(const Target &target, const QString &file)
{
    if (!QFileInfo(file).isFile())
        raise(DbError::Other, QStringLiteral("文件不存在！"));
    Maintenance server(target);
    const QString pgRestore = pgTool(QStringLiteral("pg_restore"), server.serverMajor());

    // The archive's table of contents must list the system's tables.
    QString contents;
    try {
        contents = runPgTool(target, pgRestore, {QStringLiteral("--list"), file});
    } catch (const DbError &e) {
        raise(NotABackup, e.description());
    }
    static const QRegularExpression tableLine(QStringLiteral("^\\d+;\\s*\\d+\\s+\\d+\\s+TABLE\\s+\\S+\\s+(\\S+)\\s"),
                                              QRegularExpression::MultilineOption);
    QSet<QString> present;
    for (auto it = tableLine.globalMatch(contents); it.hasNext();)
        present.insert(it.next().captured(1).toLower());
    for (const QString &t : expectedTables())
        if (!present.contains(t.toLower()))
            raise(NotABackup, QStringLiteral("缺少数据表 %1。").arg(t));

    const QString fresh = target.database.left(16) + "_restore_" + randomSuffix();
    server.createEmpty(fresh);
    try {
        runPgTool(target, pgRestore,
                  {QStringLiteral("--no-password"), QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"),
                   QStringLiteral("--single-transaction"), "--dbname=dbname=" + conninfoValue(fresh), file});
    } catch (const DbError &e) {
        server.dropQuietly(fresh);
        raise(e.number() == DbError::Other ? NotABackup : e.number(), e.description());
    }
    server.swapIn(fresh, target.database);
}

// Creates a database and its tables under the name; removes it again when that fails.
void createWithSchema(const Target &target, Maintenance *server, const QString &name)
{
    if (server)
        server->createEmpty(name);
    try {
        clsConnection c;
        c.setConnectionString(target.connectionString(name));
        c.openOrRaise(true);
        c.releasePhysical();
    } catch (...) {
        if (server)
            server->dropQuietly(name);
        else
            removeSqliteFiles(target.sqliteFile(name));
        throw;
    }
}

} // namespace

// ---------------------------------------------------------------------------------- Target

Target Target::fromConnectionString(const QString &connectionString)
{
    const auto v = ConnectionString::parse(connectionString);
    Target t;
    const QString source = v.value(QStringLiteral("data source")).trimmed();
    t.database = v.value(QStringLiteral("initial catalog"));
    const QString integrated = v.value(QStringLiteral("integrated security"));
    t.integrated = integrated.compare(QLatin1String("SSPI"), Qt::CaseInsensitive) == 0
        || integrated.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    t.user = v.value(QStringLiteral("user id"));
    t.password = v.value(QStringLiteral("password"));
    t.engine = SqlDialect::engineFor(source);
    if (SqlDialect::of(t.engine).embedded()) {
        t.database = t.database.trimmed();
        if (t.database.isEmpty())
            t.database = QStringLiteral("QuorinDB");
        return t;
    }
    t.host = source;
    const int colon = source.lastIndexOf(':');
    if (colon > 0) {
        bool ok = false;
        const int port = source.mid(colon + 1).toInt(&ok);
        if (ok) {
            t.host = source.left(colon);
            t.port = port;
        }
    }
    return t;
}

QString Target::connectionString(const QString &databaseName) const
{
    ConnectionSettings s;
    s.dataSource = SqlDialect::of(engine).embedded() ? QStringLiteral(".") : host + ":" + QString::number(port);
    s.initialCatalog = databaseName;
    s.userId = user;
    s.password = password;
    s.loginMode = integrated ? QStringLiteral("Windows") : QStringLiteral("SQLServer");
    return s.connectionString();
}

bool Target::embedded() const { return SqlDialect::of(engine).embedded(); }

QString Target::sqliteFile(const QString &databaseName) const
{
    return AppContext::path(QStringLiteral("Data")) + "/" + (databaseName.isEmpty() ? database : databaseName) + ".db";
}

// ---------------------------------------------------------------------------------- operations

bool isValidName(const QString &name, DbEngine engine)
{
    if (name.trimmed().isEmpty() || name != name.trimmed() || name == "." || name == "..")
        return false;
    for (const QChar c : name)
        if (c == '/' || c == '\\' || c.unicode() < 0x20)
            return false;
    return name.toUtf8().size() <= SqlDialect::of(engine).maxDatabaseNameBytes();
}

QStringList expectedTables()
{
    static const char *const core[] = {"t_Sequence", "t_AllPicture", "t_User", "t_UserGroup", "t_FunctionRight",
                                       "t_QuestionType", "t_QuestionLibrary"};
    QSet<QString> registered;
    for (const QString &t : Schema::tableNames())
        registered.insert(t.toLower());
    QStringList tables{QStringLiteral("t_Sequence")};
    for (const char *t : core) {
        const QString name = QString::fromLatin1(t);
        if (registered.contains(name.toLower()) && !tables.contains(name))
            tables.append(name);
    }
    return tables;
}

void backup(const Target &target, const QString &file)
{
    if (target.embedded())
        backupSqlite(target, file);
    else
        backupPostgres(target, file);
}

void restore(const Target &target, const QString &file)
{
    if (target.embedded())
        restoreSqlite(target, file);
    else
        restorePostgres(target, file);
}

bool exists(const Target &target, const QString &name)
{
    if (target.embedded())
        return QFileInfo(target.sqliteFile(name)).isFile();
    Maintenance server(target);
    return server.exists(name);
}

void create(const Target &target, const QString &name, bool replace)
{
    if (!isValidName(name, target.engine))
        raise(InvalidName, QStringLiteral("数据库名称 %1 无效。").arg(name));
    const QString exists = QStringLiteral("数据库 %1 已经存在。").arg(name);
    if (target.embedded()) {
        const QString file = target.sqliteFile(name);
        if (!QDir().mkpath(QFileInfo(file).absolutePath()))
            raise(DbError::Other, QStringLiteral("不能建立文件夹 %1。").arg(QFileInfo(file).absolutePath()));
        if (!QFileInfo::exists(file)) {
            createWithSchema(target, nullptr, name);
            return;
        }
        if (!replace)
            raise(AlreadyExists, exists);
        // A new database is made beside the old one and copied over it in one write transaction.
        const QString fresh = name.left(100) + ".new-" + randomSuffix();
        createWithSchema(target, nullptr, fresh);
        try {
            Sqlite source(target.sqliteFile(fresh), SQLITE_OPEN_READWRITE);
            Sqlite destination(file, SQLITE_OPEN_READWRITE);
            copySqlite(source, destination);
        } catch (...) {
            removeSqliteFiles(target.sqliteFile(fresh));
            throw;
        }
        removeSqliteFiles(target.sqliteFile(fresh));
        return;
    }
    Maintenance server(target);
    if (!server.exists(name)) {
        createWithSchema(target, &server, name);
        return;
    }
    if (!replace)
        raise(AlreadyExists, exists);
    const QString fresh = name.left(16) + "_new_" + randomSuffix();
    createWithSchema(target, &server, fresh);
    server.swapIn(fresh, name);
}

void attachFile(const QString &file, const QString &name)
{
    if (!QFileInfo(file).isFile())
        raise(DbError::Other, QStringLiteral("文件不存在！"));
    Target target;
    target.engine = DbEngine::SQLite;
    target.database = name;
    const QString live = target.sqliteFile();
    if (QFileInfo::exists(live))
        raise(AlreadyExists, QStringLiteral("数据库 %1 已经存在。").arg(name));
    const auto chosen = Sqlite::unchanging(file);
    Sqlite &source = *chosen;
    checkSqliteBackup(source);
    QDir().mkpath(QFileInfo(live).absolutePath());
    auto scratch = scratchBeside(live);
    {
        Sqlite copy(scratch->fileName(), SQLITE_OPEN_READWRITE);
        copySqlite(source, copy);
        copy.column("PRAGMA journal_mode=DELETE");
    }
    // Never over a database that appeared meanwhile.
    if (::link(QFile::encodeName(scratch->fileName()).constData(), QFile::encodeName(live).constData()) != 0)
        raise(errno == EEXIST ? AlreadyExists : DbError::Other,
              QStringLiteral("不能写入文件 %1: %2").arg(live, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace DatabaseMaintenance
