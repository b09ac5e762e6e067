// The import wizard offscreen on both engines: opened from the menu and from the paper list, the
// properties check, the type order, one ticked library, and an import driven through its buttons.
#include "ImportTestSupport.h"

#include "FormRegistry.h"
#include "NavigationTree.h"
#include "frmImport.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

using namespace importtest;

namespace {

// Each test gets its own fixture and at most one import window, built when open() is first called.
// Tests drive the window through its public widgets and its engine, then read back prompts, widget
// state and database rows.
class ImportWindowTest : public ImportFixture {
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        registerImportWindow();
    }
    void TearDown() override
    {
        // The window goes first, while what the base fixture set up still exists. Its engine holds
        // the work folder and a callback into this fixture.
        if (m_window)
            delete m_window;
        ImportFixture::TearDown();
    }
    // The first call builds and configures the window; later calls reuse it and only run ShowMe
    // with the new status.
    frmImport *open(const QString &status)
    {
        if (!m_window) {
            m_window = new frmImport();
            m_window->engine().setWorkFolder(m_work);
            // The callback captures this fixture and collects the paths in m_shown, so a test
            // opens no outside viewer for them.
            m_window->engine().setShowWorkCopy([this](const QString &p) { m_shown << p; });
        }
        m_window->ShowMe(status, {});
        return m_window;
    }
    // Walks the whole tree, nested items included, and returns the first item whose key matches,
    // or nullptr when there is none.
    QTreeWidgetItem *node(const QString &key)
    {
        for (QTreeWidgetItemIterator it(m_window->tvwQuestionLibrary); *it; ++it)
            if (NavigationTree::nodeKey(*it) == key)
                return *it;
        return nullptr;
    }
    // ASSERT_NE leaves only this helper when the key is missing; the calling test records a fatal
    // failure but runs on.
    void tick(const QString &key)
    {
        QTreeWidgetItem *n = node(key);
        ASSERT_NE(n, nullptr) << key.toStdString();
        n->setCheckState(0, Qt::Checked);
    }
    // A QPointer turns null if the window is destroyed elsewhere, so TearDown cannot delete it
    // twice.
    QPointer<frmImport> m_window;
};

TEST_P(ImportWindowTest, MenuAndPaperListOpenTheirPages)
{
    EXPECT_TRUE(FormRegistry::instance().hasClass("frmImport")) << "the menu items are enabled by the registration";
    frmImport *w = open("importquestion");
    EXPECT_EQ(w->windowTitle(), "试题导入");
    EXPECT_EQ(w->SSTab->currentIndex(), 1);
    EXPECT_TRUE(w->cmdImport->isEnabled());
    EXPECT_FALSE(w->cmdNext->isEnabled());
    EXPECT_TRUE(w->optImportQuestion->isChecked());
    EXPECT_EQ(w->cmdImport->text(), "开始导入");
    EXPECT_EQ(w->txtBuilder->text(), "wang");
    EXPECT_EQ(w->lstOrder->count(), 10);
    EXPECT_EQ(w->lstOrder->item(0)->text(), "单选题");
    EXPECT_EQ(w->tdbgScore->model()->headerData(0, Qt::Horizontal).toString(), "题目类型");
    EXPECT_NE(node("Library_0004_4"), nullptr);

    // The same window is switched from question to paper import, so page, title and both buttons
    // have to be reset by ShowMe.
    w->ShowMe("ImportTestPaper", {});
    EXPECT_EQ(w->windowTitle(), "试卷导入");
    EXPECT_EQ(w->SSTab->currentIndex(), 0);
    EXPECT_TRUE(w->cmdNext->isEnabled());
    EXPECT_FALSE(w->cmdImport->isEnabled());
    EXPECT_TRUE(w->optImportTestPaper->isChecked());
}

TEST_P(ImportWindowTest, ThePropertiesCheckRefusesWithItsMessagesAndFillsTheHeader)
{
    frmImport *w = open("ImportTestPaper");
    // A valid period of several months keeps the date check quiet while the table below tests the
    // other fields.
    w->tdbdtValidate->setDate(QDate(2026, 9, 1));
    w->tdbtmValidate->setTime(QTime(8, 0));
    w->tdbdtInvalidTime->setDate(QDate(2027, 1, 31));
    w->tdbtmInvalidTime->setTime(QTime(8, 0));
    struct Case {
        const char *name, *degree;
        int total, pass;
        const char *message;
    };
    // The rows follow the order of the checks. In the third, a pass score of 60 also exceeds the
    // total of 0, yet only the message about the total may appear. Three blanks count as an empty
    // name.
    const Case cases[] = {
        {"   ", "0", 100, 60, "试卷名称不能为空"},
        {"卷", "abc", 100, 60, "试卷的难度只能选择或输入数字"},
        {"卷", "0", 0, 60, "试卷总分不能小于或等于0"},
        {"卷", "0", 100, 0, "通过分数不能小于或等于0"},
        {"卷", "0", 100, 101, "通过分数不能大于试卷的总分"},
    };
    for (const Case &c : cases) {
        // A new recorder for each case keeps earlier messages out of the comparison, which demands
        // exactly one prompt per click.
        Prompt::Recorder prompts;
        w->txtTestPaperName->setText(QString::fromUtf8(c.name));
        w->cboDegree->setCurrentText(QLatin1String(c.degree));
        w->tdbnbTatol->setValue(c.total);
        w->tdbnbPassNumeric->setValue(c.pass);
        QTest::mouseClick(w->cmdNext, Qt::LeftButton);
        EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(c.message)}) << c.message;
        EXPECT_EQ(w->SSTab->currentIndex(), 0);
    }
    // Valid from equal to valid until is refused; one second earlier passes.
    w->txtTestPaperName->setText(" 期末 ");
    // A halfway value tells the rounding rules apart: to even gives 2, half up would give 3.
    w->cboDegree->setCurrentText("2.5");
    w->tdbnbTatol->setValue(100);
    // A pass score equal to the total is allowed; 101 of 100 was refused above.
    w->tdbnbPassNumeric->setValue(100);
    w->tdbdtInvalidTime->setDate(QDate(2026, 9, 1));
    {
        Prompt::Recorder prompts;
        QTest::mouseClick(w->cmdNext, Qt::LeftButton);
        EXPECT_EQ(prompts.texts(), QStringList{"停用时间不能小于或等于启用时间！"});
        EXPECT_EQ(prompts.requests().value(0).title, "Error");
    }
    w->tdbtmInvalidTime->setTime(QTime(8, 0, 1));
    w->cboTestPaperType->setCurrentIndex(2);
    Prompt::Recorder prompts;
    QTest::mouseClick(w->cmdNext, Qt::LeftButton);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(w->SSTab->currentIndex(), 1);
    EXPECT_TRUE(w->cmdPrevious->isEnabled());
    EXPECT_TRUE(w->cmdImport->isEnabled());
    // The blanks around the entered name are gone by the time it reaches the engine.
    EXPECT_EQ(w->engine().TestPaperName, "期末");
    EXPECT_EQ(w->engine().Degree, 2) << "2.5 to even";
    EXPECT_EQ(w->engine().PassScore, 100);
    EXPECT_EQ(w->engine().TestPaperType, "Exercise");
    EXPECT_EQ(w->engine().ValidTime, "2026-09-01 08:00:00");

    QTest::mouseClick(w->cmdPrevious, Qt::LeftButton);
    EXPECT_EQ(w->SSTab->currentIndex(), 0);
    EXPECT_FALSE(w->cmdImport->isEnabled());

    // Enter and the arrows walk the property fields; in the degree box Down moves, it does not choose.
    QApplication::setActiveWindow(w);
    w->txtTestPaperName->setFocus();
    w->cboDegree->setCurrentText("0");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Focus may sit in the combo box itself or in a child such as its line editor, so both are
    // accepted.
    EXPECT_TRUE(w->cboDegree->hasFocus() || w->cboDegree->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(w->cboDegree->currentText(), "0");
    EXPECT_TRUE(w->tdbdtValidate->hasFocus() || w->tdbdtValidate->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_TRUE(w->cboDegree->hasFocus() || w->cboDegree->isAncestorOf(QApplication::focusWidget()));
}

TEST_P(ImportWindowTest, TypeOrderButtonsAndOneTickedLibrary)
{
    frmImport *w = open("ImportTestPaper");
    w->lstOrder->setCurrentRow(0);
    QTest::mouseClick(w->cmdMovePrevious, Qt::LeftButton);
    EXPECT_EQ(w->lstOrder->item(0)->text(), "单选题") << "the first cannot move up";
    // The refused move left row 0 selected, so this click takes the same entry to row 1 and the
    // selection follows it.
    QTest::mouseClick(w->cmdMoveNext, Qt::LeftButton);
    EXPECT_EQ(w->lstOrder->item(1)->text(), "单选题");
    EXPECT_EQ(w->lstOrder->currentRow(), 1);
    w->lstOrder->setCurrentRow(9);
    const QString last = w->lstOrder->item(9)->text();
    QTest::mouseClick(w->cmdMoveNext, Qt::LeftButton);
    EXPECT_EQ(w->lstOrder->item(9)->text(), last);

    // The second tick must clear the first, leaving a single target library.
    tick("Library_0001_2");
    tick("Library_0003_3");
    EXPECT_EQ(node("Library_0001_2")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(node("Library_0003_3")->checkState(0), Qt::Checked);
}

TEST_P(ImportWindowTest, ImportThroughTheButtons)
{
    frmImport *w = open("ImportQuestion");
    {
        Prompt::Recorder prompts;
        // Neither file nor library is chosen yet, so the single prompt shows which check comes
        // first.
        QTest::mouseClick(w->cmdImport, Qt::LeftButton);
        EXPECT_EQ(prompts.texts(), QStringList{"请先输入要导入的文件的路径!"}) << "the file is asked for before the library";
        EXPECT_EQ(prompts.requests().value(0).title, "系统警告");
    }
    const QString path = write({table(captions("4问答题", 10), {generalRow("问一", "答一"), generalRow("问二", "答二")})});
    {
        Prompt::Recorder prompts;
        // The answer has to be queued before the click, because the button asks for the path while
        // the click is being handled.
        prompts.answerValue(path);
        QTest::mouseClick(w->cmdSelectFile, Qt::LeftButton);
        EXPECT_EQ(w->txtFileName->text(), path);
    }
    {
        Prompt::Recorder prompts;
        tick("Root_Library_1");
        QTest::mouseClick(w->cmdImport, Qt::LeftButton);
        EXPECT_EQ(prompts.texts(), QStringList{"题库集和根节点是不可以导入资料的,请正确选择导入的题库!"});
    }
    Prompt::Recorder prompts;
    tick("Library_0003_3");
    QTest::mouseClick(w->cmdImport, Qt::LeftButton);
    EXPECT_EQ(prompts.texts(), QStringList{"导入成功!"});
    // One table with two question rows was written, hence two records under the ticked library,
    // and a progress value of 2.
    EXPECT_EQ(count("SELECT count(*) FROM t_WebAnswerQuestion WHERE ParentNode = '0003'"), 2);
    EXPECT_EQ(w->PB->value(), 2);
    EXPECT_TRUE(w->cmdImport->isEnabled());

    // A paper through the whole wizard.
    w->ShowMe("ImportTestPaper", {});
    // File and library are not chosen again: the paper import relies on both surviving the switch
    // of mode.
    w->txtTestPaperName->setText("单元测验");
    QTest::mouseClick(w->cmdNext, Qt::LeftButton);
    // The recorder from the question import is still active; without clearing, its success message
    // would make the list two entries long.
    prompts.clear();
    QTest::mouseClick(w->cmdImport, Qt::LeftButton);
    EXPECT_EQ(prompts.texts(), QStringList{"导入成功!"});
    EXPECT_EQ(text("SELECT TestPaperName FROM t_TestPaper"), "单元测验");
    EXPECT_EQ(count("SELECT count(*) FROM t_TestPaperDetail"), 2);
}

// GoogleTest runs TEST_P bodies only for an instantiated suite, so this line is what makes the
// tests above run.
QUORIN_BOTH_ENGINES(ImportWindowTest);

} // namespace
