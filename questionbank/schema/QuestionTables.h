#pragma once
#include <QList>
#include <QString>

// The ten question types and their table pairs: for each type (index 0 to 9 = QuestionTypeNo - 1)
// its question table t_Web<Type>Question, its rich-part table t_<Type>Question and its content
// parts. Every part has a text column and a picture column in the question table, a column named
// like the text column in the rich-part table, a content buffer and the stem of its picture names.
//
// A part is plain when its text column is not empty; otherwise the picture column and the
// rich-part column apply. A question has a rich-part row exactly when at least one part is rich.
namespace QuestionTables {

// The seventeen content buffers of the editor and the question record. Answer parts of several
// types share one buffer (Answer: types 6, 8, 9 and 10).
enum class Buffer {
    QuestionText,
    ExplainText,
    SingleA, SingleB, SingleC, SingleD, SingleE,
    MultiA, MultiB, MultiC, MultiD, MultiE, MultiF,
    FillEmpty,
    Read,
    Answer,
    Composition,
};
constexpr int BufferCount = 17;

struct Part {
    QString textColumn;      // in both tables
    QString pictureColumn;   // in the question table
    Buffer buffer;
    QString stem;            // picture name = stem + QuestionNo (+ extension)
};

struct TypeTables {
    int typeNo = 0;              // 1 to 10
    QString questionTable;       // t_Web<Type>Question
    QString richTable;           // t_<Type>Question
    QList<Part> parts;           // question text, explanation, then options or answer
    bool hasChoices = false;     // ChoiceCount and the answer letters (types 1 and 2)
    bool hasAnswerPart = false;  // the Answer column is the answer part (types 4 to 10)
};

constexpr int TypeCount = 10;

// By type index 0 to 9; nullptr outside.
const TypeTables *byIndex(int typeIndex);
// By QuestionTypeNo 1 to 10 (its text form as well); nullptr for anything else.
const TypeTables *byTypeNo(int typeNo);
const TypeTables *byTypeNo(const QString &typeNo);
// By either table's name, compared without case; nullptr when it names none of the twenty. Table
// names that come from data go through this before they reach a statement.
const TypeTables *byTableName(const QString &table);

// All twenty table names (question tables first).
QStringList allTableNames();

} // namespace QuestionTables
