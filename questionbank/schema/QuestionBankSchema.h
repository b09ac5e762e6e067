#pragma once

// Registers the question bank's tables with the schema: the ten question types (with their
// built-in rows), the question-library tree and the ten pairs of question tables (question table
// and rich-part table, see QuestionTables.h), each numbered table with its row in t_Sequence.
// Called at start-up before the first connection opens; safe to call again.
void registerQuestionBankSchema();

#include <QList>
#include <QString>

// The ten built-in question types (numbers 1 to 10) with the table that holds their questions.
struct BuiltInQuestionType {
    int no;
    QString name;
    QString table;
};
const QList<BuiltInQuestionType> &builtInQuestionTypes();
