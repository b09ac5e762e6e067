#include "SingleInstance.h"

#include <QDir>
#include <unistd.h>

QString SingleInstance::defaultLockPath()
{
    return QDir::tempPath() + QStringLiteral("/upvelle-%1.lock").arg(::getuid());
}

SingleInstance::SingleInstance(const QString &lockPath) : m_lock(std::make_unique<QLockFile>(lockPath))
{
    m_lock->setStaleLockTime(0);   // stale only when its process has ended
}

bool SingleInstance::acquire()
{
    return m_lock->isLocked() || m_lock->tryLock(0);
}
