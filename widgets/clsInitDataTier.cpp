/*
 * Sets up the shared connection and the callbacks it needs from the user interface, then applies
 * the stored settings. The constructor has to run first, as the other methods use g_Connection
 * without a check. InitDataTier may stop in the modal connection dialog before it sets the
 * connection string.
 */
#include "clsInitDataTier.h"

#include "AppContext.h"
#include "ConnectionSettings.h"
#include "PromptDialogs.h"
#include "clsConnection.h"
#include "frmConnectionSetting.h"

#include "modLanguage.h"
#include "Schema.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

clsInitDataTier *g_InitDataTier = nullptr;

namespace {
// The creation of a new database's tables shows a busy cursor and a progress window: on a server
// it takes several seconds, and the program would otherwise look hung.
void showCreationProgress(int done, int total)
{
    // Widgets may be created only in a QApplication and on its thread; elsewhere the creation goes
    // on without a window.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())
        || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    // Kept between calls and null again after the delete, so a later creation opens a new window.
    // With a total of 40, the call (0, 40) opens it and (40, 40) removes it.
    static QPointer<QProgressDialog> window;
    if (done < total && !window) {
        window = new QProgressDialog(modLanguage::GetMessageText(QString(), QStringLiteral("CreatingTables")), QString(),
                                     0, total);
        window->setObjectName(QStringLiteral("SchemaProgress"));
        window->setWindowTitle(g_AppTitle);
        window->setCancelButton(nullptr);
        window->setMinimumDuration(0);
        window->setWindowModality(Qt::ApplicationModal);
        // On reaching its maximum a progress dialog would reset and hide itself; here the last
        // call deletes it.
        window->setAutoClose(false);
        window->setAutoReset(false);
        window->show();
        // Override cursors stack up, so this one is paired with the restore in the last call.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    if (!window)
        return;
    window->setValue(done);
    if (done >= total) {
        delete window.data();
        QApplication::restoreOverrideCursor();
        return;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

clsInitDataTier::clsInitDataTier()
{
    // A child of the application, so its physical connection is closed at exit.
    if (!g_Connection)
        g_Connection = new clsConnection(QCoreApplication::instance());
    PromptDialogs::install();
    clsConnection::setFailureHook([] { frmConnectionSetting::ShowMe(); });
    Schema::setCreationProgress(showCreationProgress);
}

void clsInitDataTier::InitDataTier(const QString &strAppName)
{
    g_SettingsAppName = strAppName;
    clsConnection::setSessionLimits(SessionLimits::load(g_SettingsAppName));
    // A missing value counts as "True", so the dialog appears when nothing has been stored yet.
    const QString visible = ConnectionSettings::load(g_SettingsAppName).visible.trimmed();
    if (visible == "True" || visible.isEmpty())
        ShowConnectionSetting();
    // Loaded again because the dialog may have saved other values since the first load.
    g_Connection->setConnectionString(ConnectionSettings::load(g_SettingsAppName).connectionString());
}

void clsInitDataTier::ShowConnectionSetting() { frmConnectionSetting::ShowMe(); }

void clsInitDataTier::ShowConnectionSettingVia(const std::function<void()> &handler)
{
    if (handler)
        handler();
    else if (g_InitDataTier)
        g_InitDataTier->ShowConnectionSetting();
    else
        frmConnectionSetting::ShowMe();
}

QString clsInitDataTier::ConnectionString() const { return g_Connection->ConnectionString(); }

void clsInitDataTier::setConnectionString(const QString &value) { g_Connection->setConnectionString(value); }
