#pragma once

// Registers the question bank's tables with the schema: the ten question types (with their
// built-in rows) and the question-library tree, each with its numbering row in t_Sequence.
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
