#include "modPublic.h"

#include "AppContext.h"
#include "FoundationSchema.h"
#include "MDIMainForm.h"
#include "UsersSchema.h"
#include "frmConnectionSetting.h"
#include "frmLogin.h"
#include "modLanguage.h"

namespace modPublic {

void RegisterSchema()
{
    registerFoundationSchema();
    registerUsersSchema();
}

void Main()
{
    g_AppPath = AppContext::programFolder();
    modLanguage::InitLanguage();
    RegisterSchema();
    if (!g_InitDataTier)
        g_InitDataTier = new clsInitDataTier();
    g_InitDataTier->InitDataTier(g_AppTitle);

    bool confirmed = false;
    {
        frmLogin login;
        login.exec();
        confirmed = login.OK;
    }
    if (!confirmed) {
        ExitApplication();
        return;
    }
    auto *main = new MDIMainForm();
    main->setAttribute(Qt::WA_DeleteOnClose);
    main->showMaximized();
}

void ExitApplication()
{
    delete g_InitDataTier;
    g_InitDataTier = nullptr;
    AppContext::exitProcess(0);
}

} // namespace modPublic
