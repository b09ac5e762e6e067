/*
 * Has five subsystems register their tables in turn, foundation first; moving a call changes the
 * creation order.
 */
#include "ProgramSchema.h"

#include "CatalogueSchema.h"
#include "FoundationSchema.h"
#include "QuestionBankSchema.h"
#include "TestPapersSchema.h"
#include "UsersSchema.h"

void registerProgramSchema()
{
    registerFoundationSchema();
    registerQuestionBankSchema();
    registerUsersSchema();
    registerCatalogueSchema();
    registerTestPapersSchema();
}
