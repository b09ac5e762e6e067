#pragma once

// Registers the question bank's tables with the schema: the ten question types (with their
// built-in rows) and the question-library tree, each with its numbering row in t_Sequence.
// Called at start-up before the first connection opens; safe to call again.
void registerQuestionBankSchema();
