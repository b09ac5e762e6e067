#pragma once
#include <QString>
#include <functional>

namespace AppContext {

// The one context object: process-wide values of the main program, which live for the whole run
// and survive a re-login. The program's long-standing global names below are its accessors.
struct Values {
    QString appPath;            // program folder with exactly one trailing '/'
    QString appTitle;           // application title (the text catalogue sets it)
    QString settingsAppName;    // name under which the connection settings are stored
    QString currentLoginName;   // set by the log-in check
    QString currentUserNo;      // set by the log-in check
    int currentUserLevel = 0;   // 1 super user, 2 administrator, 3 teacher, 4 other
};
Values &values();

} // namespace AppContext

extern QString &g_AppPath;
extern QString &g_AppTitle;
extern QString &g_SettingsAppName;
extern QString &g_CurrentLoginName;
extern QString &g_CurrentUserNo;
extern int &g_CurrentUserLevel;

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
