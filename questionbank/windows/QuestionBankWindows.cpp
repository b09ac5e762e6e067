/*
 * Registers factories for three question bank windows under their class names, so the registry can
 * create a window from its name; the version without arguments uses the shared registry instance.
 */
#include "QuestionBankWindows.h"

#include "FormRegistry.h"
#include "frmQuestion.h"
#include "frmQuestionLibrary.h"
#include "frmQuestionType.h"

void registerQuestionBankWindows(FormRegistry &registry)
{
    registry.registerClass(QStringLiteral("frmQuestionType"), [] { return new frmQuestionType(); });
    registry.registerClass(QStringLiteral("frmQuestionLibrary"), [] { return new frmQuestionLibrary(); });
    registry.registerClass(QStringLiteral("frmQuestion"), [] { return new frmQuestion(); });
}

void registerQuestionBankWindows()
{
    registerQuestionBankWindows(FormRegistry::instance());
}
