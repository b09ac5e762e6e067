/*
 * Finds processes by reading the links and state under /proc, and ends them with signals.
 * findByExecutable() supplies the ids that stop() takes; both filter with ownedByMe() and
 * isRunning(), and stop() checks again because a process may have ended in between.
 * startDetached() stands apart and leaves the new process to run on its own.
 */
#include "ProcessControl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ownedByMe(qint64 pid)
{
    struct stat st {};
    const QByteArray dir = "/proc/" + QByteArray::number(pid);
    return ::stat(dir.constData(), &st) == 0 && st.st_uid == ::getuid();
}

QString exeOf(qint64 pid)
{
    QString link = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    const QString deleted = QStringLiteral(" (deleted)");
    // The kernel adds " (deleted)" to the link once the file is gone; left on, the path would not
    // match.
    if (link.endsWith(deleted))
        link.chop(deleted.size());
    return link;
}

} // namespace

namespace ProcessControl {

QList<qint64> findByExecutable(const QString &executable)
{
    QList<qint64> found;
    const QFileInfo wantedInfo(executable);
    // canonicalFilePath() is empty for a file that does not exist, so the cleaned absolute path
    // stands in.
    const QString wanted = wantedInfo.canonicalFilePath().isEmpty() ? QDir::cleanPath(wantedInfo.absoluteFilePath())
                                                                    : wantedInfo.canonicalFilePath();
    const qint64 me = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok || pid == me || !ownedByMe(pid) || !isRunning(pid))
            continue;
        const QString exe = exeOf(pid);
        if (!exe.isEmpty() && (exe == wanted || exe == QDir::cleanPath(wantedInfo.absoluteFilePath())))
            found.append(pid);
    }
    return found;
}

bool isRunning(qint64 pid)
{
    // Signal 0 delivers nothing and only tests the process; EPERM means it exists but belongs to
    // another user.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return errno == EPERM;
    // a zombie has ended; its parent only has not collected it yet
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The process name stands in parentheses and may itself contain ")", so the last one counts:
    // in "7 (a) b) S 1" the state "S" is two characters after it.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || (line.at(close + 2) != 'Z' && line.at(close + 2) != 'X');
}

int stop(const QList<qint64> &pids, int graceMs)
{
    QList<qint64> mine;
    // kill() reads 0 and negative numbers as process groups, so such ids must not get through.
    for (qint64 pid : pids)
        if (pid > 0 && pid != ::getpid() && ownedByMe(pid) && isRunning(pid))
            mine.append(pid);
    for (qint64 pid : mine)
        ::kill(pid_t(pid), SIGTERM);
    auto waitAll = [&](int ms) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            bool any = false;
            // Polling is used because the wait calls of the system work only for child processes.
            for (qint64 pid : mine)
                any = any || isRunning(pid);
            if (!any || t.elapsed() >= ms)
                return !any;
            QThread::msleep(20);
        }
    };
    if (!waitAll(graceMs)) {
        for (qint64 pid : mine)
            if (isRunning(pid))
                ::kill(pid_t(pid), SIGKILL);
        waitAll(2000);
    }
    return int(mine.size());
}

bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder, QString *error)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setWorkingDirectory(workingFolder);
    p.setStandardInputFile(QProcess::nullDevice());
    if (p.startDetached())
        return true;
    if (error)
        *error = p.errorString();
    return false;
}

} // namespace ProcessControl
