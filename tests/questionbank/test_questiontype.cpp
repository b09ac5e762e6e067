// The question types: the record class on the shipped rows and the window driven offscreen with
// keys and clicks, on both engines: list, detail, edit, save, the save question on every way out,
// the refused delete, the function keys, the kept column widths and the way in from the menu.
#include "AppContext.h"
#include "BankTestKit.h"
#include "FoundationSchema.h"
#include "FormRegistry.h"
#include "IniFile.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "QuestionBankWindows.h"
#include "RecordSetModel.h"
#include "TestDatabase.h"
#include "ToolbarState.h"
#include "clsMenu.h"
#include "clsQuestionType.h"
#include "ctrlButtonTabMenu.h"
#include "frmQuestionType.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// Compared character for character with the question the window asks, full-width punctuation
// included.
const QString kDataIsChanged = QStringLiteral("资料已经更改过，是否要保存？");

// Fixture for the record class and window tests. It keeps track of the windows a test opens, and
// reads scores and remarks back from the table, so that a check does not rest on what the window
// shows.
class QuestionTypeTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The Chinese texts are started before the schemas are registered and ended after the
        // database is gone, so they cover the whole life of the test.
        startChineseTexts();
        registerFoundationSchema();
        registerQuestionBankSchema();
        EngineTest::SetUp();
    }
    void TearDown() override
    {
        // Windows that have already deleted themselves are null here and are skipped by delete.
        // The rest must go before the database they read from.
        for (const QPointer<frmQuestionType> &w : m_windows)
            delete w.data();
        EngineTest::TearDown();
        endChineseTexts();
    }

    QVariant scalar(const QString &sql, const QVariantList &params = {}) { return scalarOnAnother(database(), sql, params); }
    double score(const char *no)
    {
        // A missing row reads as 0, not as an error, so a wrong type number shows up as an
        // unexpected score.
        return scalar("SELECT DefaultScore FROM t_QuestionType WHERE QuestionTypeNo = ?", {QString::fromLatin1(no)})
            .toDouble();
    }
    QString remark(const char *no)
    {
        return scalar("SELECT Remark FROM t_QuestionType WHERE QuestionTypeNo = ?", {QString::fromLatin1(no)}).toString();
    }

    // Opens a new window on the List page and hands it to m_windows for cleaning up. Tests may
    // call it several times.
    frmQuestionType *open()
    {
        auto *w = new frmQuestionType;
        m_windows << w;
        EXPECT_TRUE(w->ShowMe(QStringLiteral("List"), {QString()}));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        QApplication::setActiveWindow(w);
        return w;
    }
    bool enabled(frmQuestionType *w, const char *key)
    {
        return ToolbarState::ToolbarButton(w->toolbar(), QLatin1String(key))->isEnabled();
    }
    // Opens the list's row with the given type number on the Detail page (F12).
    void openType(frmQuestionType *w, const char *no)
    {
        RowSet *rs = w->record()->rowSet();
        // The row is found by type number, which holds whatever the sort order; one test sorts the
        // list before calling this.
        rs->setCurrentRow(rs->findRow(QStringLiteral("QuestionTypeNo = '%1'").arg(QLatin1String(no))));
        w->grid()->setFocus();
        QTest::keyClick(w->grid(), Qt::Key_F12);
        // An ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
        ASSERT_EQ(w->txtQuestionTypeNo->text(), QLatin1String(no));
    }
    void typeRemark(frmQuestionType *w, const QString &text)
    {
        w->txtRemark->setFocus();
        // New text must follow the old, since the tests expect the earlier remark with the typed
        // text after it.
        w->txtRemark->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->txtRemark, text);
    }

    QList<QPointer<frmQuestionType>> m_windows;
};

} // namespace

TEST_P(QuestionTypeTest, RecordClassKeepsItsTypesAndRefusesToDeleteThem)
{
    Prompt::Recorder prompts;
    clsQuestionType t;
    // DataSource() loads the rows; ReadRecord() then takes the current one into the fields that
    // the checks below work on.
    t.DataSource();
    ASSERT_EQ(t.recordCount(), 10);
    t.ReadRecord();
    EXPECT_EQ(t.QuestionTypeNo(), "1");
    EXPECT_EQ(t.QuestionTypeName(), QStringLiteral("单选题"));
    // The record's own number does not count as taken. After the number is set to 2, which belongs
    // to another type, the same check gives true.
    EXPECT_FALSE(t.CheckQuestionTypeNo());
    EXPECT_EQ(t.CheckQuestionTypeName(), "");
    // The name check gives an empty string for its own name, one key for a name used by another
    // type and another for a name made of blanks only.
    t.setQuestionTypeName(QStringLiteral("多选题"));
    EXPECT_EQ(t.CheckQuestionTypeName(), "QuestionTypeNameIsExist");
    t.setQuestionTypeName(QStringLiteral("  "));
    EXPECT_EQ(t.CheckQuestionTypeName(), "QuestionTypeNameIsEmpty");
    t.setQuestionTypeNo(QStringLiteral("2"));
    EXPECT_TRUE(t.CheckQuestionTypeNo());

    EXPECT_FALSE(t.DeleteRecord());
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, QStringLiteral("系统暂时不提供删除题型功能!"));
    EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Critical);
    EXPECT_EQ(prompts.requests().at(0).title, g_AppTitle);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_QuestionType").toInt(), 10);
    // With an empty list nothing is shown.
    t.setFilter(QStringLiteral("QuestionTypeNo = 'none'"));
    prompts.clear();
    EXPECT_FALSE(t.DeleteRecord());
    EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_P(QuestionTypeTest, ListDetailEditAndSave)
{
    Prompt::Recorder prompts;
    frmQuestionType *w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("题型管理"));
    EXPECT_EQ(w->tabHeader(0)->caption(), QStringLiteral("题型一览表"));
    EXPECT_EQ(w->tabHeader(1)->caption(), QStringLiteral("题型明细表"));
    ASSERT_EQ(w->gridModel()->rowCount(), 10);
    EXPECT_EQ(w->gridModel()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("默认分数"));
    EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
    EXPECT_TRUE(enabled(w, "Modify"));
    EXPECT_TRUE(enabled(w, "Refresh"));
    EXPECT_FALSE(enabled(w, "Save"));
    EXPECT_FALSE(enabled(w, "New"));
    EXPECT_FALSE(w->stateLabel()->isVisible());

    // Sorting by a heading goes through the record class.
    w->grid()->horizontalHeader()->sectionClicked(1);
    w->grid()->horizontalHeader()->sectionClicked(1);   // descending
    EXPECT_EQ(w->record()->rowSet()->sort(), "QuestionTypeName DESC");

    openType(w, "2");
    EXPECT_EQ(w->txtQuestionTypeName->text(), QStringLiteral("多选题"));
    // The name cannot be edited, so the focus starts on the default score.
    EXPECT_FALSE(w->txtQuestionTypeName->isEnabled());
    EXPECT_TRUE(w->stateLabel()->isVisible());
    EXPECT_EQ(w->stateLabel()->text(), QStringLiteral("修改状态"));
    EXPECT_FALSE(enabled(w, "Save"));
    EXPECT_FALSE(enabled(w, "Modify"));
    EXPECT_TRUE(w->tdbnbDefaultScore->hasFocus());

    // Typing the same number is no change; another one is.
    w->tdbnbDefaultScore->selectAll();
    // Type 2 already has the score 3. Retyping it changes the text for a moment but not the value,
    // and Save has to stay off.
    QTest::keyClicks(w->tdbnbDefaultScore, "3");
    EXPECT_FALSE(enabled(w, "Save"));
    w->tdbnbDefaultScore->selectAll();
    QTest::keyClicks(w->tdbnbDefaultScore, "7.5");
    EXPECT_TRUE(enabled(w, "Save"));

    // F2 saves and stays on the Detail page. The row behind the grid must carry the new score too,
    // without a reload.
    QTest::keyClick(w->tdbnbDefaultScore, Qt::Key_F2);
    EXPECT_DOUBLE_EQ(score("2"), 7.5);
    EXPECT_FALSE(enabled(w, "Save"));
    EXPECT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_DOUBLE_EQ(w->record()->rowSet()->value("DefaultScore").toDouble(), 7.5);   // the grid's row
    EXPECT_TRUE(prompts.requests().isEmpty());

    // Enter walks the fields: the disabled ones are passed over.
    QTest::keyClick(w->tdbnbDefaultScore, Qt::Key_Return);
    EXPECT_TRUE(w->txtQuestionTypeKind->hasFocus());
    // The Down key moves on to the next field just as Enter does.
    QTest::keyClick(w->txtQuestionTypeKind, Qt::Key_Down);
    EXPECT_TRUE(w->txtRemark->hasFocus());

    // Back to the list with F11: nothing changed since the save, so no question.
    QTest::keyClick(w->txtRemark, Qt::Key_F11);
    EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
    EXPECT_FALSE(w->stateLabel()->isVisible());
    EXPECT_TRUE(prompts.requests().isEmpty());
}

// Goes through the ways out of a changed record and the answers to the save question, each round
// in a new window. The list header and F11 change the page; Escape and the close button close the
// window.
TEST_P(QuestionTypeTest, LeavingAChangedRecordAsksEveryWayOut)
{
    enum Way { ListHeader, F11, Escape, CloseButton };
    struct Case {
        Way way;
        int answer;
    };
    const Case cases[] = {
        {ListHeader, Prompt::Yes}, {ListHeader, Prompt::No}, {ListHeader, Prompt::Cancel},
        {F11, Prompt::Yes},        {F11, Prompt::No},        {F11, Prompt::Cancel},
        {Escape, Prompt::Yes},     {Escape, Prompt::No},     {Escape, Prompt::Cancel},
        {CloseButton, Prompt::No},
    };
    // Numbers the typed text so that the rounds can be told apart. They share one database: after
    // Yes in round 1 the remark ends in note1, and round 2 starts from there, which is why before
    // is read anew in each round.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "way " << c.way << " answer " << c.answer);
        Prompt::Recorder prompts;
        // A QPointer, because Escape and the close button may delete the window and the checks
        // below ask whether it is gone.
        QPointer<frmQuestionType> w = open();
        openType(w, "5");
        const QString before = remark("5");
        const QString typed = QStringLiteral("note%1").arg(++n);
        typeRemark(w, typed);
        ASSERT_TRUE(enabled(w, "Save"));
        // Has to be set before the window is left, as the question is asked and answered within
        // that one step.
        prompts.answer(c.answer);
        bool closed = false;
        switch (c.way) {
        case ListHeader:
            // through the window, as the platform delivers a click
            QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {},
                              w->tabHeader(0)->mapTo(w.data(), w->tabHeader(0)->rect().center()));
            break;
        case F11:
            QTest::keyClick(w->txtRemark, Qt::Key_F11);
            break;
        case Escape:
            QTest::keyClick(w->txtRemark, Qt::Key_Escape);
            break;
        case CloseButton:
            // close() gives false when the window refuses, which is what Cancel must cause.
            closed = w->close();
            break;
        }
        ASSERT_EQ(prompts.requests().size(), 1);
        const Prompt::Request &asked = prompts.requests().at(0);
        EXPECT_EQ(asked.text, kDataIsChanged);
        // The window can still be asked for its title after closing, because its deletion is
        // deferred until the posted events are sent below.
        EXPECT_EQ(asked.title, w->windowTitle() + QStringLiteral(" - 提示")) << "the window is named";
        EXPECT_EQ(asked.icon, Prompt::Icon::Question);
        EXPECT_EQ(asked.buttons, Prompt::Yes | Prompt::No | Prompt::Cancel);

        // Yes and No both leave; they differ only in whether the remark is stored.
        const bool leaves = c.answer != Prompt::Cancel;
        EXPECT_EQ(remark("5"), c.answer == Prompt::Yes ? before + typed : before);
        if (c.way == ListHeader || c.way == F11) {
            ASSERT_FALSE(w.isNull());
            EXPECT_EQ(w->currentPage(), leaves ? DataWindow::ListPage : DataWindow::DetailPage);
            EXPECT_EQ(w->tabHeader(0)->isSelected(), leaves);
            EXPECT_EQ(w->tabHeader(1)->isSelected(), !leaves);
            // This holds for all three answers: after No the table has the old remark, while the
            // box on the hidden page still shows the typed text.
            EXPECT_EQ(w->txtRemark->toPlainText(), before + typed);   // Cancel keeps the edit
        } else {
            // Deferred deletions wait for an event loop that this test does not return to, so they
            // are sent by hand; otherwise the window would still exist after Yes or No.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(w.isNull(), leaves);
            if (c.way == CloseButton) {
                EXPECT_EQ(closed, leaves);
            }
        }
        // Removes the window if it is still there, so that the next round starts without it; a
        // null pointer is harmless.
        delete w.data();
    }
}

TEST_P(QuestionTypeTest, FunctionKeysCheckThePageAndDeleteDoesNothing)
{
    Prompt::Recorder prompts;
    frmQuestionType *w = open();
    w->grid()->setFocus();
    // On the List page none of these keys may change the page, ask anything or remove a type; the
    // count of ten is checked further down.
    for (int key : {Qt::Key_F2, Qt::Key_F5, Qt::Key_F7, Qt::Key_F8, Qt::Key_F9, Qt::Key_Delete})
        QTest::keyClick(w->grid(), Qt::Key(key));
    EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
    EXPECT_TRUE(prompts.requests().isEmpty());
    // F1 asks for the window's help page; none is installed here, which is said.
    QTest::keyClick(w->grid(), Qt::Key_F1);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts().first().startsWith(QStringLiteral("找不到帮助文件"))) << prompts.texts().first().toStdString();
    // Drops the help message, so that the later check for no prompts covers just the keys that
    // follow.
    prompts.clear();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_QuestionType").toInt(), 10);

    // Enter in the grid opens the current row; F6 and F12 on the Detail page do nothing more.
    QTest::keyClick(w->grid(), Qt::Key_Return);
    EXPECT_EQ(w->currentPage(), DataWindow::DetailPage);
    QTest::keyClick(w->tdbnbDefaultScore, Qt::Key_F6);
    QTest::keyClick(w->tdbnbDefaultScore, Qt::Key_F4);
    EXPECT_EQ(w->currentPage(), DataWindow::DetailPage);
    // The Detail header while on the Detail page, the List header while on the List page: nothing.
    w->selectPage(DataWindow::DetailPage);
    EXPECT_EQ(w->currentPage(), DataWindow::DetailPage);
    QTest::keyClick(w->tdbnbDefaultScore, Qt::Key_F11);
    w->selectPage(DataWindow::ListPage);
    EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
    EXPECT_TRUE(prompts.requests().isEmpty());

    // A double click after a right-button press does not open the row.
    const QRect cell = w->grid()->visualRect(w->gridModel()->index(1, 1));
    QTest::mousePress(w->grid()->viewport(), Qt::RightButton, {}, cell.center());
    QTest::mouseRelease(w->grid()->viewport(), Qt::RightButton, {}, cell.center());
    QTest::mouseDClick(w->grid()->viewport(), Qt::RightButton, {}, cell.center());
    EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
    // A left press comes first, so the right-button press above no longer holds back the double
    // click.
    QTest::mouseClick(w->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(w->currentPage(), DataWindow::DetailPage);
}

TEST_P(QuestionTypeTest, ColumnWidthsAreWrittenOnlyWhenChangedAndComeBack)
{
    const QString ini = AppContext::path(QStringLiteral("Config.ini"));
    {
        frmQuestionType *w = open();
        ASSERT_TRUE(w->close());
    }
    {
        IniFile config = IniFile::config();
        // The result is not checked, because nothing may have written the file yet; the later
        // load, after a width was saved, has to succeed.
        config.load();
        EXPECT_FALSE(config.contains("frmQuestionType", "TDBGridColWidth1"));
    }
    {
        frmQuestionType *w = open();
        // A width set by the user, kept through a reload with F4 and written when the window
        // closes.
        w->grid()->horizontalHeader()->resizeSection(1, 173);
        w->grid()->setFocus();
        QTest::keyClick(w->grid(), Qt::Key_F4);   // a new load of the list keeps the width the user gave
        EXPECT_EQ(w->grid()->horizontalHeader()->sectionSize(1), 173);
        ASSERT_TRUE(w->close());
    }
    {
        IniFile config = IniFile::config();
        ASSERT_TRUE(config.load());
        EXPECT_TRUE(config.contains("frmQuestionType", "TDBGridColWidth1"));
    }
    {
        frmQuestionType *w = open();
        // This is a new window, so the width can only have come from the settings file.
        EXPECT_EQ(w->grid()->horizontalHeader()->sectionSize(1), 173);
        ASSERT_TRUE(w->close());
    }
}

TEST_P(QuestionTypeTest, TheMenuOpensTheWindowOnceItIsRegistered)
{
    FormRegistry registry;
    QMainWindow main;
    main.setObjectName(QStringLiteral("MDIMainForm"));
    QMenu *library = main.menuBar()->addMenu(QStringLiteral("mnuLibraryManage"));
    library->setObjectName(QStringLiteral("mnuLibraryManage"));
    QAction *item = library->addAction(QStringLiteral("mnuLibraryManageQuestionType"));
    // The object name equals the command passed to RunCommand() below, which ties the menu item to
    // it.
    item->setObjectName(QStringLiteral("mnuLibraryManageQuestionType"));
    auto *tree = new QTreeWidget(&main);
    clsMenu router(&main, tree, &registry);
    router.UpdateCommandAvailability();
    EXPECT_FALSE(item->isEnabled());

    registerQuestionBankWindows(registry);
    // Registering the windows does not enable the item by itself; availability is worked out again
    // on this call. Before it, the item was off because no window was registered for it.
    router.UpdateCommandAvailability();
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(router.RunCommand(QStringLiteral("mnuLibraryManageQuestionType")));
    auto *w = qobject_cast<frmQuestionType *>(registry.form(QStringLiteral("frmQuestionType")));
    ASSERT_NE(w, nullptr);
    // Tracked like the others, so that TearDown() removes the window if a failed check ends the
    // test early; once unloaded, the pointer is null.
    m_windows << w;
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->gridModel()->rowCount(), 10);
    // The forms are unloaded while the registry and the main window still exist, as both go at the
    // end of this test.
    registry.UnloadAllForms(true);
}

// Creates the runs for both engines; without it none of the parameterised tests above would run.
QUORIN_BOTH_ENGINES(QuestionTypeTest);
