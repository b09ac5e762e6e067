/*
 * Gives library tests a database with two teachers and a tree widget set as the current navigation
 * tree. library() writes a row and adds the matching node, so table and tree start in step; other
 * helpers add questions or return rows and node keys as text to compare. Row access goes through a
 * connection other than the one the tested code uses, so it sees only committed data. The current
 * user and current tree are global, so TearDown() has to undo what SetUp() sets.
 */
#pragma once
// A small library tree on both engines for the library tests, with the navigation tree present.
#include "AppContext.h"
#include "BankTestKit.h"
#include "FoundationSchema.h"
#include "NavigationTree.h"
#include "QuestionBankSchema.h"
#include "TestDatabase.h"
#include "UsersSchema.h"

#include <QSqlQuery>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <memory>

class LibraryFixture : public EngineTest {
protected:
    void SetUp() override
    {
        startChineseTexts();
        registerFoundationSchema();
        registerUsersSchema();
        registerQuestionBankSchema();
        EngineTest::SetUp();
        // Saved before the lines below overwrite them; TearDown() puts these values back.
        m_savedUser = g_CurrentUserNo;
        m_savedLogin = g_CurrentLoginName;
        exec("INSERT INTO t_User (UserNo, UserName, LoginName) VALUES ('000002', '王老师', 'wang')");
        exec("INSERT INTO t_User (UserNo, UserName, LoginName) VALUES ('000003', '李老师', 'li')");
        g_CurrentUserNo = QStringLiteral("000002");
        g_CurrentLoginName = QStringLiteral("wang");
        m_tree = std::make_unique<QTreeWidget>();
        m_tree->addTopLevelItem(new QTreeWidgetItem());
        m_tree->topLevelItem(0)->setText(0, QStringLiteral("题库集"));
        // library() uses this key as the parent of every level 2 library, so the root must carry
        // it before any library is added.
        m_tree->topLevelItem(0)->setData(0, NavigationTree::NodeKeyRole, QStringLiteral("Root_Library_1"));
        NavigationTree::setCurrent(m_tree.get());
    }
    void TearDown() override
    {
        // The current tree is cleared before the widget is destroyed, otherwise NavigationTree
        // would be left with a dangling pointer.
        NavigationTree::setCurrent(nullptr);
        m_tree.reset();
        g_CurrentUserNo = m_savedUser;
        g_CurrentLoginName = m_savedLogin;
        EngineTest::TearDown();
        endChineseTexts();
    }

    void exec(const QString &sql, const QVariantList &params = {}) { execOnAnother(database(), sql, params); }
    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        return scalarOnAnother(database(), sql, params);
    }
    // A library row as the tree rules have it, with its node in the navigation tree.
    void library(const char *no, const QString &name, int level, const char *parent, const char *root,
                 const char *types = ",")
    {
        // The builder is always 000002, the user SetUp() logs in, so these libraries belong to the
        // current user.
        exec("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Builder, BuildDate, Level, "
             "ContainQuestionType, ParentNode, RootNode) VALUES (?, ?, '000002', '2024-09-01 00:00:00', ?, ?, ?, ?)",
             {QString::fromLatin1(no), name, level, QString::fromLatin1(types), QString::fromLatin1(parent),
              QString::fromLatin1(root)});
        // A node key holds number and level, so the parent's key needs the level above: 0004 at
        // level 4 under 0003 looks for Library_0003_3. Parents are therefore added before their
        // children.
        const QString parentKey = level == 2 ? QStringLiteral("Root_Library_1")
                                             : QStringLiteral("Library_%1_%2").arg(QLatin1String(parent)).arg(level - 1);
        NavigationTree::AddNavigationNode(QStringLiteral("library"), parentKey,
                                          QStringLiteral("Library_%1_%2").arg(QLatin1String(no)).arg(level), name);
    }
    // 0001 数学 (2) > 0003 代数 (3) > 0004 方程 (4); 0002 语文 (2); 0005 and 0006 both 重名 (2).
    void standardTree()
    {
        // A level 2 library has parent 0 and is its own root; deeper ones carry the number of
        // their level 2 ancestor, so 0004 has parent 0003 but root 0001.
        library("0001", QStringLiteral("数学"), 2, "0", "0001", ",1,10");
        library("0002", QStringLiteral("语文"), 2, "0", "0002");
        library("0003", QStringLiteral("代数"), 3, "0001", "0001", ",2");
        library("0004", QStringLiteral("方程"), 4, "0003", "0001", ",4");
        library("0005", QStringLiteral("重名"), 2, "0", "0005");
        library("0006", QStringLiteral("重名"), 2, "0", "0006");
        // The rows above were written with fixed numbers, so the counter is moved to 6, the
        // highest one in use; otherwise it would lag behind them.
        exec("UPDATE t_Sequence SET MaximumCode = 6 WHERE TableName = 't_QuestionLibrary'");
    }
    // A question of a type in a library, written straight into the type's table.
    void question(const QString &table, const char *libraryNo)
    {
        // A table name cannot be a bound parameter, so it is put into the text. A table that
        // already exists keeps its own columns, and only these two are filled.
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (QuestionNo VARCHAR(20), ParentNode VARCHAR(20))").arg(table));
        exec(QStringLiteral("INSERT INTO %1 (QuestionNo, ParentNode) VALUES ('1', ?)").arg(table),
             {QString::fromLatin1(libraryNo)});
    }
    QString nodeParentKey(const QString &key)
    {
        QTreeWidgetItem *item = NavigationTree::findNode(m_tree.get(), key);
        return item && item->parent() ? NavigationTree::nodeKey(item->parent()) : QStringLiteral("<none>");
    }
    // Sorted, so tests do not depend on sibling order. An unknown key gives an empty list, just
    // like a node without children.
    QStringList childKeys(const QString &key)
    {
        QStringList keys;
        if (QTreeWidgetItem *item = NavigationTree::findNode(m_tree.get(), key))
            for (int i = 0; i < item->childCount(); ++i)
                keys << NavigationTree::nodeKey(item->child(i));
        keys.sort();
        return keys;
    }
    // Joins level, parent, root and types with bars: 0003 of the standard tree reads
    // 3|0001|0001|,2. The texts are trimmed so that column padding does not matter.
    QString row(const char *no)
    {
        auto other = database().openAnother();
        // EXPECT_EQ because ASSERT_EQ returns without a value and would not compile in a function
        // that returns a QString.
        EXPECT_EQ(other->OpenConnection(), QString());
        QSqlQuery q = other->exec(QStringLiteral("SELECT Level, ParentNode, RootNode, ContainQuestionType FROM "
                                                 "t_QuestionLibrary WHERE QuestionLibraryNo = ?"),
                                  {QString::fromLatin1(no)});
        if (!q.next())
            return QStringLiteral("<none>");
        return QStringLiteral("%1|%2|%3|%4")
            .arg(q.value(0).toInt())
            .arg(q.value(1).toString().trimmed(), q.value(2).toString().trimmed(), q.value(3).toString().trimmed());
    }

    // Owned here; NavigationTree is handed only the raw pointer.
    std::unique_ptr<QTreeWidget> m_tree;
    QString m_savedUser;
    QString m_savedLogin;
};
