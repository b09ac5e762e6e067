// The paper editor driven offscreen on both engines: opened from the paper list, its pages and
// their controls, a question removed and another added and saved, the property checks, the locks
// of an examined paper, and closing with and without unsaved changes.
#include "ComposerFixture.h"
#include "FormRegistry.h"
#include "ModalWindows.h"
#include "Prompt.h"
#include "RecordSetModel.h"
#include "RowSet.h"
#include "TestPaperWindows.h"
#include "clsEditTestPaper.h"
#include "clsQuestion.h"
#include "frmEditTestPaper.h"
#include "frmShowQuestionDetail.h"
#include "frmShowTestPaper.h"
#include "frmQuestion.h"
#include "modPublic.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

namespace {

// The fixture seeds one paper, P1, with three questions and drives the real window through mouse
// clicks, key presses and a few direct setters. Prompts go to a Prompt::Recorder, whose answer has
// to be set before the click, because the question is asked and answered inside that click.
class EditPaperWindowTest : public ComposerBankTest {
protected:
    void SetUp() override
    {
        ComposerBankTest::SetUp();
        registerTestPaperWindows(FormRegistry::instance());
        // InvalidTime is NULL on purpose: the window has to show an open end as 9999-12-31
        // 11:59:59. TatolScore 100 is the paper's own figure and need not match the scores of its
        // questions, which add up to 30.
        exec("INSERT INTO t_TestPaper (TestPaperNo, TestPaperName, ValidTime, InvalidTime, PassScore, TatolScore, "
             "Degree, BuildDate, Builder, Remark, TestPaperType, QuestionLibraryNo) VALUES ('P1', '期中考试', "
             "'2026-09-01 08:05:09', NULL, 60, 100, 0, '2026-08-20 00:00:00', 'teacher', '第一次', 'HomeWork', '0001')");
        // The last number is the OrderIndex of the question's type, so M001 with 0 stands before
        // S001 and S002 with 1. Tests that use row 0 of the list rely on M001 being there. The
        // scores give 10 + 12 + 8 = 30.
        for (const auto &[no, type, score, order] : std::initializer_list<std::tuple<const char *, const char *, int, int>>{
                 {"S001", "1", 10, 1}, {"S002", "1", 12, 1}, {"M001", "2", 8, 0}})
            exec("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, Degree, QuestionLibraryNo, "
                 "Score, QuestionPath, ParentNode, OrderIndex) VALUES ('P1', ?, ?, 0, '0001', ?, '代数→方程', '0003', ?)",
                 {no, type, score, order});
    }
    void TearDown() override
    {
        // The recorder must outlive UnloadAllForms, which may ask about changes a test left
        // behind. The windows go before the base fixture is torn down, so none of them is left
        // open on a bank that has ended.
        Prompt::Recorder quiet;   // unsaved changes are dropped at the end of a test
        quiet.answer(Prompt::No);
        FormRegistry::instance().UnloadAllForms(true);
        QApplication::processEvents();
        ComposerBankTest::TearDown();
    }

    // Returns null when the registry holds no window of this type under the name, so callers
    // assert the result first. The window is made the active one because keyboard focus, and with
    // it the hasFocus checks, depends on that.
    frmEditTestPaper *open()
    {
        FormRegistry::instance().ShowMe("frmEditTestPaper", "Modify", {"P1"});
        auto *w = qobject_cast<frmEditTestPaper *>(FormRegistry::instance().form("frmEditTestPaper"));
        if (w) {
            w->resize(1000, 700);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            QApplication::setActiveWindow(w);
        }
        return w;
    }
    void click(QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Changes the page as a user would, by clicking the middle of the tab. This suits pages 0 and
    // 1; page 2 is hidden at first and is reached through cmdNew, since a hidden tab has no
    // rectangle to click. The ASSERT leaves this helper, not the calling test.
    void page(frmEditTestPaper *w, int index)
    {
        QTabBar *bar = w->SSTab->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_EQ(w->currentPage(), index);
    }
    // Clicks the cell of the question in the grid.
    void clickQuestion(QTableView *grid, RecordSetModel *model, const QString &no, int column = 4)
    {
        RowSet *rs = model->rowSet();
        // The row number in the row set is used as the row of the model, so both must count the
        // rows alike. Column 4 is the default because it holds the question text; column 0 carries
        // the tick, which a click there could change.
        for (int r = 0; r < rs->recordCount(); ++r)
            if (NzText(rs->valueAt(r, rs->requireField("QuestionNo"))) == no) {
                // visualRect answers in viewport coordinates, so the click is sent to the viewport
                // and not to the grid itself.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(model->index(r, column)).center());
                return;
            }
        // The failure is recorded but the test goes on, with whatever row was current before.
        ADD_FAILURE() << "no row " << no.toStdString();
    }
    // Searches breadth first and compares the parent's text too, because a type name such as 单选题
    // can stand under more than one library node. A top-level item has no parent and so cannot
    // match. Returns null when nothing fits.
    QTreeWidgetItem *treeItem(QTreeWidget *tree, const QString &text, const QString &parentText)
    {
        QList<QTreeWidgetItem *> pending;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            pending << tree->topLevelItem(i);
        while (!pending.isEmpty()) {
            QTreeWidgetItem *item = pending.takeFirst();
            if (item->text(0) == text && item->parent() && item->parent()->text(0) == parentText)
                return item;
            for (int c = 0; c < item->childCount(); ++c)
                pending << item->child(c);
        }
        return nullptr;
    }
    // Sorted by number and not by OrderIndex, so a changed type order does not disturb the
    // comparison.
    QStringList storedQuestions()
    {
        QStringList out;
        for (const QStringList &r : rows("SELECT QuestionNo FROM t_TestPaperDetail WHERE TestPaperNo = 'P1' ORDER BY QuestionNo"))
            out << r.first();
        return out;
    }
};

TEST_P(EditPaperWindowTest, OpensFromThePaperListWithThePaperShown)
{
    FormRegistry::instance().ShowMe("frmShowTestPaper", "List", {QString()});
    auto *list = qobject_cast<frmShowTestPaper *>(FormRegistry::instance().form("frmShowTestPaper"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    QApplication::setActiveWindow(list);
    list->tdbGrid->setFocus();
    // Return acts on the current row of the list, so this also expects P1 to be current without a
    // click.
    QTest::keyClick(list->tdbGrid, Qt::Key_Return);
    auto *w = qobject_cast<frmEditTestPaper *>(FormRegistry::instance().form("frmEditTestPaper"));
    ASSERT_NE(w, nullptr) << "Enter in the list opens the paper";
    EXPECT_EQ(w->record()->TestpaperNo(), "P1");

    EXPECT_EQ(w->windowTitle(), "编辑试卷");
    EXPECT_EQ(w->SSTab->tabText(0), "试卷基本资料");
    EXPECT_EQ(w->SSTab->tabText(1), "试卷题目明细");
    EXPECT_FALSE(w->SSTab->isTabVisible(2));
    EXPECT_EQ(w->currentPage(), 0);
    EXPECT_EQ(w->cmdSaveTestPaper->text(), "保存试卷");
    EXPECT_EQ(w->txtTestPaperName->text(), "期中考试");
    // The table stores the word HomeWork while the box shows its Chinese label; a save turns the
    // label back into the word.
    EXPECT_EQ(w->cboTestPaperType->currentText(), "作业") << "HomeWork";
    EXPECT_EQ(w->cboDegree->currentText(), "0");
    EXPECT_EQ(w->tdbnbTatol->value(), 100);
    EXPECT_EQ(w->tdbnbPassNumeric->value(), 60);
    EXPECT_EQ(w->txtRemark->text(), "第一次");
    EXPECT_EQ(w->tdbdtValidate->date(), QDate(2026, 9, 1));
    EXPECT_EQ(w->tdbtmValidate->time(), QTime(8, 5, 9));
    EXPECT_EQ(w->tdbdtInvalidTime->date(), QDate(9999, 12, 31)) << "no end of validity";
    EXPECT_EQ(w->tdbtmInvalidTime->time(), QTime(11, 59, 59));
    // All ten types are listed, those the paper uses first in their stored order: multiple choice
    // has index 0 and single choice 1.
    ASSERT_EQ(w->lstOrder->count(), 10);
    EXPECT_EQ(w->lstOrder->item(0)->text(), "多选题");
    EXPECT_EQ(w->lstOrder->item(1)->text(), "单选题");
    EXPECT_EQ(w->txtCount->text(), "3");
    // This is the sum of the question scores, 10 + 12 + 8, and is kept apart from the paper's
    // total of 100 checked above.
    EXPECT_EQ(w->txtTatolScore->text(), "30");
    EXPECT_EQ(w->questionModel()->rowCount(), 3);
    EXPECT_EQ(w->tdbgQuestion->model()->headerData(4, Qt::Horizontal).toString(), "题目内容");
    EXPECT_FALSE(w->cmdNew->isEnabled()) << "page 0";
    EXPECT_FALSE(w->cmdDetail->isEnabled());
    // Filling the controls must not count as an edit, or closing an untouched paper would ask
    // about saving.
    EXPECT_FALSE(w->hasUnsavedChanges());

    // Enter and the arrows walk the property fields; in the degree list Down moves, it does not choose.
    QApplication::setActiveWindow(w);
    w->txtTestPaperName->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Focus may be reported by the combo box or by the line edit inside it, so both are accepted.
    // The date field further down is checked in the same way.
    EXPECT_TRUE(w->cboDegree->hasFocus() || w->cboDegree->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(w->cboDegree->currentText(), "0");
    EXPECT_TRUE(w->tdbdtValidate->hasFocus() || w->tdbdtValidate->isAncestorOf(QApplication::focusWidget()));

    // The type order: the first item does not move up, the second does.
    w->lstOrder->setCurrentRow(0);
    // On row 0 the button must leave the order as it is. From row 1 it swaps the two items, and
    // the selection moves along to row 0, so repeated clicks keep carrying the same type upwards.
    click(w->cmdMovePrevious);
    EXPECT_EQ(w->lstOrder->item(0)->text(), "多选题");
    w->lstOrder->setCurrentRow(1);
    click(w->cmdMovePrevious);
    EXPECT_EQ(w->lstOrder->item(0)->text(), "单选题");
    EXPECT_EQ(w->lstOrder->currentRow(), 0);
    EXPECT_TRUE(w->hasUnsavedChanges());
}

TEST_P(EditPaperWindowTest, ADoubleClickShowsTheQuestion)
{
    frmEditTestPaper *w = open();
    ASSERT_NE(w, nullptr);
    page(w, 1);
    QStringList shown;
    // The handler is set up before the double click because a modal dialog does not return control
    // until it is closed. It notes what the dialog was given and then closes it; without the close
    // the test would hang.
    whenModal([&](QWidget *dialog) {
        if (auto *detail = qobject_cast<frmShowQuestionDetail *>(dialog))
            shown << detail->g_ParentNode << detail->g_QuestionTypeNo << detail->g_QuestionNo;
        dialog->close();
    });
    Prompt::Recorder prompts;
    RecordSetModel *m = w->questionModel();
    const QRect cell = w->tdbgQuestion->visualRect(m->index(0, 4));
    // An item view takes a double click as one only on the cell that was pressed before it, hence
    // the plain click on the same cell first.
    QTest::mouseClick(w->tdbgQuestion->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w->tdbgQuestion->viewport(), Qt::LeftButton, {}, cell.center());
    // M001 is in row 0 thanks to its type order. The exact list also shows that the dialog opened
    // once, since a second opening would add three more entries.
    EXPECT_EQ(shown, QStringList({"0003", "2", "M001"}));
}

TEST_P(EditPaperWindowTest, AQuestionRemovedAndAnotherAddedAreSaved)
{
    frmEditTestPaper *w = open();
    ASSERT_NE(w, nullptr);
    Prompt::Recorder prompts;
    page(w, 1);
    EXPECT_TRUE(w->cmdNew->isEnabled());
    EXPECT_TRUE(w->cmdDelete->isEnabled());
    EXPECT_TRUE(w->cmdDetail->isEnabled());

    clickQuestion(w->tdbgQuestion, w->questionModel(), "S002");
    prompts.answer(Prompt::Yes);
    click(w->cmdDelete);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, "真的要删除该道题目吗？");
    EXPECT_EQ(w->txtCount->text(), "2");
    EXPECT_EQ(w->txtDeleteCount->text(), "1");
    // The removed S002 had 12 points: 30 - 12 = 18. The three figures follow at once, before
    // anything is saved.
    EXPECT_EQ(w->txtTatolScore->text(), "18");

    click(w->cmdNew);
    ASSERT_EQ(w->currentPage(), 2);
    // On the adding page the save button for the chosen questions takes the place of the one for
    // the paper, so the paper cannot be saved by click from here.
    EXPECT_TRUE(w->cmdSaveQuestion->isVisible());
    EXPECT_FALSE(w->cmdSaveTestPaper->isVisible());
    QTreeWidgetItem *single = treeItem(w->tvwQuestionLibrary, "单选题", "方程");
    ASSERT_NE(single, nullptr);
    single->setCheckState(0, Qt::Checked);
    click(w->cmdGetQuestion);
    RecordSetModel *cand = w->candidateModel();
    // The offer contains all ten single choice questions of this node, among them S001, which the
    // paper already holds.
    ASSERT_EQ(cand->rowCount(), 10);
    // Everything but S007 is unticked, since saving a ticked question that is already in the paper
    // is refused. In this grid the tick is in column 3, while the paper's own question list has it
    // in column 0.
    for (int r = 0; r < cand->rowCount(); ++r)
        if (NzText(cand->rowSet()->valueAt(r, cand->rowSet()->requireField("QuestionNo"))) != "S007")
            cand->setData(cand->index(r, 3), Qt::Unchecked, Qt::CheckStateRole);
    click(w->cmdSaveQuestion);
    EXPECT_EQ(w->currentPage(), 1);
    EXPECT_FALSE(w->SSTab->isTabVisible(2));
    // The list shows four rows though the paper counts three questions: S002 stays as a row marked
    // for removal until the save, next to S001, M001 and the new S007.
    EXPECT_EQ(w->questionModel()->rowCount(), 4);
    EXPECT_EQ(w->txtCount->text(), "3");

    // Dropping the earlier requests lets the next check prove that the save showed one message and
    // nothing else.
    prompts.clear();
    click(w->cmdSaveTestPaper);
    ASSERT_EQ(prompts.requests().size(), 1) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(prompts.requests().at(0).text, "保存成功");
    EXPECT_EQ(storedQuestions(), QStringList({"M001", "S001", "S007"}));
    EXPECT_EQ(scalar("SELECT QuestionLibraryNo FROM t_TestPaperDetail WHERE QuestionNo = 'S007'"), "0001");
    // After the save the list is loaded afresh, so the row of the removed S002 is gone and 4 rows
    // become 3.
    EXPECT_EQ(w->questionModel()->rowCount(), 3) << "the list is read again";
    EXPECT_FALSE(w->hasUnsavedChanges());
}

TEST_P(EditPaperWindowTest, ThePropertiesAreCheckedBeforeASave)
{
    frmEditTestPaper *w = open();
    ASSERT_NE(w, nullptr);
    struct Case {
        const char *what;
        std::function<void()> change;
        const char *message;
    };
    // The changes start from a valid paper. A total of 0 also falls below the pass score of 60, so
    // that case fixes the order of the checks: the total is complained about first. The pass score
    // of 101 is just one above the total of 100.
    const Case cases[] = {
        {"blank name", [&] { w->txtTestPaperName->setText("   "); }, "试卷名称不能为空"},
        {"degree", [&] { w->cboDegree->setEditText("难"); }, "试卷的难度只能选择或输入数字"},
        {"total", [&] { w->tdbnbTatol->setValue(0); }, "试卷总分不能小于或等于0"},
        {"pass over total", [&] { w->tdbnbPassNumeric->setValue(101); }, "通过分数不能大于试卷的总分"},
        {"times equal",
         [&] {
             w->tdbdtInvalidTime->setDate(w->tdbdtValidate->date());
             w->tdbtmInvalidTime->setTime(w->tdbtmValidate->time());
         },
         "停用时间不能小于或等于启用时间！"},
    };
    for (const Case &c : cases) {
        // Loading the paper again before the change clears what the previous case typed, so a
        // message can come from the present case alone.
        w->record()->setTestpaperNo("P1");
        w->LoadPaper();
        c.change();
        Prompt::Recorder prompts;
        click(w->cmdSaveTestPaper);
        ASSERT_EQ(prompts.requests().size(), 1) << c.what;
        EXPECT_EQ(prompts.requests().at(0).text, c.message) << c.what;
        // A successful save sets BuildDate anew, so the old date shows that the refused one did
        // not touch the header.
        EXPECT_EQ(scalar("SELECT BuildDate FROM t_TestPaper WHERE TestPaperNo = 'P1'"), "2026-08-20 00:00:00") << c.what;
    }

    // A pass score equal to the total passes; the kind is stored by its word.
    w->LoadPaper();
    // 100 out of 100 is the edge of the rule: the pass score may reach the total but not exceed
    // it.
    w->tdbnbPassNumeric->setValue(100);
    w->cboTestPaperType->setCurrentIndex(2);
    Prompt::Recorder prompts;
    click(w->cmdSaveTestPaper);
    EXPECT_EQ(prompts.texts(), QStringList({"保存成功"}));
    EXPECT_EQ(scalar("SELECT PassScore FROM t_TestPaper WHERE TestPaperNo = 'P1'"), "100");
    EXPECT_EQ(scalar("SELECT TestPaperType FROM t_TestPaper WHERE TestPaperNo = 'P1'"), "Exercise");
    // The start time goes through separate date and time fields; its seconds, 09, must survive the
    // way there and back.
    EXPECT_EQ(scalar("SELECT ValidTime FROM t_TestPaper WHERE TestPaperNo = 'P1'"), "2026-09-01 08:05:09");
}

TEST_P(EditPaperWindowTest, AnExaminedPaperLocksItsPropertiesAndQuestions)
{
    // A row in t_Examine is what makes a paper examined. It is inserted before the window opens so
    // that the controls are already locked when it appears.
    exec("INSERT INTO t_Examine (ExamineNo, TestPaperNo) VALUES ('E1', 'P1')");
    frmEditTestPaper *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->examined());
    // The casts give the list one element type; with mixed pointer types the loop could not deduce
    // it.
    for (QWidget *locked : {static_cast<QWidget *>(w->cboTestPaperType), static_cast<QWidget *>(w->txtTestPaperName),
                            static_cast<QWidget *>(w->cboDegree), static_cast<QWidget *>(w->tdbnbTatol),
                            static_cast<QWidget *>(w->tdbnbPassNumeric), static_cast<QWidget *>(w->txtRemark),
                            static_cast<QWidget *>(w->lstOrder), static_cast<QWidget *>(w->cmdMovePrevious),
                            static_cast<QWidget *>(w->cmdMoveNext)})
        EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
    // Within this loop the name open is a widget and hides the fixture's open().
    for (QWidget *open : {static_cast<QWidget *>(w->tdbdtValidate), static_cast<QWidget *>(w->tdbtmInvalidTime),
                          static_cast<QWidget *>(w->cmdSaveTestPaper), static_cast<QWidget *>(w->cmdSetScore)})
        EXPECT_TRUE(open->isEnabled()) << open->objectName().toStdString();
    page(w, 1);
    EXPECT_FALSE(w->cmdNew->isEnabled());
    EXPECT_FALSE(w->cmdModify->isEnabled());
    EXPECT_FALSE(w->cmdDelete->isEnabled());
    EXPECT_TRUE(w->cmdDetail->isEnabled());

    // The tick of a question stays; its score and the validity change and are saved.
    RecordSetModel *m = w->questionModel();
    // The model itself refuses the tick, so the lock does not depend on the disabled buttons. The
    // score in column 5 is still accepted.
    EXPECT_FALSE(m->setData(m->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(m->setData(m->index(0, 5), QStringLiteral("9")));
    // Row 0 is M001, whose score rises from 8 to 9: 10 + 12 + 9 = 31.
    EXPECT_EQ(w->txtTatolScore->text(), "31");
    w->tdbdtInvalidTime->setDate(QDate(2026, 12, 31));
    Prompt::Recorder prompts;
    click(w->cmdSaveTestPaper);
    EXPECT_EQ(prompts.texts(), QStringList({"保存成功"}));
    EXPECT_EQ(scalar("SELECT Score FROM t_TestPaperDetail WHERE TestPaperNo = 'P1' AND QuestionNo = 'M001'"), "9");
    // Only the date was changed; the time part is the 11:59:59 the window had put in for the
    // missing end of validity.
    EXPECT_EQ(scalar("SELECT InvalidTime FROM t_TestPaper WHERE TestPaperNo = 'P1'"), "2026-12-31 11:59:59");
    EXPECT_EQ(storedQuestions(), QStringList({"M001", "S001", "S002"}));
}

TEST_P(EditPaperWindowTest, ClosingAsksAboutUnsavedChanges)
{
    frmEditTestPaper *w = open();
    ASSERT_NE(w, nullptr);
    // The guard turns null when the window is destroyed. The plain pointer would dangle then, so
    // the guard is what gets tested after a close.
    QPointer<frmEditTestPaper> guard(w);

    // On the adding page the close button goes back to the question list.
    page(w, 1);
    click(w->cmdNew);
    ASSERT_EQ(w->currentPage(), 2);
    click(w->cmdExit);
    ASSERT_TRUE(guard);
    EXPECT_EQ(w->currentPage(), 1);
    EXPECT_FALSE(w->SSTab->isTabVisible(2));
    // Leaving the adding page also empties the offered questions, so a later visit starts without
    // old candidates.
    EXPECT_EQ(w->candidateModel()->rowCount(), 0);

    w->txtTestPaperName->setText("改了名字");
    Prompt::Recorder prompts;
    // Opening the paper again asks first; Cancel keeps what was typed.
    prompts.answer(Prompt::Cancel);
    // ShowMe meets the window that is already open. Were the paper simply loaded again, the typed
    // name would be lost, so the unsaved changes are asked about here too.
    FormRegistry::instance().ShowMe("frmEditTestPaper", "Modify", {"P1"});
    EXPECT_EQ(w->txtTestPaperName->text(), "改了名字");
    prompts.clear();
    prompts.answer(Prompt::Cancel);
    click(w->cmdExit);
    ASSERT_TRUE(guard) << "Cancel keeps the window";
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, "资料已经更改过，是否要保存？");
    EXPECT_EQ(prompts.requests().at(0).title, w->windowTitle() + " - 提示") << "the window is named";

    prompts.clear();
    prompts.answer(Prompt::Yes);
    click(w->cmdExit);
    // The closed window is deleted later through the event loop. Sending the deferred deletions
    // now makes the guard's state certain before it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard) << "Yes saves and closes";
    EXPECT_EQ(scalar("SELECT TestPaperName FROM t_TestPaper WHERE TestPaperNo = 'P1'"), "改了名字");

    // The old window is gone, so both the pointer and the guard must be set to the new one before
    // they are used again.
    w = open();
    ASSERT_NE(w, nullptr);
    guard = w;
    w->txtRemark->setText("不要了");
    prompts.clear();
    prompts.answer(Prompt::No);
    click(w->cmdExit);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    // Answering No closes the window as well, but the typed remark is dropped and the stored one
    // stays.
    EXPECT_EQ(scalar("SELECT Remark FROM t_TestPaper WHERE TestPaperNo = 'P1'"), "第一次");
}

TEST_P(EditPaperWindowTest, AQuestionEditedAsACopyIsFollowedByTheList)
{
    // The question editor: saves the question as a copy, the paper's row re-pointed to it.
    QString copy;
    // The editor is a static hook shared by all windows of this class, and this one refers to the
    // local variable copy. It has to be taken out again before the test ends, which is done right
    // after the click that uses it.
    frmEditTestPaper::setQuestionCopyEditor(
        [&copy](QWidget *, const clsEditTestPaper::QuestionRef &ref, frmEditTestPaper::CopiedHandler copied) {
            clsQuestion q;
            // The type number counts from 1 and g_QuestionType from 0, so type "1" becomes 0.
            q.g_QuestionType = ref.typeNo.toInt() - 1;
            // Names the paper's row that the save has to re-point to the copy. Together with
            // g_blnNewRecord below it turns the save into a new question, leaving the one that was
            // read as it is.
            q.copyFromPaper = {ref.questionNo, ref.testPaperNo, ref.parentNode, ref.typeNo};
            q.DataSource(q.type().questionTable, QStringLiteral("*"), QStringLiteral("QuestionNo = ?"), {ref.questionNo});
            q.ReadRecord();
            q.setParentNode(ref.parentNode);
            q.g_blnNewRecord = true;
            // This ASSERT leaves the lambda only. The handler is then not called and copy stays
            // empty, which the test checks after the click.
            ASSERT_TRUE(q.SaveRecord());
            copy = q.questionno();
            copied(copy);
        });
    frmEditTestPaper *w = open();
    ASSERT_NE(w, nullptr);
    page(w, 1);
    ASSERT_TRUE(w->cmdModify->isEnabled());
    clickQuestion(w->tdbgQuestion, w->questionModel(), "S002");
    click(w->cmdModify);
    frmEditTestPaper::setQuestionCopyEditor({});
    ASSERT_FALSE(copy.isEmpty());

    // The list's row is the copy's now: removing it removes the paper's row of the copy.
    clickQuestion(w->tdbgQuestion, w->questionModel(), copy);
    Prompt::Recorder prompts;
    prompts.answer(Prompt::Yes);
    click(w->cmdDelete);
    click(w->cmdSaveTestPaper);
    // The question about the removal was recorded earlier, so the last text is the one that
    // belongs to the save.
    EXPECT_EQ(prompts.texts().last(), "保存成功");
    EXPECT_EQ(storedQuestions(), QStringList({"M001", "S001"}));
}

TEST_P(EditPaperWindowTest, TheQuestionEditorSavesTheCopyAndTheListFollows)
{
    // The program's windows, the question editor's way in for the paper editor included.
    modPublic::RegisterWindows();
    exec("UPDATE t_WebSingletonQuestion SET Builder = '0008', BuildDate = '2026-08-01 00:00:00', GuId = NewID()");
    frmEditTestPaper *w = open();
    ASSERT_NE(w, nullptr);
    page(w, 1);
    ASSERT_TRUE(w->cmdModify->isEnabled());
    Prompt::Recorder prompts;
    clickQuestion(w->tdbgQuestion, w->questionModel(), "S002");
    click(w->cmdModify);
    auto *editor = qobject_cast<frmQuestion *>(FormRegistry::instance().form("frmQuestion"));
    ASSERT_NE(editor, nullptr) << prompts.texts().join('|').toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    QApplication::setActiveWindow(editor);
    editor->txtRemark->setFocus();
    // The character is sent as text with an unknown key, because it has no key of its own. It
    // gives the editor a change to save, and F2 then saves it.
    QTest::sendKeyEvent(QTest::Click, editor->txtRemark, Qt::Key_unknown, QStringLiteral("改"), Qt::NoModifier);
    QTest::keyClick(editor->txtRemark, Qt::Key_F2);
    const QString copy = editor->txtQuestionNo->text();
    ASSERT_FALSE(copy.isEmpty());
    // A number other than S002 shows that a new question was made and the original was not
    // overwritten.
    ASSERT_NE(copy, "S002") << prompts.texts().join('|').toStdString();
    // The paper's row points to the copy as soon as the question editor has saved, before the
    // paper itself is saved.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail WHERE TestPaperNo = 'P1' AND QuestionNo = ?", {copy}), "1");

    // The paper editor's row is the copy's: removing it and saving removes the paper's row.
    QApplication::setActiveWindow(w);
    clickQuestion(w->tdbgQuestion, w->questionModel(), copy);
    prompts.clear();
    prompts.answer(Prompt::Yes);
    click(w->cmdDelete);
    click(w->cmdSaveTestPaper);
    EXPECT_EQ(prompts.texts().last(), "保存成功");
    EXPECT_EQ(storedQuestions(), QStringList({"M001", "S001"}));
}

// Supplies the engine parameter for the TEST_P bodies above; without it they would run on no
// engine.
QUORIN_BOTH_ENGINES(EditPaperWindowTest);

} // namespace
