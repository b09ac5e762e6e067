/*
 * Keeps the process-wide values in one function-local static and binds the global names to its
 * fields as references, so both routes read and write the same storage. File paths are built on
 * programFolder(), which works the folder out anew at each call and lets an override win. Exits go
 * through a replaceable hook; without one the process ends on the spot.
 */
#include "AppContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>

AppContext::Values &AppContext::values()
{
    static Values v;
    return v;
}

QString &g_AppPath = AppContext::values().appPath;
QString &g_AppTitle = AppContext::values().appTitle;
QString &g_SettingsAppName = AppContext::values().settingsAppName;
QString &g_CurrentLoginName = AppContext::values().currentLoginName;
QString &g_CurrentUserNo = AppContext::values().currentUserNo;
int &g_CurrentUserLevel = AppContext::values().currentUserLevel;

namespace AppContext {
namespace {
QString &overrideFolder()
{
    static QString f;
    return f;
}
ExitHook &exitHook()
{
    static ExitHook h;
    return h;
}
QString withSlash(QString f)
{
    if (!f.endsWith('/'))
        f += '/';
    return f;
}
} // namespace

QString programFolder()
{
    if (!overrideFolder().isEmpty())
        return withSlash(overrideFolder());
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    QFileInfo info(dir);
    if (!info.isWritable()) {
        QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        if (data.isEmpty())
            data = QDir::homePath() + "/.local/share/quorin";
        QDir().mkpath(data);
        dir = data;
    }
    // cleanPath drops a trailing slash except at the root, so "/" and "/opt/x/" both come out with
    // one.
    return withSlash(QDir::cleanPath(dir));
}

void setProgramFolder(const QString &folder) { overrideFolder() = folder; }

QString path(const QString &relative) { return programFolder() + relative; }

void setExitHook(ExitHook hook) { exitHook() = std::move(hook); }

// _Exit runs no static destructors or atexit handlers, so anything to be kept must be written
// before.
void exitProcessNow(int code) { std::_Exit(code); }

void exitProcess(int code)
{
    if (exitHook()) {
        exitHook()(code);
        return;
    }
    exitProcessNow(code);
}

} // namespace AppContext
