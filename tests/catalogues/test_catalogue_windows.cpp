// The catalogue windows driven offscreen on both engines: an empty list, adding and editing a
// knowledge point with its categories, the category editor's refusals, the ability window's first
// category, the phrase window's Save rule, deleting from the list and the way in from the menus.
#include "AppContext.h"
#include "BankTestKit.h"
#include "CatalogueSchema.h"
#include "CatalogueWindows.h"
#include "CodePage.h"
#include "FormRegistry.h"
#include "FoundationSchema.h"
#include "Prompt.h"
#include "RecordSetModel.h"
#include "TestDatabase.h"
#include "ToolbarState.h"
#include "clsKnowledge.h"
#include "clsMenu.h"
#include "ctrlButtonTabMenu.h"
#include "modLanguage.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// Shared ground for the window tests below. SetUp fixes the language and registers the schemas,
// open creates a window and remembers it for TearDown, and the static helpers work the window with
// key and mouse events instead of calling its slots. What a test expects of the stored data is
// then read back with scalar.
class CatalogueWindowTest : public EngineTest {
protected:
    void SetUp() override
    {
        // Fixing the code page keeps the results independent of the machine. The length check on
        // the phrase number rests on it: in 936 a Chinese character takes two bytes, a Latin
        // letter one.
        CodePage::setSource([] { return 936; });
        modLanguage::InitLanguage();
        modLanguage::InstallMessageSource();
        registerFoundationSchema();
        registerCatalogueSchema();
        EngineTest::SetUp();
    }
    void TearDown() override
    {
        // The windows go before the base class tears down. A QPointer turns null when its window
        // has already been destroyed, and deleting null does nothing, so windows closed during a
        // test need no special care.
        for (const QPointer<frmCatalogue> &w : m_windows)
            delete w.data();
        EngineTest::TearDown();
        // The source is set through a static call and would outlast this test, so it is emptied
        // again for whatever runs next.
        CodePage::setSource({});
    }

    // The params fill the question marks of the statement in order. Passing Chinese text this way
    // keeps it out of the SQL string.
    QVariant scalar(const QString &sql, const QVariantList &params = {}) { return scalarOnAnother(database(), sql, params); }
    void run(const QString &sql, const QVariantList &params = {}) { execOnAnother(database(), sql, params); }

    // Types text as the keyboard would, Chinese included.
    static void type(QWidget *field, const QString &text)
    {
        // Each character travels as the text of a key event with an unknown key code, because
        // Chinese characters have no key of their own. The field sees one character at a time, so
        // a limit on its length acts on each of them in turn.
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // Window must derive from frmCatalogue, or it could not go into m_windows. It is stored there
    // before ShowMe, so it is freed even when showing fails. Waiting for exposure and activating
    // the window come last, since the tests check which field has the focus.
    template <typename Window>
    Window *open()
    {
        auto *w = new Window;
        m_windows << w;
        EXPECT_TRUE(w->ShowMe(QStringLiteral("List"), {}));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        QApplication::setActiveWindow(w);
        return w;
    }
    // The key must name a button that exists on the toolbar, as the result is used without a
    // check.
    static bool enabled(DataWindow *w, const char *key)
    {
        return ToolbarState::ToolbarButton(w->toolbar(), QLatin1String(key))->isEnabled();
    }
    // Keys come back in the order of the array below, not in toolbar order, so an expected list
    // has to follow the same order: New first, Quit last.
    static QStringList enabledKeys(DataWindow *w)
    {
        QStringList on;
        for (const char *k : {"New", "Modify", "Delete", "Save", "Query", "Refresh", "Print", "Preview", "Help", "Quit"})
            if (enabled(w, k))
                on << QLatin1String(k);
        return on;
    }
    static QStringList kinds(frmCatalogue *w)
    {
        QStringList rows;
        for (int i = 0; i < w->lstKind->count(); ++i)
            rows << w->lstKind->item(i)->text();
        return rows;
    }
    // The click goes to the viewport because visualItemRect gives viewport coordinates and an item
    // view takes its mouse events there. The row must exist.
    static void clickKind(frmCatalogue *w, int row)
    {
        const QRect r = w->lstKind->visualItemRect(w->lstKind->item(row));
        QTest::mouseClick(w->lstKind->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Old text is removed with select all and Backspace, so the box is edited only by key events.
    // With an empty text nothing further is typed and the button is pressed on an empty box.
    static void typeKind(frmCatalogue *w, const QString &text, QPushButton *button)
    {
        w->txtKind->setFocus();
        w->txtKind->selectAll();
        QTest::keyClick(w->txtKind, Qt::Key_Backspace);
        type(w->txtKind, text);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Weak pointers, because a window can be destroyed elsewhere, for instance when a registry
    // unloads its forms.
    QList<QPointer<frmCatalogue>> m_windows;
};

} // namespace

TEST_P(CatalogueWindowTest, EmptyListOffersNewAndAnyWayInStartsANewRecord)
{
    Prompt::Recorder prompts;
    auto *w = open<frmKnowledge>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("知识点管理"));
    EXPECT_EQ(w->tabHeader(0)->caption(), QStringLiteral("知识点一览表"));
    EXPECT_EQ(w->fraKind->title(), QStringLiteral("类别："));
    EXPECT_EQ(w->cmdNewKind->text(), QStringLiteral("新增类别(&N)"));
    EXPECT_EQ(w->gridModel()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("类别"));
    // Modify, Delete, Query, Print and Preview stay off while there is no row to act on. The next
    // test finds them on once one record exists.
    EXPECT_EQ(enabledKeys(w), QStringList({"New", "Refresh", "Help", "Quit"}));

    // F6 has no record to open here, so the window must fall through to a new one, without a
    // message.
    w->grid()->setFocus();
    QTest::keyClick(w->grid(), Qt::Key_F6);
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_TRUE(w->m_Knowledge->g_blnNewRecord);
    EXPECT_EQ(w->stateLabel()->text(), QStringLiteral("新增状态"));
    // An untouched new record offers no Save, and Refresh belongs to the list page only.
    EXPECT_EQ(enabledKeys(w), QStringList({"New", "Help", "Quit"}));
    EXPECT_TRUE(w->txtNo->hasFocus());
    EXPECT_TRUE(prompts.requests().isEmpty());
}

// One record is followed from adding to clearing, and each step builds on the one before. The
// categories go from 代数, 几何 to 代数, 几何, Geometry, then to 函数, Geometry, and end empty, so a step
// moved or removed changes what the later checks must expect.
TEST_P(CatalogueWindowTest, AddAKnowledgePointWithCategoriesAndEditThem)
{
    Prompt::Recorder prompts;
    auto *w = open<frmKnowledge>();
    w->grid()->setFocus();
    QTest::keyClick(w->grid(), Qt::Key_F5);
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);

    // The box drops the apostrophe but keeps the spaces. They are trimmed on saving, which is why
    // the queries below find the record under 'K1'.
    QTest::keyClicks(w->txtNo, " K'1 ");
    EXPECT_EQ(w->txtNo->text(), " K1 ");   // no apostrophe reaches the box
    QTest::keyClick(w->txtNo, Qt::Key_Return);
    EXPECT_TRUE(w->txtName->hasFocus());
    // Unlike the number, the name may hold an apostrophe, and it must reach the table unchanged.
    // Only the space at the end is lost.
    type(w->txtName, QStringLiteral("O'Neil 定理 "));
    EXPECT_TRUE(enabled(w, "Save"));

    // The category editor: each refusal is told, titled "系统提示", and changes nothing.
    struct Refusal {
        const char *typed;
        // A pointer to member lets the table name a button without a window; w->*r.button picks
        // the real one when the row is run.
        QPushButton *frmCatalogue::*button;
        const char *message;
    };
    typeKind(w, QStringLiteral("代数"), w->cmdNewKind);
    // The surrounding spaces are trimmed before the name enters the list, as the next check shows.
    typeKind(w, QStringLiteral(" 几何 "), w->cmdNewKind);
    ASSERT_EQ(kinds(w), QStringList({QStringLiteral("代数"), QStringLiteral("几何")}));
    // The bar is refused because it separates the names in the stored text: a|b would come back as
    // two categories. The last two rows work because adding a category selects no row, so there is
    // nothing to rename or delete yet.
    const Refusal refusals[] = {
        {"代数", &frmCatalogue::cmdNewKind, "类别名称已经存在！"},
        {"  ", &frmCatalogue::cmdNewKind, "类别名称不能为空！"},
        {"a|b", &frmCatalogue::cmdNewKind, "类别名称不能包含字符'|'！"},
        {"x", &frmCatalogue::cmdModifyKind, "请先选择列表！"},
        {"", &frmCatalogue::cmdDeleteKind, "请先选择列表！"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.message);
        // Clearing first makes the count of one below apply to this refusal alone.
        prompts.clear();
        typeKind(w, QString::fromUtf8(r.typed), w->*r.button);
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_EQ(prompts.requests().at(0).text, QString::fromUtf8(r.message));
        EXPECT_EQ(prompts.requests().at(0).title, QStringLiteral("系统提示"));
        EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Information);
        EXPECT_EQ(kinds(w), QStringList({QStringLiteral("代数"), QStringLiteral("几何")}));
    }
    prompts.clear();
    typeKind(w, QStringLiteral("Geometry"), w->cmdNewKind);

    // Saving turns the new record into an existing one: the state label changes from 新增状态 to 修改状态
    // and Save goes off until the next edit.
    QTest::keyClick(w->txtName, Qt::Key_F2);
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join("; ").toStdString();
    EXPECT_FALSE(enabled(w, "Save"));
    EXPECT_EQ(w->stateLabel()->text(), QStringLiteral("修改状态"));
    EXPECT_EQ(scalar("SELECT KnowledgeName FROM t_Knowledge WHERE KnowledgeNo = 'K1'").toString(),
              QStringLiteral("O'Neil 定理"));
    EXPECT_EQ(scalar("SELECT Kind FROM t_Knowledge WHERE KnowledgeNo = 'K1'").toString(),
              QStringLiteral("代数|几何|Geometry"));

    // Renaming a category to its own name changes nothing; to a new name enables Save.
    clickKind(w, 1);
    EXPECT_EQ(w->txtKind->text(), QStringLiteral("几何"));
    QTest::mouseClick(w->cmdModifyKind, Qt::LeftButton);
    EXPECT_FALSE(enabled(w, "Save"));
    // A rename keeps the row's place. The list is now 代数, 函数, Geometry, so removing row 0 leaves
    // 函数 before Geometry, and they are stored in that order.
    typeKind(w, QStringLiteral("函数"), w->cmdModifyKind);
    EXPECT_TRUE(enabled(w, "Save"));
    // Removing leaves no row selected and the box as it was.
    clickKind(w, 0);
    QTest::mouseClick(w->cmdDeleteKind, Qt::LeftButton);
    EXPECT_EQ(kinds(w), QStringList({QStringLiteral("函数"), QStringLiteral("Geometry")}));
    EXPECT_TRUE(w->lstKind->selectedItems().isEmpty());
    EXPECT_EQ(w->txtKind->text(), QStringLiteral("代数"));
    QTest::keyClick(w->txtKind, Qt::Key_F2);
    EXPECT_EQ(scalar("SELECT Kind FROM t_Knowledge WHERE KnowledgeNo = 'K1'").toString(),
              QStringLiteral("函数|Geometry"));

    // Back to the list and in again: the saved categories come back, none selected.
    QTest::keyClick(w->txtKind, Qt::Key_F11);
    ASSERT_EQ(w->currentPage(), DataWindow::ListPage);
    EXPECT_EQ(enabledKeys(w),
              QStringList({"New", "Modify", "Delete", "Query", "Refresh", "Print", "Preview", "Help", "Quit"}));
    // Return opens the current row, and the categories are now read from the stored text instead
    // of being left over from the editing above.
    QTest::keyClick(w->grid(), Qt::Key_Return);
    EXPECT_EQ(kinds(w), QStringList({QStringLiteral("函数"), QStringLiteral("Geometry")}));
    EXPECT_TRUE(w->lstKind->selectedItems().isEmpty());
    EXPECT_TRUE(w->txtKind->text().isEmpty());
    // Removing every category stores none.
    for (int i = 0; i < 2; ++i) {
        // Row 0 both times, since the second category moves up once the first is gone. The click
        // has to be repeated because a removal leaves no row selected, and deleting without a
        // selection is refused.
        clickKind(w, 0);
        QTest::mouseClick(w->cmdDeleteKind, Qt::LeftButton);
    }
    QTest::keyClick(w->txtKind, Qt::Key_F2);
    // In Qt a null string equals an empty one, so this holds whether the column contains NULL or
    // an empty text.
    EXPECT_EQ(scalar("SELECT Kind FROM t_Knowledge WHERE KnowledgeNo = 'K1'").toString(), QString());
    // Saved and untouched since: leaving (the list, closing, a re-login) asks nothing.
    EXPECT_TRUE(w->AskSaveChanges());
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join("; ").toStdString();
    // A change after the save is asked about, by a question that names the window.
    type(w->txtName, QStringLiteral("勾股定理"));
    // The answer has to be set before the call, because the question is asked and answered inside
    // AskSaveChanges. Cancel makes it return false, which tells the caller to stay.
    prompts.answer(Prompt::Cancel);
    EXPECT_FALSE(w->AskSaveChanges());
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().first().title, w->windowTitle() + QStringLiteral(" - ") + QStringLiteral("提示"));
}

// The stored 思维|表达 splits into two rows, and this window selects the first and copies it to the
// box, where the knowledge window selects none. Filling the fields must not count as an edit, so
// Save stays off.
TEST_P(CatalogueWindowTest, AbilityShowsItsFirstCategory)
{
    run("INSERT INTO t_Ability (AbilityNo, AbilityName, Kind) VALUES ('A1', ?, ?)",
        {QStringLiteral("分析"), QStringLiteral("思维|表达")});
    auto *w = open<frmAbility>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("能力管理"));
    w->grid()->setFocus();
    QTest::keyClick(w->grid(), Qt::Key_F12);
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_EQ(w->txtName->toPlainText(), QStringLiteral("分析"));
    EXPECT_EQ(w->lstKind->currentRow(), 0);
    EXPECT_EQ(w->txtKind->text(), QStringLiteral("思维"));
    EXPECT_FALSE(enabled(w, "Save"));
}

TEST_P(CatalogueWindowTest, PhraseSaveNeedsANumber)
{
    Prompt::Recorder prompts;
    auto *w = open<frmPhrase>();
    // Phrases have no categories and the frame is a null pointer here, so code handling any
    // catalogue window has to test it before use.
    EXPECT_EQ(w->fraKind, nullptr);
    EXPECT_EQ(w->gridModel()->columnCount(), 2);
    EXPECT_EQ(w->gridModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("片语名称"));
    w->grid()->setFocus();
    QTest::keyClick(w->grid(), Qt::Key_F5);
    type(w->txtName, QStringLiteral("请注意单位"));
    EXPECT_FALSE(enabled(w, "Save"));
    // Spaces alone do not count as a number. The next keys are added behind them, so the box then
    // holds two spaces and P1, which is enough to turn Save on.
    QTest::keyClicks(w->txtNo, "  ");
    EXPECT_FALSE(enabled(w, "Save"));
    QTest::keyClicks(w->txtNo, "P1");
    EXPECT_TRUE(enabled(w, "Save"));
    w->txtNo->clear();
    EXPECT_FALSE(enabled(w, "Save"));

    // F2 saves whatever the button shows: the empty number is told and focused.
    QTest::keyClick(w->txtName, Qt::Key_F2);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, QStringLiteral("片语编号不能为空!"));
    EXPECT_TRUE(w->txtNo->hasFocus());
    // The refused save wrote nothing, and the phrase text typed earlier stays in its box for the
    // save further down.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_Phrase").toInt(), 0);

    // Ten Latin letters or five Chinese characters fit the number.
    type(w->txtNo, QStringLiteral("编号一二三四五"));
    // Seven characters are typed. The first five use 5 x 2 = 10 bytes, the whole limit, and the
    // last two are dropped.
    EXPECT_EQ(w->txtNo->text(), QStringLiteral("编号一二三"));
    QTest::keyClick(w->txtNo, Qt::Key_F2);
    EXPECT_EQ(scalar("SELECT PhraseContent FROM t_Phrase WHERE PhraseNo = ?", {QStringLiteral("编号一二三")}).toString(),
              QStringLiteral("请注意单位"));
}

TEST_P(CatalogueWindowTest, DeleteFromTheList)
{
    run("INSERT INTO t_Phrase (PhraseNo, PhraseContent) VALUES ('P1', 'one')");
    run("INSERT INTO t_Phrase (PhraseNo, PhraseContent) VALUES ('P2', 'two')");
    Prompt::Recorder prompts;
    auto *w = open<frmPhrase>();
    ASSERT_EQ(w->gridModel()->rowCount(), 2);
    w->grid()->setFocus();
    // Each key press that deletes asks first, so an answer is given before each one. No leaves
    // both rows in place.
    prompts.answer(Prompt::No);
    QTest::keyClick(w->grid(), Qt::Key_Delete);
    EXPECT_EQ(w->gridModel()->rowCount(), 2);
    prompts.answer(Prompt::Yes);
    QTest::keyClick(w->grid(), Qt::Key_F7);
    EXPECT_EQ(w->gridModel()->rowCount(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_Phrase").toInt(), 1);
    prompts.answer(Prompt::Yes);
    // No row is clicked in between: after a deletion the remaining row must be the current one, or
    // this key would have nothing to delete.
    QTest::keyClick(w->grid(), Qt::Key_F7);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_Phrase").toInt(), 0);
    EXPECT_EQ(enabledKeys(w), QStringList({"New", "Refresh", "Help", "Quit"}));
    // One refusal and two deletions make three questions, so no press asked twice or went through
    // unasked.
    EXPECT_EQ(prompts.requests().size(), 3);
}

TEST_P(CatalogueWindowTest, TheMenusOpenTheWindowsOnceRegistered)
{
    FormRegistry registry;
    QMainWindow main;
    main.setObjectName(QStringLiteral("MDIMainForm"));
    QMenu *library = main.menuBar()->addMenu(QStringLiteral("mnuLibraryManage"));
    library->setObjectName(QStringLiteral("mnuLibraryManage"));
    QMenu *system = main.menuBar()->addMenu(QStringLiteral("mnuSystem"));
    system->setObjectName(QStringLiteral("mnuSystem"));
    QList<QAction *> items;
    for (const char *name : {"mnuLibraryManageKnowledge", "mnuLibraryManageAbility"})
        items << library->addAction(QString::fromLatin1(name));
    items << system->addAction(QStringLiteral("mnuSystemPhrase"));
    // The object name is what RunCommand is given below, so it has to match the command's name
    // exactly.
    for (QAction *a : items)
        a->setObjectName(a->text());
    auto *tree = new QTreeWidget(&main);
    // The router holds pointers to the main window, the tree and the registry. Being declared
    // last, it is destroyed before them.
    clsMenu router(&main, tree, &registry);
    router.UpdateCommandAvailability();
    for (QAction *a : items)
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    registerCatalogueWindows(registry);
    // Registering the windows does not update the menus by itself here; the availability is worked
    // out again after it, and the items that were off come on.
    router.UpdateCommandAvailability();
    const QList<QPair<QString, QString>> ways = {{"mnuLibraryManageKnowledge", "frmKnowledge"},
                                                 {"mnuLibraryManageAbility", "frmAbility"},
                                                 {"mnuSystemPhrase", "frmPhrase"}};
    for (const auto &[item, window] : ways) {
        SCOPED_TRACE(item.toStdString());
        EXPECT_TRUE(router.RunCommand(item));
        // The cast gives null both when no window was opened and when it is of another kind. The
        // assertion stops the test before the pointer is used.
        auto *w = qobject_cast<frmCatalogue *>(registry.form(window));
        ASSERT_NE(w, nullptr);
        m_windows << w;
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
    }
    for (QAction *a : items)
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // TearDown runs after the local registry is gone, so the windows are unloaded while it still
    // exists.
    registry.UnloadAllForms(true);
}

QUORIN_BOTH_ENGINES(CatalogueWindowTest);
