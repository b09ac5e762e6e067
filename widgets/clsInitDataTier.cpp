#include "clsInitDataTier.h"

#include "AppContext.h"
#include "ConnectionSettings.h"
#include "PromptDialogs.h"
#include "clsConnection.h"
#include "frmConnectionSetting.h"

#include <QCoreApplication>

clsInitDataTier *g_InitDataTier = nullptr;

clsInitDataTier::clsInitDataTier()
{
    // A child of the application, so its physical connection is closed at exit.
    if (!g_Connection)
        g_Connection = new clsConnection(QCoreApplication::instance());
    PromptDialogs::install();
    clsConnection::setFailureHook([] { frmConnectionSetting::ShowMe(); });
}

void clsInitDataTier::InitDataTier(const QString &strAppName)
{
    g_SettingsAppName = strAppName;
    clsConnection::setSessionLimits(SessionLimits::load(g_SettingsAppName));
    const QString visible = ConnectionSettings::load(g_SettingsAppName).visible.trimmed();
    if (visible == "True" || visible.isEmpty())
        ShowConnectionSetting();
    g_Connection->setConnectionString(ConnectionSettings::load(g_SettingsAppName).connectionString());
}

void clsInitDataTier::ShowConnectionSetting() { frmConnectionSetting::ShowMe(); }

QString clsInitDataTier::ConnectionString() const { return g_Connection->ConnectionString(); }

void clsInitDataTier::setConnectionString(const QString &value) { g_Connection->setConnectionString(value); }
