#pragma once
#include "RecordBase.h"

// The question types: the ten fixed rows of t_QuestionType. An administrator changes only a type's
// default score and remark; the program never adds or deletes a type (DeleteRecord refuses).
class clsQuestionType : public RecordBase {
    Q_OBJECT
public:
    explicit clsQuestionType(QObject *parent = nullptr);

    QString QuestionTypeNo() const { return text(QStringLiteral("QuestionTypeNo")); }
    void setQuestionTypeNo(const QString &v) { setValue(QStringLiteral("QuestionTypeNo"), v); }
    QString QuestionTypeName() const { return text(QStringLiteral("QuestionTypeName")); }
    void setQuestionTypeName(const QString &v) { setValue(QStringLiteral("QuestionTypeName"), v); }
    QString TableName() const { return text(QStringLiteral("TableName")); }
    void setTableName(const QString &v) { setValue(QStringLiteral("TableName"), v); }
    double DefaultScore() const { return number(QStringLiteral("DefaultScore")); }
    void setDefaultScore(double v) { setValue(QStringLiteral("DefaultScore"), v); }
    int QuestionTypeKind() const { return value(QStringLiteral("QuestionTypeKind")).toInt(); }
    void setQuestionTypeKind(int v) { setValue(QStringLiteral("QuestionTypeKind"), v); }
    QString Remark() const { return text(QStringLiteral("Remark")); }
    void setRemark(const QString &v) { setValue(QStringLiteral("Remark"), v); }

    // The list of every type, ordered by number.
    RowSet *DataSource() { return RecordBase::DataSource(QStringLiteral("t_QuestionType"), QStringLiteral("*"), {}, {}, {}); }
    using RecordBase::DataSource;

    // True when another row holds the trimmed type number.
    bool CheckQuestionTypeNo() { return !check(QStringLiteral("QuestionTypeNo")).passed(); }
    // "QuestionTypeNameIsEmpty", "QuestionTypeNameIsExist" or "".
    QString CheckQuestionTypeName() { return check(QStringLiteral("QuestionTypeName")).key; }

    // Types are never deleted: with rows in the list the refusal is shown; always False.
    bool DeleteRecord() override;
};
