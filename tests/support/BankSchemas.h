#pragma once
// The tables a question-bank and paper fixture works on, registered as the program registers
// them: the foundation's, the users', the question bank's and the test papers'.
#include "FoundationSchema.h"
#include "QuestionBankSchema.h"
#include "TestPapersSchema.h"
#include "UsersSchema.h"

inline void registerBankSchemas()
{
    registerFoundationSchema();
    registerUsersSchema();
    registerQuestionBankSchema();
    registerTestPapersSchema();
}
