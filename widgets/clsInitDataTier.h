#pragma once
#include <QString>

// The data tier: owns the shared connection and offers the connection dialog.
class clsInitDataTier {
public:
    clsInitDataTier();
    // Stores the settings name, shows the dialog when Visible is "True" or empty, and sets the
    // connection string built from the stored settings.
    void InitDataTier(const QString &strAppName);
    void ShowConnectionSetting();
    QString ConnectionString() const;
    void setConnectionString(const QString &value);
};

extern clsInitDataTier *g_InitDataTier;
