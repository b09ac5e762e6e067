#pragma once
#include <QLockFile>
#include <QString>
#include <memory>

// Keeps the updater to one running instance per user: the first instance holds a lock file for
// its whole life; a later one finds it held (by a live process) and ends.
class SingleInstance {
public:
    // The lock of this user's updater.
    static QString defaultLockPath();

    explicit SingleInstance(const QString &lockPath = defaultLockPath());
    // True when this process now holds the lock (a lock left by a process that has ended is taken
    // over).
    bool acquire();

private:
    std::unique_ptr<QLockFile> m_lock;
};
