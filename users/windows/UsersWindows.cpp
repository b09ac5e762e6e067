/*
 * Ties the class names of the user windows to functions that create them, so no window is built
 * until the registry calls its function. The form without an argument uses the shared registry
 * from FormRegistry::instance().
 */
#include "UsersWindows.h"

#include "FormRegistry.h"
#include "frmEditPW.h"
#include "frmExportUser.h"
#include "frmImportUser.h"
#include "frmUser.h"
#include "frmUserGroup.h"

void registerUsersWindows(FormRegistry &registry)
{
    registry.registerClass(QStringLiteral("frmUserGroup"), [] { return new frmUserGroup(); });
    registry.registerClass(QStringLiteral("frmUser"), [] { return new frmUser(); });
    registry.registerClass(QStringLiteral("frmEditPW"), [] { return new frmEditPW(); });
    registry.registerClass(QStringLiteral("frmImportUser"), [] { return new frmImportUser(); });
    registry.registerClass(QStringLiteral("frmExportUser"), [] { return new frmExportUser(); });
}

void registerUsersWindows()
{
    registerUsersWindows(FormRegistry::instance());
}
