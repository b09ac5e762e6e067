/*
 * Builds the question type window in its constructor, which is all the class itself adds to
 * DataWindow. It lays out one editor for each field of the record, hands a clsQuestionType to the
 * base class and ties the editors to the record's fields by name. After that set-up the window
 * runs on DataWindow's own code.
 */
#include "frmQuestionType.h"

#include "clsQuestionType.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

frmQuestionType::frmQuestionType(QWidget *parent) : DataWindow(QStringLiteral("frmQuestionType"), parent)
{
    // The Detail page: six fields with their labels.
    QFrame *frame = detailFrame();
    auto *form = new QGridLayout(frame);
    // Label and editor of a field get the same row number, so moving a field means changing both.
    auto label = [&](const char *name, int row) { addNamedLabel(form, QString::fromLatin1(name), row); };
    auto line = [&](const char *name, int row) {
        auto *e = new QLineEdit(frame);
        e->setObjectName(QString::fromLatin1(name));
        form->addWidget(e, row, 1);
        return e;
    };
    label("lblQuestionTypeNo", 0);
    label("lblQuestionTypeName", 1);
    label("lblTableName", 2);
    label("lblDefaultScore", 3);
    label("lblQuestionTypeKind", 4);
    label("lblRemark", 5);
    txtQuestionTypeNo = line("txtQuestionTypeNo", 0);
    txtQuestionTypeName = line("txtQuestionTypeName", 1);
    txtTableName = line("txtTableName", 2);
    tdbnbDefaultScore = new QDoubleSpinBox(frame);
    tdbnbDefaultScore->setObjectName(QStringLiteral("tdbnbDefaultScore"));
    // A QDoubleSpinBox ends at 99.99 unless told otherwise, so a score of 150 would be cut without
    // this range.
    tdbnbDefaultScore->setRange(0, 999999);
    tdbnbDefaultScore->setDecimals(2);
    tdbnbDefaultScore->setButtonSymbols(QAbstractSpinBox::NoButtons);
    form->addWidget(tdbnbDefaultScore, 3, 1);
    txtQuestionTypeKind = line("txtQuestionTypeKind", 4);
    // Read-only instead of disabled: the text can still be selected and copied.
    txtQuestionTypeKind->setReadOnly(true);
    txtRemark = new QPlainTextEdit(frame);
    txtRemark->setObjectName(QStringLiteral("txtRemark"));
    form->addWidget(txtRemark, 5, 1);
    form->setColumnStretch(1, 1);
    form->setRowStretch(5, 1);

    // Number, name and table are shown, never edited.
    for (QLineEdit *fixed : {txtQuestionTypeNo, txtQuestionTypeName, txtTableName}) {
        fixed->setEnabled(false);
        QPalette p = fixed->palette();
        // Set without a colour group, the grey also covers the disabled state, the one these
        // fields are in.
        p.setColor(QPalette::Base, QColor(0xE0, 0xE0, 0xE0));
        fixed->setPalette(p);
    }

    m_QuestionType = new clsQuestionType(this);
    setRecord(m_QuestionType);
    bindField(txtQuestionTypeNo, QStringLiteral("QuestionTypeNo"), 0);
    bindField(txtQuestionTypeName, QStringLiteral("QuestionTypeName"), 1);
    bindField(txtTableName, QStringLiteral("TableName"), 2);
    bindField(tdbnbDefaultScore, QStringLiteral("DefaultScore"), 3);
    bindField(txtQuestionTypeKind, QStringLiteral("QuestionTypeKind"), 4);
    bindField(txtRemark, QStringLiteral("Remark"), 5);
    // The three fields before it are disabled and cannot take the focus.
    setFirstField(tdbnbDefaultScore);
    setGridColumns({QStringLiteral("QuestionTypeNo"), QStringLiteral("QuestionTypeName"), QStringLiteral("TableName"),
                    QStringLiteral("DefaultScore"), QStringLiteral("QuestionTypeKind"), QStringLiteral("Remark")});
    finishSetUp();
}
