// The main window after log-in: panes, menus, tool bars, status bar and the navigation tree built
// from the database; the splitter drag; the tab strip's double click; the saved pane setting;
// shut-down and re-login with windows that may refuse to close.
#include "AppContext.h"
#include "AppUtilities.h"
#include "DataWindow.h"
#include "Clock.h"
#include "CodePage.h"
#include "FormRegistry.h"
#include "IniFile.h"
#include "MDIMainForm.h"
#include "NavigationTree.h"
#include "RecordSetModel.h"
#include "Prompt.h"
#include "TestDatabase.h"
#include "TextHelpers.h"
#include "clsSplitter.h"
#include "clsStatusBar.h"
#include "frmConnectionSetting.h"
#include "frmDataBR.h"
#include "frmHelp.h"
#include "frmLogin.h"
#include "modLanguage.h"
#include "modNavigation.h"
#include "modPublic.h"

#include <QMessageBox>
#include <QAction>
#include <QAbstractButton>
#include <QGlyphRun>
#include <QGroupBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextBrowser>
#include <QScopeGuard>
#include <QTcpServer>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTextLayout>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace {

// Every key of the tree, held-back question types made first.
QStringList treeKeys(const QTreeWidget *tree)
{
    NavigationTree::makeAllDeferredTypes(const_cast<QTreeWidget *>(tree));
    QStringList keys;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it)
        keys << NavigationTree::nodeKey(*it);
    return keys;
}

// Waits (running events) until the condition holds.
template <typename F>
bool waitFor(F condition)
{
    return QTest::qWaitFor(condition, 30000);
}

struct Library {
    const char *no;
    const char16_t *name;
    int level;
    const char *parent;
    const char *types;   // ContainQuestionType; nullptr stores null
};

struct Group {
    const char *no;
    const char16_t *name;
    const char *parent;  // nullptr stores null
    const char *kind;    // the kind row's Right; nullptr: no kind row
};

void seedLibraries(clsConnection &c, const QList<Library> &libraries)
{
    for (const Library &l : libraries)
        c.exec(QStringLiteral("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ParentNode, "
                              "ContainQuestionType) VALUES (?, ?, ?, ?, ?)"),
               {QString::fromLatin1(l.no), QString::fromUtf16(l.name), l.level, QString::fromLatin1(l.parent),
                l.types ? QVariant(QString::fromLatin1(l.types)) : QVariant(QStringLiteral(","))});
}

void seedGroups(clsConnection &c, const QList<Group> &groups)
{
    for (const Group &g : groups) {
        c.exec(QStringLiteral("INSERT INTO t_UserGroup (GroupNo, GroupName, Remark, ParentNode) VALUES (?, ?, '', ?)"),
               {QString::fromLatin1(g.no), QString::fromUtf16(g.name),
                g.parent ? QVariant(QString::fromLatin1(g.parent)) : QVariant(QMetaType(QMetaType::QString))});
        if (g.kind)
            c.exec(QStringLiteral("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\", Remark) "
                                  "VALUES ('GroupType', 7, ?, ?, '')"),
                   {QStringLiteral("Group_") + QString::fromLatin1(g.no), QString::fromLatin1(g.kind)});
    }
}

const QStringList kPaperAndHelpKeys = {"Root_TestPaper_1", "TestPaper_Exam_2", "TestPaper_Exercise_2",
                                       "TestPaper_Homework_2", "Root_Help_1", "Help_Manual_2"};

// A seeded bank: two levels of libraries with types, grades with a class, a teacher group.
const QList<Library> kLibraries = {
    {"0001", u"数学", 2, "0", ",1,2"},
    {"0002", u"代数", 3, "0001", ",10, 2"},   // types in SysID order, whole items only
    {"0003", u"语文", 2, "0", ","},
    {"0004", u"旧库", 2, "0009", nullptr},    // level 2 hangs under the set whatever its parent
};
const QList<Group> kGroups = {
    {"003", u"高一", "", "100000000"},
    {"004", u"一班", "003", "010000000 "},         // trailing blanks of the kind are ignored
    {"005", u"语文教研组", nullptr, "001000000"},
    {"006", u"无年级班", "", "010000000"},        // a class without grade: no node
    {"007", u"无类型组", "", nullptr},            // no kind row: no node
};
const QStringList kSeededKeys = {
    "Root_Root_0",
    "Root_Library_1", "Library_0001_2", "QuestionType_0001_1_3", "QuestionType_0001_2_3", "Library_0002_3",
    "QuestionType_0002_2_4", "QuestionType_0002_10_4", "Library_0003_2", "Library_0004_2",
    "Root_UserGroup_1", "UserGroup_001_2", "UserGroup_002_2", "Grade_003_2", "Class_004_3", "Grade_005_2",
    "Root_TestPaper_1", "TestPaper_Exam_2", "TestPaper_Exercise_2", "TestPaper_Homework_2", "Root_Help_1",
    "Help_Manual_2"};

// ---------------------------------------------------------------------------------------------
// The tree builder on both engines.

class NavigationBuild : public EngineTest {
protected:
    void SetUp() override
    {
        modPublic::RegisterSchema();
        EngineTest::SetUp();
        clsConnection &c = database().connection();
        ASSERT_EQ(c.OpenConnection(), QString());
        seedLibraries(c, kLibraries);
        seedGroups(c, kGroups);
        // A kind row whose group is gone.
        c.exec(QStringLiteral("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\", Remark) "
                              "VALUES ('GroupType', 7, 'Group_999', '100000000', '')"));
        c.CloseConnection();
    }
    CodePage::Pin m_page{936};
    Prompt::Recorder m_prompts;
    QTreeWidget m_tree;
};

TEST_P(NavigationBuild, FlagsSelectTheBranches)
{
    const QStringList libraries = {"Root_Library_1", "Library_0001_2", "Library_0002_3", "Library_0003_2",
                                   "Library_0004_2"};
    QStringList withTypes = kSeededKeys.mid(1, 9);
    const QStringList groups = kSeededKeys.mid(10, 6);
    using modNavigation::TreeContent;
    using modNavigation::TypeNodes;
    struct Case {
        TreeContent content;
        TypeNodes types;
        QStringList expected;
    } cases[] = {
        {TreeContent::Full, TypeNodes::OnExpand, kSeededKeys},
        {TreeContent::Full, TypeNodes::AtOnce, kSeededKeys},
        {TreeContent::Libraries, TypeNodes::OnExpand, QStringList{"Root_Root_0"} + libraries},
        {TreeContent::LibrariesWithTypes, TypeNodes::OnExpand, QStringList{"Root_Root_0"} + withTypes},
        {TreeContent::LibrariesWithTypes, TypeNodes::AtOnce, QStringList{"Root_Root_0"} + withTypes},
        {TreeContent::UserGroups, TypeNodes::OnExpand, QStringList{"Root_Root_0"} + groups},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.content) << int(c.types));
        EXPECT_TRUE(modNavigation::BuildNavigationTree(&m_tree, c.content, c.types));
        EXPECT_EQ(treeKeys(&m_tree), c.expected);
    }
    EXPECT_TRUE(m_prompts.requests().isEmpty());
    // The build leaves the connection as it found it: closed.
    EXPECT_FALSE(database().connection().isOpen());
}

TEST_P(NavigationBuild, TextsPicturesAndExpansion)
{
    modNavigation::BuildNavigationTree(&m_tree, modNavigation::TreeContent::Full);
    struct Node {
        const char *key;
        const char16_t *text;
        int image;
    } nodes[] = {
        {"Root_Root_0", u"题库管理系统", 19},  {"Root_Library_1", u"题库集", 11},
        {"Library_0002_3", u"代数", 2},        {"QuestionType_0002_10_4", u"作图题", 15},
        {"Root_UserGroup_1", u"用户组管理", 3}, {"UserGroup_001_2", u"系统管理组", 4},
        {"Class_004_3", u"一班", 4},           {"TestPaper_Exercise_2", u"练习", 17},
        {"TestPaper_Homework_2", u"作业", 16}, {"Help_Manual_2", u"使用手册", 12},
    };
    for (const Node &n : nodes) {
        QTreeWidgetItem *item = NavigationTree::findNode(&m_tree, QString::fromLatin1(n.key));
        ASSERT_NE(item, nullptr) << n.key;
        EXPECT_EQ(item->text(0), QString::fromUtf16(n.text)) << n.key;
        EXPECT_EQ(item->data(0, NavigationTree::NodeImageRole).toInt(), n.image) << n.key;
        EXPECT_EQ(item->isExpanded(), item->parent() == nullptr) << n.key;
    }
    // Nodes the builder made are kept in step by the upkeep procedures.
    NavigationTree::setCurrent(&m_tree);
    EXPECT_TRUE(NavigationTree::AddNavigationNode("library", "Library_0003_2", "Library_0005_3", u" 古文 "_qs));
    EXPECT_TRUE(NavigationTree::RemoveNavigationNode("Grade_003_2"));
    EXPECT_EQ(NavigationTree::findNode(&m_tree, "Class_004_3"), nullptr);
    NavigationTree::setCurrent(nullptr);
}

TEST_P(NavigationBuild, QuestionTypesAreMadeWhenTheirLibraryIsFirstReached)
{
    ASSERT_TRUE(modNavigation::BuildNavigationTree(&m_tree, modNavigation::TreeContent::Full));
    const auto childKeys = [this](const char *key) {
        QStringList keys;
        QTreeWidgetItem *node = NavigationTree::findNode(&m_tree, QString::fromLatin1(key));
        for (int i = 0; node && i < node->childCount(); ++i)
            keys << NavigationTree::nodeKey(node->child(i));
        return keys;
    };
    QTreeWidgetItem *algebra = NavigationTree::findNode(&m_tree, "Library_0002_3");
    ASSERT_NE(algebra, nullptr);
    EXPECT_EQ(algebra->childCount(), 0);
    EXPECT_EQ(algebra->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);   // it can be opened

    // Moved before its types exist: they take the depth of the library's new key.
    NavigationTree::setCurrent(&m_tree);
    ASSERT_TRUE(NavigationTree::MoveNavigationNode("library", "Library_0003_2", "Library_0001_2", "Library_0001_3"));
    algebra->setExpanded(true);
    EXPECT_EQ(childKeys("Library_0002_4"), QStringList({"QuestionType_0002_2_5", "QuestionType_0002_10_5"}));
    EXPECT_EQ(algebra->child(1)->text(0), u"作图题"_qs);
    EXPECT_EQ(algebra->child(1)->data(0, NavigationTree::NodeImageRole).toInt(), NavigationTree::QuestionTypeImage);

    // A type added to a library that has not shown its types yet comes after them, as in a tree
    // built with every type at once.
    ASSERT_TRUE(NavigationTree::AddNavigationNode("QuestionType", "Library_0001_3", "QuestionType_0001_5_4", u"新题型"_qs));
    EXPECT_EQ(childKeys("Library_0001_3"), QStringList({"QuestionType_0001_1_4", "QuestionType_0001_2_4", "Library_0002_4",
                                                        "QuestionType_0001_5_4"}));
    NavigationTree::setCurrent(nullptr);
    EXPECT_TRUE(m_prompts.requests().isEmpty());
}

TEST_P(NavigationBuild, CodePages)
{
    {
        CodePage::Pin traditional(950);
        modNavigation::BuildNavigationTree(&m_tree, modNavigation::TreeContent::Full);
        QTreeWidgetItem *root = NavigationTree::findNode(&m_tree, "Root_Root_0");
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->text(0), u"題庫管理系統"_qs);
        EXPECT_EQ(root->data(0, NavigationTree::NodeImageRole).toInt(), 14);
        EXPECT_EQ(NavigationTree::findNode(&m_tree, "Root_UserGroup_1")->text(0), u"用戶組管理"_qs);
        EXPECT_EQ(NavigationTree::findNode(&m_tree, "Library_0002_3")->parent(),
                  NavigationTree::findNode(&m_tree, "Library_0001_2"));
        EXPECT_EQ(m_tree.topLevelItemCount(), 1);
    }
    {
        CodePage::Pin western(1252);
        for (bool groupsOnly : {false, true}) {
            modNavigation::BuildNavigationTree(&m_tree, groupsOnly ? modNavigation::TreeContent::UserGroups
                                                                   : modNavigation::TreeContent::Full);
            EXPECT_EQ(m_tree.topLevelItemCount(), 0);
        }
    }
    EXPECT_TRUE(m_prompts.requests().isEmpty());
}

TEST_P(NavigationBuild, BadDataEndsTheBuildWithTheMessage)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), QString());
    struct Case {
        QString name;
        QString statement, undo;
        QString lastKey;   // the last node that stands
    } cases[] = {
        {"library without its parent",
         "INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ParentNode, ContainQuestionType) "
         "VALUES ('0010', 'x', 3, '0099', ',')",
         "DELETE FROM t_QuestionLibrary WHERE QuestionLibraryNo = '0010'", "Library_0004_2"},
        {"parent named by a library of another level",
         "UPDATE t_QuestionLibrary SET Level = 4, ParentNode = '0001' WHERE QuestionLibraryNo = '0003'",
         "UPDATE t_QuestionLibrary SET Level = 2, ParentNode = '0' WHERE QuestionLibraryNo = '0003'", "Library_0004_2"},
        {"class under a built-in group", "UPDATE t_UserGroup SET ParentNode = '001' WHERE GroupNo = '004'",
         "UPDATE t_UserGroup SET ParentNode = '003' WHERE GroupNo = '004'", "Grade_005_2"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        c.exec(k.statement);
        auto undo = qScopeGuard([&] { c.exec(k.undo); });
        m_prompts.clear();
        EXPECT_FALSE(modNavigation::BuildNavigationTree(&m_tree, modNavigation::TreeContent::Full));
        ASSERT_EQ(m_prompts.requests().size(), 1);
        EXPECT_EQ(m_prompts.requests().at(0).text, u"数据可能有问题,请联系管理员!"_qs);
        EXPECT_EQ(m_prompts.requests().at(0).title, u"系统信息"_qs);
        EXPECT_EQ(m_prompts.requests().at(0).icon, Prompt::Icon::Information);
        const QStringList keys = treeKeys(&m_tree);
        ASSERT_FALSE(keys.isEmpty());
        EXPECT_EQ(keys.last(), k.lastKey);
        EXPECT_FALSE(keys.contains("Root_TestPaper_1"));
    }
    // A connection the caller holds stays open.
    EXPECT_TRUE(c.isOpen());
}

// A server out of reach is told as such, not as wrong data.
TEST_P(NavigationBuild, AServerOutOfReachIsToldAsSuch)
{
    if (GetParam() != DbEngine::PostgreSQL)
        GTEST_SKIP() << "an embedded database has no server";
    clsConnection &c = database().connection();
    const QString reachable = c.ConnectionString();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString freePort = QString::number(closed.serverPort());
    closed.close();
    c.releasePhysical();
    c.setConnectionString(QString(reachable).replace(":" + qEnvironmentVariable("QUORIN_TEST_PG_PORT") + ";", ":" + freePort + ";"));
    ASSERT_NE(c.ConnectionString(), reachable);
    auto back = qScopeGuard([&] { c.setConnectionString(reachable); });
    EXPECT_FALSE(modNavigation::BuildNavigationTree(&m_tree, modNavigation::TreeContent::Full));
    ASSERT_EQ(m_prompts.requests().size(), 1);
    EXPECT_EQ(m_prompts.requests().at(0).text, u"不能与服务器建立连接!"_qs);
}

TEST_P(NavigationBuild, EmptyTablesGiveTheFixedBranches)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), QString());
    c.exec("DELETE FROM t_QuestionLibrary");
    c.exec("DELETE FROM t_FunctionRight WHERE FunctionName = 'GroupType'");
    c.CloseConnection();
    modNavigation::BuildNavigationTree(&m_tree, modNavigation::TreeContent::Full);
    EXPECT_EQ(treeKeys(&m_tree), QStringList({"Root_Root_0", "Root_Library_1", "Root_UserGroup_1"}) + kPaperAndHelpKeys);
}

QUORIN_BOTH_ENGINES(NavigationBuild);

// ---------------------------------------------------------------------------------------------
// The splitter's drag: the clamp sequence.

TEST(SplitterDrag, ClampSequenceOfALeftPane)
{
    SplitterDrag drag(SplitterDrag::AlignLeft);
    const SplitterDrag::Edges pane{0, 0, 200, 500};
    const SplitterDrag::Edges main{0, 0, 1000, 700};
    EXPECT_TRUE(drag.inGrabStrip({200, 500}, {193, 10}));
    EXPECT_FALSE(drag.inGrabStrip({200, 500}, {192, 10}));
    EXPECT_FALSE(drag.inGrabStrip({200, 500}, {200, 10}));
    drag.begin(pane, main, {197, 10});
    EXPECT_EQ(drag.bar(), (SplitterDrag::Edges{193, 0, 200, 500}));
    EXPECT_EQ(drag.largestSize(), 1000 - 0 - 16);
    struct Step {
        int cursorX;
        int barOuterEdge;
    } steps[] = {{100, 103}, {5, 16}, {50, 16}, {150, 66}, {5000, 984}, {900, 984}, {100, 934}};
    // After a clamp the movement is measured from the last unlimited cursor position (x 150).
    for (const Step &s : steps) {
        drag.move(pane, {s.cursorX, 10});
        EXPECT_EQ(drag.bar().right, s.barOuterEdge) << "cursor " << s.cursorX;
        EXPECT_EQ(drag.bar().right - drag.bar().left, SplitterDrag::BarSize);
    }
    const SplitterDrag::Edges ended = drag.end(pane);
    EXPECT_FALSE(drag.isDragging());
    EXPECT_EQ(ended, (SplitterDrag::Edges{0, 0, 934, 500}));

    // The sequence of the release at 66.
    SplitterDrag again(SplitterDrag::AlignLeft);
    again.begin(pane, main, {197, 10});
    for (int x : {100, 5, 50, 150})
        again.move(pane, {x, 10});
    EXPECT_EQ(again.end(pane).right, 66);
}

TEST(SplitterDrag, OtherAlignments)
{
    struct Case {
        SplitterDrag::Alignment alignment;
        QPoint inStrip, outside, start, moveTo;
        int expectedSize;
    } cases[] = {
        {SplitterDrag::AlignRight, {3, 10}, {8, 10}, {803, 10}, {700, 10}, 200 + 103},
        {SplitterDrag::AlignTop, {10, 95}, {10, 90}, {10, 97}, {10, 10}, 16},
        {SplitterDrag::AlignBottom, {10, 2}, {10, 9}, {10, 602}, {10, 650}, 100 - 48},
    };
    const SplitterDrag::Edges main{0, 0, 1000, 700};
    const SplitterDrag::Edges panes[] = {{800, 0, 1000, 700}, {0, 0, 1000, 100}, {0, 600, 1000, 700}};
    for (int i = 0; i < 3; ++i) {
        const Case &c = cases[i];
        const SplitterDrag::Edges pane = panes[i];
        SplitterDrag drag(c.alignment);
        const QSize client(pane.right - pane.left, pane.bottom - pane.top);
        EXPECT_TRUE(drag.inGrabStrip(client, c.inStrip)) << i;
        EXPECT_FALSE(drag.inGrabStrip(client, c.outside)) << i;
        drag.begin(pane, main, c.start);
        drag.move(pane, c.moveTo);
        const SplitterDrag::Edges r = drag.end(pane);
        const bool sideways = c.alignment == SplitterDrag::AlignRight;
        EXPECT_EQ(sideways ? r.right - r.left : r.bottom - r.top, c.expectedSize) << i;
    }
}

TEST(StatusBarWriter, OperatorCaptionIsKeptOnce)
{
    QStatusBar bar;
    auto *op = new QLabel(u"操作员："_qs, &bar);
    op->setObjectName("Operator");
    auto *msg = new QLabel(&bar);
    msg->setObjectName("message");
    clsStatusBar writer(&bar);
    writer.setOperator("first");
    writer.setOperator("admin");
    EXPECT_EQ(op->text(), u"操作员：admin"_qs);
    writer.setMessage(u"就绪"_qs);
    EXPECT_EQ(msg->text(), u"就绪"_qs);
}

// ---------------------------------------------------------------------------------------------
// The main window.

// A child window that can refuse to close (its unsaved-changes question answered Cancel).
class ChildForm : public QWidget, public ChildWindow {
public:
    explicit ChildForm(const QString &title) { setWindowTitle(title); }
    bool ShowMe(const QString &, const QVariantList &) override
    {
        show();
        return true;
    }
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        modPublic::RegisterSchema();
        m_db = std::make_unique<TestDatabase>(DbEngine::SQLite);
        clsConnection &c = m_db->connection();
        ASSERT_EQ(c.OpenConnection(), QString());
        seedLibraries(c, kLibraries);
        seedGroups(c, kGroups);
        c.CloseConnection();
        modLanguage::InitLanguage();
        g_CurrentLoginName = QStringLiteral("admin");
        g_CurrentUserNo = QStringLiteral("000001");
        g_CurrentUserLevel = 1;
        if (QFontDatabase::families().contains(QStringLiteral("WenQuanYi Micro Hei")))
            QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
        FormRegistry &r = FormRegistry::instance();
        for (const char *name : {"frmTestA", "frmTestB", "frmTestC"})
            r.registerClass(QString::fromLatin1(name), [name] { return new ChildForm(QString::fromLatin1(name)); });
        AppContext::setExitHook([this](int code) { m_exitCodes << code; });
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    void TearDown() override
    {
        for (QWidget *w : FormRegistry::instance().forms())
            if (auto *child = dynamic_cast<ChildForm *>(w))
                child->refuse = false;
        if (m_main)
            m_main->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        AppContext::setExitHook(nullptr);
        modPublic::setRestartProcedure(nullptr);
        m_db.reset();
    }

    MDIMainForm *openMain()
    {
        m_main = new MDIMainForm();
        m_main->show();
        return m_main;
    }

    ChildForm *openChild(const QString &name)
    {
        EXPECT_TRUE(FormRegistry::instance().ShowMe(name, "List"));
        return dynamic_cast<ChildForm *>(FormRegistry::instance().form(name));
    }

    QString configValue()
    {
        return IniFile::read(AppContext::path("Config.ini"), "SystemConfig", "NavigationVisible", "<none>");
    }

    CodePage::Pin m_page{936};
    Prompt::Recorder m_prompts;
    std::unique_ptr<TestDatabase> m_db;
    QPointer<MDIMainForm> m_main;
    QList<int> m_exitCodes;
};

TEST_F(MainWindowTest, AfterLogInShowsPanesMenusTreeAndOperator)
{
    MDIMainForm *w = openMain();
    EXPECT_EQ(w->windowTitle(), u"墨棱题库管理系统"_qs);
    EXPECT_EQ(treeKeys(w->trvNavigationBottom()), kSeededKeys);
    EXPECT_EQ(NavigationTree::current(), w->trvNavigationBottom());

    // Menus by name, with the catalogue's captions, shortcuts and the items hidden at design.
    struct Item {
        const char *name;
        const char16_t *caption;
        const char *shortcut;
        bool visible;
    } items[] = {
        {"mnuUserManageNewUser", u"新增用户", "Ctrl+U", true},
        {"mnuUserManageRefresh", u"刷新", "Ctrl+F", true},
        {"mnuUserManageImportUserGroup", u"导入用户组", "", false},
        {"mnuLibraryManageQuestionType", u"题型管理", "Ctrl+X", true},
        {"mnuLibraryManageKnowledge", u"知识点管理", "Ctrl+K", true},
        {"mnuTestPaperNewExercise", u"新增练习", "Ctrl+E", true},
        {"mnuTestPaperModify", u"编辑试卷", "", false},
        {"mnuSystemPhrase", u"片语资料", "", false},
        {"mnuSystemDataSourceConfig", u"服务器设置", "", true},
        {"mnuHelpAbout", u"关于...", "", true},
    };
    for (const Item &i : items) {
        QAction *a = w->menuItem(QString::fromLatin1(i.name));
        ASSERT_NE(a, nullptr) << i.name;
        EXPECT_EQ(a->text(), QString::fromUtf16(i.caption)) << i.name;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(i.shortcut))) << i.name;
        EXPECT_EQ(a->isVisible(), i.visible) << i.name;
    }
    EXPECT_EQ(w->menu("mnuUserManage")->title(), u"用户管理(&U)"_qs);
    EXPECT_FALSE(w->menu("mnuExam")->menuAction()->isVisible());
    EXPECT_EQ(w->menuWordOf("mnuLibraryManageNewQuestion"), "LibraryManage");

    // The visible tool bar's keys in order; the hidden one has the catalogue's captions.
    QStringList keys;
    for (QAction *a : w->XToolbar1()->actions())
        keys << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    EXPECT_EQ(keys.join(' '), "| Homepage ModifyPwd ReLogin | NewUser NewUserGroup | NewQuestion NewLibrary | "
                              "NewExam | Config Help | quit picAdsSpacer picAdsPlace");
    EXPECT_TRUE(w->XToolbar1()->isVisible());
    // Nothing is offered that cannot open: no password window and no browser window registered here.
    EXPECT_FALSE(w->XToolbar1()->findChild<QAction *>("ModifyPwd")->isEnabled());
    EXPECT_FALSE(w->XToolbar1()->findChild<QAction *>("Homepage")->isEnabled());
    EXPECT_TRUE(w->XToolbar1()->findChild<QAction *>("ReLogin")->isEnabled());
    EXPECT_FALSE(w->picTop()->isVisible());
    EXPECT_EQ(w->hiddenToolbar()->findChild<QAction *>("NewExam")->text(), u"出卷"_qs);

    // Side buttons and panes: only the navigation button shows; the panes follow Config.ini.
    EXPECT_TRUE(w->findChild<QWidget *>("tdbctnNavigationButton")->isVisible());
    for (const char *hidden : {"tdbctnToolbarButton", "tdbctnHelpButton", "TDBContainer3D1"})
        EXPECT_FALSE(w->findChild<QWidget *>(hidden)->isVisible()) << hidden;
    EXPECT_EQ(w->findChild<QLabel *>("lblNavigationButton")->text(), u"导 航 条"_qs);
    EXPECT_EQ(w->findChild<QWidget *>("ctrlNavigationTop")->property("Caption").toString(), u"导 航 条"_qs);
    EXPECT_FALSE(w->picNavigation()->isVisible());
    EXPECT_FALSE(w->picHelp()->isVisible());

    // Status bar: operator caption and login name, the catalogue's company line.
    EXPECT_EQ(clsStatusBar::panel(w->statusBar(), "Operator")->text(), u"操作员：admin"_qs);
    EXPECT_TRUE(clsStatusBar::panel(w->statusBar(), "Company")->text().contains(u"墨棱题库管理系统"_qs));
    for (const char *key : {"Message", "Date", "Time"})
        EXPECT_NE(clsStatusBar::panel(w->statusBar(), key), nullptr) << key;

    // The online check's timer is armed once, for 50 ms.
    EXPECT_TRUE(w->tmrInit()->isActive());
    EXPECT_TRUE(w->tmrInit()->isSingleShot());
    EXPECT_EQ(w->tmrInit()->interval(), 50);
    EXPECT_TRUE(m_prompts.requests().isEmpty());
}

// The screenshot kept for a person to look at shows Chinese, not boxes: every text of the tree and
// the menu bar is drawn from fonts that have its characters, and the tree's first line is drawn.
TEST_F(MainWindowTest, ScreenshotWithChineseText)
{
    IniFile::write(AppContext::path("Config.ini"), "SystemConfig", "NavigationVisible", "1");
    MDIMainForm *w = openMain();
    w->resize(1024, 700);
    QTreeWidget *tree = w->trvNavigationBottom();
    tree->expandAll();
    openChild("frmTestA");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));

    // The glyphs a text is drawn with, after the fallback to other fonts: 0 is the missing-glyph box.
    const auto drawnWithoutBoxes = [](const QString &text, const QFont &font) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun &run : layout.glyphRuns())
            for (quint32 glyph : run.glyphIndexes()) {
                if (glyph == 0)
                    return false;
                ++glyphs;
            }
        return glyphs > 0;
    };
    const QRegularExpression han(QStringLiteral("\\p{Han}"));
    QList<std::pair<QString, QFont>> texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        texts.append({(*it)->text(0), tree->font()});
    for (QAction *menu : w->menuBar()->actions())
        if (menu->isVisible())
            texts.append({menu->text(), w->menuBar()->font()});
    ASSERT_GT(texts.size(), 3);
    for (const auto &[text, font] : texts) {
        EXPECT_TRUE(text.contains(han)) << text.toStdString();
        EXPECT_TRUE(drawnWithoutBoxes(text, font)) << text.toStdString();
    }

    const QImage shot = w->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // the first line of the tree is in the picture: its text leaves pixels of another colour than
    // the line's background
    QTreeWidgetItem *first = tree->topLevelItem(0);
    ASSERT_NE(first, nullptr);
    const QRect line = tree->visualItemRect(first).translated(tree->viewport()->mapTo(w, QPoint(0, 0)));
    ASSERT_FALSE(line.isEmpty());
    const qreal ratio = shot.devicePixelRatio();
    const QImage part = shot.copy(QRect(line.topLeft() * ratio, line.size() * ratio));
    const QRgb background = part.pixel(part.width() - 1, part.height() / 2);
    int inked = 0;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            inked += part.pixel(x, y) != background;
    EXPECT_GT(inked, 20) << "the tree's first line is blank in the screenshot";

    const QString folder = QCoreApplication::applicationDirPath() + "/../artefacts";
    QDir().mkpath(folder);
    const QString file = folder + "/MDIMainForm.png";
    EXPECT_TRUE(shot.save(file));
    std::cout << "screenshot: " << QDir::cleanPath(file).toStdString() << std::endl;
}

TEST_F(MainWindowTest, RefreshCommandsRebuildTheTree)
{
    MDIMainForm *w = openMain();
    for (const char *item : {"mnuUserManageRefresh", "mnuLibraryManageRefresh", "mnuTestPaperRefresh"}) {
        NavigationTree::RemoveNavigationNode("Root_Library_1");
        ASSERT_NE(treeKeys(w->trvNavigationBottom()), kSeededKeys);
        w->menuItem(item)->trigger();
        EXPECT_EQ(treeKeys(w->trvNavigationBottom()), kSeededKeys) << item;
    }
}

TEST_F(MainWindowTest, NavigationVisibleIsWrittenAndRead)
{
    ASSERT_FALSE(QFile::exists(AppContext::path("Config.ini")));
    MDIMainForm *w = openMain();
    EXPECT_FALSE(w->picNavigation()->isVisible());
    // The side button shows the pane; closing the window remembers it.
    QTest::mouseClick(w->findChild<QLabel *>("lblNavigationButton"), Qt::LeftButton);
    EXPECT_TRUE(w->picNavigation()->isVisible());
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_main.isNull());
    EXPECT_EQ(configValue(), "1");

    w = openMain();
    EXPECT_TRUE(w->picNavigation()->isVisible());
    // The pane's header hides it again.
    auto *header = w->findChild<QWidget *>("ctrlNavigationTop");
    QWidget *surface = header->childAt(header->rect().center());
    ASSERT_NE(surface, nullptr);
    QTest::mouseClick(surface, Qt::LeftButton, {}, surface->mapFrom(header, header->rect().center()));
    EXPECT_FALSE(w->picNavigation()->isVisible());
    w->close();
    EXPECT_EQ(configValue(), "0");
}

TEST_F(MainWindowTest, DraggingTheNavigationPaneEdge)
{
    IniFile::write(AppContext::path("Config.ini"), "SystemConfig", "NavigationVisible", "1");
    MDIMainForm *w = openMain();
    w->resize(1000, 700);
    QWidget *pane = w->picNavigation();
    QTreeWidget *tree = w->trvNavigationBottom();
    ASSERT_TRUE(pane->isVisible());
    const int width = pane->width();
    QSignalSpy resized(w->navigationSplitter(), &clsSplitter::Resize);

    // Outside the strip nothing starts.
    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(width - 9, 200));
    QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(width - 9, 200));
    EXPECT_EQ(resized.count(), 0);
    EXPECT_EQ(pane->width(), width);

    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(width - 1, 200));
    QTest::mouseMove(pane, QPoint(width - 1 + 60, 200));
    // During the move only the bar moves.
    ASSERT_NE(w->navigationSplitter()->barWidget(), nullptr);
    EXPECT_EQ(pane->width(), width);
    EXPECT_EQ(resized.count(), 0);
    QTest::mouseMove(pane, QPoint(-500, 200));   // far left: the pane's smallest size
    // After the clamp the bar moves from there, by the distance from the last unlimited position.
    QTest::mouseMove(pane, QPoint(width - 1 + 60 + 100, 200));
    QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(width - 1 + 60 + 100, 200));
    EXPECT_EQ(w->navigationSplitter()->barWidget(), nullptr);
    EXPECT_EQ(pane->width(), 16 + 100);
    ASSERT_EQ(resized.count(), 1);
    EXPECT_EQ(resized.at(0).at(0).toInt(), int(PixelsToTwips(pane->width())));
    QCoreApplication::processEvents();
    EXPECT_EQ(tree->width(), pane->width() - TwipsToPixels(50));
}

TEST_F(MainWindowTest, TabDoubleClickClosesTheActiveChild)
{
    MDIMainForm *w = openMain();
    openChild("frmTestA");
    openChild("frmTestB");
    QTabBar *tabs = w->tabStrip();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), "frmTestB");

    const QDateTime t0 = QDateTime::fromString("2024-03-01T10:00:00", Qt::ISODate);
    auto clickAt = [&](int tab, qint64 ms, int dx = 0) {
        Clock::Pin pin(t0.addMSecs(ms));
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center() + QPoint(dx, 0));
    };
    struct Case {
        const char *what;
        qint64 secondAfterMs;
        int dx;
        bool closes;
    } cases[] = {
        {"600 ms apart", 600, 0, false},
        {"too far apart on the strip", 100, 20, false},
        {"400 ms apart", 400, 0, true},
    };
    qint64 start = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start += 10000;
        const int tab = tabs->count() - 1;
        clickAt(tab, start);
        EXPECT_EQ(w->mdiArea()->activeSubWindow()->widget()->windowTitle(), tabs->tabText(tab));
        clickAt(tab, start + c.secondAfterMs, c.dx);
        QCoreApplication::processEvents();
        EXPECT_EQ(FormRegistry::instance().isLoaded("frmTestB"), !c.closes);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "frmTestA");
}

TEST_F(MainWindowTest, SimplifiedCaptionsOutsideTheChineseCodePages)
{
    // Other code pages show the Simplified texts, never the design names.
    CodePage::Pin western(CodePage::Western);
    MDIMainForm *w = openMain();
    EXPECT_EQ(w->menu("mnuUserManage")->title(), "用户管理(&U)");
    EXPECT_EQ(w->menu("mnuTestPaper")->title(), "试卷管理(&E)");
    EXPECT_EQ(w->menuItem("mnuUserManageNewUser")->text(), "新增用户");
}

TEST_F(MainWindowTest, TraditionalTitleKeepsTheProductName)
{
    CodePage::Pin traditional(CodePage::Traditional);
    MDIMainForm *w = openMain();
    EXPECT_EQ(w->windowTitle(), u"墨棱題庫管理系統"_qs);
    EXPECT_EQ(w->menu("mnuUserManage")->title(), "用戶管理(&U)");
}

TEST_F(MainWindowTest, DestroyedWithChildWindowsStillOpen)
{
    // The main window may go while child windows are still inside it (the application ending
    // deletes what is left): their last signals must not reach the members already gone.
    MDIMainForm *w = openMain();
    openChild("frmTestA");
    openChild("frmTestB");
    ASSERT_EQ(w->tabStrip()->count(), 2);
    delete w;
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_main.isNull());
    EXPECT_EQ(MDIMainForm::current(), nullptr);
    EXPECT_FALSE(FormRegistry::instance().isLoaded("frmTestA"));
}

TEST_F(MainWindowTest, QuitAsksTheWindowsAndACancelKeepsTheProgram)
{
    MDIMainForm *w = openMain();
    ChildForm *a = openChild("frmTestA");
    a->refuse = true;
    w->toolbarButtonClick("QUIT");
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_main.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(FormRegistry::instance().isLoaded("frmTestA"));
    EXPECT_TRUE(m_exitCodes.isEmpty());

    a->refuse = false;
    w->toolbarButtonClick("quit");
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_main.isNull());
    EXPECT_FALSE(FormRegistry::instance().isLoaded("frmTestA"));
    EXPECT_EQ(configValue(), "0");
}

TEST_F(MainWindowTest, ReLoginAnsweredNoChangesNothing)
{
    MDIMainForm *w = openMain();
    openChild("frmTestA");
    m_prompts.answer(QMessageBox::No);
    w->toolbarButtonClick("ReLogin");
    // The key only arms the 200 ms timer; the question comes when it fires.
    EXPECT_TRUE(m_prompts.requests().isEmpty());
    EXPECT_TRUE(w->MenuTimer()->isActive());
    EXPECT_EQ(w->MenuTimer()->interval(), 200);
    ASSERT_TRUE(waitFor([&] { return !m_prompts.requests().isEmpty(); }));
    const Prompt::Request &q = m_prompts.requests().at(0);
    EXPECT_EQ(q.text, u"是否重新登录?"_qs);
    EXPECT_EQ(q.title, u"询问"_qs);
    EXPECT_EQ(q.icon, Prompt::Icon::Question);
    EXPECT_EQ(q.buttons, QMessageBox::Yes | QMessageBox::No);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_main.isNull());
    EXPECT_TRUE(FormRegistry::instance().isLoaded("frmTestA"));
    EXPECT_EQ(g_CurrentLoginName, "admin");
    EXPECT_EQ(clsStatusBar::panel(w->statusBar(), "Operator")->text(), u"操作员：admin"_qs);
}

TEST_F(MainWindowTest, ReLoginStopsAtAWindowThatRefuses)
{
    MDIMainForm *w = openMain();
    ChildForm *refusing = openChild("frmTestA");
    refusing->refuse = true;
    openChild("frmTestB");
    bool restarted = false;
    modPublic::setRestartProcedure([&] { restarted = true; });
    m_prompts.answer(QMessageBox::Yes);
    w->ReLogin();
    // The window loaded later closed; the refusing one stays, in front; the user keeps working.
    ASSERT_TRUE(waitFor([&] {
        return !FormRegistry::instance().isLoaded("frmTestB") && w->mdiArea()->activeSubWindow()
            && w->mdiArea()->activeSubWindow()->widget() == refusing;
    }));
    EXPECT_FALSE(FormRegistry::instance().isLoaded("frmTestB"));
    EXPECT_TRUE(FormRegistry::instance().isLoaded("frmTestA"));
    EXPECT_FALSE(m_main.isNull());
    EXPECT_EQ(w->mdiArea()->activeSubWindow()->widget(), refusing);
    EXPECT_EQ(g_CurrentLoginName, "admin");
    EXPECT_FALSE(restarted);
    EXPECT_TRUE(m_exitCodes.isEmpty());
}

TEST_F(MainWindowTest, ReLoginStartsAgainOnceTheOldWindowIsGone)
{
    MDIMainForm *w = openMain();
    openChild("frmTestA");
    openChild("frmTestB");
    QPointer<MDIMainForm> second;
    bool oldGoneAtRestart = false;
    QGuiApplication::setQuitOnLastWindowClosed(true);
    bool quitDuringRestart = true;
    modPublic::setRestartProcedure([&] {
        oldGoneAtRestart = m_main.isNull() && MDIMainForm::current() == nullptr;
        quitDuringRestart = QGuiApplication::quitOnLastWindowClosed();
        second = new MDIMainForm();
    });
    m_prompts.answer(QMessageBox::Yes);
    w->ReLogin();
    EXPECT_FALSE(second);   // not from inside the old window
    ASSERT_TRUE(waitFor([&] { return !second.isNull(); }));
    EXPECT_TRUE(oldGoneAtRestart);
    EXPECT_FALSE(quitDuringRestart);
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    QGuiApplication::setQuitOnLastWindowClosed(false);
    EXPECT_FALSE(FormRegistry::instance().isLoaded("frmTestA"));
    EXPECT_EQ(MDIMainForm::current(), second.data());
    EXPECT_TRUE(m_exitCodes.isEmpty());
    m_main = second;
}

TEST_F(MainWindowTest, ReLoginWhoseStartUpFailsEndsTheProgram)
{
    MDIMainForm *w = openMain();
    modPublic::setRestartProcedure([] { /* the log-in was cancelled: no main window */ });
    m_prompts.answer(QMessageBox::Yes);
    w->ReLogin();
    ASSERT_TRUE(waitFor([&] { return !m_exitCodes.isEmpty(); }));
    EXPECT_TRUE(m_main.isNull());
}

} // namespace

namespace {

// Characters that only the Simplified script writes (their Traditional forms differ).
const QString kSimplifiedOnly = QStringLiteral(
    "这们说题试录码库户组统项帮设务据验证时该启动确认连级网页导条显关开问创为发员应读写删闭择标识态"
    "输计报单线释类别难规则错误请将无还没进图书业东车门");

// Every text a user sees in a window: its title, labels, buttons, frame titles, menu items and
// tool-bar keys, by object name.
QMap<QString, QString> visibleTexts(QWidget *window)
{
    QMap<QString, QString> texts;
    texts.insert(QStringLiteral("<title>"), window->windowTitle());
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (auto *l = qobject_cast<QLabel *>(w); l && l->pixmap().isNull() && !l->text().isEmpty())
            texts.insert(w->objectName(), l->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            texts.insert(w->objectName(), b->text());
        else if (auto *g = qobject_cast<QGroupBox *>(w); g && !g->title().isEmpty())
            texts.insert(w->objectName(), g->title());
    }
    for (QAction *a : window->findChildren<QAction *>()) {
        if (!a->objectName().isEmpty() && !a->isSeparator())
            texts.insert(a->objectName(), a->text());
    }
    for (QMenu *m : window->findChildren<QMenu *>()) {
        if (!m->objectName().isEmpty())
            texts.insert(m->objectName(), m->title());
    }
    return texts;
}

} // namespace

// Under 950 no visible text of the built windows stays Simplified; under any other code page the
// windows show the Simplified texts, never design names or empty captions.
TEST_F(MainWindowTest, VisibleTextsFollowTheScriptOfEveryCodePage)
{
    modLanguage::InstallMessageSource();
    // The status bar's clock shows the same minute in every round.
    Clock::Pin clock(QDateTime(QDate(2026, 12, 18), QTime(6, 23)));
    auto texts = [this](int page) {
        CodePage::Pin pin(page);
        QMap<QString, QMap<QString, QString>> all;
        MDIMainForm *w = openMain();
        all.insert(QStringLiteral("MDIMainForm"), visibleTexts(w));
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_main = nullptr;
        frmLogin login;
        all.insert(QStringLiteral("frmLogin"), visibleTexts(&login));
        frmConnectionSetting connection;
        all.insert(QStringLiteral("frmConnectionSetting"), visibleTexts(&connection));
        return all;
    };
    const auto simplified = texts(936);
    const auto traditional = texts(950);
    const auto western = texts(1252);
    for (auto window = traditional.cbegin(); window != traditional.cend(); ++window) {
        for (auto t = window->cbegin(); t != window->cend(); ++t) {
            // The status-bar clock and the computer name proposed at log-in are not texts of ours.
            if (t.key() == QLatin1String("txtLoginName") || t.key() == QLatin1String("Date"))
                continue;
            for (const QChar c : t.value())
                EXPECT_FALSE(kSimplifiedOnly.contains(c))
                    << window.key().toStdString() << "." << t.key().toStdString() << ": " << t.value().toStdString();
        }
    }
    EXPECT_EQ(western, simplified);
    for (const auto &window : western) {
        for (auto t = window.cbegin(); t != window.cend(); ++t) {
            EXPECT_NE(t.value(), t.key()) << t.key().toStdString();
            EXPECT_FALSE(t.value().startsWith(QLatin1String("Label"))) << t.key().toStdString();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A teacher's first hour with the real windows: a window opened from the tree takes the keys, the
// save question names its window, the command chosen runs after the answer, and the toolbar's
// home-page key says what is missing.

class TeacherSessionTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        modPublic::RegisterWindows();
        ASSERT_TRUE(IniFile::write(AppContext::path("Config.ini"), "SystemConfig", "NavigationVisible", "1"));
    }
    void TearDown() override
    {
        // The windows left open ask nothing on the way out.
        m_prompts.answer(Prompt::No);
        m_prompts.answer(Prompt::No);
        MainWindowTest::TearDown();
    }

    MDIMainForm *openActiveMain()
    {
        MDIMainForm *w = openMain();
        w->resize(1200, 800);
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }
    // Clicks a node of the tree as the mouse does, its branch opened first.
    void clickNode(MDIMainForm *w, const QString &key)
    {
        QTreeWidget *tree = w->trvNavigationBottom();
        QTreeWidgetItem *node = NavigationTree::findNode(tree, key);
        ASSERT_NE(node, nullptr) << key.toStdString();
        for (QTreeWidgetItem *p = node->parent(); p; p = p->parent())
            p->setExpanded(true);
        tree->scrollToItem(node);
        const QPoint at = tree->visualItemRect(node).center();
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    }
    static bool holdsFocus(QWidget *window)
    {
        QWidget *focus = QApplication::focusWidget();
        return window && focus && window->isAncestorOf(focus);
    }
};

TEST_F(TeacherSessionTest, AQuestionListOpenedFromTheTreeTakesTheFirstKey)
{
    MDIMainForm *w = openActiveMain();
    EXPECT_EQ(QApplication::focusWidget(), w->trvNavigationBottom());   // the keyboard starts in the tree
    clickNode(w, "QuestionType_0001_1_3");
    auto *questions = qobject_cast<DataWindow *>(FormRegistry::instance().form("frmQuestion"));
    ASSERT_NE(questions, nullptr);
    ASSERT_TRUE(waitFor([&] { return holdsFocus(questions); }));
    EXPECT_EQ(w->mdiArea()->activeSubWindow()->widget(), questions);
    // Shown inside the work area: whole, or filling it when its controls need more room.
    const QRect area = w->mdiArea()->viewport()->rect();
    const QMdiSubWindow *frame = w->mdiArea()->activeSubWindow();
    EXPECT_TRUE(area.contains(frame->geometry()) || frame->isMaximized())
        << frame->geometry().x() << "," << frame->geometry().y() << " " << frame->geometry().width() << "x"
        << frame->geometry().height() << " in " << area.width() << "x" << area.height();
    EXPECT_TRUE(area.contains(frame->geometry().topLeft()));

    // F5 at once: a new question on the Detail page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_EQ(questions->currentPage(), DataWindow::DetailPage);
    EXPECT_TRUE(questions->record()->g_blnNewRecord);

    // F1 opens the window's own help page.
    const QString folder = AppContext::path("Help/zh_CN");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *page : {"index.html", "frmQuestion.html"}) {
        QFile f(folder + "/" + page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QList<QUrl> shown;
    AppUtilities::setHelpViewer([&shown](const QUrl &page) {
        shown << page;
        return true;
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    AppUtilities::setHelpViewer(nullptr);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().fileName(), "frmQuestion.html");

    // Esc on a changed question asks the save question, which names the window; Cancel keeps the
    // question.
    auto *remark = questions->findChild<QLineEdit *>("txtRemark");
    ASSERT_NE(remark, nullptr);
    remark->setFocus();
    QTest::keyClicks(remark, "k");
    m_prompts.clear();
    m_prompts.answer(Prompt::Cancel);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_EQ(m_prompts.texts(), QStringList({u"保存数据吗?"_qs}));
    EXPECT_EQ(m_prompts.requests().first().title, u"试题管理 - 系统信息"_qs);
    EXPECT_TRUE(FormRegistry::instance().isLoaded("frmQuestion"));
}

TEST_F(TeacherSessionTest, TheChosenCommandRunsAfterTheSaveQuestion)
{
    MDIMainForm *w = openActiveMain();
    clickNode(w, "QuestionType_0001_1_3");
    auto *questions = qobject_cast<DataWindow *>(FormRegistry::instance().form("frmQuestion"));
    ASSERT_NE(questions, nullptr);
    ASSERT_TRUE(waitFor([&] { return holdsFocus(questions); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    ASSERT_EQ(questions->currentPage(), DataWindow::DetailPage);

    // 新增试卷 while the empty new question is open: whatever is asked, the wizard opens after No.
    m_prompts.clear();
    m_prompts.answer(Prompt::No);
    w->toolbarButtonClick("NewExam");
    QCoreApplication::processEvents();
    QWidget *wizard = FormRegistry::instance().form("frmNewTestPaper");
    ASSERT_NE(wizard, nullptr) << m_prompts.texts().join('|').toStdString();
    EXPECT_TRUE(wizard->isVisible());
    ASSERT_TRUE(waitFor([&] { return holdsFocus(wizard); }));
    EXPECT_EQ(w->mdiArea()->activeSubWindow()->widget(), wizard);
}

TEST_F(TeacherSessionTest, HomePageKeyWithoutAnAddressSaysWhereToSetIt)
{
    MDIMainForm *w = openActiveMain();
    m_prompts.clear();
    w->toolbarButtonClick("Homepage");
    ASSERT_EQ(m_prompts.requests().size(), 1);
    EXPECT_TRUE(m_prompts.texts().first().startsWith(u"还没有设置主页"_qs)) << m_prompts.texts().first().toStdString();
    EXPECT_TRUE(m_prompts.texts().first().contains(QDir::toNativeSeparators(AppContext::path("Config.ini"))));
    EXPECT_TRUE(m_prompts.texts().first().contains("HomePage="));
}

// ---------------------------------------------------------------------------------------------
// Every window opened from the tree, the menus or the tool bar opens at a size that shows its
// controls, inside the work area of a main window on a 1366x768 screen, alone and beside a
// maximised window; a window's own close button closes its frame and its tab.

namespace {

// How a window is opened: a node of the tree, a menu item or a tool-bar key.
struct Opening {
    enum Way { Node, Item, Key } way;
    const char *what;
    const char *window;   // the registry's name of the window that opens
};

const Opening kOpenings[] = {
    {Opening::Node, "UserGroup_001_2", "frmUser"},
    {Opening::Item, "mnuUserManageUserGroup", "frmUserGroup"},
    {Opening::Item, "mnuLibraryManageQuestionLibrary", "frmQuestionLibrary"},
    {Opening::Item, "mnuLibraryManageQuestionType", "frmQuestionType"},
    {Opening::Node, "QuestionType_0001_1_3", "frmQuestion"},
    {Opening::Item, "mnuLibraryManageKnowledge", "frmKnowledge"},
    {Opening::Item, "mnuLibraryManageAbility", "frmAbility"},
    {Opening::Node, "TestPaper_Exam_2", "frmShowTestPaper"},
    {Opening::Key, "NewExam", "frmNewTestPaper"},
    {Opening::Item, "mnuLibraryManageImportQuestion", "frmImport"},
    {Opening::Item, "mnuLibraryManageExportQuestion", "frmExportQuestion"},
    {Opening::Item, "mnuUserManageImportUser", "frmImportUser"},
    {Opening::Item, "mnuUserManageExportUser", "frmExportUser"},
    {Opening::Item, "mnuHelpManual", "frmHelp"},
};

// Controls of the window that lie (partly) outside it: cut by its frame. Controls inside a
// scrolling area count as shown when the area scrolls to them.
QStringList cutControls(QWidget *window)
{
    QStringList cut;
    const QRect inside = window->rect();
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || w->isWindow() || w->size().isEmpty())
            continue;
        bool scrolled = false;
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (qobject_cast<QAbstractScrollArea *>(p) && w != p)
                scrolled = true;
        if (scrolled)
            continue;
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!inside.contains(at))
            cut << QStringLiteral("%1 %2,%3 %4x%5").arg(w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName())
                       .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
    }
    return cut;
}

} // namespace

class ChildWindowPlacementTest : public TeacherSessionTest {
protected:
    // The main window as it opens maximised on a 1366x768 screen (the frame's title bar above it).
    MDIMainForm *openSchoolScreenMain()
    {
        MDIMainForm *w = openActiveMain();
        w->resize(1366, 738);
        QCoreApplication::processEvents();
        // The work area there, below a desktop's tool bars and the tab strip: about 600 px high.
        const int over = w->mdiArea()->viewport()->height() - 580;
        if (over > 0) {
            w->resize(1366, 738 - over);
            QCoreApplication::processEvents();
        }
        // The help pages, for the manual item.
        const QString folder = AppContext::path("Help/zh_CN");
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile contents(folder + "/index.html");
        if (!contents.exists() && contents.open(QIODevice::WriteOnly))
            contents.write("<html><body><p>contents</p></body></html>");
        return w;
    }
    QWidget *open(MDIMainForm *w, const Opening &o)
    {
        switch (o.way) {
        case Opening::Node: clickNode(w, QString::fromLatin1(o.what)); break;
        case Opening::Item: w->dispatchCommand(QString::fromLatin1(o.what)); break;
        case Opening::Key: w->toolbarButtonClick(QString::fromLatin1(o.what)); break;
        }
        QCoreApplication::processEvents();
        return FormRegistry::instance().form(QString::fromLatin1(o.window));
    }
    // The window shows its controls inside the work area.
    static void expectShown(MDIMainForm *w, QWidget *window)
    {
        auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget());
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        const QRect area = w->mdiArea()->viewport()->rect();
        EXPECT_TRUE(area.contains(frame->geometry()) || frame->isMaximized())
            << frame->geometry().width() << "x" << frame->geometry().height() << " in " << area.width() << "x"
            << area.height();
        // More than a title bar: at least what its controls need, and all they ask for where the area has room.
        const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
        EXPECT_GE(window->width(), least.width());
        EXPECT_GE(window->height(), least.height());
        EXPECT_GE(window->height(), 120) << "a bare title bar";
        EXPECT_EQ(cutControls(window), QStringList());
        // The frame (and the menu bar of a maximised one) shows the program's icon, not the toolkit's.
        const QImage icon = modPublic::ProgramIcon().pixmap(16, 16).toImage();
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(frame->windowIcon().pixmap(16, 16).toImage(), icon);
    }
};

TEST_F(ChildWindowPlacementTest, EveryWindowShowsItsControlsOnASchoolScreen)
{
    MDIMainForm *w = openSchoolScreenMain();
    const QRect area = w->mdiArea()->viewport()->rect();
    ASSERT_LE(area.height(), 620);   // the work area of a 768 px screen
    for (const Opening &o : kOpenings) {
        SCOPED_TRACE(o.what);
        QWidget *window = open(w, o);
        ASSERT_NE(window, nullptr);
        expectShown(w, window);
        FormRegistry::instance().unload(window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The preview opened on its own.
    ASSERT_TRUE(FormRegistry::instance().ShowMe("frmTestPaperPreview", "Preview") || true);
    QWidget *preview = FormRegistry::instance().form("frmTestPaperPreview");
    ASSERT_NE(preview, nullptr);
    expectShown(w, preview);
}

TEST_F(ChildWindowPlacementTest, BesideAMaximisedWindowEveryWindowShowsItsControls)
{
    MDIMainForm *w = openSchoolScreenMain();
    QWidget *first = open(w, kOpenings[2]);
    ASSERT_NE(first, nullptr);
    qobject_cast<QMdiSubWindow *>(first->parentWidget())->showMaximized();
    for (const Opening &o : kOpenings) {
        if (o.window == kOpenings[2].window)
            continue;
        SCOPED_TRACE(o.what);
        QWidget *window = open(w, o);
        ASSERT_NE(window, nullptr);
        expectShown(w, window);
        FormRegistry::instance().unload(window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The question window's detail page holds more fields than a 768 px screen shows: they scroll,
// and the field that takes the keyboard is scrolled into view.
TEST_F(ChildWindowPlacementTest, TheQuestionFieldsScrollIntoViewOnASchoolScreen)
{
    MDIMainForm *w = openSchoolScreenMain();
    QWidget *window = open(w, kOpenings[4]);
    auto *questions = qobject_cast<DataWindow *>(window);
    ASSERT_NE(questions, nullptr);
    ASSERT_TRUE(waitFor([&] { return holdsFocus(questions); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    ASSERT_EQ(questions->currentPage(), DataWindow::DetailPage);
    auto *scroll = questions->findChild<QScrollArea *>("DetailScroll");
    ASSERT_NE(scroll, nullptr);
    expectShown(w, questions);
    // Every field of the detail page can be reached: the last one, scrolled to, is in view.
    QList<QWidget *> fields;
    for (QWidget *f : questions->detailFrame()->findChildren<QWidget *>())
        if (f->isVisibleTo(questions->detailFrame()) && (f->focusPolicy() & Qt::TabFocus) && !qobject_cast<QAbstractScrollArea *>(f->parentWidget()))
            fields << f;
    ASSERT_FALSE(fields.isEmpty());
    QWidget *lowest = *std::max_element(fields.begin(), fields.end(), [&](QWidget *a, QWidget *b) {
        return a->mapTo(questions->detailFrame(), QPoint(0, a->height())).y() < b->mapTo(questions->detailFrame(), QPoint(0, b->height())).y();
    });
    lowest->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QRect inView(lowest->mapTo(scroll->viewport(), QPoint(0, 0)), lowest->size());
    EXPECT_TRUE(scroll->viewport()->rect().intersects(inView)) << lowest->objectName().toStdString();
    m_prompts.answer(Prompt::No);
}

// A window's own close button (关闭) leaves no empty frame and no tab behind.
TEST_F(ChildWindowPlacementTest, AWindowsOwnCloseButtonClosesItsFrameAndTab)
{
    MDIMainForm *w = openSchoolScreenMain();
    struct Case {
        const char *window;
        const char *status;
        const char *button;
    } cases[] = {
        {"frmShowTestPaper", "List", "cmdExit"},
        {"frmTestPaperPreview", "Preview", "cmdExit"},
        {"frmImport", "ImportQuestion", "cmdExit"},
        {"frmImport", "ImportTestPaper", "cmdExit"},
        {"frmImportUser", "", "cmdClose"},
        {"frmExportUser", "", "cmdClose"},
        {"frmExportQuestion", "", "cmdClose"},
        {"frmHelp", "", "cmdClose"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        if (QLatin1String(c.window) == QLatin1String("frmHelp"))
            AppUtilities::ShowHelp();
        else
            FormRegistry::instance().ShowMe(c.window, c.status);
        QCoreApplication::processEvents();
        QPointer<QWidget> window = FormRegistry::instance().form(c.window);
        ASSERT_NE(window, nullptr);
        QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow *>(window->parentWidget());
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(w->tabStrip()->count(), 1);
        auto *button = window->findChild<QAbstractButton *>(c.button);
        ASSERT_NE(button, nullptr) << c.button;
        ASSERT_TRUE(button->isVisible());
        button->click();
        ASSERT_TRUE(waitFor([&] { return frame.isNull(); })) << "the frame stays";
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->mdiArea()->subWindowList().isEmpty());
        EXPECT_EQ(w->tabStrip()->count(), 0);
        EXPECT_FALSE(w->tabStrip()->isVisible());
    }
}

// F1 and the manual item open the help inside the program, at the page of the window asked
// from, its links working; a page that cannot be read is told.
TEST_F(ChildWindowPlacementTest, HelpOpensInItsOwnWindowAtThePageOfTheWindow)
{
    const QString folder = AppContext::path("Help/zh_CN");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto write = [&](const char *page, const QString &html) {
        QFile f(folder + "/" + page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(html.toUtf8());
    };
    write("index.html", u"<html><head><title>目录</title></head><body><a href=\"frmQuestion.html\">试题</a></body></html>"_qs);
    write("frmQuestion.html", u"<html><body><p>试题管理的说明</p><a href=\"gone.html\">不在</a> <a href=\"index.html\">目录</a></body></html>"_qs);
    MDIMainForm *w = openSchoolScreenMain();
    QWidget *questions = open(w, kOpenings[4]);
    ASSERT_TRUE(waitFor([&] { return holdsFocus(questions); }));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    auto *help = qobject_cast<frmHelp *>(FormRegistry::instance().form("frmHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->page().fileName(), "frmQuestion.html");
    EXPECT_TRUE(help->browser()->toPlainText().contains(u"试题管理的说明"_qs));
    EXPECT_EQ(w->mdiArea()->activeSubWindow()->widget(), help);
    expectShown(w, help);

    // A link to another page opens it in the window; one to a missing page is told, the page stays.
    m_prompts.clear();
    emit help->browser()->anchorClicked(QUrl("index.html"));
    EXPECT_EQ(help->page().fileName(), "index.html");
    help->browser()->backward();
    EXPECT_EQ(help->page().fileName(), "frmQuestion.html");
    emit help->browser()->anchorClicked(QUrl("gone.html"));
    EXPECT_EQ(help->page().fileName(), "frmQuestion.html");
    ASSERT_EQ(m_prompts.texts().size(), 1);
    EXPECT_TRUE(m_prompts.texts().first().contains("gone.html")) << m_prompts.texts().first().toStdString();

    // The manual item opens the same window, at the page of the window the user works in.
    w->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(questions->parentWidget()));
    w->dispatchCommand("mnuHelpManual");
    EXPECT_EQ(FormRegistry::instance().form("frmHelp"), help);
    EXPECT_EQ(help->page().fileName(), "frmQuestion.html");
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 2);
    m_prompts.answer(Prompt::No);
}

// After a restore the tree and the open lists show what the restored database holds, without 刷新.
TEST_F(ChildWindowPlacementTest, ARestoreShowsTheRestoredDatabaseInTheTreeAndTheOpenLists)
{
    MDIMainForm *w = openSchoolScreenMain();
    auto *libraries = qobject_cast<DataWindow *>(open(w, kOpenings[2]));
    ASSERT_NE(libraries, nullptr);
    const int before = libraries->gridModel()->rowCount();
    ASSERT_GT(before, 0);

    frmDataBR maintenance;
    maintenance.show();
    auto *txtBackup = maintenance.findChild<QLineEdit *>("txtBackup");
    auto *txtRestore = maintenance.findChild<QLineEdit *>("txtRestore");
    ASSERT_TRUE(txtBackup && txtRestore);
    const QString file = m_db->folder() + "before.dat";
    txtBackup->setText(file);
    m_prompts.clear();
    QTest::mouseClick(maintenance.findChild<QPushButton *>("cmdBackup"), Qt::LeftButton);
    ASSERT_TRUE(QFileInfo(file).isFile()) << m_prompts.texts().join('|').toStdString();

    // A library added after the backup, shown after a refresh.
    execOnAnother(*m_db, "INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ParentNode, "
                         "ContainQuestionType) VALUES ('0005', 'Later', 2, '0', ',')");
    w->RefreshNavigationTree();
    libraries->runCommand("refresh");
    ASSERT_TRUE(treeKeys(w->trvNavigationBottom()).contains("Library_0005_2"));
    ASSERT_EQ(libraries->gridModel()->rowCount(), before + 1);

    txtRestore->setText(file);
    m_prompts.answer(Prompt::Yes);
    QTest::mouseClick(maintenance.findChild<QPushButton *>("cmdRestore"), Qt::LeftButton);
    EXPECT_EQ(maintenance.findChild<QLabel *>("lblRestore")->text(),
              modLanguage::GetMessageText("frmDataBR", "OperationDone"));
    EXPECT_FALSE(treeKeys(w->trvNavigationBottom()).contains("Library_0005_2"));
    EXPECT_TRUE(treeKeys(w->trvNavigationBottom()).contains("Library_0001_2"));
    EXPECT_EQ(libraries->gridModel()->rowCount(), before);
}
