#include "QuestionBankWindows.h"

#include "FormRegistry.h"
#include "frmQuestionType.h"

void registerQuestionBankWindows(FormRegistry &registry)
{
    registry.registerClass(QStringLiteral("frmQuestionType"), [] { return new frmQuestionType(); });
}

void registerQuestionBankWindows()
{
    registerQuestionBankWindows(FormRegistry::instance());
}
