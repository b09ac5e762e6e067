#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// Running copies of a program, found through /proc, and their stopping and starting.
namespace ProcessControl {

// The processes of the current user whose executable is `executable` (compared by resolved path,
// also when the file has been replaced or deleted since the process started).
QList<qint64> findByExecutable(const QString &executable);

// Asks each process to end (SIGTERM), waits up to `graceMs` for all of them, then ends the ones
// still running (SIGKILL) and waits for them briefly. Returns the processes that were running.
// Only processes of the current user are touched.
int stop(const QList<qint64> &pids, int graceMs);

// True while the process exists and has not ended (an ended child awaiting its parent counts as
// ended).
bool isRunning(qint64 pid);

// Starts a program on its own (not a child to wait for), with arguments passed as they are (no
// shell). False with the reason in `error` when it cannot be started.
bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder,
                   QString *error = nullptr);

} // namespace ProcessControl
