// The library window and the library picker, driven offscreen with keys and clicks on both
// engines while the navigation tree is present.
#include "LibraryTestSupport.h"

#include "ModalWindows.h"
#include "Prompt.h"
#include "ToolbarState.h"
#include "clsQuestionLibrary.h"
#include "ctrlButtonTabMenu.h"
#include "frmQuestionLibrary.h"
#include "frmSelectLibrary.h"
#include "frmSelectObject.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>

namespace {

// Typed text, Chinese characters included (one key event per character).
void type(QWidget *w, const QString &text)
{
    // The key code stays Key_unknown because Chinese characters have no Qt::Key value; the widget
    // takes its input from the text the event carries.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// A click through the window, as the platform delivers it.
void click(QWidget *window, QWidget *target)
{
    // The window must already be shown, or windowHandle() has nothing to deliver to. The centre of
    // the target is in its own coordinates and is mapped to the window's, so the click is routed
    // to whatever child lies at that point.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, target->mapTo(window, target->rect().center()));
}

// Fixture for the library tests: open() shows one window on the test data, the helpers read its
// type list and toolbar, and TearDown() removes it. The base fixture brings the tree and the
// database helpers.
class LibraryWindowTest : public LibraryFixture {
protected:
    void TearDown() override
    {
        // The window goes before the base fixture is torn down, so it does not outlive what it was
        // opened on. If it has already deleted itself, the pointer is null and the delete does
        // nothing.
        delete m_window.data();
        LibraryFixture::TearDown();
    }
    // Shows a window in the given state, "New", "Modify" or "List", with a library number or an
    // empty string as its parameter. Call it once per test: m_window tracks a single window, and
    // TearDown() deletes just that one.
    frmQuestionLibrary *open(const QString &status, const QVariantList &params)
    {
        m_window = new frmQuestionLibrary;
        m_window->ShowMe(status, params);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window));
        // Focus checks and focusWidget() work only inside the active window, and offscreen nothing
        // else activates it.
        QApplication::setActiveWindow(m_window);
        return m_window;
    }
    // Finds a type's row by the number in column 1, so the tests do not depend on the order of the
    // list. It gives null for an unknown number, and the callers use the result unchecked, so pass
    // a type that is listed.
    QTreeWidgetItem *typeItem(frmQuestionLibrary *w, int type)
    {
        for (int i = 0; i < w->lvwQuestionType->topLevelItemCount(); ++i)
            if (w->lvwQuestionType->topLevelItem(i)->text(1).toInt() == type)
                return w->lvwQuestionType->topLevelItem(i);
        return nullptr;
    }
    bool saveEnabled(frmQuestionLibrary *w)
    {
        return ToolbarState::ToolbarButton(w->toolbar(), QStringLiteral("save"))->isEnabled();
    }
    // A QPointer turns null when the window is deleted elsewhere, which keeps the delete in
    // TearDown() from running twice.
    QPointer<frmQuestionLibrary> m_window;
};

TEST_P(LibraryWindowTest, NewLibraryUnderTheProposedParentIsSavedWithItsNodes)
{
    standardTree();
    Prompt::Recorder prompts;
    // With "New" the parameter is the proposed parent, not the library to open. 0001 is on level
    // 2, so the new library starts on level 3 and takes 数学 as both parent and root.
    frmQuestionLibrary *w = open(QStringLiteral("New"), {QStringLiteral("0001")});
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_EQ(w->txtParentNode->text(), QStringLiteral("数学"));
    EXPECT_EQ(w->txtLevel->text(), QStringLiteral("3"));
    EXPECT_EQ(w->txtRootNode->text(), QStringLiteral("数学"));
    EXPECT_EQ(w->txtBuilder->text(), QStringLiteral("wang"));
    // Filling in the proposed values does not count as a change; Save comes on with the first
    // typed text.
    EXPECT_FALSE(saveEnabled(w));
    EXPECT_EQ(w->lvwQuestionType->topLevelItemCount(), 10);

    type(w->txtLibraryName, QStringLiteral("几何"));
    EXPECT_TRUE(saveEnabled(w));
    typeItem(w, 2)->setCheckState(0, Qt::Checked);
    typeItem(w, 10)->setCheckState(0, Qt::Checked);
    // F2 saves. The number is given at this point: the standard tree holds six libraries, so the
    // new one becomes 0007.
    QTest::keyClick(w->txtLibraryName, Qt::Key_F2);
    EXPECT_TRUE(prompts.requests().isEmpty());
    EXPECT_EQ(w->txtLibraryNo->text(), QStringLiteral("0007"));
    // The text reads level, parent, root and ticked types: level 3, below 0001, root 0001, types 2
    // and 10. The type list starts with a comma.
    EXPECT_EQ(row("0007"), QStringLiteral("3|0001|0001|,2,10"));
    // A library's node key is made of its number and level, so 0007 on level 3 hangs below 0001 on
    // level 2. Its type nodes are one level deeper and carry library, type and level, as in
    // QuestionType_0007_10_4.
    EXPECT_EQ(nodeParentKey("Library_0007_3"), QStringLiteral("Library_0001_2"));
    EXPECT_EQ(childKeys("Library_0007_3"), QStringList({"QuestionType_0007_10_4", "QuestionType_0007_2_4"}));
    EXPECT_FALSE(saveEnabled(w));

    // "New" from the menu with no library selected: a top-level library, whatever row the list is on.
    w->ShowMe(QStringLiteral("New"), {QString()});
    // Without a parent the level is 2, the same as that of 0001 and 0002; the values of the
    // library saved just before must not linger.
    EXPECT_EQ(w->txtParentNode->text(), QString());
    EXPECT_EQ(w->txtLevel->text(), QStringLiteral("2"));
    EXPECT_FALSE(saveEnabled(w));

    // F5 proposes the selected navigation node's library.
    m_tree->setCurrentItem(NavigationTree::findNode(m_tree.get(), QStringLiteral("Library_0002_2")));
    QTest::keyClick(w->txtLibraryName, Qt::Key_F5);
    EXPECT_EQ(w->txtParentNode->text(), QStringLiteral("语文"));
    // A library that has not been saved yet has no number, even though its parent is already
    // filled in.
    EXPECT_EQ(w->txtLibraryNo->text(), QString());
}

TEST_P(LibraryWindowTest, ATypeWithQuestionsCannotBeUnticked)
{
    standardTree();
    // This table belongs to type 10, so the one question stored here under 0001 is what pins that
    // type. Type 1 has no question and stays free.
    question(QStringLiteral("t_WebConstructQuestion"), "0001");
    Prompt::Recorder prompts;
    frmQuestionLibrary *w = open(QStringLiteral("Modify"), {QStringLiteral("0001")});
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    ASSERT_EQ(w->txtLibraryNo->text(), QStringLiteral("0001"));
    ASSERT_EQ(typeItem(w, 10)->checkState(0), Qt::Checked);
    ASSERT_EQ(typeItem(w, 1)->checkState(0), Qt::Checked);

    // The tick is put back before setCheckState() returns, with a single warning. Taking it off
    // and putting it back must leave the record unchanged, which is why Save is still off below.
    typeItem(w, 10)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(typeItem(w, 10)->checkState(0), Qt::Checked);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, QStringLiteral("该题型已经存在试题,不可删除!"));
    EXPECT_EQ(prompts.requests().at(0).title, QStringLiteral("系统警告"));
    EXPECT_FALSE(saveEnabled(w));

    // Type 1 can go, and the saved type list shrinks to ",10". In the tree its node disappears
    // while the child library 0003 and the node of type 10 stay.
    typeItem(w, 1)->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(saveEnabled(w));
    QTest::keyClick(w->txtLibraryName, Qt::Key_F2);
    EXPECT_EQ(row("0001"), QStringLiteral("2|0|0001|,10"));
    EXPECT_EQ(childKeys("Library_0001_2"), QStringList({"Library_0003_3", "QuestionType_0001_10_3"}));
}

TEST_P(LibraryWindowTest, ParentComesFromTheBoxOrThePickerAndTheMoveIsSaved)
{
    standardTree();
    Prompt::Recorder prompts;
    frmQuestionLibrary *w = open(QStringLiteral("Modify"), {QStringLiteral("0004")});
    // 0004 lies below 代数 (0003), which is on level 3, so it starts on level 4.
    ASSERT_EQ(w->txtParentNode->text(), QStringLiteral("代数"));
    EXPECT_EQ(w->txtLevel->text(), QStringLiteral("4"));

    // A number typed and confirmed shows as the library's name.
    w->txtParentNode->setFocus();
    w->txtParentNode->selectAll();
    type(w->txtParentNode, QStringLiteral("0002"));
    QTest::keyClick(w->txtParentNode, Qt::Key_Return);
    EXPECT_EQ(w->txtParentNode->text(), QStringLiteral("语文"));
    // The level follows the parent at once, before saving: 0002 is on level 2, so 0004 moves from
    // level 4 to 3.
    EXPECT_EQ(w->txtLevel->text(), QStringLiteral("3"));
    EXPECT_TRUE(saveEnabled(w));

    // The picker opens with the current parent ticked; ticking 数学 unticks it.
    bool preTicked = false;
    // The handler has to be in place before the click, because the click does not return until the
    // picker is closed. A failed ASSERT leaves just this lambda, so the finding is carried out in
    // preTicked and checked afterwards.
    whenModal([&](QWidget *modal) {
        auto *picker = qobject_cast<frmSelectLibrary *>(modal);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("题库选择"));
        preTicked = picker->node(QStringLiteral("0002"))->checkState(0) == Qt::Checked;
        picker->node(QStringLiteral("0001"))->setCheckState(0, Qt::Checked);
        EXPECT_EQ(picker->node(QStringLiteral("0002"))->checkState(0), Qt::Unchecked);
        QTest::mouseClick(picker->selectButton(), Qt::LeftButton);
    });
    click(w, w->cmdSelectLibrary);
    // The closed picker leaves the window to be activated again; without that the focus checks
    // further down would have no active window.
    QApplication::setActiveWindow(w);
    EXPECT_TRUE(preTicked);
    EXPECT_EQ(w->txtParentNode->text(), QStringLiteral("数学"));
    EXPECT_EQ(w->txtLevel->text(), QStringLiteral("3"));

    QTest::keyClick(w->txtParentNode, Qt::Key_F2);
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(QLatin1Char('|')).toStdString();
    // The move changes level, parent and root and leaves the type list ",4" alone. Since the node
    // key contains the level, the node is now Library_0004_3 instead of Library_0004_4.
    EXPECT_EQ(row("0004"), QStringLiteral("3|0001|0001|,4"));
    EXPECT_EQ(nodeParentKey("Library_0004_3"), QStringLiteral("Library_0001_2"));

    // Its own library as parent is refused, the focus on the parent box.
    w->txtParentNode->setFocus();
    w->txtParentNode->selectAll();
    // 方程 is the name of 0004 itself, the library being edited. Return and F2 together must produce
    // exactly one message.
    type(w->txtParentNode, QStringLiteral("方程"));
    QTest::keyClick(w->txtParentNode, Qt::Key_Return);
    QTest::keyClick(w->txtParentNode, Qt::Key_F2);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, QStringLiteral("不可以将自己作为所属题库!"));
    EXPECT_EQ(QApplication::focusWidget(), w->txtParentNode);
}

TEST_P(LibraryWindowTest, PickerResultBelongsToOneShowing)
{
    standardTree();
    // A library with an empty parent, which must stay out of the picker's tree.
    library("0007", QStringLiteral("无父"), 3, "", "");
    // Arms the handler and then blocks in Select() until the dialog closes, so act has to end by
    // closing it. It is captured by value because it runs later, from inside the dialog.
    const auto pick = [](const QString &start, const std::function<void(frmSelectLibrary *)> &act) {
        whenModal([act](QWidget *modal) { act(qobject_cast<frmSelectLibrary *>(modal)); });
        return frmSelectLibrary::Select(nullptr, QStringLiteral("题库选择"), start);
    };
    // Tree: every library with a parent, children under their parents.
    {
        frmSelectLibrary dlg;
        // Six libraries have a parent; 0003 lies below 0001 and 0004 below 0003, which leaves four
        // at the top. The tree is filled on construction, so the dialog need not be shown.
        EXPECT_EQ(dlg.tree()->topLevelItemCount(), 4);
        EXPECT_EQ(dlg.node(QStringLiteral("0004"))->parent(), dlg.node(QStringLiteral("0003")));
        EXPECT_EQ(dlg.node(QStringLiteral("0007")), nullptr);
        EXPECT_EQ(dlg.selectButton()->text(), QStringLiteral("选择(&S)"));
        EXPECT_EQ(dlg.exitButton()->text(), QStringLiteral("关闭(&Q)"));
    }
    // Ticked, then unticked: the one ticked last.
    EXPECT_EQ(pick(QString(),
                   [](frmSelectLibrary *d) {
                       // The result is the library ticked last, not the one ticked at closing
                       // time, so 0003 comes back although its tick is gone. Return on the tree
                       // confirms like the button.
                       d->node(QStringLiteral("0003"))->setCheckState(0, Qt::Checked);
                       d->node(QStringLiteral("0003"))->setCheckState(0, Qt::Unchecked);
                       QTest::keyClick(d->tree(), Qt::Key_Return);
                   }),
              QStringLiteral("0003"));
    // Nothing ticked: nothing, whatever an earlier showing returned.
    EXPECT_EQ(pick(QString(), [](frmSelectLibrary *d) { d->selectButton()->click(); }), QString());
    // Same-named libraries are told apart by number.
    EXPECT_EQ(pick(QStringLiteral("0006"),
                   [](frmSelectLibrary *d) {
                       EXPECT_EQ(d->node(QStringLiteral("0005"))->checkState(0), Qt::Unchecked);
                       EXPECT_EQ(d->node(QStringLiteral("0006"))->checkState(0), Qt::Checked);
                       d->selectButton()->click();
                   }),
              QStringLiteral("0006"));
    // Esc closes without a result, whatever was ticked.
    EXPECT_EQ(pick(QStringLiteral("0001"),
                   [](frmSelectLibrary *d) {
                       // Both the starting library 0001 and the newly ticked 0002 are dropped; the
                       // caller gets an empty string and cannot mistake it for a choice.
                       d->node(QStringLiteral("0002"))->setCheckState(0, Qt::Checked);
                       QTest::keyClick(d->tree(), Qt::Key_Escape);
                   }),
              QString());
}

TEST_P(LibraryWindowTest, BuilderIsTakenByNumberOrLogInNameOrFromTheLookup)
{
    standardTree();
    exec("INSERT INTO t_User (UserNo, UserName, LoginName) VALUES ('000004', '学生', 'pupil')");
    // The place of the 1 in the right string decides who is offered: pupil (000004) has it in the
    // third place, the other two users in the second.
    for (const char *user : {"000002", "000003", "000004"})
        exec("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES ('UserType', 1, ?, ?)",
             {QStringLiteral("User_") + QLatin1String(user),
              QLatin1String(user) == QLatin1String("000004") ? QStringLiteral("001000000") : QStringLiteral("010000000")});
    Prompt::Recorder prompts;
    frmQuestionLibrary *w = open(QStringLiteral("Modify"), {QStringLiteral("0002")});

    w->txtBuilder->setFocus();
    w->txtBuilder->selectAll();
    type(w->txtBuilder, QStringLiteral("000003"));
    QTest::keyClick(w->txtBuilder, Qt::Key_Return);
    EXPECT_EQ(w->txtBuilder->text(), QStringLiteral("li"));
    // The box shows the log-in name while the record keeps the user number, so the two are checked
    // separately.
    EXPECT_EQ(w->m_Library->Builder(), QStringLiteral("000003"));
    EXPECT_EQ(QApplication::focusWidget(), w->txtBuilder);

    w->txtBuilder->selectAll();
    // The log-in name is matched whatever its case, and the box then shows it as stored.
    type(w->txtBuilder, QStringLiteral("WANG"));
    QTest::keyClick(w->txtBuilder, Qt::Key_Return);
    EXPECT_EQ(w->txtBuilder->text(), QStringLiteral("wang"));

    // F10: the lookup offers teachers and administrators, never students.
    QStringList offered;
    // Set up before F10 is pressed, because the key press returns only when the lookup has closed.
    // Column 1 holds the log-in name; the row is made current first, since Choose() takes the
    // current row.
    whenModal([&](QWidget *modal) {
        auto *dlg = qobject_cast<frmSelectObject *>(modal);
        ASSERT_NE(dlg, nullptr);
        QAbstractItemModel *m = dlg->grid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            offered << m->index(r, 1).data().toString();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 1).data().toString() == QLatin1String("li"))
                dlg->grid()->setCurrentIndex(m->index(r, 1));
        dlg->Choose();
    });
    QTest::keyClick(w->txtBuilder, Qt::Key_F10);
    EXPECT_TRUE(offered.contains(QStringLiteral("li")));
    EXPECT_FALSE(offered.contains(QStringLiteral("pupil")));
    EXPECT_EQ(w->txtBuilder->text(), QStringLiteral("li"));
    QTest::keyClick(w->txtBuilder, Qt::Key_F2);
    // The table receives the number of the user, not the name shown in the box.
    EXPECT_EQ(scalar("SELECT Builder FROM t_QuestionLibrary WHERE QuestionLibraryNo = '0002'").toString(), "000003");
    EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_P(LibraryWindowTest, DeleteKeyInTheListRefusesAParentAndDeletesALeaf)
{
    standardTree();
    Prompt::Recorder prompts;
    frmQuestionLibrary *w = open(QStringLiteral("List"), {QString()});
    ASSERT_EQ(w->recordCountShown(), 6);
    RowSet *rs = w->record()->rowSet();
    // The key acts on the current row of the record's row set, so the row is chosen there by
    // number and not by its position in the grid. 0003 is the parent of 0004.
    rs->setCurrentRow(rs->findRow(QStringLiteral("QuestionLibraryNo = '0003'")));
    w->grid()->setFocus();
    QTest::keyClick(w->grid(), Qt::Key_Delete);
    // A parent is refused outright: one message, with no question whether to delete before it.
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, QStringLiteral("该题库包含有子题库,请删除子题库后,才能删除该题库!"));
    EXPECT_EQ(w->recordCountShown(), 6);

    prompts.clear();
    // The answer must be waiting before F7 is pressed, as the question is asked during the key
    // press.
    prompts.answer(Prompt::Yes);
    rs->setCurrentRow(rs->findRow(QStringLiteral("QuestionLibraryNo = '0004'")));
    QTest::keyClick(w->grid(), Qt::Key_F7);
    EXPECT_EQ(w->recordCountShown(), 5);
    // A deleted leaf has to vanish from the list, the table and the navigation tree alike.
    EXPECT_EQ(row("0004"), QStringLiteral("<none>"));
    EXPECT_EQ(NavigationTree::findNode(m_tree.get(), QStringLiteral("Library_0004_4")), nullptr);
}

// Runs the parameterised tests above on both engines; without it TEST_P cases are compiled but not
// run.
QUORIN_BOTH_ENGINES(LibraryWindowTest);

} // namespace
