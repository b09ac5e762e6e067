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
        {QStringLiteral("QuestionTypeNo"), K::Text, QStringLiteral("txtQuestionTypeNo"), true, false, T::Trailing},
        {QStringLiteral("QuestionTypeName"), K::Text, QStringLiteral("txtQuestionTypeName"), false, false, T::Trailing},
        {QStringLiteral("TableName"), K::Text, QStringLiteral("txtTableName"), false, false, T::Trailing},
        {QStringLiteral("DefaultScore"), K::Double, QStringLiteral("tdbnbDefaultScore"), false, true},
        {QStringLiteral("QuestionTypeKind"), K::SmallInt, QStringLiteral("txtQuestionTypeKind")},
        {QStringLiteral("Remark"), K::Text, QStringLiteral("txtRemark"), false, true, T::Both},
    };
    d.checks = {
        {QStringLiteral("QuestionTypeNo"), false, true, QStringLiteral("QuestionTypeNoExist")},
        {QStringLiteral("QuestionTypeName"), true, true, QString()},
    };
    return d;
}

} // namespace

clsQuestionType::clsQuestionType(QObject *parent) : RecordBase(questionTypeDefinition(), parent) {}

bool clsQuestionType::DeleteRecord()
{
    if (recordCount() > 0)
        Prompt::critical(MessageSource::text(QStringLiteral("frmQuestionType"), QStringLiteral("QuestionTypeCannotDelete")),
                         g_AppTitle);
    return false;
}
