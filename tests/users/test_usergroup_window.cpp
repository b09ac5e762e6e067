// The group window offscreen on both engines, with the navigation tree present: opened from the
// tree through the command router, a class made under a grade with students moved in, the kind
// switch with its warning, the student moves, and the level rules on every way into a group.
#include "FormRegistry.h"
#include "NavigationTree.h"
#include "Prompt.h"
#include "ToolbarState.h"
#include "UserTestSupport.h"
#include "UsersWindows.h"
#include "RightsPage.h"
#include "clsMenu.h"
#include "clsUseGroup.h"
#include "ctrlButtonTabMenu.h"
#include "frmUserGroup.h"
#include "modLanguage.h"
#include "frmSelectObject.h"
#include "ModalWindows.h"
#include "modNavigation.h"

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
#include <QRadioButton>
#include <QTableView>
#include <QCheckBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// Puts the real command router, form registry, tree and group window together and works them with
// menu commands, clicks and keys. Results are read from the widgets, from the window's record,
// from the tree and from the database, so a test can tell what is merely shown from what is
// stored.
class UserGroupWindowTest : public UsersEngineTest {
protected:
    void SetUp() override
    {
        UsersEngineTest::SetUp();

        // Grade 003 with class 004 (student 000101), free students 000102 and 000103.
        run("INSERT INTO t_UserGroup (GroupNo, GroupName, Remark, ParentNode) VALUES ('003', '高一', '', '')");
        // The groups are written with plain SQL so that the window starts from known rows without
        // relying on the record's own save. A group takes a row here and a kind row below, and
        // class 004 names its grade in ParentNode.
        run("INSERT INTO t_UserGroup (GroupNo, GroupName, Remark, ParentNode) VALUES ('004', '一班', '', '003')");
        run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES ('GroupType', 7, 'Group_003', '100000000')");
        run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES ('GroupType', 7, 'Group_004', '010000000')");
        // The rows above did not draw numbers from the sequence. It is raised to 4 by hand so that
        // the next new group gets 005 instead of a number already in use.
        run("UPDATE t_Sequence SET MaximumCode = 4 WHERE TableName = 't_UserGroup'");
        for (const char *no : {"000101", "000102", "000103"}) {
            // "no + 3" skips the first three characters of the C string, so user 000101 is named
            // 学生101. The lists in the tests therefore show "000101--学生101".
            run("INSERT INTO t_User (UserNo, UserName, LoginName) VALUES (?, ?, ?)",
                {QString::fromLatin1(no), QStringLiteral("学生") + QLatin1String(no + 3), QString::fromLatin1(no)});
            run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES ('UserType', 6, ?, '001000000')",
                {QStringLiteral("User_") + QLatin1String(no)});
        }
        run("INSERT INTO t_UserGroupRelation (UserNo, GroupNo) VALUES ('000101', '004')");

        m_main = std::make_unique<QMainWindow>();
        m_main->setObjectName(QStringLiteral("MDIMainForm"));
        QMenu *users = m_main->menuBar()->addMenu(QStringLiteral("mnuUserManage"));
        users->setObjectName(QStringLiteral("mnuUserManage"));
        // The object names are the names that fromNode passes to the router, so each action needs
        // its exact name.
        for (const char *name : {"mnuUserManageUserGroup", "mnuUserManageNewUserGroup", "mnuUserManageModifyUserGroup",
                                 "mnuUserManageDeleteUserGroup"})
            users->addAction(QString::fromLatin1(name))->setObjectName(QString::fromLatin1(name));
        // The main window owns the tree, so the plain pointer is valid until m_main is reset and
        // must not be deleted separately.
        m_tree = new QTreeWidget(m_main.get());
        m_main->setCentralWidget(m_tree);
        // Built after the rows are inserted, because the nodes come from the database: a tree
        // built earlier would lack 003 and 004.
        ASSERT_TRUE(modNavigation::BuildNavigationTree(m_tree, modNavigation::TreeContent::UserGroups));
        NavigationTree::setCurrent(m_tree);
        m_router = std::make_unique<clsMenu>(m_main.get(), m_tree, &m_registry);
        // The windows have to be registered before a command or ShowMe can open one by its name.
        registerUsersWindows(m_registry);
        m_router->UpdateCommandAvailability();
        m_main->show();
    }
    void TearDown() override
    {
        // The windows are closed first, while the router, the main window and the tree they work
        // with still exist. The main window goes after the router, which was given pointers to it
        // and to the tree.
        m_registry.UnloadAllForms(true);
        m_router.reset();
        m_main.reset();
        NavigationTree::setCurrent(nullptr);
        UsersEngineTest::TearDown();
    }

    QVariant scalar(const QString &sql, const QVariantList &params = {}) { return scalarOnAnother(database(), sql, params); }
    void run(const QString &sql, const QVariantList &params = {}) { execOnAnother(database(), sql, params); }
    QString treeParent(const QString &key)
    {
        QTreeWidgetItem *item = NavigationTree::findNode(m_tree, key);
        return item && item->parent() ? NavigationTree::nodeKey(item->parent()) : QString();
    }
    // Selects a node and runs a menu item as its context menu would.
    void fromNode(const QString &key, const char *item)
    {
        QTreeWidgetItem *node = NavigationTree::findNode(m_tree, key);
        ASSERT_NE(node, nullptr) << key.toStdString();
        m_tree->setCurrentItem(node);
        node->setSelected(true);
        ASSERT_TRUE(m_router->RunCommand(QString::fromLatin1(item)));
    }
    // Gives nullptr when the group window is not open. Otherwise it makes the window active, since
    // a widget in an inactive window does not report keyboard focus and the focus checks would
    // fail.
    frmUserGroup *window()
    {
        auto *w = qobject_cast<frmUserGroup *>(m_registry.form(QStringLiteral("frmUserGroup")));
        if (w && !w->isActiveWindow()) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            QApplication::setActiveWindow(w);
        }
        return w;
    }
    frmUserGroup *openList()
    {
        EXPECT_TRUE(m_registry.ShowMe(QStringLiteral("frmUserGroup"), QStringLiteral("List"), {QString()}));
        return window();
    }
    // Opens a group as a user would, by placing the row and pressing F12 in the grid, so the level
    // check on that way is part of what is tested. The list page must be showing; tests leave the
    // detail page with F11 first.
    void openRow(frmUserGroup *w, const char *no)
    {
        RowSet *rs = w->record()->rowSet();
        rs->setCurrentRow(rs->findRow(QStringLiteral("GroupNo = '%1'").arg(QLatin1String(no))));
        w->grid()->setFocus();
        QTest::keyClick(w->grid(), Qt::Key_F12);
    }
    static QStringList items(const QListWidget *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    // Declared before the router, which holds a pointer to it, and so destroyed after it.
    FormRegistry m_registry;
    std::unique_ptr<QMainWindow> m_main;
    QTreeWidget *m_tree = nullptr;
    std::unique_ptr<clsMenu> m_router;
    Prompt::Recorder m_prompts;
};

} // namespace

TEST_P(UserGroupWindowTest, ClassMadeFromTheGradeNodeWithStudentsJoinsTheTree)
{
    // New on a grade's node carries the grade along: the detail page opens with 高一 filled in and
    // the class kind chosen, so a name is enough to make the class valid.
    fromNode("Grade_003_2", "mnuUserManageNewUserGroup");
    frmUserGroup *w = window();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_EQ(w->txtGrade->text(), "高一");
    EXPECT_TRUE(w->optClass->isChecked());
    EXPECT_FALSE(w->txtGroupNo->isEnabled());
    // Student 000101 is missing here because class 004 already has it; the two others are in no
    // group.
    EXPECT_EQ(items(w->lstAllStudent), QStringList({"000102--学生102", "000103--学生103"}));

    w->txtGroupName->setFocus();
    QTest::keyClicks(w->txtGroupName, "Class 2");
    QTest::mouseClick(w->cmdRightMoveAll, Qt::LeftButton);
    // The move updates the record at once and not just the list boxes. The record's text is what
    // the save and the change check use.
    EXPECT_EQ(w->m_UserGroup->ContainStudent(), "000102--学生102|000103--学生103|");
    // With no student left to offer, the button has nothing to move and is disabled.
    EXPECT_FALSE(w->cmdRightMoveOne->isEnabled());
    EXPECT_TRUE(ToolbarState::ToolbarButton(w->toolbar(), "Save")->isEnabled());
    // F2 saves. The next free number after the raised sequence is 005, which appears in the number
    // field after the save and not before.
    QTest::keyClick(w->txtGroupName, Qt::Key_F2);
    EXPECT_TRUE(m_prompts.texts().isEmpty()) << m_prompts.texts().join('\n').toStdString();
    EXPECT_EQ(w->txtGroupNo->text(), "005");
    EXPECT_EQ(scalar("SELECT ParentNode FROM t_UserGroup WHERE GroupNo = '005'").toString(), "003");
    EXPECT_EQ(scalar("SELECT count(*) FROM t_UserGroupRelation WHERE GroupNo = '005'").toInt(), 2);
    EXPECT_EQ(treeParent("Class_005_3"), "Grade_003_2");
    // After the first save the window is in its modify state, so a second F2 would change 005 and
    // not add another class.
    EXPECT_EQ(w->stateLabel()->text(), "修改状态");

    // The class node's Modify, while the detail page is shown, reads that class directly.
    fromNode("Class_004_3", "mnuUserManageModifyUserGroup");
    EXPECT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_EQ(w->txtGroupName->text(), "一班");
    EXPECT_EQ(items(w->lstContainStudent), QStringList({"000101--学生101"}));
    // Modify from a node narrows the list to the group it was asked for, hence one record.
    EXPECT_EQ(w->recordCountShown(), 1);
}

TEST_P(UserGroupWindowTest, StudentMovesAndTheKindSwitch)
{
    frmUserGroup *w = openList();
    // A grade that has classes cannot become a class.
    openRow(w, "003");
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_TRUE(w->optGrade->isChecked());
    // Grade 003 still has class 004, so the class button is disabled and the user cannot even try
    // the change that the record would refuse on saving.
    EXPECT_FALSE(w->optClass->isEnabled());
    EXPECT_FALSE(w->fraClassProperty->isEnabled());
    // F11 goes back to the list page, which the next openRow needs.
    QTest::keyClick(w->txtGroupName, Qt::Key_F11);

    openRow(w, "004");
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    ASSERT_EQ(items(w->lstAllStudent), QStringList({"000102--学生102", "000103--学生103"}));

    // None selected: nothing moves. Several: all of them, in list order. One: that one.
    QTest::mouseClick(w->cmdRightMoveOne, Qt::LeftButton);
    EXPECT_EQ(w->lstContainStudent->count(), 1);
    // Item 1 is selected before item 0 on purpose: the result still has 000102 before 000103, so
    // the order comes from the list and not from the clicks.
    w->lstAllStudent->item(1)->setSelected(true);
    w->lstAllStudent->item(0)->setSelected(true);
    QTest::mouseClick(w->cmdRightMoveOne, Qt::LeftButton);
    EXPECT_EQ(w->m_UserGroup->ContainStudent(), "000101--学生101|000102--学生102|000103--学生103|");
    w->lstContainStudent->setCurrentRow(0);
    QTest::mouseClick(w->cmdLeftMoveOne, Qt::LeftButton);
    // The left list had been emptied by the move before, so 000101 is now its only entry.
    EXPECT_EQ(items(w->lstAllStudent), QStringList({"000101--学生101"}));
    QTest::mouseClick(w->cmdLeftMoveAll, Qt::LeftButton);
    EXPECT_EQ(w->m_UserGroup->ContainStudent(), "");
    EXPECT_FALSE(w->cmdLeftMoveAll->isEnabled());

    // A class with members turned into a grade: No keeps the class, Yes makes it a grade.
    m_prompts.answer(Prompt::No);
    QTest::mouseClick(w->optGrade, Qt::LeftButton);
    ASSERT_EQ(m_prompts.requests().size(), 1);
    EXPECT_TRUE(m_prompts.texts().first().startsWith("警告：年级不可包含有学生"));
    EXPECT_EQ(m_prompts.requests().first().title, "系统信息");
    // The click itself had already checked the grade button, so a No has to set the button back.
    // Button and record must agree, or the page would show one kind and save the other.
    EXPECT_TRUE(w->optClass->isChecked());
    EXPECT_EQ(w->m_UserGroup->GroupType(), "2");
    m_prompts.answer(Prompt::Yes);
    QTest::mouseClick(w->optGrade, Qt::LeftButton);
    EXPECT_EQ(w->m_UserGroup->GroupType(), "1");
    EXPECT_FALSE(w->fraClassProperty->isEnabled());
    w->txtGroupName->setText("高二");
    QTest::keyClick(w->txtGroupName, Qt::Key_F2);
    // The kind row was changed in place, the stored member was removed and the node moved up to
    // the root. All three have to follow from one save, as a grade holds no students.
    EXPECT_EQ(scalar("SELECT \"Right\" FROM t_FunctionRight WHERE ObjectNo = 'Group_004' AND FunctionType = 7").toString(),
              "100000000");
    EXPECT_EQ(scalar("SELECT count(*) FROM t_UserGroupRelation WHERE GroupNo = '004'").toInt(), 0);
    EXPECT_EQ(treeParent("Grade_004_2"), "Root_UserGroup_1");

    // The grade has no class left: it may become a class now.
    QTest::keyClick(w->txtGroupName, Qt::Key_F11);
    openRow(w, "003");
    // 004 was the only class of 003. Now that it is a grade, nothing depends on 003 any longer and
    // its class button is enabled.
    EXPECT_TRUE(w->optClass->isEnabled());
}

TEST_P(UserGroupWindowTest, LevelRulesOnEveryWayIntoAGroup)
{
    struct Case {
        int level;
        const char *group;
        bool opens;
    };
    // Opening is looser than saving: level 3 may look at the ordinary class 004 but not at the
    // built-in 002, and level 2 is kept out of 001 only.
    const Case cases[] = {{1, "001", true}, {2, "001", false}, {2, "002", true}, {3, "002", false}, {3, "004", true}};
    frmUserGroup *w = openList();
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("level %1 group %2").arg(c.level).arg(c.group).toStdString());
        g_CurrentUserLevel = c.level;
        m_prompts.clear();
        openRow(w, c.group);
        EXPECT_EQ(w->currentPage() == DataWindow::DetailPage, c.opens);
        // A refusal gives exactly this one message and an allowed opening gives none, so a group
        // that opens with a warning would fail as well.
        EXPECT_EQ(m_prompts.texts(), c.opens ? QStringList() : QStringList({"你没有权限修改该组!"}));
        // Back to the list for the next case. After a refusal the window is still there, so no key
        // is needed.
        if (c.opens)
            QTest::keyClick(w->txtGroupName, Qt::Key_F11);
    }

    // "modify" with a number while the detail page already shows a group is guarded too.
    g_CurrentUserLevel = 2;
    openRow(w, "004");
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    m_prompts.clear();
    // This way does not pass through the grid, so it needs the same guard. It also leaves the
    // detail page: the window ends on the list instead of still showing 004.
    w->ShowMe(QStringLiteral("Modify"), {QStringLiteral("001")});
    EXPECT_EQ(m_prompts.texts(), QStringList({"你没有权限修改该组!"}));
    EXPECT_EQ(w->currentPage(), DataWindow::ListPage);

    // A teacher browses but neither adds, saves nor deletes.
    g_CurrentUserLevel = 3;
    w->ShowMe(QStringLiteral("List"), {});
    openRow(w, "004");
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    // Setting the text makes an unsaved change, so the F2 below has something to save and is
    // refused for the level and not for lack of changes.
    w->txtGroupName->setText("改名");
    m_prompts.clear();
    QTest::keyClick(w->txtGroupName, Qt::Key_F2);
    // F5 starts a new group. Adding and saving share one message, so the list compared below holds
    // the same text twice.
    QTest::keyClick(w->txtGroupName, Qt::Key_F5);
    EXPECT_EQ(m_prompts.texts(), QStringList({"你没有权限新增或修改用户组资料,必须是系统管理员才有权限!",
                                              "你没有权限新增或修改用户组资料,必须是系统管理员才有权限!"}));
    EXPECT_EQ(scalar("SELECT GroupName FROM t_UserGroup WHERE GroupNo = '004'").toString(), "一班");
    // The changed name is still pending after the refusals, so going to the list asks whether to
    // save it; No drops it.
    m_prompts.answer(Prompt::No);
    w->ShowMe(QStringLiteral("List"), {});
    ASSERT_EQ(w->currentPage(), DataWindow::ListPage);
    m_prompts.clear();
    w->ShowMe(QStringLiteral("Delete"), {});
    EXPECT_EQ(m_prompts.texts(), QStringList({"你没有权限删除用户组,必须是系统管理员才有权限!"}));
    // The two built-in groups plus 003 and 004 make 4, so the refused delete took nothing.
    EXPECT_EQ(scalar("SELECT count(*) FROM t_UserGroup").toInt(), 4);
}

TEST_P(UserGroupWindowTest, GradePickerOffersTheOtherGradesAndTheGradeBecomesAClass)
{
    run("INSERT INTO t_UserGroup (GroupNo, GroupName, Remark, ParentNode) VALUES ('005', '高二', '', '')");
    run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES ('GroupType', 7, 'Group_005', '100000000')");
    // Built again so that the new grade has its node; the end of the test checks that this node is
    // replaced by a class node.
    ASSERT_TRUE(modNavigation::BuildNavigationTree(m_tree, modNavigation::TreeContent::UserGroups));
    frmUserGroup *w = openList();
    openRow(w, "005");
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    // Grade 005 has no classes, so its class button is enabled, and choosing it opens the part of
    // the page where a grade is picked.
    QTest::mouseClick(w->optClass, Qt::LeftButton);
    ASSERT_TRUE(w->fraClassProperty->isEnabled());

    QStringList offered;
    // Set up before the click because the click blocks while the dialog is open; this code runs
    // inside the dialog's own event loop and closes it by choosing a row.
    whenModal([&](QWidget *dialog) {
        auto *picker = qobject_cast<frmSelectObject *>(dialog);
        // A fatal assertion in here leaves the lambda only, so the test goes on and the empty list
        // of offered grades fails below.
        ASSERT_NE(picker, nullptr);
        QAbstractItemModel *rows = picker->grid()->model();
        // Column 1 holds the group's name. The whole list is collected, so the comparison below
        // also catches a class or a built-in group among the grades.
        for (int r = 0; r < rows->rowCount(); ++r)
            offered << rows->index(r, 1).data().toString();
        picker->grid()->setCurrentIndex(rows->index(0, 0));
        picker->Choose();
    });
    QTest::mouseClick(w->cmdGrade, Qt::LeftButton);
    EXPECT_EQ(offered, QStringList({"高一"}));   // never the group itself
    EXPECT_EQ(w->txtGrade->text(), "高一");
    // The page shows the grade's name, while the record keeps its number, which is what the save
    // writes to ParentNode.
    EXPECT_EQ(w->m_UserGroup->Grade(), "003");

    QTest::keyClick(w->txtGroupName, Qt::Key_F2);
    EXPECT_TRUE(m_prompts.texts().isEmpty()) << m_prompts.texts().join('\n').toStdString();
    EXPECT_EQ(scalar("SELECT ParentNode FROM t_UserGroup WHERE GroupNo = '005'").toString(), "003");
    EXPECT_EQ(treeParent("Class_005_3"), "Grade_003_2");
    // The old key must be gone. Otherwise the group would appear twice in the tree, once as a
    // grade and once as a class.
    EXPECT_EQ(NavigationTree::findNode(m_tree, "Grade_005_2"), nullptr);
}

TEST_P(UserGroupWindowTest, DeleteFromATreeNodeTakesThatNodesGroup)
{
    run("INSERT INTO t_UserGroup (GroupNo, GroupName, Remark, ParentNode) VALUES ('005', '二班', '', '003')");
    run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES ('GroupType', 7, 'Group_005', '010000000')");
    ASSERT_TRUE(modNavigation::BuildNavigationTree(m_tree, modNavigation::TreeContent::UserGroups));
    frmUserGroup *w = openList();
    RowSet *rs = w->record()->rowSet();
    // Puts the list on another group than the node's. A delete that took the list's current row
    // would remove 005 here.
    rs->setCurrentRow(rs->findRow("GroupNo = '005'"));

    // The list stands on 005; the class node 004 is the one deleted.
    m_prompts.answer(Prompt::Yes);
    fromNode("Class_004_3", "mnuUserManageDeleteUserGroup");
    // Exactly one prompt, the question itself. The queued Yes answers it while the command is
    // still running.
    ASSERT_EQ(m_prompts.texts(), QStringList({"是否真的要删除该笔数据以及相关数据?"}));
    EXPECT_EQ(scalar("SELECT count(*) FROM t_UserGroup WHERE GroupNo = '004'").toInt(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM t_UserGroup WHERE GroupNo = '005'").toInt(), 1);
    EXPECT_EQ(NavigationTree::findNode(m_tree, "Class_004_3"), nullptr);
    EXPECT_EQ(treeParent("Class_005_3"), "Grade_003_2");

    // The grade still has a class: refused, whatever the list stands on.
    m_prompts.clear();
    // Class 005 is still under this grade, so it is refused with a plain message; no answer is
    // queued because no question is expected.
    fromNode("Grade_003_2", "mnuUserManageDeleteUserGroup");
    EXPECT_EQ(m_prompts.texts(), QStringList({"该年级已包含班级, 请移除所包含班级后才能删除!"}));
    // 001, 002, 003 and 005 remain: one group fewer than the five at the start of the test.
    EXPECT_EQ(scalar("SELECT count(*) FROM t_UserGroup").toInt(), 4);
}

TEST_P(UserGroupWindowTest, PendingChangesUnknownNumbersAndTheRemarkKeys)
{
    frmUserGroup *w = openList();
    openRow(w, "004");
    w->txtGroupName->setText("一班(改)");
    m_prompts.answer(Prompt::Cancel);
    // ShowMe returns false when the user cancels, and the page and the typed name stay as they
    // were, so nothing typed is lost.
    EXPECT_FALSE(w->ShowMe(QStringLiteral("List"), {}));
    EXPECT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_EQ(w->txtGroupName->text(), "一班(改)");
    // No lets the window leave without saving; the database still has the old name.
    m_prompts.answer(Prompt::No);
    EXPECT_TRUE(w->ShowMe(QStringLiteral("List"), {}));
    EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
    EXPECT_EQ(scalar("SELECT GroupName FROM t_UserGroup WHERE GroupNo = '004'").toString(), "一班");

    // A number no group has: the list empties and the detail page starts a new class.
    w->ShowMe(QStringLiteral("Modify"), {QStringLiteral("999")});
    EXPECT_EQ(w->recordCountShown(), 0);
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_TRUE(w->m_UserGroup->g_blnNewRecord);
    EXPECT_EQ(w->txtGroupNo->text(), "");
    EXPECT_TRUE(w->optClass->isChecked());

    // Enter in the remark is a line break; Down on its last line goes to the chosen kind.
    w->txtRemark->setFocus();
    // The three steps leave two lines of text with the cursor on the second, the last one, which
    // is the position that the Down key below depends on.
    QTest::keyClicks(w->txtRemark, "a");
    QTest::keyClick(w->txtRemark, Qt::Key_Return);
    QTest::keyClicks(w->txtRemark, "b");
    EXPECT_EQ(w->txtRemark->toPlainText(), "a\nb");
    EXPECT_TRUE(w->txtRemark->hasFocus());
    QTest::keyClick(w->txtRemark, Qt::Key_Down);
    // The focus goes to the checked kind button and not to a fixed one; a new group is a class, so
    // that is the class button here.
    EXPECT_TRUE(w->optClass->hasFocus());
}

// Google Test puts parameterised tests together when the run starts, so the test defined below
// this line runs on both engines too.
QUORIN_BOTH_ENGINES(UserGroupWindowTest);

// The third page can be reached from code though its header is hidden. The test pins what it may
// do: show its controls and set flags on the record, without loading or storing any rights.
TEST_P(UserGroupWindowTest, RightsTabStaysBehindItsHiddenHeaderAndNeverWrites)
{
    // One question library gives the page's tree a node to tick. Its key, "Library_L1_2", is found
    // by number and level further down.
    run("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ParentNode) VALUES "
        "('L1', '语文', 2, '')");
    frmUserGroup *w = openList();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->tabHeader(2), nullptr);
    EXPECT_TRUE(w->tabHeader(2)->isHidden());
    EXPECT_EQ(w->tabHeader(2)->caption(), "用户组权限");
    RightsPage *page = w->tdbctnRight;
    EXPECT_EQ(page->chkAddExamine->text(), "允许添加考试");
    EXPECT_EQ(page->SSTab1->count(), 5);

    openRow(w, "004");
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    w->selectPage(DataWindow::HiddenPage);
    ASSERT_EQ(w->currentPage(), DataWindow::HiddenPage);
    // The window never asks for the group's rights: the grids stay empty, a tick changes nothing,
    // and a box only sets the record's flag.
    EXPECT_EQ(page->tdbgLibrary->model()->rowCount(), 0);
    QTreeWidgetItem *library = NavigationTree::findNode(page->tvwQuestionLibrary, "Library_L1_2");
    ASSERT_NE(library, nullptr);
    // Setting the state from code sends the same item-changed signal as a click on the box, so a
    // handler that treated a tick as an edit would enable Save here.
    library->setCheckState(0, Qt::Checked);
    // Looks the button up each time it is called, so each check sees the state at that moment.
    const auto saveEnabled = [w] { return ToolbarState::ToolbarButton(w->toolbar(), QStringLiteral("Save"))->isEnabled(); };
    EXPECT_FALSE(saveEnabled()) << "a tick is no edit";
    EXPECT_FALSE(w->windowChanged());
    // A check box reacts only on its indicator and label. Clicking 4 pixels from the left edge at
    // half height hits the indicator even when the widget is much wider than its text.
    QTest::mouseClick(page->chkAddPaper, Qt::LeftButton, {}, QPoint(4, page->chkAddPaper->height() / 2));
    EXPECT_TRUE(w->m_UserGroup->AllowAddPaper);
    // No grid was loaded for the group, so there is nothing from which a save could write rights.
    EXPECT_EQ(w->m_UserGroup->rightsGrid(2), nullptr);
    // A box clicked on the rights page sets the window change flag: Save is enabled though the
    // group's own fields are as read, and the way back to the list asks.
    EXPECT_FALSE(w->m_UserGroup->DataIsChanged());
    EXPECT_TRUE(w->windowChanged());
    EXPECT_TRUE(saveEnabled());
    // From the rights page only the list is chosen.
    w->selectPage(DataWindow::DetailPage);
    EXPECT_EQ(w->currentPage(), DataWindow::HiddenPage);
    m_prompts.clear();
    m_prompts.answer(Prompt::Cancel);
    w->selectPage(DataWindow::ListPage);
    EXPECT_EQ(m_prompts.texts(), QStringList{"资料已经更改过，是否要保存？"});
    EXPECT_EQ(w->currentPage(), DataWindow::HiddenPage);
    // No drops the change flag set by the box, and the second attempt reaches the list.
    m_prompts.answer(Prompt::No);
    w->selectPage(DataWindow::ListPage);
    EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
    // Read again, the group is as stored and leaving it asks nothing.
    openRow(w, "004");
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_FALSE(w->windowChanged());
    // Reading the group again resets both signs of a change. If the flag survived, each later way
    // out would ask about an edit that was already dropped.
    EXPECT_FALSE(saveEnabled());
    m_prompts.clear();
    w->selectPage(DataWindow::ListPage);
    EXPECT_TRUE(m_prompts.texts().isEmpty()) << m_prompts.texts().join('|').toStdString();
    EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
    EXPECT_TRUE(w->tabHeader(2)->isHidden());
    // The class's kind row has FunctionType 7 and is not counted. A count of 0 shows that neither
    // the tick nor the box left a row without a type behind.
    EXPECT_EQ(scalar("SELECT count(*) FROM t_FunctionRight WHERE ObjectNo = 'Group_004' AND FunctionType IS NULL").toInt(), 0);
}
