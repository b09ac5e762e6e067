#pragma once

#include <QString>
#include <functional>

class QIcon;
class QObject;

// Start-up and the way out of the main program.
namespace modPublic {

// The program's own icon (every window and dialog shows it, not the toolkit's).
QIcon ProgramIcon();

// The start-up procedure: program folder, title, data tier (with the connection dialog when the
// settings ask for it), the log-in window and, when the log-in is confirmed, the main window. Runs
// again from the start at re-login.
void Main();

// The super user still has the initial password: says why, then opens the password change with
// the typed password already in its old-password box. Done before the main window opens.
void ChangeInitialPassword(const QString &typedPassword);

// Ends the process at once: no window is asked or told.
void ExitApplication();

// Re-login: once the old main window is gone, runs the start-up procedure again from a queued
// call (not from inside the old window). When that start-up ends without a main window, the
// program ends. quitOnLastWindowClosed is restored to the given value afterwards.
void RestartAfterReLogin(QObject *oldMainWindow, bool quitOnLastWindowClosed);

// The procedure the re-login runs once the old main window is gone: Main unless replaced (tests
// put their own; an empty function restores Main).
void setRestartProcedure(std::function<void()> procedure);

// Starts another program of the installation as a process of its own, without arguments, in its
// folder, and does not wait for it; false when it could not be started. Tests put their own
// starter in (null restores the real one).
using ProgramStarter = std::function<bool(const QString &program)>;
void setProgramStarter(ProgramStarter starter);
bool StartProgram(const QString &program);

// Registers the tables of every subsystem with the schema (safe to call again).
void RegisterSchema();

// Makes every subsystem's windows known to the command router, which enables their commands
// (safe to call again).
void RegisterWindows();

} // namespace modPublic
