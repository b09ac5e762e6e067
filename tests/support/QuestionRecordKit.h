#pragma once
// A new question opened in the question record, for the tests that save questions through it.
#include "clsQuestion.h"

#include <QString>

// Opens a new question of the type (index 0 to 9) in the library, its parts read from the buffers.
inline void startNewQuestion(clsQuestion &q, int typeIndex, const QString &library)
{
    q.g_QuestionType = typeIndex;
    q.AutoParentNode = library;
    q.setParentNode(library);
    q.DataSource(q.type().questionTable, QStringLiteral("*"), QString());
    q.g_blnNewRecord = true;
    q.ReadRecord();
}
