/*
 * Ties three window names to functions that make a new window at each call, so the registry can
 * open a window by name; the overload without arguments uses the shared registry.
 */
#include "TestPaperWindows.h"

#include "FormRegistry.h"
#include "frmEditTestPaper.h"
#include "frmShowTestPaper.h"
#include "frmTestPaperPreview.h"

void registerTestPaperWindows(FormRegistry &registry)
{
    registry.registerClass(QStringLiteral("frmShowTestPaper"), [] { return new frmShowTestPaper(); });
    registry.registerClass(QStringLiteral("frmTestPaperPreview"), [] { return new frmTestPaperPreview(); });
    registry.registerClass(QStringLiteral("frmEditTestPaper"), [] { return new frmEditTestPaper(); });
}

void registerTestPaperWindows()
{
    registerTestPaperWindows(FormRegistry::instance());
}
