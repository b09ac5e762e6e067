// The user window and the password dialog driven offscreen with keys and clicks on both engines:
// the list by group, a new user saved with its type, the refusals a teacher and an administrator
// meet, the type options each level gets, deleting the super user, the way in from the menu; the
// password dialog's checks and what it stores.
#include "UserTestSupport.h"

#include "FormRegistry.h"
#include "ModalWindows.h"
#include "NavigationTree.h"
#include "Prompt.h"
#include "RecordSetModel.h"
#include "RightsPage.h"
#include "ToolbarState.h"
#include "UsersWindows.h"
#include "clsMenu.h"
#include "ctrlButtonTabMenu.h"
#include "clsUser.h"
#include "frmEditPW.h"
#include "frmUser.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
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
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

class UserWindowTest : public UserDatabaseTest {
protected:
    void TearDown() override
    {
        for (const QPointer<QWidget> &w : m_windows)
            delete w.data();
        UserDatabaseTest::TearDown();
    }

    frmUser *open(const QVariantList &params = {})
    {
        auto *w = new frmUser;
        m_windows << w;
        EXPECT_TRUE(w->ShowMe(QStringLiteral("List"), params));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        QApplication::setActiveWindow(w);
        return w;
    }
    // Makes the user with this number the list's current row and presses F12.
    void openRow(frmUser *w, const char *no)
    {
        RowSet *rs = w->record()->rowSet();
        rs->setCurrentRow(rs->findRow(QStringLiteral("UserNo = '%1'").arg(QLatin1String(no))));
        w->grid()->setFocus();
        QTest::keyClick(w->grid(), Qt::Key_F12);
    }
    void type(QWidget *field, const QString &text)
    {
        field->setFocus();
        if (auto *box = qobject_cast<QPlainTextEdit *>(field))
            box->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, text);
    }
    bool enabled(frmUser *w, const char *key)
    {
        return ToolbarState::ToolbarButton(w->toolbar(), QLatin1String(key))->isEnabled();
    }

    QList<QPointer<QWidget>> m_windows;
};

} // namespace

TEST_P(UserWindowTest, AdministratorAddsATeacherFromTheKeyboard)
{
    loginAs("000002", 2);
    Prompt::Recorder prompts;
    frmUser *w = open({QStringLiteral("101")});
    EXPECT_EQ(w->windowTitle(), "用户管理");
    EXPECT_EQ(w->gridModel()->rowCount(), 2);
    EXPECT_EQ(w->gridModel()->headerData(1, Qt::Horizontal).toString(), "用户名称");

    QTest::keyClick(w->grid(), Qt::Key_F5);
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_EQ(w->stateLabel()->text(), "新增状态");
    // Level 2 gives students and teachers only.
    EXPECT_FALSE(w->optUserType[1]->isEnabled());
    EXPECT_TRUE(w->optUserType[2]->isEnabled());
    EXPECT_TRUE(w->optUserType[0]->isChecked());
    EXPECT_EQ(w->txtAge->text(), "0");

    type(w->txtUserName, QStringLiteral("Teacher Wang"));
    QTest::keyClick(w->txtUserName, Qt::Key_Return);
    EXPECT_TRUE(w->txtLoginName->hasFocus());
    QTest::keyClicks(w->txtLoginName, QStringLiteral("wang"));
    type(w->txtPassword, QStringLiteral("pw 1"));
    type(w->txtRepeatPassword, QStringLiteral("pw 1"));
    QTest::mouseClick(w->optUserType[2], Qt::LeftButton, {}, QPoint(8, w->optUserType[2]->height() / 2));
    EXPECT_TRUE(enabled(w, "Save"));
    EXPECT_TRUE(w->optUserType[2]->isChecked());
    EXPECT_EQ(w->m_User->UserType(), clsUser::TeacherType);
    QTest::keyClick(w->txtRepeatPassword, Qt::Key_F2);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(w->txtUserNo->text(), "000005");
    EXPECT_EQ(w->txtPassword->text(), clsUser::PasswordPlaceholder);
    EXPECT_FALSE(enabled(w, "Save"));
    EXPECT_EQ(typeOf("000005"), clsUser::TeacherType);
    EXPECT_EQ(groupsOf("000005"), QStringList{"002"});
    EXPECT_TRUE(passwordIs("000005", "pw 1"));

    // Choosing the administrator type anyway is refused by the save.
    w->optUserType[1]->setEnabled(true);
    QTest::mouseClick(w->optUserType[1], Qt::LeftButton, {}, QPoint(8, w->optUserType[1]->height() / 2));
    QTest::keyClick(w->txtUserName, Qt::Key_F2);
    EXPECT_EQ(prompts.texts(), QStringList{"你没有权限新增或修改系统管理员资料,必须是超级管理员才有权限!"});
    EXPECT_EQ(typeOf("000005"), clsUser::TeacherType);
}

TEST_P(UserWindowTest, TeacherMayLookButNotChange)
{
    loginAs("000003", 3);
    Prompt::Recorder prompts;
    frmUser *w = open();
    ASSERT_EQ(w->gridModel()->rowCount(), 4);

    QTest::keyClick(w->grid(), Qt::Key_F5);
    EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
    EXPECT_EQ(prompts.texts(), QStringList{"你没有权限新增或修改用户资料,必须是系统管理员才有权限!"});
    EXPECT_EQ(prompts.requests().last().title, "系统信息");

    // An administrator's detail stays closed.
    prompts.clear();
    openRow(w, "000002");
    EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
    EXPECT_EQ(prompts.texts(), QStringList{"你没有权限修改该用户资料,必须是超级管理员才有权限!"});

    // A student's opens, with only the student type left, and cannot be saved.
    prompts.clear();
    openRow(w, "000004");
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_EQ(w->txtLoginName->text(), "pupil");
    EXPECT_FALSE(w->optUserType[1]->isEnabled());
    EXPECT_FALSE(w->optUserType[2]->isEnabled());
    type(w->txtRemark, QStringLiteral("note"));
    QTest::keyClick(w->txtRemark, Qt::Key_F2);
    EXPECT_EQ(prompts.texts(), QStringList{"你没有权限新增或修改用户资料,必须是系统管理员才有权限!"});
    EXPECT_EQ(scalar("SELECT Remark FROM t_User WHERE UserNo = '000004'").toString(), "");

    // Back to the list: the unsaved change is asked about; No drops it. Delete is refused.
    prompts.clear();
    prompts.answer(Prompt::No);
    QTest::keyClick(w->txtRemark, Qt::Key_F11);
    ASSERT_EQ(w->currentPage(), DataWindow::ListPage);
    QTest::keyClick(w->grid(), Qt::Key_F7);
    EXPECT_EQ(prompts.texts().last(), "你没有权限删除用户,必须是系统管理员才有权限!");
    EXPECT_EQ(count("SELECT count(*) FROM t_User"), 4);
}

TEST_P(UserWindowTest, OwnRecordHasNoTypeAndTheSuperUserStays)
{
    Prompt::Recorder prompts;
    frmUser *w = open();
    openRow(w, "000001");
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    for (QRadioButton *option : w->optUserType)
        EXPECT_FALSE(option->isEnabled());
    // The stored password shows as the placeholder; saving other fields keeps it.
    EXPECT_EQ(w->txtPassword->text(), clsUser::PasswordPlaceholder);
    const QString before = storedPassword("000001");
    type(w->txtRemark, QStringLiteral("!"));
    QTest::keyClick(w->txtRemark, Qt::Key_F2);
    EXPECT_EQ(scalar("SELECT Remark FROM t_User WHERE UserNo = '000001'").toString(), "系统默认的超级用户!");
    EXPECT_EQ(storedPassword("000001"), before);
    // He has no type row, and saving gives him none.
    EXPECT_EQ(count("SELECT count(*) FROM t_FunctionRight WHERE ObjectNo = 'User_000001'"), 0);

    // Another user's record: all three types for the super user.
    QTest::keyClick(w->txtRemark, Qt::Key_F11);
    openRow(w, "000003");
    for (QRadioButton *option : w->optUserType)
        EXPECT_TRUE(option->isEnabled());
    QTest::keyClick(w->txtUserName, Qt::Key_F11);

    openRow(w, "000001");
    QTest::keyClick(w->txtUserName, Qt::Key_F11);
    prompts.clear();
    QTest::keyClick(w->grid(), Qt::Key_Delete);
    EXPECT_EQ(prompts.texts(), QStringList{"该用户是系统默认的超级用户不可删除!"});
    EXPECT_EQ(prompts.requests().last().title, "系统警告");
    EXPECT_EQ(count("SELECT count(*) FROM t_User WHERE UserNo = '000001'"), 1);
}

TEST_P(UserWindowTest, NewFromAGroupNodeAndDeleteFromTheMenu)
{
    Prompt::Recorder prompts;
    frmUser *w = open();
    ASSERT_TRUE(w->ShowMe(QStringLiteral("New"), {QStringLiteral("101")}));
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_EQ(w->m_User->GroupName(), "一班");
    EXPECT_TRUE(w->txtUserName->hasFocus());
    // Nothing typed yet: back to the list without a question.
    QTest::keyClick(w->txtUserName, Qt::Key_F11);
    EXPECT_TRUE(prompts.texts().isEmpty());

    openRow(w, "000004");
    QTest::keyClick(w->txtUserName, Qt::Key_F11);
    prompts.answer(Prompt::Yes);
    ASSERT_TRUE(w->ShowMe(QStringLiteral("Delete"), {}));
    EXPECT_EQ(count("SELECT count(*) FROM t_User WHERE UserNo = '000004'"), 0);
    EXPECT_EQ(w->gridModel()->rowCount(), 3);
    EXPECT_FALSE(enabled(w, "Modify"));
    EXPECT_FALSE(enabled(w, "Delete"));
    QTest::keyClick(w->grid(), Qt::Key_F4);
    EXPECT_TRUE(enabled(w, "Modify"));
}

TEST_P(UserWindowTest, RightsPageBehindTheHiddenHeaderTicksLibrariesIntoTheGrid)
{
    run("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ParentNode) VALUES "
        "('L1', '语文', 2, ''), ('L2', '数学', 2, ''), ('L3', '代数', 3, 'L2'), ('L4', '方程', 4, 'L3')");
    run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES "
        "('L1', 2, 'Group_101', '1100000000'), ('Paper', NULL, 'Group_101', '1')");
    Prompt::Recorder prompts;
    frmUser *w = open();
    RightsPage *page = w->tdbctnRight;
    ASSERT_NE(w->tabHeader(2), nullptr);
    EXPECT_TRUE(w->tabHeader(2)->isHidden());
    EXPECT_EQ(w->tabHeader(2)->caption(), "用户权限");
    EXPECT_EQ(page->chkAddPaper->text(), "允许添加试卷");
    EXPECT_EQ(page->SSTab1->tabText(RightsPage::LibraryTab), "题库");

    // A new user from group 101 gets that group's rights into the grids.
    ASSERT_TRUE(w->ShowMe(QStringLiteral("New"), {QStringLiteral("101")}));
    EXPECT_TRUE(page->chkAddPaper->isChecked());
    ASSERT_EQ(page->tdbgLibrary->model()->rowCount(), 1);

    // A student (the new user's type) gets his rights from his type.
    w->selectPage(DataWindow::HiddenPage);
    EXPECT_EQ(w->currentPage(), DataWindow::DetailPage);
    ASSERT_EQ(prompts.texts(), QStringList{"如果用户类型是考试员或系统管理员,权限不用设置，系统自动分配!"});
    EXPECT_EQ(prompts.requests().first().title, "");
    w->optUserType[2]->click();
    w->selectPage(DataWindow::HiddenPage);
    ASSERT_EQ(w->currentPage(), DataWindow::HiddenPage);
    EXPECT_TRUE(page->isVisible());

    // The library tab ticks the libraries of the grid and shows their paths.
    page->SSTab1->setCurrentIndex(RightsPage::LibraryTab);
    const auto node = [&](const char *key) {
        return NavigationTree::findNode(page->tvwQuestionLibrary, QLatin1String(key));
    };
    ASSERT_NE(node("Library_L1_2"), nullptr);
    EXPECT_EQ(node("Library_L1_2")->checkState(0), Qt::Checked);
    EXPECT_EQ(node("Library_L3_3")->checkState(0), Qt::Unchecked);
    // Ticks add and remove library rows with their paths and nine "0" flags.
    node("Library_L3_3")->setCheckState(0, Qt::Checked);
    node("Library_L1_2")->setCheckState(0, Qt::Unchecked);
    RowSet *libraries = w->m_User->rightsGrid(2);
    ASSERT_EQ(libraries->recordCount(), 1);
    EXPECT_EQ(libraries->valueAt(0, libraries->requireField("QuestionLibraryNo")).toString(), "L3");
    EXPECT_EQ(libraries->valueAt(0, libraries->requireField("QuestionLibraryName")).toString(), "数学→代数");
    EXPECT_EQ(libraries->valueAt(0, libraries->requireField("AllowPreview")).toString(), "0");
    // The root nodes carry no tick box.
    EXPECT_FALSE(node("Root_Library_1")->flags() & Qt::ItemIsUserCheckable);

    // The path rule: level 3 is shown under its parent, any other level by its own name.
    EXPECT_EQ(RightsPage::GetLibraryPath(node("Library_L2_2")), "数学");
    EXPECT_EQ(RightsPage::GetLibraryPath(node("Library_L3_3")), "数学→代数");
    EXPECT_EQ(RightsPage::GetLibraryPath(node("Library_L4_4")), "方程");
    EXPECT_EQ(RightsPage::libraryNoOf(node("Library_L4_4")), "L4");
    EXPECT_EQ(RightsPage::libraryNoOf(node("Root_Library_1")), "");

    // Back to the list: the header stays hidden, and nothing of the rights was written.
    prompts.answer(Prompt::No);
    w->selectPage(DataWindow::ListPage);
    EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
    EXPECT_TRUE(w->tabHeader(2)->isHidden());
    EXPECT_EQ(count("SELECT count(*) FROM t_FunctionRight WHERE FunctionName = 'L3'"), 0);
}

TEST_P(UserWindowTest, AnEditOnTheRightsPageEnablesSaveAndLeavingAsks)
{
    Prompt::Recorder prompts;
    frmUser *w = open();
    openRow(w, "000003");   // a teacher: his rights page may be shown
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_FALSE(enabled(w, "Save"));
    w->selectPage(DataWindow::HiddenPage);
    ASSERT_EQ(w->currentPage(), DataWindow::HiddenPage);
    EXPECT_FALSE(enabled(w, "Save"));
    RightsPage *page = w->tdbctnRight;
    QTest::mouseClick(page->chkAddGroup, Qt::LeftButton, {}, QPoint(4, page->chkAddGroup->height() / 2));
    EXPECT_TRUE(w->m_User->AllowAddGroup());
    EXPECT_FALSE(w->m_User->DataIsChanged());
    EXPECT_TRUE(enabled(w, "Save")) << "the rights page is not the list page";
    prompts.answer(Prompt::Cancel);
    w->selectPage(DataWindow::ListPage);
    EXPECT_EQ(prompts.texts(), QStringList{"资料已经更改过，是否要保存？"});
    EXPECT_EQ(w->currentPage(), DataWindow::HiddenPage);
    // Yes saves the user (his rights are not written) and goes back to the list.
    prompts.clear();
    prompts.answer(Prompt::Yes);
    w->selectPage(DataWindow::ListPage);
    EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
    EXPECT_EQ(prompts.texts(), QStringList{"资料已经更改过，是否要保存？"});
    EXPECT_FALSE(w->windowChanged());
    EXPECT_EQ(count("SELECT count(*) FROM t_FunctionRight WHERE ObjectNo = 'User_000003' AND FunctionName = 'Group'"), 0);
}

TEST_P(UserWindowTest, TheMenuOpensTheWindowOnceItIsRegistered)
{
    FormRegistry registry;
    QMainWindow main;
    main.setObjectName(QStringLiteral("MDIMainForm"));
    QMenu *users = main.menuBar()->addMenu(QStringLiteral("mnuUserManage"));
    users->setObjectName(QStringLiteral("mnuUserManage"));
    QAction *item = users->addAction(QStringLiteral("mnuUserManageUser"));
    item->setObjectName(QStringLiteral("mnuUserManageUser"));
    auto *tree = new QTreeWidget(&main);
    clsMenu router(&main, tree, &registry);
    registerUsersWindows(registry);
    router.UpdateCommandAvailability();
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(registry.hasClass(QStringLiteral("frmEditPW")));
    EXPECT_TRUE(router.RunCommand(QStringLiteral("mnuUserManageUser")));
    auto *w = qobject_cast<frmUser *>(registry.form(QStringLiteral("frmUser")));
    ASSERT_NE(w, nullptr);
    m_windows << w;
    EXPECT_EQ(w->gridModel()->rowCount(), 4);
    registry.UnloadAllForms(true);
}

// ---------------------------------------------------------------- the password dialog

TEST_P(UserWindowTest, PasswordDialogChecksAndStoresOnlyThePassword)
{
    struct Case {
        const char *old;
        const char *first;
        const char *second;
        int emptyAnswer;           // answer to "确认不需要密码吗?"
        const char *message;       // "" when it closes after storing
        const char *title;
        const char *stored;        // the password afterwards
    };
    const Case cases[] = {
        {"wrong", "n", "n", 0, "旧密码不正确,请检查!", "密码错误", "admin"},
        {"admin", "n1", "n2", 0, "密码不一致,请检查!", "修改密码", "admin"},
        {"admin", "", "", Prompt::No, "确认不需要密码吗?", "", "admin"},
        {"admin", "qmvt", "qmvt", 0, "", "", "qmvt"},
        {"qmvt", "", "", Prompt::Yes, "确认不需要密码吗?", "", ""},
        {"", " two words ", " two words ", 0, "", "", " two words "},
    };
    g_CurrentLoginName = QStringLiteral("admin");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.old) + " -> " + c.first);
        Prompt::Recorder prompts;
        if (c.emptyAnswer)
            prompts.answer(c.emptyAnswer);
        QPointer<frmEditPW> dialog = new frmEditPW;
        EXPECT_EQ(dialog->windowTitle(), "修改密码");
        EXPECT_EQ(dialog->txtUserNo->text(), "admin");
        EXPECT_FALSE(dialog->txtUserNo->isEnabled());
        bool stayed = false;
        whenModal([&](QWidget *) {
            QTest::keyClicks(dialog->TxtOldPassword, QString::fromUtf8(c.old));
            QTest::keyClicks(dialog->txtPassword1, QString::fromUtf8(c.first));
            QTest::keyClicks(dialog->txtPassword2, QString::fromUtf8(c.second));
            QTest::keyClick(dialog->txtPassword2, Qt::Key_Return);   // the default button
            stayed = dialog && dialog->isVisible();
            if (stayed)
                QTest::keyClick(dialog, Qt::Key_Escape);
        }, true);
        dialog->exec();
        const bool stores = QString::fromUtf8(c.message).isEmpty() || c.emptyAnswer == Prompt::Yes;
        EXPECT_EQ(stayed, !stores);
        // A change made is confirmed; a refused one is not.
        const QString confirmed = QStringLiteral("密码已经修改。下次登录请使用新密码。");
        if (QString::fromUtf8(c.message).isEmpty()) {
            EXPECT_EQ(prompts.texts(), QStringList({confirmed})) << prompts.texts().join('|').toStdString();
        } else {
            ASSERT_FALSE(prompts.requests().isEmpty());
            EXPECT_EQ(prompts.requests().first().text, QString::fromUtf8(c.message));
            EXPECT_EQ(prompts.requests().first().title, QString::fromUtf8(c.title));
            EXPECT_EQ(prompts.texts().last() == confirmed, stores) << prompts.texts().join('|').toStdString();
        }
        EXPECT_TRUE(passwordIs("000001", QString::fromUtf8(c.stored)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());   // a new dialog each time
    }
    // The super user has no type row and keeps his level.
    EXPECT_EQ(count("SELECT count(*) FROM t_FunctionRight WHERE ObjectNo = 'User_000001'"), 0);
    clsUser login;
    EXPECT_TRUE(login.Login(QStringLiteral("admin"), QStringLiteral(" two words ")));
    EXPECT_EQ(g_CurrentUserLevel, 1);
}

TEST_P(UserWindowTest, EnterWalksThePasswordChangeAndConfirmsInTheLastField)
{
    g_CurrentLoginName = QStringLiteral("admin");
    Prompt::Recorder prompts;
    QPointer<frmEditPW> dialog = new frmEditPW;
    QStringList focusedBeforeEachEnter;
    QStringList promptsAfterEachEnter;
    whenModal([&](QWidget *) {
        // Typed where the focus is, as a keyboard does.
        for (const char *typed : {"admin", "new one", "new one"}) {
            QWidget *focused = QApplication::focusWidget();
            focusedBeforeEachEnter << (focused ? focused->objectName() : QString());
            QTest::keyClicks(focused, QString::fromLatin1(typed));
            QTest::keyClick(focused, Qt::Key_Return);
            promptsAfterEachEnter << prompts.texts().join('|');
        }
    }, true);
    dialog->exec();
    EXPECT_EQ(focusedBeforeEachEnter, QStringList({"TxtOldPassword", "txtPassword1", "txtPassword2"}));
    // Nothing is checked before the last field: no mismatch while the confirmation is still empty.
    EXPECT_EQ(promptsAfterEachEnter.mid(0, 2), QStringList({"", ""}));
    EXPECT_EQ(prompts.texts(), QStringList{"密码已经修改。下次登录请使用新密码。"});
    EXPECT_TRUE(passwordIs("000001", QStringLiteral("new one")));
}

QUORIN_BOTH_ENGINES(UserWindowTest);
