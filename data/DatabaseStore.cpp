/*
 * Supplies the helpers the engine stores build on: raising errors, checking names, and putting
 * files in place durably. For a file, a store takes a scratch file beside the target, fills it and
 * hands it to replaceFile, which flushes, renames and flushes the folder. Failures leave as
 * DbError exceptions, so code after a raise is not reached.
 */
#include "DatabaseStore.h"

#include "MessageSource.h"
#include "Schema.h"
#include "SqlDialect.h"
#include "DatabaseTarget.h"
#include "clsConnection.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace StoreSupport {

void raise(qint64 number, const QString &description)
{
    throw DbError(number, QStringLiteral("DatabaseMaintenance"), description);
}

QString text(const char *key)
{
    const QString k = QString::fromLatin1(key);
    return MessageSource::sharedText(k);
}

QString randomSuffix()
{
    // Pads to eight hex digits, so 0x1f becomes "0000001f" and the suffix has a fixed length.
    return QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
}

QStringList expectedTables()
{
    static const char *const core[] = {"t_Sequence", "t_AllPicture", "t_User", "t_UserGroup", "t_FunctionRight",
                                       "t_QuestionType", "t_QuestionLibrary"};
    QSet<QString> registered;
    for (const QString &t : Schema::tableNames())
        registered.insert(t.toLower());
    // t_Sequence is required even if it is not registered; the other core tables count only when
    // the schema registers them. The comparison ignores case, but the spelling returned is that of
    // the list above.
    QStringList tables{QStringLiteral("t_Sequence")};
    for (const char *t : core) {
        const QString name = QString::fromLatin1(t);
        if (registered.contains(name.toLower()) && !tables.contains(name))
            tables.append(name);
    }
    return tables;
}

bool isValidName(const QString &name, DbEngine engine)
{
    if (name.trimmed().isEmpty() || name != name.trimmed() || name == "." || name == "..")
        return false;
    for (const QChar c : name)
        if (c == '/' || c == '\\' || c.unicode() < 0x20)
            return false;
    // The limit is in bytes, not characters: "ä" counts as two in UTF-8.
    return name.toUtf8().size() <= SqlDialect::of(engine).maxDatabaseNameBytes();
}

void syncPath(const QString &path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    // errno is saved at once, since the close below may overwrite it.
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0)
            error = errno;
        ::close(fd);
    }
    // A folder on a file system that cannot flush folders (EINVAL) is as lasting as it gets.
    if (error == 0 || (directory && error == EINVAL))
        return;
    // What the disk could not keep is no backup or database to rely on: a file system that finds
    // no room only now (a full disk, a used-up quota) says so here, others give their reason.
    if (error == ENOSPC || error == EDQUOT)
        raise(DbError::DiskFull, text("DiskFullNotSaved"));
    raise(DbError::Other, text("MaintenanceCannotWriteFile").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

void replaceFile(const QString &finished, const QString &target)
{
    // The contents must be on disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file. Flushing the folder afterwards makes the rename itself last.
    syncPath(finished, false);
    if (::rename(QFile::encodeName(finished).constData(), QFile::encodeName(target).constData()) != 0)
        raise(DbError::Other,
              text("MaintenanceCannotWriteFile").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    syncPath(QFileInfo(target).absolutePath(), true);
}

std::unique_ptr<QTemporaryFile> scratchBeside(const QString &target)
{
    const QFileInfo info(target);
    // Sharing the target's folder keeps both on one file system, which rename needs. For
    // "/data/x.db" the name is "/data/.x.db." plus six random characters.
    auto file = std::make_unique<QTemporaryFile>(info.absolutePath() + "/." + info.fileName() + ".XXXXXX");
    if (!file->open())
        raise(DatabaseMaintenance::NoFolder,
              text("MaintenanceCannotWriteInFolder").arg(info.absolutePath(), file->errorString()));
    // Closing keeps the file on disk under its name; it is deleted when the returned object is
    // destroyed.
    file->close();
    return file;
}

void createTables(const DatabaseTarget &target, const QString &name, const std::function<void()> &undo)
{
    try {
        clsConnection c;
        c.setConnectionString(target.connectionString(name));
        c.openOrRaise(true);
        c.releasePhysical();
    } catch (...) {
        // The connection is local to the try block and so is already destroyed when undo runs. An
        // undo that throws would replace the original error.
        undo();
        throw;
    }
}

} // namespace StoreSupport
