#include "UsersWindows.h"

#include "FormRegistry.h"
#include "frmUserGroup.h"

void registerUsersWindows(FormRegistry &registry)
{
    registry.registerClass(QStringLiteral("frmUserGroup"), [] { return new frmUserGroup(); });
}

void registerUsersWindows()
{
    registerUsersWindows(FormRegistry::instance());
}
