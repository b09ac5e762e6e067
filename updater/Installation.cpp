/*
 * Swaps files by renaming and lists what it did, so that the swaps can be undone. The caller makes
 * folders with createFolders(), writes to stagingPath() and hands the file to place(), which adds
 * to m_placed; commit() or rollback() then empties both lists. The destructor rolls back unless
 * m_done is set, so an early return in the caller undoes the work.
 */
#include "Installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString keptPath(const QString &target)
{
    for (int i = 0;; ++i) {
        const QString p = target + QStringLiteral(".upvelle-old") + (i ? QString::number(i) : QString());
        // isSymLink() catches a link whose target is gone, for which exists() is false. Taken
        // names count on: "a.upvelle-old", then "a.upvelle-old1".
        if (!QFileInfo::exists(p) && !QFileInfo(p).isSymLink())
            return p;
    }
}

} // namespace

Installation::~Installation()
{
    if (!m_done)
        rollback();
}

QString Installation::stagingPath(const QString &target)
{
    const QFileInfo fi(target);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".upvelle-new");
}

bool Installation::createFolders(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    QStringList missing;
    for (QString p = clean; !p.isEmpty() && !QFileInfo(p).exists(); p = QFileInfo(p).path()) {
        if (p == QFileInfo(p).path())
            break;
        // Walking upwards and prepending gives the outermost first: with "/p" there, "/p/a/b"
        // yields "/p/a", then "/p/a/b".
        missing.prepend(p);
    }
    for (const QString &p : missing) {
        if (!QDir().mkdir(p))
            return false;
        m_createdFolders.append(p);
    }
    return QFileInfo(clean).isDir();
}

bool Installation::place(const QString &staged, const QString &target, bool executable, QString *error)
{
    m_done = false;
    const QFileInfo old(target);
    QString kept;
    QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                     | QFileDevice::ReadOther;
    if (old.exists() || old.isSymLink()) {
        if (old.isDir()) {
            if (error)
                *error = QStringLiteral("a folder of that name exists");
            return false;
        }
        // A dangling link has no permissions to take over, so the defaults stay.
        if (old.exists())
            perms = old.permissions();
        kept = keptPath(target);
        if (!QFile::rename(target, kept)) {
            if (error)
                *error = QStringLiteral("the file in place cannot be moved aside");
            return false;
        }
    }
    if (executable)
        perms |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    QFile::setPermissions(staged, perms);
    if (!QFile::rename(staged, target)) {
        if (!kept.isEmpty())
            QFile::rename(kept, target);
        if (error)
            *error = QStringLiteral("the new file cannot take its name");
        return false;
    }
    m_placed.append(Placed{target, kept});
    return true;
}

void Installation::commit()
{
    for (const Placed &p : m_placed)
        if (!p.kept.isEmpty())
            QFile::remove(p.kept);
    m_placed.clear();
    m_createdFolders.clear();
    m_done = true;
}

void Installation::rollback()
{
    // Order matters when one target was placed twice: the second kept file is the first new one,
    // and undoing in list order would leave that in place of the original.
    for (qsizetype i = m_placed.size() - 1; i >= 0; --i) {
        const Placed &p = m_placed.at(i);
        QFile::remove(p.target);
        if (!p.kept.isEmpty())
            QFile::rename(p.kept, p.target);
    }
    m_placed.clear();
    for (qsizetype i = m_createdFolders.size() - 1; i >= 0; --i)
        QDir().rmdir(m_createdFolders.at(i));   // only when empty
    m_createdFolders.clear();
    m_done = true;
}
