#include "SqlDialect.h"

#include "DatabaseStore.h"
#include "SqliteErrors.h"

#include "CodePage.h"
#include "ConnectionSettings.h"
#include "DatabaseTarget.h"
#include "MessageSource.h"
#include "ServerLink.h"
#include "TextHelpers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <sqlite3.h>
#include <time.h>

namespace {

// "?, ?, ..." for count values.
QString placeholders(int count)
{
    QStringList marks;
    marks.reserve(count);
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

QString message(const char *key)
{
    return MessageSource::sharedText(QLatin1String(key));
}

// Only the first line of a driver error, the primary message: the server's DETAIL line can hold the
// failing row's values (a password hash), and they go to no user.
struct ErrorText {
    QString raw;
    QString primary;
    explicit ErrorText(const QSqlError &error)
    {
        raw = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        const QString first = raw.section(QLatin1Char('\n'), 0, 0).trimmed();
        primary = first.isEmpty() ? error.text().section(QLatin1Char('\n'), 0, 0).trimmed() : first;
    }
};

// A statement the database refused for its values (a constraint), in the program's words: the
// engine's own text names the constraint, and in the engine's language.
enum class Refusal { TooLong, Duplicate, Missing, Rule };
DbError refusedValues(Refusal refusal, const QString &source)
{
    switch (refusal) {
    case Refusal::TooLong: return DbError(DbError::TooLong, source, message("ValueTooLong"));
    case Refusal::Duplicate: return DbError(DbError::Other, source, message("RowAlreadyExists"));
    case Refusal::Missing: return DbError(DbError::Other, source, message("RequiredValueMissing"));
    case Refusal::Rule: break;
    }
    return DbError(DbError::Other, source, message("ValueBreaksRule"));
}

// ------------------------------------------------------------------ SQLite

// Functions the statements use, registered on every SQLite connection.
void sqlGetdate(sqlite3_context *ctx, int, sqlite3_value **)
{
    const QByteArray s = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toUtf8();
    sqlite3_result_text(ctx, s.constData(), int(s.size()), SQLITE_TRANSIENT);
}
void sqlNewid(sqlite3_context *ctx, int, sqlite3_value **)
{
    const QByteArray s = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
    sqlite3_result_text(ctx, s.constData(), int(s.size()), SQLITE_TRANSIENT);
}
QString argText(sqlite3_value *v)
{
    const unsigned char *t = sqlite3_value_text(v);
    return t ? QString::fromUtf8(reinterpret_cast<const char *>(t), sqlite3_value_bytes(v)) : QString();
}
// A text's width in the database's code page: the count the text boxes and the record set use.
void sqlCpbytes(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const int page = *static_cast<const int *>(sqlite3_user_data(ctx));
    sqlite3_result_int64(ctx, CodePage::byteLength(argText(argv[0]), page));
}
void sqlLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int64(ctx, TrimTrailingBlanks(argText(argv[0])).size());
}
// md5(bytes): the digest as 32 lower-case hexadecimal digits, as PostgreSQL's md5() gives it.
void sqlMd5(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const void *data = sqlite3_value_blob(argv[0]);
    const int size = sqlite3_value_bytes(argv[0]);
    const QByteArray hex = QCryptographicHash::hash(QByteArrayView(static_cast<const char *>(data), data ? size : 0),
                                                    QCryptographicHash::Md5)
                               .toHex();
    sqlite3_result_text(ctx, hex.constData(), int(hex.size()), SQLITE_TRANSIENT);
}
void sqlCharindex(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int64(ctx, argText(argv[1]).indexOf(argText(argv[0]), 0, Qt::CaseInsensitive) + 1);
}

// How long a statement waits for a lock another connection holds. SQLite's own busy handler sleeps
// ever longer between looks (up to 100 ms), so the writer lock often lies unused while a waiter
// sleeps; this one looks every quarter millisecond, so the lock passes to a waiter almost as soon
// as its holder commits. Set and read through quorin_lock_wait(), so the wait keeps the statement
// form the other engine has, or directly by swapLockWait() without a statement.
struct LockWait {
    int milliseconds = 0;
    QElapsedTimer since;
    sqlite3 *handle = nullptr;
};
// The wait of each open driver connection, so the program sets it without running a statement.
QMutex &lockWaitsMutex()
{
    static QMutex m;
    return m;
}
QHash<sqlite3 *, LockWait *> &lockWaits()
{
    static QHash<sqlite3 *, LockWait *> waits;
    return waits;
}
sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 **>(v.data());
}
int lockWaitBusy(void *data, int tries)
{
    auto *w = static_cast<LockWait *>(data);
    if (tries == 0)
        w->since.start();
    if (w->since.elapsed() >= w->milliseconds)
        return 0;
    const timespec pause{0, 250000};
    nanosleep(&pause, nullptr);
    return 1;
}
// quorin_lock_wait() answers the wait; quorin_lock_wait(ms) sets it and answers it.
void sqlLockWait(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto *w = static_cast<LockWait *>(sqlite3_user_data(ctx));
    if (argc == 1 && sqlite3_value_type(argv[0]) != SQLITE_NULL) {
        w->milliseconds = qMax(0, sqlite3_value_int(argv[0]));
        sqlite3 *h = sqlite3_context_db_handle(ctx);
        if (w->milliseconds > 0)
            sqlite3_busy_handler(h, lockWaitBusy, w);
        else
            sqlite3_busy_handler(h, nullptr, nullptr);
    }
    sqlite3_result_int(ctx, w->milliseconds);
}
void deleteLockWait(void *data)
{
    auto *w = static_cast<LockWait *>(data);
    {
        QMutexLocker lock(&lockWaitsMutex());
        auto it = lockWaits().find(w->handle);
        if (it != lockWaits().end() && it.value() == w)
            lockWaits().erase(it);
    }
    delete w;
}
// The wait the driver connection was opened with (its QSQLITE_BUSY_TIMEOUT, Qt's 5 s when none).
int initialLockWait(const QSqlDatabase &db)
{
    for (const QString &option : db.connectOptions().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString o = option.trimmed();
        if (o.startsWith(QLatin1String("QSQLITE_BUSY_TIMEOUT"), Qt::CaseInsensitive))
            return qMax(0, o.section(QLatin1Char('='), 1).trimmed().toInt());
    }
    return 5000;
}

const QString kGuidSqlite = QStringLiteral(
    "(upper(hex(randomblob(4))) || '-' || upper(hex(randomblob(2))) || '-4' || substr(upper(hex(randomblob(2))), 2)"
    " || '-' || substr('89AB', 1 + (abs(random()) % 4), 1) || substr(upper(hex(randomblob(2))), 2) || '-'"
    " || upper(hex(randomblob(6))))");

const QRegularExpression &varcharToken()
{
    static const QRegularExpression re(QStringLiteral("(\\w+)\\s+\\{VARCHAR\\((\\d+)\\)\\}"));
    return re;
}

QString replaceTokens(QString s, const QList<std::pair<QString, QString>> &tokens)
{
    for (const auto &[token, sql] : tokens)
        s.replace(token, sql);
    return s;
}

// Can this process write the file? Asked of the file itself, so it holds for any user.
bool writable(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    f.close();
    return true;
}

class SqliteDialect final : public SqlDialect {
public:
    DbEngine engine() const override { return DbEngine::SQLite; }
    QString beginStatement() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    bool beginWaitsForWriters() const override { return true; }
    QString lockWaitStatement(int ms, bool) const override
    {
        return QStringLiteral("SELECT quorin_lock_wait(%1)").arg(qMax(0, ms));
    }
    QString readLockWaitStatement() const override { return QStringLiteral("SELECT quorin_lock_wait()"); }
    QString restoreLockWaitStatement(const QString &previous) const override
    {
        return QStringLiteral("SELECT quorin_lock_wait(%1)").arg(qMax(0, previous.toInt()));
    }
    QString lockCounterRowStatement() const override
    {
        return QStringLiteral("SELECT MaximumCode FROM t_Sequence WHERE TableName = ?");
    }
    // A write to the row takes the database's writer lock (a no-op when the transaction holds it).
    QString touchCounterRowStatement() const override
    {
        return QStringLiteral("UPDATE t_Sequence SET MaximumCode = MaximumCode WHERE TableName = ?");
    }
    QString lockRowsStatement(const QString &table, const QString &keyColumn) const override
    {
        return QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, keyColumn);
    }
    QString keepRowsStatement(const QString &table, const QString &keyColumn, int count) const override
    {
        return QStringLiteral("SELECT %2 FROM %1 WHERE %2 IN (%3)").arg(table, keyColumn, placeholders(count));
    }
    QString touchRowsStatement(const QString &table, const QString &keyColumn) const override
    {
        return QStringLiteral("UPDATE %1 SET %2 = %2 WHERE %2 = ?").arg(table, keyColumn);
    }
    // A transaction holds the database's writer lock from its BEGIN IMMEDIATE on, and that is
    // the counter row's lock here: the row is read as it stands.
    QString quickLockCounterRowStatement() const override
    {
        return QStringLiteral("SELECT MaximumCode, BeforeCode FROM t_Sequence WHERE TableName = ?");
    }
    bool lockTryNeedsSavepoint() const override { return false; }
    int swapLockWait(const QSqlDatabase &db, int milliseconds) const override
    {
        sqlite3 *h = sqliteHandle(db);
        if (!h)
            return -1;
        QMutexLocker lock(&lockWaitsMutex());
        LockWait *w = lockWaits().value(h);
        if (!w)
            return -1;
        const int previous = w->milliseconds;
        w->milliseconds = qMax(0, milliseconds);
        if (w->milliseconds > 0)
            sqlite3_busy_handler(h, lockWaitBusy, w);
        else
            sqlite3_busy_handler(h, nullptr, nullptr);
        return previous;
    }
    QString schemaLockStatement() const override { return QString(); }
    // The write-ahead log goes into the database file, so a copy of the file alone is whole.
    QString keptCloseStatement() const override { return QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"); }
    bool commitThroughDriver() const override { return false; }
    bool waitsForServer() const override { return false; }
    QString boundText(const QString &text) const override
    {
        if (text.startsWith(QChar(0xFEFF)) || text.startsWith(QChar(0xFFFE)))
            return QChar(0xFEFF) + text;
        return text;
    }
    // SQLite prepares a statement again by itself when the schema changed.
    bool isStalePreparedStatement(const QSqlError &) const override { return false; }
    // Busy or locked, with any extended code.
    bool isLockConflict(const QSqlError &e) const override
    {
        bool ok = false;
        const int n = e.nativeErrorCode().toInt(&ok);
        if (ok && ((n & 0xff) == SQLITE_BUSY || (n & 0xff) == SQLITE_LOCKED))
            return true;
        return e.databaseText().contains(QLatin1String("database is locked"), Qt::CaseInsensitive)
            || e.databaseText().contains(QLatin1String("database table is locked"), Qt::CaseInsensitive);
    }
    QString tableExistsStatement() const override
    {
        return QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    }
    QString tableKey(const QString &name) const override { return name; }
    QString plainText(const QString &column) const override { return column; }
    QString keyOrder(const QString &column) const override { return column; }
    QString indexNamesStatement() const override
    {
        return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'");
    }
    QString translate(const QString &neutral) const override
    {
        QString s = neutral;
        s.replace(varcharToken(), QStringLiteral("\\1 TEXT COLLATE NOCASE CONSTRAINT len_\\1 CHECK (cpbytes(\\1) <= \\2)"));
        return replaceTokens(s, {
            {"{TEXT}", "TEXT COLLATE NOCASE"},
            {"{INT}", "INTEGER"},
            {"{BIGINT}", "INTEGER"},
            {"{FLOAT}", "REAL"},
            {"{BIT}", "INTEGER"},
            {"{BLOB}", "BLOB"},
            {"{DATETIME}", "TEXT"},
            {"{GUID}", "TEXT COLLATE NOCASE DEFAULT " + kGuidSqlite},
            {"{ROWID}", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"{KEYORDER}", ""},
        });
    }
    void registerFunctions(QSqlDatabase &db, const int *widthPage) const override
    {
        QVariant v = db.driver()->handle();
        if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
            return;
        sqlite3 *h = *static_cast<sqlite3 **>(v.data());
        if (!h)
            return;
        const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
        sqlite3_create_function(h, "getdate", 0, SQLITE_UTF8, nullptr, sqlGetdate, nullptr, nullptr);
        sqlite3_create_function(h, "newid", 0, SQLITE_UTF8, nullptr, sqlNewid, nullptr, nullptr);
        sqlite3_create_function(h, "cpbytes", 1, det, const_cast<int *>(widthPage), sqlCpbytes, nullptr, nullptr);
        sqlite3_create_function(h, "len", 1, det, nullptr, sqlLen, nullptr, nullptr);
        sqlite3_create_function(h, "charindex", 2, det, nullptr, sqlCharindex, nullptr, nullptr);
        sqlite3_create_function(h, "md5", 1, det, nullptr, sqlMd5, nullptr, nullptr);
        // One wait per driver connection, freed with it; the connection's own time-out until a
        // statement sets another.
        auto *wait = new LockWait;
        wait->milliseconds = initialLockWait(db);
        wait->handle = h;
        {
            QMutexLocker lock(&lockWaitsMutex());
            lockWaits().insert(h, wait);
        }
        sqlite3_create_function_v2(h, "quorin_lock_wait", 0, SQLITE_UTF8, wait, sqlLockWait, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(h, "quorin_lock_wait", 1, SQLITE_UTF8, wait, sqlLockWait, nullptr, nullptr,
                                   deleteLockWait);
        if (wait->milliseconds > 0)
            sqlite3_busy_handler(h, lockWaitBusy, wait);
    }
    bool embedded() const override { return true; }
    int rowsPerInsert() const override { return 1; }
    int maxDatabaseNameBytes() const override { return 200; }
    const DatabaseStore &store() const override { return sqliteFileStore(); }
    void locate(DatabaseTarget &target) const override
    {
        target.database = target.database.trimmed();
        if (target.database.isEmpty())
            target.database = QStringLiteral("QuorinDB");
    }
    QString dataSourceOf(const DatabaseTarget &) const override { return QStringLiteral("."); }
    DriverOpened openDriver(const DatabaseTarget &target, const DriverOpen &how) const override
    {
        const QString name = target.database;
        if (name.contains('/') || name.contains('\\') || name == ".." || name == ".")
            throw DbError(DbError::Other, "clsConnection",
                          message("DatabaseNameInvalidFor").arg(name));
        const QString file = target.sqliteFile();
        QDir().mkpath(QFileInfo(file).absolutePath());
        const QFileInfo info(file);
        // A database is created only where no file exists: an empty file is somebody's lost data
        // or a copy gone wrong, never a new database.
        if (info.exists() && info.isFile() && info.size() == 0)
            throw DbError(DbError::DatabaseUnusable, "clsConnection",
                          message("DatabaseFileEmpty")
                              .arg(QDir::toNativeSeparators(file)));
        DriverOpened opened;
        // A file the user may only read is opened for reading: its tables can be looked at.
        opened.readOnly = info.exists() && !writable(file);
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", how.driverName);
        db.setDatabaseName(file);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qMax(0, how.limits->lockTimeout) * 1000);
        if (opened.readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
        if (!db.open())
            throw toDbError(db.lastError(), "clsConnection", db);
        registerFunctions(db, how.widthPage);
        QSqlQuery q(db);
        if (!opened.readOnly)
            q.exec("PRAGMA journal_mode=WAL");
        // FULL: every commit reaches the disk before the save is reported as done. With NORMAL the
        // write-ahead log is flushed only at a checkpoint, which a busy room of workstations may not
        // reach for seconds, so a power cut could lose every save since then, not only the last.
        q.exec("PRAGMA synchronous=FULL");
        // A file that is not a database shows itself at the first read.
        bool readable = q.exec("SELECT count(*) FROM sqlite_master");
        if (!readable && opened.readOnly) {
            // A file in a folder this user may not write either: its journal's shared-memory file
            // cannot be made, so the file is read as it stands on disk.
            q = QSqlQuery();
            db.close();
            db.setDatabaseName(QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(file, "/"))
                               + QStringLiteral("?immutable=1"));
            db.setConnectOptions(options + QStringLiteral(";QSQLITE_OPEN_URI"));
            if (db.open()) {
                registerFunctions(db, how.widthPage);
                q = QSqlQuery(db);
                readable = q.exec("SELECT count(*) FROM sqlite_master");
            }
        }
        if (!readable) {
            DbError e = toDbError(q.lastError(), "clsConnection", db);
            db.close();
            throw DbError(DbError::Other, e.source(), e.description());
        }
        return opened;
    }
    // The result code (primary code in its low byte).
    DbError toDbError(const QSqlError &error, const QString &source, const QSqlDatabase &) const override
    {
        const ErrorText t(error);
        const auto make = [&](qint64 number, const QString &description) { return DbError(number, source, description); };
        bool numeric = false;
        const int code = error.nativeErrorCode().toInt(&numeric);
        const int n = code & 0xff;
        if (!numeric)
            return make(DbError::Other, t.primary);
        if (n == SQLITE_CONSTRAINT) {
            // The kind of constraint by the extended code where the driver gives it, otherwise by
            // the engine's text (the same in every installation).
            if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY
                || t.raw.contains(QLatin1String("UNIQUE constraint failed")))
                return refusedValues(Refusal::Duplicate, source);
            if (code == SQLITE_CONSTRAINT_NOTNULL || t.raw.contains(QLatin1String("NOT NULL constraint failed")))
                return refusedValues(Refusal::Missing, source);
            return refusedValues(t.raw.contains(QLatin1String("len_")) ? Refusal::TooLong : Refusal::Rule, source);
        }
        return sqliteError(n, t.primary, source);
    }
    bool functionsMissing(clsConnection &) const override { return false; }
    void createFunctions(clsConnection &, int) const override {}
};

// ------------------------------------------------------------------ PostgreSQL

// The server's name of a code page's encoding.
QString serverEncoding(int page)
{
    switch (page) {
    case CodePage::Simplified: return QStringLiteral("GBK");
    case CodePage::Traditional: return QStringLiteral("BIG5");
    default: return QStringLiteral("WIN1252");
    }
}

// Qt's driver sends bound values as literals of an EXECUTE, and the server logs a failing statement
// with its text and a DETAIL that repeats the failing row: a password hash could reach the server's
// log with them. Where the role may (a superuser; on PostgreSQL 15 and later a role granted SET on
// the two parameters), the session logs an error without either. Otherwise the administrator sets
// them for the database (docs/accounts.md); the program then asks nothing it may not, so the
// server's log gains no refusals of its own.
void keepValuesOutOfServerLog(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT current_setting('log_error_verbosity'), current_setting('log_min_error_statement'), "
                               "current_setting('is_superuser'), current_setting('server_version_num')::integer"))
        || !q.next())
        return;
    const bool terse = q.value(0).toString().compare(QLatin1String("terse"), Qt::CaseInsensitive) == 0;
    const bool noStatement = q.value(1).toString().compare(QLatin1String("panic"), Qt::CaseInsensitive) == 0;
    bool mayVerbosity = q.value(2).toString() == QLatin1String("on");
    bool mayStatement = mayVerbosity;
    const int version = q.value(3).toInt();
    q.finish();
    if (terse && noStatement)
        return;
    if (!mayVerbosity && version >= 150000
        && q.exec(QStringLiteral("SELECT has_parameter_privilege('log_error_verbosity', 'SET'), "
                                 "has_parameter_privilege('log_min_error_statement', 'SET')"))
        && q.next()) {
        mayVerbosity = q.value(0).toBool();
        mayStatement = q.value(1).toBool();
        q.finish();
    }
    if (!terse && mayVerbosity)
        q.exec(QStringLiteral("SET log_error_verbosity = terse"));
    if (!noStatement && mayStatement)
        q.exec(QStringLiteral("SET log_min_error_statement = panic"));
}

// Marks the cpbytes() that counts by the program's own rule (see cpbytesFunction).
constexpr char kWidthRuleMark[] = "width rule 2: counted as the workstations count";

// The server's cpbytes(): a text's bytes in the database's code page, counted exactly as the
// workstations count them (CodePage::byteLength). The characters that take two bytes are written
// into the function as a regular expression's ranges of code points, made from the program's own
// rule, not left to the server's conversion of the page: that lacks characters the Windows pages
// have (€ in Big5) and has others they lack. Every other character counts one byte; texts of plain
// ASCII take the short way. The code points stand for themselves only in a UTF-8 database; one in
// another encoding counts by the server's conversion, and a character the conversion lacks counts
// one byte.
QString cpbytesFunction(clsConnection &c, int widthPage)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT current_setting('server_encoding')"), {}, "Schema");
    const bool utf8 = q.next() && q.value(0).toString() == QLatin1String("UTF8");
    q.finish();
    // PL/pgSQL: the function is compiled once a session, with its pattern; the body of an SQL
    // function would be parsed again for every statement that checks a width.
    const QString head = QStringLiteral("CREATE OR REPLACE FUNCTION cpbytes(t text) RETURNS integer LANGUAGE plpgsql IMMUTABLE AS $f$\n"
                                        "-- %1, code page %2\n")
                             .arg(QString::fromLatin1(kWidthRuleMark))
                             .arg(widthPage);
    if (utf8) {
        const auto escape = [](char32_t cp) {
            return cp > 0xFFFF ? QStringLiteral("\\\\U%1").arg(uint(cp), 8, 16, QLatin1Char('0'))
                               : QStringLiteral("\\\\u%1").arg(uint(cp), 4, 16, QLatin1Char('0'));
        };
        QString ranges;
        for (const auto &[first, last] : CodePage::doubleByteRanges(widthPage)) {
            ranges += escape(first);
            if (last != first)
                ranges += QLatin1Char('-') + escape(last);
        }
        return head
               + QStringLiteral("BEGIN\n"
                                "  IF t IS NULL THEN RETURN NULL; END IF;\n"
                                "  IF t !~ '[^\\x01-\\x7f]' THEN RETURN length(t); END IF;\n")
               + (ranges.isEmpty()
                      ? QStringLiteral("  RETURN length(t);\n")
                      : QStringLiteral("  RETURN 2 * length(t) - length(regexp_replace(t, E'[%1]', '', 'g'));\n").arg(ranges))
               + QStringLiteral("END $f$");
    }
    return head
           + QStringLiteral(
                 "DECLARE n integer := 0; ch text;\n"
                 "BEGIN\n"
                 "  IF t IS NULL THEN RETURN NULL; END IF;\n"
                 "  IF t !~ '[^\\x01-\\x7f]' THEN RETURN length(t); END IF;\n"
                 "  BEGIN\n"
                 "    RETURN octet_length(convert_to(t, '%1'));\n"
                 "  EXCEPTION WHEN OTHERS THEN NULL;\n"
                 "  END;\n"
                 "  FOREACH ch IN ARRAY regexp_split_to_array(t, '') LOOP\n"
                 "    BEGIN\n"
                 "      n := n + octet_length(convert_to(ch, '%1'));\n"
                 "    EXCEPTION WHEN OTHERS THEN n := n + 1;\n"
                 "    END;\n"
                 "  END LOOP;\n"
                 "  RETURN n;\n"
                 "END $f$")
                 .arg(serverEncoding(widthPage));
}

class PostgresDialect final : public SqlDialect {
public:
    DbEngine engine() const override { return DbEngine::PostgreSQL; }
    QString beginStatement() const override { return QStringLiteral("BEGIN"); }
    bool beginWaitsForWriters() const override { return false; }
    QString lockWaitStatement(int ms, bool inTransaction) const override
    {
        return QStringLiteral("SET %1lock_timeout = %2")
            .arg(inTransaction ? QStringLiteral("LOCAL ") : QString())
            .arg(qMax(0, ms));
    }
    QString readLockWaitStatement() const override { return QStringLiteral("SHOW lock_timeout"); }
    QString restoreLockWaitStatement(const QString &previous) const override
    {
        QString v = previous;
        v.replace(QLatin1Char('\''), QLatin1String("''"));
        return QStringLiteral("SET lock_timeout = '%1'").arg(v);
    }
    // The waiter queues on the row itself for the statement's lock wait, so the row goes to it the
    // moment its holder ends.
    QString lockCounterRowStatement() const override
    {
        return QStringLiteral("SELECT MaximumCode FROM t_Sequence WHERE TableName = ? FOR UPDATE");
    }
    QString touchCounterRowStatement() const override { return QString(); }
    QString lockRowsStatement(const QString &table, const QString &keyColumn) const override
    {
        return QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? FOR UPDATE").arg(table, keyColumn);
    }
    QString keepRowsStatement(const QString &table, const QString &keyColumn, int count) const override
    {
        return QStringLiteral("SELECT %2 FROM %1 WHERE %2 IN (%3) FOR KEY SHARE").arg(table, keyColumn, placeholders(count));
    }
    QString touchRowsStatement(const QString &, const QString &) const override { return QString(); }
    // A row held elsewhere is passed over, not waited for and not an error.
    QString quickLockCounterRowStatement() const override
    {
        return QStringLiteral("SELECT MaximumCode, BeforeCode FROM t_Sequence WHERE TableName = ? FOR UPDATE SKIP LOCKED");
    }
    bool lockTryNeedsSavepoint() const override { return true; }
    QString schemaLockStatement() const override { return QStringLiteral("SELECT pg_advisory_xact_lock(7341001)"); }
    QString keptCloseStatement() const override { return QString(); }
    bool commitThroughDriver() const override { return true; }
    bool waitsForServer() const override { return true; }
    // "cached plan must not change result type" (feature_not_supported).
    bool isStalePreparedStatement(const QSqlError &e) const override
    {
        return e.nativeErrorCode() == QLatin1String("0A000");
    }
    // lock_not_available (NOWAIT or lock time-out).
    bool isLockConflict(const QSqlError &e) const override
    {
        return e.nativeErrorCode() == QLatin1String("55P03");
    }
    QString tableExistsStatement() const override
    {
        return QStringLiteral(
            "SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = ?");
    }
    QString tableKey(const QString &name) const override { return name.toLower(); }
    QString plainText(const QString &column) const override { return column + QStringLiteral("::text"); }
    QString keyOrder(const QString &column) const override { return column + QStringLiteral(" COLLATE \"C\""); }
    QString indexNamesStatement() const override
    {
        return QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()");
    }
    QString translate(const QString &neutral) const override
    {
        QString s = neutral;
        s.replace(varcharToken(), QStringLiteral("\\1 citext CONSTRAINT len_\\1 CHECK (cpbytes(\\1) <= \\2)"));
        return replaceTokens(s, {
            {"{TEXT}", "citext"},
            {"{INT}", "integer"},
            {"{BIGINT}", "bigint"},
            {"{FLOAT}", "double precision"},
            {"{BIT}", "smallint"},
            {"{BLOB}", "bytea"},
            {"{DATETIME}", "text"},
            {"{GUID}", "citext DEFAULT upper(gen_random_uuid()::text)"},
            {"{ROWID}", "bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"},
            {"{KEYORDER}", " COLLATE \"C\""},
        });
    }
    bool embedded() const override { return false; }
    int rowsPerInsert() const override { return 32; }
    int maxDatabaseNameBytes() const override { return 63; }
    const DatabaseStore &store() const override { return postgresServerStore(); }
    void locate(DatabaseTarget &target) const override
    {
        target.addressValid = ConnectionString::splitHostPort(target.dataSource, target.host, target.port);
    }
    QString dataSourceOf(const DatabaseTarget &target) const override
    {
        const QString host = target.host.contains(QLatin1Char(':')) ? '[' + target.host + ']' : target.host;
        return host + ':' + QString::number(target.port);
    }
    // Logs in to the server, telling refused, unreachable and missing apart by the server's codes,
    // and creates a missing database when the role may; then opens the driver connection with the
    // session limits.
    DriverOpened openDriver(const DatabaseTarget &target, const DriverOpen &how) const override
    {
        if (!target.addressValid)
            throw DbError(DbError::Unreachable, "clsConnection",
                          message("ServerAddressInvalid").arg(target.dataSource));
        const SessionLimits &l = *how.limits;
        ServerLink::Params p;
        p.host = target.host;
        p.port = target.port;
        p.database = target.database;
        p.sendCredentials = !target.integrated;
        p.user = target.user;
        p.password = target.password;
        p.timeoutSeconds = how.timeoutSeconds;
        p.keepaliveIdleSeconds = l.keepAliveIdle;
        ServerLink::Probe probe = ServerLink::probe(p);
        if (probe.outcome == ServerLink::Outcome::DatabaseMissing) {
            QString why;
            if (!ServerLink::createDatabase(p, &why)) {
                const QString role = p.sendCredentials ? p.user : message("OperatingSystemUser");
                const QString missing = why == QLatin1String("no-right")
                    ? message("DatabaseMissingNoRight")
                          .arg(p.database, role)
                    : message("DatabaseMissingCannotCreate")
                          .arg(p.database, role);
                throw DbError(DbError::DatabaseUnusable, "clsConnection",
                              missing + message("DatabaseMissingAdvice"));
            }
            probe = ServerLink::probe(p);
        }
        switch (probe.outcome) {
        case ServerLink::Outcome::Open: break;
        case ServerLink::Outcome::Unreachable:
            // A server that answers but takes no one now says why: starting or stopping, or full.
            throw DbError(DbError::Unreachable, "clsConnection",
                          message(probe.sqlState == QLatin1String("57P03")   ? "ServerNotAccepting"
                                  : probe.sqlState == QLatin1String("53300") ? "ServerTooManyConnections"
                                                                             : "ServerUnreachable"));
        case ServerLink::Outcome::LoginRefused:
            throw DbError(DbError::LoginRefused, "clsConnection", message("LoginWrong"));
        case ServerLink::Outcome::DatabaseMissing:
        case ServerLink::Outcome::Other:
            throw DbError(DbError::Other, "clsConnection",
                          message("ServerRefusedCode")
                              .arg(probe.sqlState.isEmpty() ? QStringLiteral("-") : probe.sqlState));
        }
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", how.driverName);
        db.setHostName(p.host);
        db.setPort(p.port);
        db.setDatabaseName(p.database);
        if (p.sendCredentials) {
            db.setUserName(p.user);
            db.setPassword(p.password);
        }
        db.setConnectOptions(ServerLink::driverOptions(p));
        if (!db.open()) {
            db.close();
            throw DbError(DbError::Unreachable, "clsConnection", message("ServerUnreachable"));
        }
        ServerLink::useTerseErrors(db);
        QSqlQuery q(db);
        q.exec("SET client_min_messages = warning");
        q.exec(QStringLiteral("SET statement_timeout = %1").arg(qint64(l.statementTimeout) * 1000));
        q.exec(QStringLiteral("SET lock_timeout = %1").arg(qint64(l.lockTimeout) * 1000));
        q.exec(QStringLiteral("SET idle_in_transaction_session_timeout = %1").arg(qint64(l.idleInTransactionTimeout) * 1000));
        q.finish();
        keepValuesOutOfServerLog(db);
        return {};
    }
    DbError toDbError(const QSqlError &error, const QString &source, const QSqlDatabase &db) const override
    {
        const ErrorText t(error);
        const QString code = error.nativeErrorCode();
        const auto make = [&](qint64 number, const QString &description) { return DbError(number, source, description); };
        // A broken connection is known by the connection's state and the server's codes: the
        // texts come translated into the workstation's or the server's language.
        if ((db.isValid() && ServerLink::isBroken(db)) || code.startsWith(QLatin1String("08"))
            || code == QLatin1String("57P01") || code == QLatin1String("57P02") || code == QLatin1String("57P03")
            || code == QLatin1String("25P03"))
            return make(DbError::ConnectionLost, connectionLostText());
        // Constraints (class 23) by the server's codes; the width constraints are named len_<column>.
        if (code == QLatin1String("22001") || (code == QLatin1String("23514") && t.raw.contains(QLatin1String("len_"))))
            return refusedValues(Refusal::TooLong, source);
        if (code == QLatin1String("23505"))
            return refusedValues(Refusal::Duplicate, source);
        if (code == QLatin1String("23502"))
            return refusedValues(Refusal::Missing, source);
        if (code.startsWith(QLatin1String("23")))
            return refusedValues(Refusal::Rule, source);
        if (code == QLatin1String("57014"))
            return make(DbError::Timeout,
                        message("ServerStatementTimeout"));
        if (code == QLatin1String("55P03") || code == QLatin1String("40P01"))
            return make(DbError::LockTimeout, message("RowsBusy"));
        if (code == QLatin1String("22007") || code == QLatin1String("22008"))
            return make(DbError::Other, invalidDateText());
        if (code == QLatin1String("22021"))
            return make(DbError::Other, nulCharacterText());
        // Insufficient resources on the server (class 53): its own English text goes to no user.
        if (code == QLatin1String("53100"))
            return make(DbError::DiskFull, message("DiskFullNotSaved"));
        if (code == QLatin1String("53200"))
            return make(DbError::ServerResources, message("ServerOutOfMemory"));
        if (code == QLatin1String("53300"))
            return make(DbError::ServerResources, message("ServerTooManyConnections"));
        if (code.startsWith(QLatin1String("53")))
            return make(DbError::ServerResources, message("ServerResourcesShort"));
        return make(DbError::Other, t.primary);
    }
    void registerFunctions(QSqlDatabase &, const int *) const override {}
    // Missing, or a cpbytes() of an earlier kind that this role may replace (one that counted by
    // the server's own conversion, which lacks characters the workstations' pages have).
    bool functionsMissing(clsConnection &c) const override
    {
        QSqlQuery q = c.exec(QStringLiteral(
                                 "SELECT count(*), coalesce(bool_or(proname = 'cpbytes' AND position(? in prosrc) = 0"
                                 " AND pg_has_role(proowner, 'USAGE')), false)"
                                 " FROM pg_proc WHERE proname IN ('cpbytes','getdate','newid','len','charindex')"
                                 " AND pronamespace = current_schema()::regnamespace"),
                             {QString::fromLatin1(kWidthRuleMark)}, "Schema");
        return !q.next() || q.value(0).toInt() < 5 || q.value(1).toBool();
    }
    void createFunctions(clsConnection &c, int widthPage) const override
    {
        QSqlQuery q = c.exec("SELECT 1 FROM pg_extension WHERE extname = 'citext'", {}, "Schema");
        if (!q.next())
            c.exec("CREATE EXTENSION IF NOT EXISTS citext", {}, "Schema");
        const QString cpbytes = cpbytesFunction(c, widthPage);
        const QStringList functions = {
            cpbytes,
            "CREATE OR REPLACE FUNCTION getdate() RETURNS text LANGUAGE sql STABLE AS "
            "$$ SELECT to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS') $$",
            "CREATE OR REPLACE FUNCTION newid() RETURNS text LANGUAGE sql VOLATILE AS "
            "$$ SELECT upper(gen_random_uuid()::text) $$",
            "CREATE OR REPLACE FUNCTION len(t text) RETURNS integer LANGUAGE sql IMMUTABLE AS "
            "$$ SELECT length(rtrim(t)) $$",
            "CREATE OR REPLACE FUNCTION charindex(needle text, haystack text) RETURNS integer LANGUAGE sql IMMUTABLE AS "
            "$$ SELECT position(lower(needle) in lower(haystack)) $$",
        };
        for (const QString &f : functions)
            c.exec(f, {}, "Schema");
    }
};

} // namespace

DbError sqliteError(int resultCode, const QString &primary, const QString &source)
{
    const auto make = [&](qint64 number, const QString &description) { return DbError(number, source, description); };
    switch (resultCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return make(DbError::LockTimeout, message("DatabaseBusy"));
    case SQLITE_FULL:
        return make(DbError::DiskFull, message("DiskFullNotSaved"));
    case SQLITE_READONLY:
        return make(DbError::Other, message("DatabaseReadOnly"));
    case SQLITE_IOERR:
        return make(DbError::Other, message("DatabaseFileIoError"));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return make(DbError::Other, message("DatabaseFileDamaged"));
    default:
        return make(DbError::Other, primary);
    }
}

DbEngine SqlDialect::engineFor(const QString &dataSource)
{
    return EmbeddedDatabase::isEmbedded(dataSource) ? DbEngine::SQLite : DbEngine::PostgreSQL;
}

QString SqlDialect::connectionLostText()
{
    return message("ConnectionLost");
}

QString SqlDialect::invalidDateText() { return message("DateInvalid"); }

QString SqlDialect::nulCharacterText()
{
    return message("TextHoldsNul");
}

const SqlDialect &SqlDialect::of(DbEngine engine)
{
    static const SqliteDialect lite;
    static const PostgresDialect pg;
    return engine == DbEngine::SQLite ? static_cast<const SqlDialect &>(lite) : pg;
}
