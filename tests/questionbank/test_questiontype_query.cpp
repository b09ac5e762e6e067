// The query key of a data window, on the question types: F3 opens the query builder over the
// window's fields, its condition filters the list, and the refresh key clears it again.
#include "BankTestKit.h"
#include "FoundationSchema.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "RecordSetModel.h"
#include "ModalWindows.h"
#include "TestDatabase.h"
#include "clsQuestionType.h"
#include "frmQuestionType.h"
#include "modLanguage.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Holds the window between the test body and TearDown. SetUp registers the texts and both schemas
// before the base class sets up, and TearDown goes in reverse: window, base class, texts.
class QuestionTypeQueryTest : public EngineTest {
protected:
    void SetUp() override
    {
        startChineseTexts();
        registerFoundationSchema();
        registerQuestionBankSchema();
        EngineTest::SetUp();
    }
    void TearDown() override
    {
        // The window goes first, while the base class still holds what SetUp made. If the test
        // stopped before creating it, or it was destroyed earlier, the QPointer is null and delete
        // does nothing.
        delete m_window.data();
        EngineTest::TearDown();
        endChineseTexts();
    }

    // Counts straight from the table with a bound score, so the expected number does not depend on
    // the window's model or filter.
    int typesScoringAbove(double score)
    {
        return scalarOnAnother(database(), "SELECT COUNT(*) FROM t_QuestionType WHERE DefaultScore > ?", {score}).toInt();
    }

    QPointer<frmQuestionType> m_window;
};

TEST_P(QuestionTypeQueryTest, QueryKeyFiltersTheListAndRefreshClearsIt)
{
    Prompt::Recorder prompts;
    m_window = new frmQuestionType;
    frmQuestionType *w = m_window;
    ASSERT_TRUE(w->ShowMe(QStringLiteral("List"), {QString()}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QApplication::setActiveWindow(w);
    const int all = w->gridModel()->rowCount();
    ASSERT_EQ(all, 10);
    const int expected = typesScoringAbove(2);
    // The count must lie strictly between 0 and 10; otherwise a filter that drops everything or
    // does nothing could pass.
    ASSERT_GT(expected, 0);
    ASSERT_LT(expected, all);

    bool shown = false;
    // Set up before F3 is sent, because shown is checked as soon as that key click returns.
    whenModal([&](QWidget *dialog) {
        shown = true;
        auto *field = dialog->findChild<QComboBox *>("cboQueryFieldList");
        auto *comparison = dialog->findChild<QComboBox *>("cboArithmeticCondition");
        auto *value = dialog->findChild<QLineEdit *>("txtQueryValue");
        EXPECT_EQ(field->itemText(0), "题型编号");
        field->setCurrentText("默认分数");
        comparison->setCurrentIndex(0);            // 大于
        value->setText("两分");                     // not a number: refused in the dialog
        QTest::keyClick(value, Qt::Key_F5);
        value->setText("2");
        // A second F5, yet the filter checked below has one condition: the refused value must
        // leave nothing behind.
        QTest::keyClick(value, Qt::Key_F5);
        QTest::keyClick(value, Qt::Key_F3);
    }, true);
    w->grid()->setFocus();
    QTest::keyClick(w->grid(), Qt::Key_F3);
    ASSERT_TRUE(shown);
    EXPECT_EQ(prompts.texts(), QStringList({modLanguage::GetMessageText("", "QueryValueNotNumber")}));
    EXPECT_EQ(w->record()->Filter(), "DefaultScore > 2");
    EXPECT_EQ(w->gridModel()->rowCount(), expected);
    // The count alone would pass with the wrong rows, so each row's own score is checked too.
    const int score = w->gridModel()->columnOf("DefaultScore");
    for (int row = 0; row < w->gridModel()->rowCount(); ++row)
        EXPECT_GT(w->gridModel()->index(row, score).data(RecordSetModel::ValueRole).toDouble(), 2.0);

    QTest::keyClick(w->grid(), Qt::Key_F4);
    EXPECT_EQ(w->record()->Filter(), "");
    EXPECT_EQ(w->gridModel()->rowCount(), all);
}

QUORIN_BOTH_ENGINES(QuestionTypeQueryTest);

} // namespace
