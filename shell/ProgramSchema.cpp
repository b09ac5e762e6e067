#include "ProgramSchema.h"

#include "FoundationSchema.h"
#include "QuestionBankSchema.h"
#include "TestPapersSchema.h"
#include "UsersSchema.h"

void registerProgramSchema()
{
    registerFoundationSchema();
    registerQuestionBankSchema();
    registerUsersSchema();
    registerTestPapersSchema();
}
