#pragma once
#include "DataWindow.h"

class clsQuestionType;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;

// The question types: the ten types in the list, a type's default score and remark editable on
// the Detail page. New, Delete, Print and Preview do nothing; Query changes nothing.
class frmQuestionType : public DataWindow {
    Q_OBJECT
public:
    explicit frmQuestionType(QWidget *parent = nullptr);

    clsQuestionType *m_QuestionType = nullptr;
    QLineEdit *txtQuestionTypeNo = nullptr;
    QLineEdit *txtQuestionTypeName = nullptr;
    QLineEdit *txtTableName = nullptr;
    QDoubleSpinBox *tdbnbDefaultScore = nullptr;
    QLineEdit *txtQuestionTypeKind = nullptr;
    QPlainTextEdit *txtRemark = nullptr;
};
