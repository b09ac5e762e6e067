#pragma once
#include <QList>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/types.h>

// Server processes stopped (SIGSTOP) while this lives, as on a frozen machine: they answer nothing,
// while the system keeps their connections open and answers keepalives. Each is continued
// (SIGCONT) at the end whatever the test did meanwhile. Processes may be stopped from any thread.
class FrozenProcesses {
public:
    FrozenProcesses() = default;
    ~FrozenProcesses() { thaw(); }
    FrozenProcesses(const FrozenProcesses &) = delete;
    FrozenProcesses &operator=(const FrozenProcesses &) = delete;

    // Why this test may not stop the process, "" when it may (it runs as the super user or as the
    // server's owner).
    static QString whyNot(qint64 pid)
    {
        if (pid <= 0)
            return QStringLiteral("no server process");
        if (::kill(pid_t(pid), 0) == 0)
            return QString();
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    bool freeze(qint64 pid)
    {
        std::lock_guard lock(m_mutex);
        if (pid <= 0 || ::kill(pid_t(pid), SIGSTOP) != 0)
            return false;
        m_pids.append(pid);
        return true;
    }
    void thaw()
    {
        std::lock_guard lock(m_mutex);
        for (qint64 pid : std::as_const(m_pids))
            ::kill(pid_t(pid), SIGCONT);
        m_pids.clear();
    }

private:
    std::mutex m_mutex;
    QList<qint64> m_pids;
};
