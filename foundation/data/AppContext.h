#pragma once
#include <QString>
#include <functional>

// Process-wide values of the main program. They live for the whole run and survive a re-login.
// Names follow the program's long-standing globals so every module reads the same ones.
extern QString g_AppPath;            // program folder with exactly one trailing '/'
extern QString g_AppTitle;           // application title (the text catalogue sets it)
extern QString g_SettingsAppName;    // name under which the connection settings are stored
extern QString g_CurrentLoginName;   // set by the log-in check
extern QString g_CurrentUserNo;      // set by the log-in check
extern int g_CurrentUserLevel;       // 1 super user, 2 administrator, 3 teacher, 4 other

namespace AppContext {

// The folder the program keeps its files in: the executable's folder, or the per-user data folder
// when that cannot be written. Always ends with '/'.
QString programFolder();

// Overrides the program folder (tests point it at a temporary folder). Empty restores the default.
void setProgramFolder(const QString &folder);

// A path below the program folder ("Config.ini", "SysImage/", "Data/QuorinDB.db").
QString path(const QString &relative);

// Ends the process at once, without asking any window. Tests replace the hook; with a test hook
// installed the call returns to the caller after the hook ran, so callers return right after it.
using ExitHook = std::function<void(int code)>;
void setExitHook(ExitHook hook);
[[noreturn]] void exitProcessNow(int code);  // the real exit, used when no hook is set
void exitProcess(int code);

} // namespace AppContext
