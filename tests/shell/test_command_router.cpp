// The command router: menu items, toolbar keys, tree clicks and context menus reach the ShowMe of
// the right child window with the identifiers of the selected node; menus show the items that
// fit the selected node and the user's level.
#include "AppContext.h"
#include "frmBrowser.h"
#include "AppUtilities.h"
#include "CodePage.h"
#include "DbError.h"
#include "FormRegistry.h"
#include "MDIMainForm.h"
#include "NavigationTree.h"
#include "Prompt.h"
#include "TestDatabase.h"
#include "clsMenu.h"
#include "clsNavigation.h"
#include "modLanguage.h"
#include "modPublic.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Every ShowMe that reached a test window, as "window/status/<p1>,<p2>" (no parameters: nothing
// after the last "/").
QStringList g_calls;

// Wraps each parameter in angle brackets, so that one empty parameter can be told from none: a
// List call with one empty string ends in "/<>", a call without parameters ends in "/". The
// parameters "L01" and "3" for a List of frmQuestion give "frmQuestion/List/<L01>,<3>", and an
// empty status leaves two slashes in a row, as in "frmExportUser//".
QString describe(const QString &window, const QString &status, const QVariantList &params)
{
    QStringList ps;
    for (const QVariant &p : params)
        ps << '<' + p.toString() + '>';
    return window + '/' + status + '/' + ps.join(',');
}

// Stands in for each real child window. The registry stores it as a plain QWidget while the router
// calls ShowMe through ChildWindow, so it needs both bases; the name given at construction is what
// tells the windows apart in g_calls.
class RecordingWindow : public QWidget, public ChildWindow {
public:
    explicit RecordingWindow(const QString &name) : m_name(name) {}
    bool ShowMe(const QString &status, const QVariantList &params) override
    {
        // The call is recorded before the error is thrown, so a failing ShowMe appears in g_calls
        // as well.
        g_calls << describe(m_name, status, params);
        if (throwOnShow)
            throw DbError(DbError::Other, m_name, QStringLiteral("读取数据出错"));
        return true;
    }
    bool throwOnShow = false;

private:
    QString m_name;
};

// A modal dialog (database maintenance, about box) that records being shown and closes at once.
class RecordingDialog : public QDialog {
public:
    explicit RecordingDialog(const QString &name) : m_name(name) {}
    int exec() override
    {
        // exec is virtual in QDialog, so a caller that holds only a QDialog pointer arrives here.
        // No modal loop starts, and the command that opened the dialog returns at once instead of
        // blocking the test.
        g_calls << m_name + "/exec";
        return QDialog::Accepted;
    }

private:
    QString m_name;
};

// SetUp registers a recording class under each of these names. A window missing from this list
// would be unknown to the test registry, and commands that lead to it would record nothing.
const char *const kChildWindows[] = {
    "frmUser", "frmUserGroup", "frmQuestionLibrary", "frmQuestion", "frmQuestionType",
    "frmPhrase", "frmShowTestPaper", "frmNewTestPaper", "frmExportQuestion", "frmImport",
    "frmImportUser", "frmExportUser", "frmKnowledge", "frmAbility",
};

// The items of the main window's menus, by menu.
const QStringList kUserItems = {
    "mnuUserManageUser", "mnuUserManageNewUser", "mnuUserManageModifyUser", "mnuUserManageDeleteUser",
    "mnuUserManageQueryUser", "mnuUserManageLine1", "mnuUserManageUserGroup", "mnuUserManageNewUserGroup",
    "mnuUserManageModifyUserGroup", "mnuUserManageDeleteUserGroup", "mnuUserManageQueryUserGroup",
    "mnuUserManageLine2", "mnuUserManageImportUser", "mnuUserManageExportUser",
    "mnuUserManageImportUserGroup", "mnuUserManageExportUserGroup", "mnuUserManageLine3",
    "mnuUserManageRightManage", "mnuUserManageUserProperty", "mnuUserManageGroupProperty",
    "mnuUserManageLine4", "mnuUserManageRefresh"};
// The order is the order in the menu. The "Line" entries are separators; they have names because
// the router shows and hides them together with the groups of items they divide.
const QStringList kLibraryItems = {
    "mnuLibraryManageQuestionLibrary", "mnuLibraryManageNewQuestionLibrary",
    "mnuLibraryManageModifyQuestionLibrary", "mnuLibraryManageDeleteQuestionLibrary",
    "mnuLibraryManageQueryQuestionLibrary", "mnuLibraryManageLine1", "mnuLibraryManageQuestion",
    "mnuLibraryManageNewQuestion", "mnuLibraryManageModifyQuestion", "mnuLibraryManageDeleteQuestion",
    "mnuLibraryManageQueryQuestion", "mnuLibraryManageLine2", "mnuLibraryManageQuestionType",
    "mnuLibraryManageLine3", "mnuLibraryManageImportQuestionLibrary",
    "mnuLibraryManageExportQuestionLibrary", "mnuLibraryManageImportQuestion",
    "mnuLibraryManageExportQuestion", "mnuLibraryManageLine4", "mnuLibraryManageKnowledge",
    "mnuLibraryManageAbility", "mnuLibraryManageQuestionLibraryProperty",
    "mnuLibraryManageQuestionProperty", "mnuLibraryManageLine5", "mnuLibraryManageRefresh"};
const QStringList kPaperItems = {
    "mnuTestPaperTestPaperManage", "mnuTestPaperNew", "mnuTestPaperModify", "mnuTestPaperDelete",
    "mnuTestPaperQuery", "mnuTestPaperLine1", "mnuTestPaperNewHomework", "mnuTestPaperModifyHomework",
    "mnuTestPaperDeleteHomework", "mnuTestPaperQueryHomework", "mnuTestPaperLine2",
    "mnuTestPaperNewExercise", "mnuTestPaperModifyExercise", "mnuTestPaperDeleteExercise",
    "mnuTestPaperQueryExercise", "mnuTestPaperLine3", "mnuTestPaperImport", "mnuTestPaperExport",
    "mnuTestPaperImportHomework", "mnuTestPaperExportHomework", "mnuTestPaperImportExercise",
    "mnuTestPaperExportExercise", "mnuTestPaperLine4", "mnuTestPaperPrint", "mnuTestPaperPreview",
    "mnuTestPaperTestPaperProperty", "mnuTestPaperHomeworkProperty", "mnuTestPaperExerciseProperty",
    "mnuTestPaperLine5", "mnuTestPaperRefresh"};
// Three of these five items are hidden at design. The two that remain, backup and data source, are
// for levels 1 and 2, which is why the whole menu disappears for a teacher.
const QStringList kSystemItems = {"mnuSystemPhrase", "mnuSystemBackup", "mnuSystemDataSourceConfig",
                                  "mnuSystemImport", "mnuSystemExport"};
const QStringList kHelpItems = {"mnuHelpManual", "mnuHelpAbout"};
// Items the main window hides at design.
const QStringList kHiddenAtDesign = {
    "mnuUserManageImportUserGroup", "mnuUserManageExportUserGroup", "mnuUserManageLine3",
    "mnuLibraryManageImportQuestionLibrary", "mnuLibraryManageExportQuestionLibrary", "mnuTestPaperModify",
    "mnuTestPaperDelete", "mnuTestPaperModifyHomework", "mnuTestPaperDeleteHomework", "mnuTestPaperModifyExercise",
    "mnuTestPaperDeleteExercise", "mnuSystemPhrase", "mnuSystemImport", "mnuSystemExport"};
// Each key serves as the text and as the object name of its toolbar action, so item() finds
// toolbar keys in the same way as menu items.
const QStringList kToolbarKeys = {"Homepage", "ModifyPwd", "ReLogin", "NewUser", "NewUserGroup",
                                  "NewQuestion", "NewLibrary", "NewExam", "Config", "Help", "quit"};

// A main window as the router sees it: named menus and items, a keyed toolbar, the navigation
// tree. Each item and toolbar key runs through the window's own clsMenu, as the real one does.
class TestMainWindow : public QMainWindow {
public:
    // The registry is only pointed to and must outlive this window. Menus, toolbar and tree are
    // built first, because the router and the navigation receive the finished window and tree.
    explicit TestMainWindow(FormRegistry *registry)
    {
        addMenu("mnuUserManage", kUserItems);
        addMenu("mnuLibraryManage", kLibraryItems);
        addMenu("mnuTestPaper", kPaperItems);
        addMenu("mnuSystem", kSystemItems);
        addMenu("mnuHelp", kHelpItems);
        auto *bar = addToolBar(QStringLiteral("XToolbar1"));
        for (const QString &key : kToolbarKeys) {
            QAction *a = bar->addAction(key);
            a->setObjectName(key);
            // The handler reads m_menu when the key is triggered, not when it is connected, so it
            // may be connected before the router is created further down.
            connect(a, &QAction::triggered, this, [this, key] { m_menu->RunToolbarKey(key); });
        }
        tree = new QTreeWidget(this);
        tree->setObjectName(QStringLiteral("trvNavigationBottom"));
        tree->setHeaderHidden(true);
        setCentralWidget(tree);
        buildTree(true);
        m_menu = new clsMenu(this, tree, registry, this);
        navigation = new clsNavigation(this, tree, registry, true, this);
    }

    // Rebuilds the tree from nothing. A key is a kind, an identifier and the depth of the node:
    // "Library_L02_3" is library L02 at depth 3. A question type carries two identifiers, so
    // "QuestionType_L01_3_3" is type 3 of library L01, again at depth 3. Without libraries the
    // node Root_Library_1 stays but has no children.
    void buildTree(bool withLibraries)
    {
        // This deletes the nodes, so an item pointer taken from the tree before a rebuild must not
        // be used after it.
        tree->clear();
        using NavigationTree::addNode;
        // Nodes name their parent by key, so a parent has to be added before its children; the
        // root has an empty parent key.
        addNode(tree, "", "Root_Root_0", "题库管理系统", 19);
        addNode(tree, "Root_Root_0", "Root_Library_1", "题库集", 11);
        if (withLibraries) {
            addNode(tree, "Root_Library_1", "Library_L01_2", "数学", 2);
            addNode(tree, "Library_L01_2", "QuestionType_L01_3_3", "填空题", 15);
            addNode(tree, "Library_L01_2", "Library_L02_3", "代数", 2);
            addNode(tree, "Root_Library_1", "Library_L03_2", "语文", 2);
        }
        addNode(tree, "Root_Root_0", "Root_UserGroup_1", "用户组管理", 3);
        addNode(tree, "Root_UserGroup_1", "UserGroup_001_2", "系统管理组", 4);
        addNode(tree, "Root_UserGroup_1", "UserGroup_002_2", "教师组", 4);
        addNode(tree, "Root_UserGroup_1", "Grade_G10_2", "高一", 4);
        addNode(tree, "Grade_G10_2", "Class_C11_3", "一班", 4);
        addNode(tree, "Root_Root_0", "Root_TestPaper_1", "试卷管理", 6);
        addNode(tree, "Root_TestPaper_1", "TestPaper_Exam_2", "考试", 6);
        addNode(tree, "Root_TestPaper_1", "TestPaper_Exercise_2", "练习", 17);
        addNode(tree, "Root_TestPaper_1", "TestPaper_Homework_2", "作业", 16);
        addNode(tree, "Root_Root_0", "Root_Help_1", "帮助", 10);
        addNode(tree, "Root_Help_1", "Help_Manual_2", "使用手册", 12);
        tree->expandAll();
    }

    // Makes one node the only selected one, or none for an empty key. With an empty key the tree
    // may still have a current item, since clearSelection does not change that; what counts in
    // these tests is the selection.
    void select(const QString &key)
    {
        tree->clearSelection();
        if (key.isEmpty())
            return;
        QTreeWidgetItem *node = NavigationTree::findNode(tree, key);
        // This leaves only select(), not the test that called it, so the test goes on with nothing
        // selected after the failure is reported.
        ASSERT_NE(node, nullptr) << key.toStdString();
        tree->setCurrentItem(node);
        node->setSelected(true);
    }

    // Searches all actions below the window, in menus and toolbar alike, and returns the first
    // with this object name. An unknown name gives null, and most callers use the result without a
    // check, so the name must be one from the lists above.
    QAction *item(const QString &name) const
    {
        for (QAction *a : findChildren<QAction *>())
            if (a->objectName() == name)
                return a;
        return nullptr;
    }

    // Tells whether the item itself is set visible, not whether its menu is open on the screen. An
    // unknown name counts as not shown, so a check that an item is hidden means something only if
    // the name is spelled as in the lists.
    bool shown(const QString &name) const
    {
        QAction *a = item(name);
        return a && a->isVisible();
    }

    clsMenu *router() const { return m_menu; }
    QTreeWidget *tree = nullptr;
    clsNavigation *navigation = nullptr;

private:
    // The menu's object name is what the popup handlers record and what findChild looks for, so it
    // has to be set along with the title.
    void addMenu(const QString &name, const QStringList &items)
    {
        QMenu *m = menuBar()->addMenu(name);
        m->setObjectName(name);
        for (const QString &itemName : items) {
            // The name decides the kind: one that contains "Line" becomes a separator, as in
            // "mnuSystemLine1", and can then no longer run a command.
            QAction *a = itemName.contains("Line") ? m->addSeparator() : m->addAction(itemName);
            a->setObjectName(itemName);
            // This is only the state at design. InitMenuVisible() and the context menus change it
            // later, in both directions.
            a->setVisible(!kHiddenAtDesign.contains(itemName));
            if (!a->isSeparator())
                connect(a, &QAction::triggered, this, [this, itemName] { m_menu->RunCommand(itemName); });
        }
    }

    clsMenu *m_menu = nullptr;
};

// Runs a router and a navigation against a registry of its own, filled with recording windows. A
// test selects a node, sends a command or a click, and compares g_calls with the calls it expects.
// The handlers for popups, help and connection settings belong to the whole program, so SetUp
// installs them and TearDown removes them.
class CommandRouterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        // The level is a global that other tests share; it is kept here and put back in TearDown.
        // Tests start at level 1 and may set another one freely.
        m_level = g_CurrentUserLevel;
        g_CurrentUserLevel = 1;
        for (const char *name : kChildWindows) {
            const QString n = QLatin1String(name);
            // The factory runs each time the registry loads the window, possibly long after this
            // loop, so the name is captured by value.
            registry.registerClass(n, [this, n]() -> QWidget * {
                auto *w = new RecordingWindow(n);
                // The property ButtonState tells the navigation whether the paper list is
                // exporting. False is the idle state; the test of clicks during an export sets it
                // to true.
                if (n == QLatin1String("frmShowTestPaper"))
                    w->setProperty("ButtonState", false);
                windows.append(w);
                return w;
            });
        }
        for (const char *name : {"frmDataBR", "frmAbout"}) {
            const QString n = QLatin1String(name);
            registry.registerClass(n, [n]() -> QWidget * { return new RecordingDialog(n); });
        }
        clsMenu::setConnectionSettingHandler([] { g_calls << QStringLiteral("ConnectionSetting"); });
        // Takes the place of showing the menu, which would wait for a user. It records which menu
        // was asked for and, if a test has set chooseInPopup, triggers that item at once, so the
        // chosen command has already run when the popup call returns.
        clsMenu::setPopupHandler([this](QMenu *m) {
            popups << m->objectName();
            if (!chooseInPopup.isEmpty())
                for (QAction *a : m->actions())
                    if (a->objectName() == chooseInPopup)
                        a->trigger();
        });
        // Only the file name is recorded, because the folder in front of it depends on where the
        // tests run.
        AppUtilities::setHelpViewer([](const QUrl &url) {
            g_calls << "open " + url.fileName();
            return true;
        });
        AppUtilities::setUrlOpener([](const QUrl &url) {
            g_calls << "open " + url.fileName();
            return true;
        });
        // Help opens only a help page that is there (the contents page here); the pages shown are
        // recorded in place of the help window.
        BrowserEngine::setCanStartOverride(0);
        QDir().mkpath(AppContext::path(QStringLiteral("Help/zh_CN")));
        QFile help(AppContext::path(QStringLiteral("Help/zh_CN/index.html")));
        // An empty file is enough, since the page is never displayed. A page that is already there
        // is left as it is.
        if (!help.exists() && help.open(QIODevice::WriteOnly))
            help.close();
        // The window comes last, when the classes are registered and the handlers are set.
        main = std::make_unique<TestMainWindow>(&registry);
    }

    void TearDown() override
    {
        // The main window goes first, because its router and navigation point to the registry. The
        // child windows follow, and then the handlers, one of which captures this fixture and must
        // not outlive it.
        main.reset();
        registry.UnloadAllForms(true);
        clsMenu::setConnectionSettingHandler({});
        clsMenu::setPopupHandler({});
        AppUtilities::setUrlOpener({});
        AppUtilities::setHelpViewer(nullptr);
        g_CurrentUserLevel = m_level;
    }

    // Loads a window without sending it a ShowMe and then empties the record, so a test can start
    // with the window already open and see only what comes afterwards.
    void open(const QString &window)
    {
        registry.load(window);
        g_calls.clear();
    }

    // Gives null when the window is not loaded or is one of the dialogs, so call open() or run a
    // command that loads it first.
    RecordingWindow *window(const QString &name) const
    {
        return dynamic_cast<RecordingWindow *>(registry.form(name));
    }

    FormRegistry registry;
    QList<QPointer<QWidget>> windows;
    std::unique_ptr<TestMainWindow> main;
    QStringList popups;
    // Name of the item the popup handler triggers. While it is empty a popup is only recorded.
    QString chooseInPopup;
    int m_level = 0;
};

// ---- routing table --------------------------------------------------------------------------

struct RouteCase {
    const char *command;   // an item name; "word:item" for MenuClick; "key=..." for a toolbar key
    const char *node;      // key of the selected node, "" for none
    int level;
    const char *loaded;    // windows already open, comma separated
    QStringList expected;
};

// Each row gives a command, the selected node, the level and the windows already open, and lists
// the exact ShowMe calls in their order. An empty list means that the command is known but must do
// nothing, because of the node, the level or the command itself.
TEST_F(CommandRouterTest, CommandsReachTheirWindowWithTheSelectedNodesIdentifiers)
{
    // Some commands list first when their window is closed: querying users on group 002 gives List
    // with <002> and then Query, but only Query if frmUser is open. A new user group takes the
    // grade of the selection: class C11 gives its parent G10, grade G10 gives itself, and a
    // library or an ordinary group gives an empty parameter. Paper import and export send List
    // with the paper type even when the window is open.
    const QList<RouteCase> cases = {
        // The user menu.
        {"mnuUserManageUser", "UserGroup_001_2", 1, "", {"frmUser/List/<001>"}},
        {"mnuUserManageUser", "Class_C11_3", 1, "", {"frmUser/List/<C11>"}},
        {"mnuUserManageUser", "Grade_G10_2", 1, "", {"frmUser/List/<>"}},
        {"mnuUserManageUser", "", 3, "", {"frmUser/List/<>"}},
        {"mnuUserManageNewUser", "Class_C11_3", 3, "", {"frmUser/New/<C11>"}},
        {"mnuUserManageModifyUser", "Class_C11_3", 1, "", {"frmUser/Modify/<>"}},
        {"mnuUserManageDeleteUser", "", 1, "", {"frmUser/Delete/<>"}},
        {"mnuUserManageQueryUser", "UserGroup_002_2", 1, "", {"frmUser/List/<002>", "frmUser/Query/<>"}},
        {"mnuUserManageQueryUser", "UserGroup_002_2", 1, "frmUser", {"frmUser/Query/<>"}},
        {"mnuUserManageUserGroup", "Class_C11_3", 1, "", {"frmUserGroup/List/<>"}},
        {"mnuUserManageNewUserGroup", "Class_C11_3", 1, "", {"frmUserGroup/List/<>", "frmUserGroup/New/<G10>"}},
        {"mnuUserManageNewUserGroup", "Grade_G10_2", 1, "frmUserGroup", {"frmUserGroup/New/<G10>"}},
        {"mnuUserManageNewUserGroup", "Library_L01_2", 1, "frmUserGroup", {"frmUserGroup/New/<>"}},
        {"mnuUserManageNewUserGroup", "UserGroup_001_2", 1, "frmUserGroup", {"frmUserGroup/New/<>"}},
        {"mnuUserManageModifyUserGroup", "Library_L01_2", 1, "", {}},
        {"mnuUserManageModifyUserGroup", "", 1, "", {}},
        {"mnuUserManageModifyUserGroup", "Grade_G10_2", 1, "", {"frmUserGroup/List/<>", "frmUserGroup/Modify/<G10>"}},
        {"mnuUserManageModifyUserGroup", "Class_C11_3", 1, "frmUserGroup", {"frmUserGroup/Modify/<C11>"}},
        {"mnuUserManageDeleteUserGroup", "UserGroup_002_2", 1, "", {"frmUserGroup/Delete/<002>"}},
        {"mnuUserManageDeleteUserGroup", "TestPaper_Exam_2", 1, "", {}},
        {"mnuUserManageQueryUserGroup", "", 1, "", {"frmUserGroup/List/<>", "frmUserGroup/Query/<>"}},
        {"mnuUserManageGroupProperty", "Class_C11_3", 1, "", {"frmUserGroup/List/<>", "frmUserGroup/Modify/<C11>"}},
        {"mnuUserManageUserProperty", "UserGroup_001_2", 1, "", {"frmUser/Modify/"}},
        {"mnuUserManageUserProperty", "Class_C11_3", 1, "", {}},
        {"mnuUserManageRightManage", "UserGroup_001_2", 1, "", {}},
        {"mnuUserManageImportUser", "", 2, "", {"frmImportUser//"}},
        {"mnuUserManageExportUser", "", 1, "", {"frmExportUser//"}},
        {"mnuUserManageImportUser", "", 3, "", {}},
        {"mnuUserManageExportUser", "", 3, "", {}},
        // The library menu.
        {"mnuLibraryManageQuestionLibrary", "Library_L02_3", 3, "", {"frmQuestionLibrary/List/<>"}},
        {"mnuLibraryManageNewQuestionLibrary", "Library_L02_3", 3, "", {"frmQuestionLibrary/New/<L02>"}},
        {"mnuLibraryManageNewQuestionLibrary", "QuestionType_L01_3_3", 3, "", {"frmQuestionLibrary/New/<L01>"}},
        {"mnuLibraryManageNewQuestionLibrary", "Root_Library_1", 3, "", {"frmQuestionLibrary/New/<>"}},
        {"mnuLibraryManageModifyQuestionLibrary", "Library_L02_3", 3, "",
         {"frmQuestionLibrary/List/<>", "frmQuestionLibrary/Modify/<L02>"}},
        {"mnuLibraryManageModifyQuestionLibrary", "Library_L01_2", 3, "frmQuestionLibrary",
         {"frmQuestionLibrary/Modify/<L01>"}},
        {"mnuLibraryManageModifyQuestionLibrary", "QuestionType_L01_3_3", 3, "", {}},
        {"mnuLibraryManageDeleteQuestionLibrary", "Library_L01_2", 3, "", {"frmQuestionLibrary/Delete/<>"}},
        {"mnuLibraryManageQueryQuestionLibrary", "", 3, "", {"frmQuestionLibrary/Query/<>"}},
        {"mnuLibraryManageQuestion", "Library_L02_3", 3, "", {"frmQuestion/List/<L02>"}},
        {"mnuLibraryManageQuestion", "QuestionType_L01_3_3", 3, "", {"frmQuestion/List/<L01>,<3>"}},
        {"mnuLibraryManageNewQuestion", "QuestionType_L01_3_3", 3, "", {"frmQuestion/New/<L01>,<3>"}},
        {"mnuLibraryManageNewQuestion", "Library_L03_2", 3, "", {"frmQuestion/New/<L03>"}},
        {"mnuLibraryManageNewQuestion", "Class_C11_3", 3, "", {"frmQuestion/New/<>"}},
        {"mnuLibraryManageModifyQuestion", "Library_L03_2", 3, "", {"frmQuestion/Modify/<>"}},
        {"mnuLibraryManageDeleteQuestion", "", 3, "", {"frmQuestion/Delete/<>"}},
        {"mnuLibraryManageQueryQuestion", "", 3, "", {"frmQuestion/Query/<>"}},
        {"mnuLibraryManageQuestionType", "", 3, "", {"frmQuestionType/List/<>"}},
        {"mnuLibraryManageExportQuestion", "", 3, "", {"frmExportQuestion//"}},
        {"mnuLibraryManageImportQuestion", "", 3, "", {"frmImport/ImportQuestion/"}},
        {"mnuLibraryManageKnowledge", "", 3, "", {"frmKnowledge/List/"}},
        {"mnuLibraryManageAbility", "", 3, "", {"frmAbility/List/"}},
        {"mnuLibraryManageQuestionLibraryProperty", "Library_L01_2", 3, "", {}},
        {"mnuLibraryManageQuestionProperty", "Library_L01_2", 3, "", {}},
        // The paper menu.
        {"mnuTestPaperTestPaperManage", "", 3, "", {"frmShowTestPaper/List/<>"}},
        {"mnuTestPaperNew", "", 3, "", {"frmNewTestPaper/New/<TestPaper>"}},
        {"mnuTestPaperNewHomework", "", 3, "", {"frmNewTestPaper/New/<Homework>"}},
        {"mnuTestPaperNewExercise", "", 3, "", {"frmNewTestPaper/New/<Exercise>"}},
        {"mnuTestPaperQuery", "", 3, "", {"frmShowTestPaper/List/<>", "frmShowTestPaper/Query/<>"}},
        {"mnuTestPaperQueryHomework", "", 3, "frmShowTestPaper", {"frmShowTestPaper/Query/<>"}},
        {"mnuTestPaperQueryExercise", "", 3, "", {"frmShowTestPaper/List/<>", "frmShowTestPaper/Query/<>"}},
        {"mnuTestPaperImport", "", 3, "", {"frmShowTestPaper/List/<TestPaperType='Exam'>", "frmShowTestPaper/Import/"}},
        {"mnuTestPaperExport", "", 3, "frmShowTestPaper",
         {"frmShowTestPaper/List/<TestPaperType='Exam'>", "frmShowTestPaper/Export/"}},
        {"mnuTestPaperImportHomework", "", 3, "",
         {"frmShowTestPaper/List/<TestPaperType='Homework'>", "frmShowTestPaper/Import/"}},
        {"mnuTestPaperExportHomework", "", 3, "",
         {"frmShowTestPaper/List/<TestPaperType='Homework'>", "frmShowTestPaper/Export/"}},
        {"mnuTestPaperImportExercise", "", 3, "",
         {"frmShowTestPaper/List/<TestPaperType='Exercise'>", "frmShowTestPaper/Import/"}},
        {"mnuTestPaperExportExercise", "", 3, "",
         {"frmShowTestPaper/List/<TestPaperType='Exercise'>", "frmShowTestPaper/Export/"}},
        {"mnuTestPaperModify", "", 3, "", {}},
        {"mnuTestPaperDeleteHomework", "", 3, "", {}},
        {"mnuTestPaperPrint", "", 3, "frmShowTestPaper", {}},
        {"mnuTestPaperExerciseProperty", "", 3, "", {}},
        // The system and help menus.
        {"mnuSystemPhrase", "", 3, "", {"frmPhrase/List/"}},
        {"mnuSystemBackup", "", 1, "", {"frmDataBR/exec"}},
        {"mnuSystemBackup", "", 2, "", {"frmDataBR/exec"}},
        {"mnuSystemBackup", "", 3, "", {}},
        {"mnuSystemDataSourceConfig", "", 2, "", {"ConnectionSetting"}},
        {"mnuSystemDataSourceConfig", "", 3, "", {}},
        {"mnuHelpManual", "", 3, "", {"open index.html"}},
        {"mnuHelpAbout", "", 3, "", {"frmAbout/exec"}},
        // The router entry by main-menu word: words and names without regard to case; a word
        // that is not the item's menu routes nothing.
        {"usermanage:MNUUSERMANAGEUSER", "Class_C11_3", 1, "", {"frmUser/List/<C11>"}},
        {"UserManage:mnuUserManageModifyUser", "", 1, "", {"frmUser/Modify/"}},
        {"LibraryManage:mnuUserManageUser", "", 1, "", {}},
        {"QuestionLibrary:mnuLibraryManageQuestionType", "", 1, "", {}},
        {"System:mnuSystemPhrase", "", 1, "", {"frmPhrase/List/"}},
        {"TestPaper:mnuTestPaperQueryHomework", "", 1, "", {"frmShowTestPaper/List/<>", "frmShowTestPaper/Query/<>"}},
        // Toolbar keys, without regard to case.
        {"key=newuser", "Class_C11_3", 3, "", {"frmUser/New/<C11>"}},
        {"key=NewUserGroup", "Grade_G10_2", 3, "frmUserGroup", {"frmUserGroup/New/<G10>"}},
        {"key=NewQuestion", "QuestionType_L01_3_3", 3, "", {"frmQuestion/New/<L01>,<3>"}},
        {"key=NewLibrary", "Library_L01_2", 3, "", {"frmQuestionLibrary/New/<L01>"}},
        {"key=NEWEXAM", "", 3, "", {"frmNewTestPaper/New/<TestPaper>"}},
        {"key=Config", "", 1, "", {"ConnectionSetting"}},
        {"key=Config", "", 3, "", {}},
        {"key=Help", "", 3, "", {"open index.html"}},
    };

    for (const RouteCase &c : cases) {
        const QString command = QLatin1String(c.command);
        SCOPED_TRACE(QStringLiteral("%1 on '%2' at level %3").arg(command, QLatin1String(c.node)).arg(c.level).toStdString());
        // Every row starts without windows. One left over from the row before would suppress the
        // List call that some commands send only when they have to open their window.
        registry.UnloadAllForms(true);
        g_CurrentUserLevel = c.level;
        // An empty node key clears the selection made by the row before.
        main->select(QLatin1String(c.node));
        // SkipEmptyParts matters for the rows with "" here: without it the split would give one
        // empty name, and the loop would try to load a window without a name.
        for (const QString &w : QString(QLatin1String(c.loaded)).split(',', Qt::SkipEmptyParts))
            open(w);
        g_calls.clear();

        // The form of the command text picks the entry point. "key=newuser" goes to RunToolbarKey
        // as "newuser"; "System:mnuSystemPhrase" goes to MenuClick as "System" and
        // "mnuSystemPhrase"; a plain name goes to RunCommand.
        if (command.startsWith("key=")) {
            main->router()->RunToolbarKey(command.mid(4));
        } else if (command.contains(':')) {
            main->router()->MenuClick(command.section(':', 0, 0), command.section(':', 1));
        } else {
            // This holds for the rows with an empty list too: mnuUserManageRightManage is a routed
            // command although it opens nothing.
            EXPECT_TRUE(main->router()->IsRoutedCommand(command));
            main->router()->RunCommand(command);
        }
        // The lists are compared whole, so an additional call or a different order fails as well
        // as a missing call.
        EXPECT_EQ(g_calls, c.expected);
    }
}

// Goes through the actions themselves, and so through the connections that the window made, where
// the table above calls the router directly.
TEST_F(CommandRouterTest, MenuItemsAndToolbarButtonsRouteWhenTriggered)
{
    main->router()->InitMenuVisible();
    main->select("Class_C11_3");
    // The selected class C11 belongs to grade G10, so the new group is to be created under G10.
    // The window was closed, hence the List call before New.
    main->item("mnuUserManageNewUserGroup")->trigger();
    main->item("NewExam")->trigger();
    main->item("ReLogin")->trigger();   // the main window's own key: nothing routed
    EXPECT_EQ(g_calls, QStringList({"frmUserGroup/List/<>", "frmUserGroup/New/<G10>",
                                    "frmNewTestPaper/New/<TestPaper>"}));
    // False tells the caller that the router does not handle the key or item. That differs from a
    // routed command that finds nothing to do, which still returns true.
    EXPECT_FALSE(main->router()->RunToolbarKey("ReLogin"));
    EXPECT_FALSE(main->router()->RunCommand("mnuUserManageRefresh"));
    EXPECT_FALSE(main->router()->RunCommand("mnuWindowCascade"));
}

// A list of questions needs a library. With none selected the router takes the first in the tree,
// L01, and also moves the selection there, so that the tree agrees with what the window lists.
TEST_F(CommandRouterTest, ListOfQuestionsWithoutALibrarySelectedTakesTheFirstLibrary)
{
    main->select("Root_Root_0");
    // Collapsed on purpose: the check that L01 is expanded afterwards would prove nothing in the
    // tree as built, where everything is open.
    main->tree->collapseAll();
    main->router()->RunCommand("mnuLibraryManageQuestion");
    EXPECT_EQ(g_calls, QStringList({"frmQuestion/List/<L01>"}));
    QTreeWidgetItem *first = NavigationTree::findNode(main->tree, "Library_L01_2");
    EXPECT_TRUE(first->isSelected());
    EXPECT_TRUE(first->isExpanded());
    // The selection has moved from the root to the library; the root is not selected alongside it.
    EXPECT_EQ(main->tree->selectedItems().size(), 1);

    // With no library at all the list opens for no library.
    main->buildTree(false);
    // The selection is cleared by name, so the result does not depend on what the rebuilt tree
    // might have selected.
    main->select("");
    g_calls.clear();
    main->router()->RunCommand("mnuLibraryManageQuestion");
    EXPECT_EQ(g_calls, QStringList({"frmQuestion/List/<>"}));
}

// The router reads the node its own tree has selected (every kind is tabled with the tree's
// readers); a class names its grade as its container.
TEST_F(CommandRouterTest, SelectedNodeValuesComeFromTheRoutersTree)
{
    // The key of the class holds only C11. Its grade G10 comes from the parent node in the tree.
    main->select("Class_C11_3");
    EXPECT_EQ(main->router()->GetSelectedNodeKind(), QLatin1String("Class"));
    EXPECT_EQ(main->router()->GetSelectedNodeId(), QLatin1String("C11"));
    EXPECT_EQ(main->router()->GetSelectedNodeParentId(), QLatin1String("G10"));
    main->select("");
    // With nothing selected both values are empty strings, not values left over from the class.
    EXPECT_EQ(main->router()->GetSelectedNodeKind(), QString());
    EXPECT_EQ(main->router()->GetSelectedNodeId(), QString());
}

// An error thrown by ShowMe must end in the router as a message. It must not reach the caller,
// which may be a Qt signal handler, where an exception is not allowed to pass through.
TEST_F(CommandRouterTest, AnErrorRaisedByAWindowIsShownAndTheRouterCarriesOn)
{
    open("frmUser");
    // The window has to be open already, as window() finds only loaded ones.
    window("frmUser")->throwOnShow = true;
    // The recorder has to exist before the command runs, so that the message is recorded and does
    // not wait for an answer.
    Prompt::Recorder prompts;
    // The command counts as handled even though its window failed.
    EXPECT_TRUE(main->router()->RunCommand("mnuUserManageUser"));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().first().text, QStringLiteral("读取数据出错"));
    EXPECT_EQ(prompts.requests().first().icon, Prompt::Icon::Critical);

    // The window is still loaded after its error, and the next command reaches the same instance.
    // Nothing is selected, so the list is asked for with an empty parameter.
    window("frmUser")->throwOnShow = false;
    g_calls.clear();
    main->router()->RunCommand("mnuUserManageUser");
    EXPECT_EQ(g_calls, QStringList({"frmUser/List/<>"}));
}

TEST_F(CommandRouterTest, ModalDialogIsUnloadedWhenItCloses)
{
    main->router()->RunCommand("mnuSystemBackup");
    EXPECT_EQ(g_calls, QStringList({"frmDataBR/exec"}));
    // The dialog may be left to a deferred deletion, which is carried out here before the registry
    // is asked whether the dialog is still loaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(registry.isLoaded("frmDataBR"));
}

// ---- windows that are not built yet -------------------------------------------------------

TEST_F(CommandRouterTest, CommandsOfWindowsNotRegisteredAreDisabledUntilTheWindowArrives)
{
    // This registry knows a single window. It is declared before the main window that points to
    // it, so it is destroyed after that window.
    FormRegistry partial;
    partial.registerClass("frmUserGroup", [] { return new RecordingWindow("frmUserGroup"); });
    TestMainWindow window(&partial);
    // Besides visibility this sets which items are enabled, by asking whether the registry has a
    // class for the window behind each command.
    window.router()->InitMenuVisible();

    EXPECT_FALSE(window.item("mnuUserManageUser")->isEnabled());
    EXPECT_FALSE(window.item("mnuUserManageQueryUser")->isEnabled());
    EXPECT_FALSE(window.item("NewUser")->isEnabled());
    // The import is a command of frmShowTestPaper, another class that this registry does not have.
    EXPECT_FALSE(window.item("mnuTestPaperImportHomework")->isEnabled());
    EXPECT_FALSE(window.item("mnuSystemBackup")->isEnabled());
    EXPECT_TRUE(window.item("mnuUserManageNewUserGroup")->isEnabled());
    EXPECT_TRUE(window.item("mnuUserManageQueryUserGroup")->isEnabled());
    EXPECT_TRUE(window.item("NewUserGroup")->isEnabled());
    // The data source settings and the manual go through handlers and need no registered window,
    // so they stay enabled.
    EXPECT_TRUE(window.item("mnuSystemDataSourceConfig")->isEnabled());
    EXPECT_TRUE(window.item("mnuHelpManual")->isEnabled());
    // The same question can be asked without looking at an item.
    EXPECT_FALSE(window.router()->IsCommandAvailable("mnuTestPaperQueryHomework"));
    // An item a context menu brings out later is enabled by what its window offers.
    window.router()->SetSubMenuUserManageVisibility("Group");
    EXPECT_TRUE(window.item("mnuUserManageGroupProperty")->isEnabled());

    // Routed anyway (a shortcut, a caller that does not look): nothing is opened, nothing faked.
    window.select("UserGroup_001_2");
    // The command is known and therefore handled, so the result is true even though there is no
    // window to open.
    EXPECT_TRUE(window.router()->RunCommand("mnuUserManageUser"));
    window.navigation->NodeClick(NavigationTree::findNode(window.tree, "UserGroup_001_2"));
    EXPECT_TRUE(g_calls.isEmpty());
    // Counts the loaded windows: the attempts above left no half-made entry behind.
    EXPECT_EQ(partial.count(), 0);

    // The window arrives: its items enable themselves when their menu opens.
    partial.registerClass("frmUser", [] { return new RecordingWindow("frmUser"); });
    QMenu *users = window.findChild<QMenu *>("mnuUserManage");
    // Emitting the signal stands for the user opening the menu, which is when the router looks at
    // the registry again. The toolbar key NewUser is brought up to date at the same moment, though
    // it is not in this menu.
    emit users->aboutToShow();
    EXPECT_TRUE(window.item("mnuUserManageUser")->isEnabled());
    EXPECT_TRUE(window.item("mnuUserManageQueryUser")->isEnabled());
    EXPECT_TRUE(window.item("NewUser")->isEnabled());
    window.item("mnuUserManageUser")->trigger();
    // Group 001 is still selected from the attempt above that opened nothing, so its identifier is
    // the one sent.
    EXPECT_EQ(g_calls, QStringList({"frmUser/List/<001>"}));
    // The windows are unloaded while the registry and the main window still exist.
    partial.UnloadAllForms(true);
}

// ---- node clicks ----------------------------------------------------------------------------

TEST_F(CommandRouterTest, NodeClickOpensTheListOfTheNode)
{
    // One tree node and the calls that a single click on it must cause; an empty list is for nodes
    // that open nothing.
    struct Case {
        const char *node;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"UserGroup_001_2", {"frmUser/List/<001>"}},
        {"Class_C11_3", {"frmUser/List/<C11>"}},
        {"QuestionType_L01_3_3", {"frmQuestion/List/<L01>,<3>"}},
        {"TestPaper_Exam_2", {"frmShowTestPaper/List/<TestPaperType='Exam'>"}},
        {"TestPaper_Homework_2", {"frmShowTestPaper/List/<TestPaperType='Homework'>"}},
        {"Help_Manual_2", {"open index.html"}},
        {"Root_Root_0", {}},
        {"Root_UserGroup_1", {}},
        {"Root_Help_1", {}},
        {"Library_L01_2", {}},   // a library with its types
        {"Library_L03_2", {}},   // and one without
        {"Grade_G10_2", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node);
        // Closing the windows makes each click a first click, so the rule that skips repeated
        // clicks cannot hide a call.
        registry.UnloadAllForms(true);
        g_calls.clear();
        main->navigation->NodeClick(NavigationTree::findNode(main->tree, QLatin1String(c.node)));
        EXPECT_EQ(g_calls, c.expected);
        // The last key is updated by nodes that open nothing, too. The test of repeated clicks
        // builds on that.
        EXPECT_EQ(main->navigation->LastClickedKey(), QLatin1String(c.node));
    }
}

// A click is skipped only if two things hold: the node is the last one clicked, and its window is
// still open. The test breaks each condition in turn.
TEST_F(CommandRouterTest, RepeatedClickOnTheSameNodeListsOnceWhileTheWindowStaysOpen)
{
    QTreeWidgetItem *group = NavigationTree::findNode(main->tree, "UserGroup_002_2");
    QTreeWidgetItem *cls = NavigationTree::findNode(main->tree, "Class_C11_3");
    QTreeWidgetItem *library = NavigationTree::findNode(main->tree, "Library_L01_2");

    main->navigation->NodeClick(group);
    main->navigation->NodeClick(group);
    EXPECT_EQ(g_calls, QStringList({"frmUser/List/<002>"}));

    // Another node between the two clicks, even one that opens nothing, makes it list again.
    main->navigation->NodeClick(cls);
    // The library opens no window but becomes the last node clicked, so the next click on the
    // group counts as new. The record gets three entries from these three clicks and the two
    // before them: <002>, <C11>, <002>.
    main->navigation->NodeClick(library);
    main->navigation->NodeClick(group);
    EXPECT_EQ(g_calls, QStringList({"frmUser/List/<002>", "frmUser/List/<C11>", "frmUser/List/<002>"}));

    // After the window was closed, the same click opens it again.
    g_calls.clear();
    // The last key is still the group's. Only the missing window makes the next click list again.
    registry.unload(registry.form("frmUser"));
    main->navigation->NodeClick(group);
    EXPECT_EQ(g_calls, QStringList({"frmUser/List/<002>"}));
}

// While the paper list exports, a click must not replace the papers it is working on. The click is
// not kept for later, but it still counts as the last one.
TEST_F(CommandRouterTest, PaperNodeClickWhileThePaperListExportsSendsNothing)
{
    QTreeWidgetItem *exam = NavigationTree::findNode(main->tree, "TestPaper_Exam_2");
    QTreeWidgetItem *homework = NavigationTree::findNode(main->tree, "TestPaper_Homework_2");
    // This click opens the paper window, which must exist before its property can be set.
    main->navigation->NodeClick(homework);
    registry.form("frmShowTestPaper")->setProperty("ButtonState", true);
    g_calls.clear();

    // Exam differs from the last node clicked, homework, so only the export holds this call back.
    main->navigation->NodeClick(exam);
    EXPECT_TRUE(g_calls.isEmpty());
    EXPECT_EQ(main->navigation->LastClickedKey(), QStringLiteral("TestPaper_Exam_2"));

    // The export ends; the node was the last one clicked and the window is still open.
    registry.form("frmShowTestPaper")->setProperty("ButtonState", false);
    // Exam was noted as the last node during the export, so this click is a repeat and sends
    // nothing. Another node has to be clicked to get a list, as the next lines do with homework.
    main->navigation->NodeClick(exam);
    EXPECT_TRUE(g_calls.isEmpty());
    main->navigation->NodeClick(homework);
    EXPECT_EQ(g_calls, QStringList({"frmShowTestPaper/List/<TestPaperType='Homework'>"}));
}

TEST_F(CommandRouterTest, MouseClicksOnTheTreeReachTheNavigation)
{
    // The tree has to be on the screen first, because the position of a node is known only after
    // the tree has been laid out.
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    QTreeWidgetItem *cls = NavigationTree::findNode(main->tree, "Class_C11_3");
    main->tree->scrollToItem(cls);
    // Item rectangles are in the coordinates of the viewport, so the clicks are sent to the
    // viewport and not to the tree widget.
    const QPoint at = main->tree->visualItemRect(cls).center();
    QTest::mouseClick(main->tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(g_calls, QStringList({"frmUser/List/<C11>"}));

    // A right click on the selected class pops the user menu for a group.
    QTest::mouseClick(main->tree->viewport(), Qt::RightButton, {}, at);
    // The popup has been recorded by the time the click returns, since the handler runs inside the
    // event.
    EXPECT_EQ(popups, QStringList({"mnuUserManage"}));
    EXPECT_TRUE(main->shown("mnuUserManageModifyUserGroup"));
}

// ---- menu visibility ------------------------------------------------------------------------

TEST_F(CommandRouterTest, UserImportAndExportItemsFollowTheLevel)
{
    for (int level : {1, 2, 3, 4}) {
        SCOPED_TRACE(level);
        // The level is set before the window is built, so that the router sees it from the start.
        // A new window for each level keeps changes made for one level out of the next.
        g_CurrentUserLevel = level;
        TestMainWindow window(&registry);
        window.router()->InitMenuVisible();
        // Levels 1 and 2 get the items; 3 and 4 do not.
        const bool admin = level <= 2;
        for (const char *item : {"mnuUserManageImportUser", "mnuUserManageExportUser", "mnuUserManageLine3",
                                 "mnuSystemBackup", "mnuSystemDataSourceConfig", "Config"})
            EXPECT_EQ(window.shown(QLatin1String(item)), admin) << item;
        // The same rule at every later context menu of the user menu, whatever the type word.
        window.router()->PopupMenuEx("UserManage", "GroupRoot");
        // "UserGrid" is not a type the user menu knows. The items that depend on the level must
        // keep their state even then.
        window.router()->SetSubMenuUserManageVisibility("UserGrid");
        for (const char *item : {"mnuUserManageImportUser", "mnuUserManageExportUser", "mnuUserManageLine3"})
            EXPECT_EQ(window.shown(QLatin1String(item)), admin) << item;
        // A teacher's system menu keeps nothing and is not shown at all.
        EXPECT_EQ(window.findChild<QMenu *>("mnuSystem")->menuAction()->isVisible(), admin);
    }
}

// The state between InitMenuVisible() and the first context menu. Items that create, query or
// import are there; items that change or describe one particular node wait until a context menu on
// such a node brings them out.
TEST_F(CommandRouterTest, StartUpStateOfTheMenus)
{
    main->router()->InitMenuVisible();
    for (const char *item : {"mnuUserManageUser", "mnuUserManageNewUserGroup", "mnuLibraryManageNewQuestionLibrary",
                             "mnuLibraryManageNewQuestion", "mnuTestPaperNew", "mnuTestPaperNewHomework",
                             "mnuTestPaperQueryExercise", "mnuTestPaperImportHomework", "mnuTestPaperLine4"})
        EXPECT_TRUE(main->shown(QLatin1String(item))) << item;
    // Some of these, such as mnuUserManageModifyUser, are visible at design, so it is
    // InitMenuVisible() that hides them. Others, such as mnuTestPaperModify, are hidden at design
    // and must stay hidden.
    for (const char *item : {"mnuUserManageModifyUser", "mnuUserManageModifyUserGroup", "mnuUserManageGroupProperty",
                             "mnuUserManageLine4", "mnuLibraryManageModifyQuestionLibrary",
                             "mnuLibraryManageDeleteQuestionLibrary", "mnuLibraryManageQuestionLibraryProperty",
                             "mnuLibraryManageLine5", "mnuTestPaperModify", "mnuTestPaperPrint", "mnuTestPaperLine5"})
        EXPECT_FALSE(main->shown(QLatin1String(item))) << item;
}

TEST_F(CommandRouterTest, ContextMenusShowTheItemsOfTheSelectedNode)
{
    main->router()->InitMenuVisible();
    // The two lists name the items that tell one node from another, not the whole menu.
    struct Case {
        const char *node;
        const char *menu;   // "" for no menu
        QStringList shown, hidden;
    };
    // The rows run one after another on the same window without a reset, so each context menu has
    // to hide what the one before has shown. Library L02 brings out the item that modifies a
    // library, and the library root in the next row must hide it again. Within the paper menu each
    // type shows its own group of items and the separator belonging to it.
    const QList<Case> cases = {
        {"Grade_G10_2", "mnuUserManage",
         {"mnuUserManageModifyUserGroup", "mnuUserManageGroupProperty", "mnuUserManageLine4", "mnuUserManageNewUser"},
         {"mnuUserManageDeleteUserGroup", "mnuUserManageUserProperty"}},
        {"Root_UserGroup_1", "mnuUserManage", {"mnuUserManageNewUserGroup"},
         {"mnuUserManageModifyUserGroup", "mnuUserManageGroupProperty", "mnuUserManageLine4"}},
        {"Library_L02_3", "mnuLibraryManage",
         {"mnuLibraryManageModifyQuestionLibrary", "mnuLibraryManageQuestionLibraryProperty", "mnuLibraryManageLine5",
          "mnuLibraryManageNewQuestion"},
         {"mnuLibraryManageDeleteQuestionLibrary", "mnuLibraryManageQuestionProperty"}},
        {"Root_Library_1", "mnuLibraryManage", {"mnuLibraryManageNewQuestionLibrary"},
         {"mnuLibraryManageNewQuestion", "mnuLibraryManageModifyQuestionLibrary", "mnuLibraryManageLine5"}},
        {"QuestionType_L01_3_3", "mnuLibraryManage", {"mnuLibraryManageNewQuestion"},
         {"mnuLibraryManageNewQuestionLibrary", "mnuLibraryManageModifyQuestionLibrary"}},
        {"TestPaper_Homework_2", "mnuTestPaper",
         {"mnuTestPaperNewHomework", "mnuTestPaperQueryHomework", "mnuTestPaperImportHomework"},
         {"mnuTestPaperNew", "mnuTestPaperImport", "mnuTestPaperNewExercise", "mnuTestPaperLine1"}},
        {"TestPaper_Exam_2", "mnuTestPaper", {"mnuTestPaperNew", "mnuTestPaperExport", "mnuTestPaperLine1"},
         {"mnuTestPaperNewHomework", "mnuTestPaperExportExercise", "mnuTestPaperLine2"}},
        {"TestPaper_Exercise_2", "mnuTestPaper", {"mnuTestPaperNewExercise", "mnuTestPaperLine3"},
         {"mnuTestPaperNew", "mnuTestPaperQueryHomework"}},
        {"Root_TestPaper_1", "mnuTestPaper",
         {"mnuTestPaperImport", "mnuTestPaperExportHomework", "mnuTestPaperImportExercise", "mnuTestPaperLine1"},
         {"mnuTestPaperNew", "mnuTestPaperNewHomework", "mnuTestPaperQuery", "mnuTestPaperLine2"}},
        {"Root_Root_0", "", {}, {}},
        {"Root_Help_1", "", {}, {}},
        {"Help_Manual_2", "", {}, {}},
        {"", "", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node);
        popups.clear();
        // The context menu depends on the selection and not on a click, so selecting the node is
        // enough. The last row selects nothing and must get no menu.
        main->select(QLatin1String(c.node));
        main->navigation->ShowNodePopupMenu();
        // The first character of the expected name is tested: an empty name stands for no popup,
        // so the record must then be empty as well.
        EXPECT_EQ(popups, *c.menu ? QStringList{QLatin1String(c.menu)} : QStringList{});
        for (const QString &item : c.shown)
            EXPECT_TRUE(main->shown(item)) << item.toStdString();
        for (const QString &item : c.hidden)
            EXPECT_FALSE(main->shown(item)) << item.toStdString();
    }
}

TEST_F(CommandRouterTest, ContextMenuChoiceSticksToTheMenuBarAndRoutesThroughTheMainWindow)
{
    main->router()->InitMenuVisible();
    main->select("Class_C11_3");
    // The popup handler triggers this item while the popup call is still running, so the calls are
    // complete on the next check.
    chooseInPopup = "mnuUserManageModifyUserGroup";
    main->navigation->ShowNodePopupMenu();
    // frmUserGroup was closed, so the list comes first and the change of class C11 second.
    EXPECT_EQ(g_calls, QStringList({"frmUserGroup/List/<>", "frmUserGroup/Modify/<C11>"}));

    // The menu bar keeps the group items until the next context menu of the user menu, whatever
    // happens in the other menus.
    chooseInPopup.clear();
    main->select("Library_L01_2");
    main->navigation->ShowNodePopupMenu();
    // The context menu of a library rearranges only the library menu. The user menu keeps what the
    // class brought out.
    EXPECT_TRUE(main->shown("mnuUserManageModifyUserGroup"));
    main->select("Root_UserGroup_1");
    main->navigation->ShowNodePopupMenu();
    // The root of the groups is a node of the user menu with no group to modify, so its popup
    // takes the items away again.
    EXPECT_FALSE(main->shown("mnuUserManageModifyUserGroup"));
    EXPECT_FALSE(main->shown("mnuUserManageGroupProperty"));
}

// A word that a menu does not know must leave every item as it is, and must not put the menu back
// to a default.
TEST_F(CommandRouterTest, UnknownWordsChangeNothing)
{
    main->router()->InitMenuVisible();
    // These three popups move the menus away from their start-up state. Without them, a router
    // that reset a menu on an unknown word could pass unnoticed.
    main->router()->PopupMenuEx("UserManage", "Group");
    main->router()->PopupMenuEx("QuestionLibrary", "Library");
    main->router()->PopupMenuEx("TestPaper", "Homework");
    // The three popups above were recorded too and are dropped here, so the later check sees only
    // what the unknown words do.
    popups.clear();
    // Collects the names of the visible menu items. The prefix leaves out the toolbar keys, while
    // separators are included because they carry names too.
    auto snapshot = [this] {
        QStringList visible;
        for (QAction *a : main->findChildren<QAction *>())
            if (a->objectName().startsWith("mnu") && a->isVisible())
                visible << a->objectName();
        return visible;
    };
    const QStringList before = snapshot();
    main->router()->SetSubMenuUserManageVisibility("UserGrid");
    main->router()->SetSubMenuQuestionLibraryVisibility("QuestionGrid");
    main->router()->SetSubMenuTestPaperVisibility("HomeworkGrid");
    main->router()->PopupMenuEx("LibraryManage", "Library");   // the library menu is "QuestionLibrary" here
    main->router()->PopupMenuEx("Examine", "");
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(popups.isEmpty());

    // Whole menus pop up unchanged by their own words.
    main->router()->PopupMenu(" Library ");
    main->router()->PopupMenu("help");
    main->router()->PopupMenu("System");
    // Spaces around a word and its case make no difference: " Library " and "help" both find their
    // menus. "System" pops up nothing, so only two names are recorded.
    EXPECT_EQ(popups, QStringList({"mnuLibraryManage", "mnuHelp"}));
    EXPECT_EQ(snapshot(), before);
}

// ---- the real main window ---------------------------------------------------------------------

// The main window hands its items, tool-bar keys, tree clicks and context menus to the router.
class MainWindowRoutingTest : public ::testing::Test {
protected:
    // This fixture uses the registry shared by the whole program, because the real main window
    // works with that one. Four recording classes are registered there under the names of real
    // windows, and a real database stands behind the navigation tree.
    void SetUp() override
    {
        g_calls.clear();
        m_level = g_CurrentUserLevel;
        modPublic::RegisterSchema();
        m_db = std::make_unique<TestDatabase>(DbEngine::SQLite);
        modLanguage::InitLanguage();
        FormRegistry &r = FormRegistry::instance();
        for (const char *name : {"frmUser", "frmUserGroup", "frmShowTestPaper", "frmNewTestPaper"}) {
            const QString n = QLatin1String(name);
            r.registerClass(n, [n] { return new RecordingWindow(n); });
        }
        // As in the fixture above, a popup is recorded and the chosen item triggered at once, so
        // no menu waits for the user.
        clsMenu::setPopupHandler([this](QMenu *m) {
            popups << m->objectName();
            for (QAction *a : m->actions())
                if (!chooseInPopup.isEmpty() && a->objectName() == chooseInPopup)
                    a->trigger();
        });
        clsMenu::setConnectionSettingHandler([] { g_calls << QStringLiteral("ConnectionSetting"); });
        AppUtilities::setHelpViewer([](const QUrl &url) {
            g_calls << "open " + url.fileName();
            return true;
        });
        AppUtilities::setUrlOpener([](const QUrl &url) {
            g_calls << "open " + url.fileName();
            return true;
        });
        // Help opens only a help page that is there (the contents page here); the pages shown are
        // recorded in place of the help window.
        BrowserEngine::setCanStartOverride(0);
        QDir().mkpath(AppContext::path(QStringLiteral("Help/zh_CN")));
        QFile help(AppContext::path(QStringLiteral("Help/zh_CN/index.html")));
        if (!help.exists() && help.open(QIODevice::WriteOnly))
            help.close();
        // TearDown closes the main window. Without this setting, closing the last window would ask
        // the application to quit while more tests may follow.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    void TearDown() override
    {
        // The pointer is null if the test never opened the window or if it has been deleted since.
        // The child windows and the deferred deletions come next, and the database goes after
        // them, so that no window is left using it.
        if (m_main)
            m_main->close();
        FormRegistry::instance().UnloadAllForms(true);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clsMenu::setPopupHandler({});
        clsMenu::setConnectionSettingHandler({});
        AppUtilities::setUrlOpener({});
        AppUtilities::setHelpViewer(nullptr);
        m_db.reset();
        g_CurrentUserLevel = m_level;
    }

    MDIMainForm *openMain(int level)
    {
        // The level must be set before the window is made, since its menus are arranged by level
        // during start-up.
        g_CurrentUserLevel = level;
        m_main = new MDIMainForm();
        m_main->show();
        // This is an EXPECT because an ASSERT can only be used in functions that return nothing,
        // and this one returns the window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_main));
        QTreeWidget *tree = m_main->trvNavigationBottom();
        // The grade and the class hang below the group root that the window has built itself, the
        // grade first because the class names it as its parent.
        NavigationTree::addNode(tree, "Root_UserGroup_1", "Grade_G10_2", "高一", 4);
        NavigationTree::addNode(tree, "Grade_G10_2", "Class_C11_3", "一班", 4);
        tree->expandAll();
        // Whatever start-up has recorded is dropped, so a test sees only its own commands.
        g_calls.clear();
        return m_main;
    }

    QTreeWidgetItem *node(const QString &key) const
    {
        return NavigationTree::findNode(m_main->trvNavigationBottom(), key);
    }

    // Selects without a click. The first test below expects no call from this, only from the
    // commands sent afterwards.
    void select(const QString &key)
    {
        QTreeWidget *tree = m_main->trvNavigationBottom();
        tree->clearSelection();
        tree->setCurrentItem(node(key));
    }

    // Sends a real mouse click, so the path from the tree's signal to the navigation is covered as
    // well. The node is scrolled into view first, because a click on a position outside the
    // viewport would not hit it.
    void click(const QString &key, Qt::MouseButton button = Qt::LeftButton)
    {
        QTreeWidget *tree = m_main->trvNavigationBottom();
        tree->scrollToItem(node(key));
        QTest::mouseClick(tree->viewport(), button, {}, tree->visualItemRect(node(key)).center());
    }

    // Looks only at the actions of the toolbar, and gives null for a key that is not there.
    QAction *toolbarKey(const QString &key) const
    {
        for (QAction *a : m_main->XToolbar1()->actions())
            if (a->objectName() == key)
                return a;
        return nullptr;
    }

    CodePage::Pin m_page{936};
    Prompt::Recorder m_prompts;
    std::unique_ptr<TestDatabase> m_db;
    // Guarded, because closing the window may delete it before the fixture does.
    QPointer<MDIMainForm> m_main;
    QStringList popups;
    QString chooseInPopup;
    int m_level = 0;
};

TEST_F(MainWindowRoutingTest, ItemsKeysAndClicksReachTheirWindows)
{
    openMain(1);
    select("Class_C11_3");
    m_main->menuItem("mnuUserManageUser")->trigger();
    toolbarKey("NewExam")->trigger();
    toolbarKey("Config")->trigger();
    // One call for each of the three: the selected class reaches frmUser, while the two toolbar
    // keys do not depend on the node.
    EXPECT_EQ(g_calls, QStringList({"frmUser/List/<C11>", "frmNewTestPaper/New/<TestPaper>", "ConnectionSetting"}));

    // One click is one list, and a second click on the same node while the list is open is none.
    g_calls.clear();
    click("TestPaper_Homework_2");
    click("TestPaper_Homework_2");
    click("Help_Manual_2");
    // Three clicks give two entries, because the second click on homework repeats the first while
    // its window is open.
    EXPECT_EQ(g_calls, QStringList({"frmShowTestPaper/List/<TestPaperType='Homework'>", "open index.html"}));
    // The window was placed in the workspace: its parent is the sub-window that the workspace
    // wraps around it.
    EXPECT_NE(qobject_cast<QMdiSubWindow *>(FormRegistry::instance().form("frmShowTestPaper")->parentWidget()), nullptr);
}

TEST_F(MainWindowRoutingTest, ContextMenuOfTheTreeRoutesTheChosenItem)
{
    openMain(2);
    // A click on a grade selects it and opens nothing, so the record stays empty until the menu is
    // used.
    click("Grade_G10_2");
    chooseInPopup = "mnuUserManageNewUserGroup";
    QTreeWidget *tree = m_main->trvNavigationBottom();
    const QPoint at = tree->visualItemRect(node("Grade_G10_2")).center();
    // The event needs the position twice, in the viewport for finding the node and on the screen
    // for placing the menu.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    // sendEvent delivers at once, so the popup and the command chosen in it are done when it
    // returns.
    QCoreApplication::sendEvent(tree->viewport(), &menuEvent);
    EXPECT_EQ(popups, QStringList({"mnuUserManage"}));
    EXPECT_EQ(g_calls, QStringList({"frmUserGroup/List/<>", "frmUserGroup/New/<G10>"}));
    // The item brought out by the context menu is visible in the menu bar of the real window, too.
    EXPECT_TRUE(m_main->menuItem("mnuUserManageGroupProperty")->isVisible());
}

TEST_F(MainWindowRoutingTest, TeachersDoNotGetTheDatabaseItems)
{
    openMain(3);
    // These items are hidden at level 3; the two calls further down show that hiding is not the
    // only barrier.
    for (const char *item : {"mnuUserManageImportUser", "mnuUserManageExportUser", "mnuSystemBackup",
                             "mnuSystemDataSourceConfig"})
        EXPECT_FALSE(m_main->menuItem(QLatin1String(item))->isVisible()) << item;
    EXPECT_FALSE(toolbarKey("Config")->isVisible());
    // The command and the key are sent directly, past the hidden items. They still open nothing,
    // so the level is checked when a command runs and not only when the menus are arranged.
    m_main->dispatchCommand("mnuSystemDataSourceConfig");
    m_main->toolbarButtonClick("Config");
    EXPECT_TRUE(g_calls.isEmpty());

    // Commands whose window is not there yet stay disabled.
    EXPECT_EQ(m_main->menuItem("mnuLibraryManageQuestionType")->isEnabled(),
              FormRegistry::instance().hasClass("frmQuestionType"));
    // frmUser was registered in SetUp, so its item is enabled for a teacher as well.
    EXPECT_TRUE(m_main->menuItem("mnuUserManageUser")->isEnabled());
}

} // namespace
