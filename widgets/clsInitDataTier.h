#pragma once
#include <QString>
#include <functional>

// The data tier: owns the shared connection and offers the connection dialog.
class clsInitDataTier {
public:
    clsInitDataTier();
    // Stores the settings name, shows the dialog when Visible is "True" or empty, and sets the
    // connection string built from the stored settings.
    void InitDataTier(const QString &strAppName);
    void ShowConnectionSetting();
    // The connection dialog wherever it is asked for: through `handler` when one is set (a test's
    // stand-in), otherwise the data tier's when there is one, otherwise the dialog itself.
    static void ShowConnectionSettingVia(const std::function<void()> &handler = {});
    QString ConnectionString() const;
    void setConnectionString(const QString &value);
};

extern clsInitDataTier *g_InitDataTier;
