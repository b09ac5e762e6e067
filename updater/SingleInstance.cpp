#include "SingleInstance.h"

#include <QDir>
#include <QStandardPaths>
#include <unistd.h>

QString SingleInstance::defaultLockPath()
{
    // The user's own runtime folder (not writable by others), else the temporary folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::tempPath();
    return folder + QStringLiteral("/upvelle-%1.lock").arg(::getuid());
}

SingleInstance::SingleInstance(const QString &lockPath) : m_lock(std::make_unique<QLockFile>(lockPath))
{
    m_lock->setStaleLockTime(0);   // stale only when its process has ended
}

bool SingleInstance::acquire()
{
    return m_lock->isLocked() || m_lock->tryLock(0);
}
