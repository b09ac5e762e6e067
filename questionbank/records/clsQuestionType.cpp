/*
 * Describes the question-type table to RecordBase as data: columns with their controls and
 * trimming, plus the checks asked for by column name. The constructor hands this definition over,
 * and the class's accessors look columns up by the same strings, so renaming one here means
 * renaming it there.
 */
#include "clsQuestionType.h"

#include "AppContext.h"
#include "MessageSource.h"
#include "Prompt.h"

namespace {

RecordBase::Definition questionTypeDefinition()
{
    using K = RecordBase::Kind;
    using T = RecordBase::Trim;
    RecordBase::Definition d;
    d.table = QStringLiteral("t_QuestionType");
    d.messageGroup = QStringLiteral("frmQuestionType");
    d.orderBy = QStringLiteral("QuestionTypeNo");
    d.columns = {
        {.name = QStringLiteral("QuestionTypeNo"), .control = QStringLiteral("txtQuestionTypeNo"), .number = true,
         .trim = T::Trailing},
        {.name = QStringLiteral("QuestionTypeName"), .control = QStringLiteral("txtQuestionTypeName"),
         .trim = T::Trailing},
        {.name = QStringLiteral("TableName"), .control = QStringLiteral("txtTableName"), .trim = T::Trailing},
        {.name = QStringLiteral("DefaultScore"), .kind = K::Double, .control = QStringLiteral("tdbnbDefaultScore"),
         .editable = true},
        {.name = QStringLiteral("QuestionTypeKind"), .kind = K::SmallInt,
         .control = QStringLiteral("txtQuestionTypeKind")},
        {.name = QStringLiteral("Remark"), .control = QStringLiteral("txtRemark"), .editable = true, .trim = T::Both},
    };
    // The number has its own key for a duplicate and is not marked required; the name must be both
    // filled and unique.
    d.checks = {
        {.column = QStringLiteral("QuestionTypeNo"), .unique = true, .existKey = QStringLiteral("QuestionTypeNoExist")},
        {.column = QStringLiteral("QuestionTypeName"), .required = true, .unique = true},
    };
    return d;
}

} // namespace

clsQuestionType::clsQuestionType(QObject *parent) : RecordBase(questionTypeDefinition(), parent) {}

bool clsQuestionType::DeleteRecord()
{
    // An empty list has nothing to refuse, so no message appears. The base class's DeleteRecord is
    // not called on either path.
    if (recordCount() > 0)
        Prompt::critical(MessageSource::text(QStringLiteral("frmQuestionType"), QStringLiteral("QuestionTypeCannotDelete")),
                         g_AppTitle);
    return false;
}
