// The embedded engine's store: each database is the file Data/<name>.db of the program folder.
//
// A backup is the live database file's bytes, copied by the kernel into a scratch file beside the
// backup, flushed once and renamed over the backup's name whole: at the speed of a file copy. The
// file alone is the whole database only when every commit in its write-ahead log has been put
// into it, so the log is checkpointed first, and the writer lock is held while the bytes are
// copied: no commit can reach the file meanwhile. When readers of older states keep the log from
// being put into the file, the copy goes through SQLite's online backup API instead (page by
// page, one consistent state). The copy is marked as a database without a log, so it stands alone.
//
// A restore holds the live database alone (it leaves the write-ahead log, which only the one user
// of a database may do, and takes the exclusive lock, so no other connection reads or writes it),
// copies the chosen file the same way into a scratch file beside the live one, checks the copy (a
// database at all, its integrity, the tables every database of the system has) and renames it over
// the live file. Any failure before the rename (a full disk included) leaves the live file as it
// was.
#include "DatabaseStore.h"

#include "DatabaseTarget.h"
#include "SqlDialect.h"
#include "SqliteErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/sendfile.h>
#include <unistd.h>

using namespace StoreSupport;
namespace dm = DatabaseMaintenance;

namespace {

const QString kSource = QStringLiteral("DatabaseMaintenance");

[[noreturn]] void raiseResult(int rc, const QString &engineText)
{
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        raise(dm::InUse, text("MaintenanceFileInUse"));
    const DbError e = sqliteError(rc, engineText, kSource);
    raise(e.number(), e.description());
}

// A write that found no room: the disk is full, the user's quota is used up, or the file may
// not grow any more.
bool noRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

[[noreturn]] void raiseWrite(int error, const QString &file)
{
    if (noRoom(error))
        raiseResult(SQLITE_FULL, QString());
    raise(DbError::Other, text("MaintenanceCannotWriteFile").arg(file, QString::fromLocal8Bit(std::strerror(error))));
}

// The bytes of a database file into an empty file; the copy is then marked as a database without
// a write-ahead log (the two format bytes of its header), so it stands alone. The kernel moves the
// bytes itself where it can (sendfile, across file systems too), else they pass through a block
// here. Every few megabytes the disk is asked to start writing what was copied, so that the flush
// which follows the copy finds little left to write.
void copyBytes(const QString &from, const QString &to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        raise(DbError::Other, text("MaintenanceCannotOpenFile").arg(from, QString::fromLocal8Bit(std::strerror(errno))));
    const int out = ::open(QFile::encodeName(to).constData(), O_RDWR | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        raiseWrite(error, to);
    }
    struct Close {
        int a, b;
        ~Close() { ::close(a); ::close(b); }
    } close{in, out};
    constexpr qint64 kWriteBehind = qint64(8) << 20;
    bool inKernel = true;
    QByteArray block;
    qint64 offset = 0;
    qint64 written = 0;   // what the disk was asked to write so far
    for (;;) {
        ssize_t n = 0;
        if (inKernel) {
            n = ::sendfile(out, in, nullptr, size_t(kWriteBehind));
            if (n < 0 && offset == 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                inKernel = false;
                continue;
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                raiseWrite(errno, to);
            }
        } else {
            if (block.isEmpty())
                block.resize(1 << 20);
            n = ::read(in, block.data(), size_t(block.size()));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                raise(DbError::Other, text("MaintenanceCannotOpenFile").arg(from, QString::fromLocal8Bit(std::strerror(errno))));
            }
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::pwrite(out, block.constData() + done, size_t(n - done), offset + done);
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    raiseWrite(errno, to);
                }
                done += w;
            }
        }
        if (n == 0)
            break;
        offset += n;
        if (offset - written >= kWriteBehind) {
            ::sync_file_range(out, written, offset - written, SYNC_FILE_RANGE_WRITE);
            written = offset;
        }
    }
    // Bytes 18 and 19: the formats of writing and reading; 2 is the write-ahead log, 1 without.
    char formats[2] = {0, 0};
    if (::pread(out, formats, 2, 18) == 2 && formats[0] == 2 && formats[1] == 2) {
        const char legacy[2] = {1, 1};
        if (::pwrite(out, legacy, 2, 18) != 2)
            raiseWrite(errno, to);
    }
}

class Sqlite {
public:
    Sqlite(const QString &file, int flags) { open(QFile::encodeName(file), flags, file); }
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
        int rc = sqlite3_prepare_v2(m_h, sql, -1, &st, nullptr);
        if (rc != SQLITE_OK)
            raiseResult(sqlite3_extended_errcode(m_h), error());
        QStringList values;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char *t = sqlite3_column_text(st, 0);
            values.append(t ? QString::fromUtf8(reinterpret_cast<const char *>(t)) : QString());
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            raiseResult(sqlite3_extended_errcode(m_h), error());
        return values;
    }
    QString value(const char *sql)
    {
        const QStringList v = column(sql);
        return v.isEmpty() ? QString() : v.first();
    }

private:
    Sqlite(const QByteArray &name, int flags, const QString &file) { open(name, flags, file); }
    void open(const QByteArray &name, int flags, const QString &file)
    {
        const int rc = sqlite3_open_v2(name.constData(), &m_h, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString engineText = m_h ? QString::fromUtf8(sqlite3_errmsg(m_h)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(m_h);
            m_h = nullptr;
            raise(DbError::Other, text("MaintenanceCannotOpenFile").arg(file, sqliteError(rc, engineText, kSource).description()));
        }
        sqlite3_busy_timeout(m_h, 3000);
    }

    sqlite3 *m_h = nullptr;
};

// Checks that an open file is a sound database of the system; raises NotABackup otherwise.
void checkBackup(Sqlite &db)
{
    QStringList integrity;
    QStringList tables;
    try {
        integrity = db.column("PRAGMA integrity_check");
        tables = db.column("SELECT name FROM sqlite_master WHERE type = 'table'");
    } catch (const DbError &e) {
        raise(dm::NotABackup, e.description());
    }
    if (integrity != QStringList{QStringLiteral("ok")})
        raise(dm::NotABackup, integrity.mid(0, 3).join('\n'));
    QSet<QString> present;
    for (const QString &t : tables)
        present.insert(t.toLower());
    for (const QString &t : expectedTables())
        if (!present.contains(t.toLower()))
            raise(dm::NotABackup, text("MaintenanceTableMissing").arg(t));
}

// Copies the whole source database into the empty scratch file, as it stands at one moment. The
// scratch keeps no journal and is not flushed page by page (it is no database of anybody's until
// it is complete, flushed once and renamed into place); afterwards it stands alone, without a
// write-ahead log.
void copyInto(Sqlite &source, const QString &scratch)
{
    Sqlite copy(scratch, SQLITE_OPEN_READWRITE);
    copy.column("PRAGMA journal_mode=OFF");
    copy.column("PRAGMA synchronous=OFF");
    sqlite3_backup *b = sqlite3_backup_init(copy.handle(), "main", source.handle(), "main");
    if (!b)
        raiseResult(sqlite3_extended_errcode(copy.handle()), copy.error());
    // The source's busy handler waits for a writer elsewhere to finish.
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        raiseResult(rc, copy.error());
    // The copied header may name the write-ahead log of the source.
    copy.column("PRAGMA journal_mode=DELETE");
}

// Holds the live database alone until the holder is closed: leaves the write-ahead log (which
// needs the only connection to the database) and takes the exclusive lock. InUse when another
// connection uses it; no holder when there is no live file.
std::unique_ptr<Sqlite> holdAlone(const QString &live)
{
    if (!QFileInfo::exists(live))
        return nullptr;
    auto holder = std::make_unique<Sqlite>(live, SQLITE_OPEN_READWRITE);
    QString mode;
    try {
        mode = holder->value("PRAGMA journal_mode=DELETE");
    } catch (const DbError &) {
    }
    if (mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        raise(dm::InUse, text("MaintenanceFileInUse"));
    try {
        holder->column("BEGIN EXCLUSIVE");
    } catch (const DbError &) {
        raise(dm::InUse, text("MaintenanceFileInUse"));
    }
    return holder;
}

// Copies the live database file's bytes while nothing can change them: every commit in the
// write-ahead log put into the file, then the writer lock held for the copy. The log is not
// emptied (cutting a long log back costs the disk more than the copy gains); the file alone holds
// the whole database once every frame of the log is in it and no other connection committed
// between that checkpoint and the lock, which the database's data version tells. False (nothing
// copied) when readers of an older state keep frames from reaching the file.
bool copyQuiet(Sqlite &source, const QString &live, const QString &scratch)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString before = source.value("PRAGMA data_version");
        // Nobody is waited for: a reader of an older state may keep it for as long as it likes,
        // and the online backup is quicker than a wait for it.
        int frames = 0;
        int inFile = 0;
        const int rc = sqlite3_wal_checkpoint_v2(source.handle(), "main", SQLITE_CHECKPOINT_PASSIVE, &frames, &inFile);
        if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY)
            raiseResult(rc, source.error());
        if (rc != SQLITE_OK || frames != inFile)
            continue;
        try {
            source.column("BEGIN IMMEDIATE");
        } catch (const DbError &) {
            raise(dm::InUse, text("MaintenanceFileInUse"));
        }
        if (source.value("PRAGMA data_version") == before) {
            try {
                copyBytes(live, scratch);
            } catch (...) {
                sqlite3_exec(source.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            source.column("ROLLBACK");
            return true;
        }
        source.column("ROLLBACK");
    }
    return false;
}

// A database file with its side files (log, shared memory, journal).
void removeWithSideFiles(const QString &file)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

void createWithSchema(const DatabaseTarget &target, const QString &name)
{
    createTables(target, name, [&] { removeWithSideFiles(target.sqliteFile(name)); });
}

class SqliteFileStore final : public DatabaseStore {
public:
    void backup(const DatabaseTarget &target, const QString &file) const override
    {
        const QString live = target.sqliteFile();
        if (!QFileInfo(live).isFile())
            raise(DbError::Other, text("MaintenanceDatabaseMissing").arg(target.database));
        Sqlite source(live, SQLITE_OPEN_READWRITE);
        auto scratch = scratchBeside(file);
        if (!copyQuiet(source, live, scratch->fileName()))
            copyInto(source, scratch->fileName());
        replaceFile(scratch->fileName(), file);
    }

    void restore(const DatabaseTarget &target, const QString &file) const override
    {
        if (!QFileInfo(file).isFile())
            raise(DbError::Other, text("MaintenanceFileMissing"));
        const QString live = target.sqliteFile();
        if (!QDir().mkpath(QFileInfo(live).absolutePath()))
            raise(dm::NoFolder, text("MaintenanceCannotMakeFolder").arg(QFileInfo(live).absolutePath()));
        const auto holder = holdAlone(live);
        auto scratch = scratchBeside(live);
        copyBytes(file, scratch->fileName());
        checkBackup(*Sqlite::unchanging(scratch->fileName()));
        replaceFile(scratch->fileName(), live);
        // The holder's connection belongs to the file replaced and goes with it.
    }

    bool exists(const DatabaseTarget &target, const QString &name) const override
    {
        return QFileInfo(target.sqliteFile(name)).isFile();
    }

    void create(const DatabaseTarget &target, const QString &name, bool replace) const override
    {
        if (!isValidName(name, target.engine))
            raise(dm::InvalidName, text("MaintenanceNameInvalid").arg(name));
        const QString file = target.sqliteFile(name);
        if (!QDir().mkpath(QFileInfo(file).absolutePath()))
            raise(dm::NoFolder, text("MaintenanceCannotMakeFolder").arg(QFileInfo(file).absolutePath()));
        if (!QFileInfo::exists(file)) {
            createWithSchema(target, name);
            return;
        }
        if (!replace)
            raise(dm::AlreadyExists, text("MaintenanceDatabaseExists").arg(name));
        // A new database is made beside the old one and put in its place whole.
        const QString fresh = name.left(100) + ".new-" + randomSuffix();
        createWithSchema(target, fresh);
        const QString freshFile = target.sqliteFile(fresh);
        try {
            {
                Sqlite made(freshFile, SQLITE_OPEN_READWRITE);
                made.column("PRAGMA journal_mode=DELETE");
            }
            const auto holder = holdAlone(file);
            replaceFile(freshFile, file);
        } catch (...) {
            removeWithSideFiles(freshFile);
            throw;
        }
    }

    bool takesFiles() const override { return true; }

    void attachFile(const DatabaseTarget &target, const QString &file, const QString &name) const override
    {
        if (!QFileInfo(file).isFile())
            raise(DbError::Other, text("MaintenanceFileMissing"));
        const QString live = target.sqliteFile(name);
        if (QFileInfo::exists(live))
            raise(dm::AlreadyExists, text("MaintenanceDatabaseExists").arg(name));
        if (!QDir().mkpath(QFileInfo(live).absolutePath()))
            raise(dm::NoFolder, text("MaintenanceCannotMakeFolder").arg(QFileInfo(live).absolutePath()));
        auto scratch = scratchBeside(live);
        copyBytes(file, scratch->fileName());
        checkBackup(*Sqlite::unchanging(scratch->fileName()));
        syncPath(scratch->fileName(), false);
        // Never over a database that appeared meanwhile.
        if (::link(QFile::encodeName(scratch->fileName()).constData(), QFile::encodeName(live).constData()) != 0)
            raise(errno == EEXIST ? qint64(dm::AlreadyExists) : qint64(DbError::Other),
                  text("MaintenanceCannotWriteFile").arg(live, QString::fromLocal8Bit(std::strerror(errno))));
        syncPath(QFileInfo(live).absolutePath(), true);
    }

    QStringList removeLeftovers(const DatabaseTarget &) const override { return {}; }
};

} // namespace

const DatabaseStore &sqliteFileStore()
{
    static const SqliteFileStore store;
    return store;
}
