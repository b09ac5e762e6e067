/*
 * Checks the upkeep of the navigation tree: adding, renaming, moving and removing nodes, the guard
 * against moving a library below itself, and reading the selected node. The functions under test
 * reach their tree through setCurrent, so the fixture fills a tree, registers it and clears the
 * registration afterwards. Nodes are found by keys such as Library_0012_4, whose last part is the
 * depth, so a move to another level has to rewrite the keys of the whole subtree. The key tests
 * cover how such texts are taken apart and built. Several calls return true when there is nothing
 * for them to do and false when a node is missing or a change is refused.
 */
#include "NavigationTree.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace NavigationTree;

namespace {

// The tree as the main window builds it. Libraries 0001 and 0002 carry the same name.
class TreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each parent stands before its children, because a node is attached to a parent already
        // in the tree. The empty parent key makes a top-level node. Library 0001 goes three levels
        // further down, to a question type at depth 5, which gives the move and remove tests a
        // subtree to work on.
        const struct { const char *parent, *key, *text; int image; } nodes[] = {
            {"", "Root_Root_0", "墨棱题库", 1},
            {"Root_Root_0", "Root_Library_1", "题库", 2},
            {"Root_Library_1", "Library_0001_2", "数学", 2},
            {"Library_0001_2", "Library_0005_3", "代数", 2},
            {"Library_0005_3", "Library_0012_4", "方程", 2},
            {"Library_0012_4", "QuestionType_0012_3_5", "选择题", 15},
            {"Library_0001_2", "QuestionType_0001_1_3", "单选题", 15},
            {"Root_Library_1", "Library_0002_2", "数学", 2},
            {"Root_Library_1", "Library_0003_2", "语文", 2},
            {"Root_Root_0", "Root_UserGroup_1", "用户组", 4},
            {"Root_UserGroup_1", "UserGroup_0001_2", "系统管理员", 4},
            {"Root_UserGroup_1", "Grade_0002_2", "一年级", 4},
            {"Grade_0002_2", "Class_0003_3", "一班", 4},
            {"Root_UserGroup_1", "Grade_0004_2", "二年级", 4},
            {"Root_Root_0", "Root_TestPaper_1", "试卷", 3},
            {"Root_TestPaper_1", "TestPaper_Exam_2", "考试", 3},
            {"Root_Root_0", "Root_Help_1", "帮助", 5},
            {"Root_Help_1", "Help_Manual_2", "手册", 5},
        };
        for (const auto &n : nodes)
            ASSERT_NE(addNode(&tree, n.parent, n.key, QString::fromUtf8(n.text), n.image), nullptr) << n.key;
        // Registered only after the tree is filled; addNode takes the tree as an argument and does
        // not need the registration.
        setCurrent(&tree);
    }
    // The registration is global, so it is cleared here and the next test starts without a tree.
    void TearDown() override { setCurrent(nullptr); }

    // This helper and the next two use the found item unchecked, so the key must be in the tree;
    // findNode gives null for an unknown one.
    QString parentOf(const QString &key) const { return nodeKey(findNode(&tree, key)->parent()); }
    QString textOf(const QString &key) const { return findNode(&tree, key)->text(0); }
    int imageOf(const QString &key) const { return findNode(&tree, key)->data(0, NodeImageRole).toInt(); }
    int nodeCount() const
    {
        int n = 0;
        // The iterator takes a non-const pointer, hence the cast; the loop only counts. It visits
        // items at every level, collapsed ones included.
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(&tree)); *it; ++it)
            ++n;
        return n;
    }
    // Leaves exactly the given node selected, or nothing for an empty key. A key that is not empty
    // must be in the tree.
    void select(const QString &key)
    {
        tree.clearSelection();
        if (!key.isEmpty())
            findNode(&tree, key)->setSelected(true);
    }

    QTreeWidget tree;
};

TEST(NoTree, UpkeepDoesNothingWithoutAMainWindow)
{
    setCurrent(nullptr);
    // Without a tree, adding, renaming and moving report success, so callers need not care whether
    // a main window exists. Removing reports false, as no node was taken away.
    EXPECT_TRUE(AddNavigationNode("library", "Root_Library_1", "Library_0009_2", "x"));
    EXPECT_TRUE(SetNavigationNodeText("library", "Library_0009_2", "y"));
    EXPECT_TRUE(MoveNavigationNode("library", "Library_0001_2", "Library_0009_2", "Library_0009_3"));
    EXPECT_FALSE(RemoveNavigationNode("Library_0009_2"));
    // The guard lets even a node under itself pass here, since there is no tree to damage.
    EXPECT_TRUE(IsNotInSubtree("library", "Library_0009_2", "Library_0009_2"));
    EXPECT_EQ(GetSelectedNodeKind(), QString());
    EXPECT_EQ(GetSelectedNodeId(), QString());
    EXPECT_EQ(GetSelectedNodeParentId(), QString());
}

TEST_F(TreeTest, TheRegistrationEndsWithTheTree)
{
    {
        QTreeWidget shortLived;
        // Replaces the fixture's tree as the registered one. When the short-lived tree dies, the
        // registration becomes null and does not fall back to the earlier tree.
        setCurrent(&shortLived);
        EXPECT_EQ(current(), &shortLived);
    }
    EXPECT_EQ(current(), nullptr);
}

TEST_F(TreeTest, AddingByKind)
{
    const int before = nodeCount();
    // The kind passed in, matched in any case, decides whether a node is added and which image it
    // gets. A class key is therefore fine under the user group kind and takes the user group
    // image.
    EXPECT_TRUE(AddNavigationNode("USERGROUP", "Grade_0002_2", "Class_0007_3", "二班"));
    EXPECT_EQ(parentOf("Class_0007_3"), QString("Grade_0002_2"));
    EXPECT_EQ(imageOf("Class_0007_3"), UserGroupImage);
    // The grade already had one class at index 0, so the new one has to be at index 1.
    EXPECT_EQ(findNode(&tree, "Grade_0002_2")->child(1), findNode(&tree, "Class_0007_3"));   // last child

    EXPECT_TRUE(AddNavigationNode("Library", "Root_Library_1", "Library_0009_2", "英语"));
    EXPECT_EQ(imageOf("Library_0009_2"), LibraryImage);
    EXPECT_TRUE(AddNavigationNode("questiontype", "Library_0009_2", "QuestionType_0009_2_3", "填空题"));
    EXPECT_EQ(imageOf("QuestionType_0009_2_3"), QuestionTypeImage);

    // A kind outside the handled ones returns true and adds nothing, so true alone does not prove
    // that the node exists.
    EXPECT_TRUE(AddNavigationNode("Grade", "Root_UserGroup_1", "Grade_0010_2", "三年级"));   // not a kind it adds
    EXPECT_EQ(findNode(&tree, "Grade_0010_2"), nullptr);
    EXPECT_EQ(nodeCount(), before + 3);

    // Here false means a real refusal: first the parent is missing, then the key is already taken.
    // Neither leaves a node behind, so the count stays at three more than before.
    EXPECT_FALSE(AddNavigationNode("library", "Library_0404_2", "Library_0011_3", "无父"));
    EXPECT_FALSE(AddNavigationNode("library", "Root_Library_1", "library_0003_2", "重复"));   // keys ignore case
    EXPECT_EQ(nodeCount(), before + 3);
}

TEST_F(TreeTest, RenamingByKind)
{
    // Spaces around the new text are trimmed before it is shown.
    EXPECT_TRUE(SetNavigationNodeText("library", "Library_0003_2", "  语文（新） "));
    EXPECT_EQ(textOf("Library_0003_2"), QString("语文（新）"));
    EXPECT_TRUE(SetNavigationNodeText("UserGroup", "Grade_0002_2", "初一"));
    EXPECT_EQ(textOf("Grade_0002_2"), QString("初一"));
    // Question types are not renamed through this call: it returns true and the old text stays.
    EXPECT_TRUE(SetNavigationNodeText("QuestionType", "QuestionType_0001_1_3", "多选题"));
    EXPECT_EQ(textOf("QuestionType_0001_1_3"), QString("单选题"));
    EXPECT_FALSE(SetNavigationNodeText("library", "Library_0404_2", "无"));
}

TEST_F(TreeTest, MovingComparesParentsByKey)
{
    // The two parents carry the same name: the library still moves and takes its new key.
    EXPECT_TRUE(MoveNavigationNode("library", "Library_0002_2", "Library_0005_3", "Library_0005_3"));
    EXPECT_EQ(parentOf("Library_0005_3"), QString("Library_0002_2"));
    EXPECT_EQ(parentOf("Library_0012_4"), QString("Library_0005_3"));   // its subtree came along

    // Under the same parent nothing happens, the key included.
    EXPECT_TRUE(MoveNavigationNode("library", "Library_0002_2", "Library_0005_3", "Library_0005_9"));
    EXPECT_NE(findNode(&tree, "Library_0005_3"), nullptr);
    EXPECT_EQ(findNode(&tree, "Library_0005_9"), nullptr);

    // One level up: the keys below follow the new depth.
    EXPECT_TRUE(MoveNavigationNode("library", "Root_Library_1", "Library_0005_3", "Library_0005_2"));
    EXPECT_EQ(parentOf("Library_0005_2"), QString("Root_Library_1"));
    EXPECT_EQ(parentOf("Library_0012_3"), QString("Library_0005_2"));
    EXPECT_EQ(parentOf("QuestionType_0012_3_4"), QString("Library_0012_3"));

    // A class to another grade.
    EXPECT_TRUE(MoveNavigationNode("usergroup", "Grade_0004_2", "Class_0003_3", "Class_0003_3"));
    EXPECT_EQ(parentOf("Class_0003_3"), QString("Grade_0004_2"));

    // Other kinds change nothing.
    EXPECT_TRUE(MoveNavigationNode("QuestionType", "Library_0003_2", "QuestionType_0001_1_3", "QuestionType_0003_1_3"));
    EXPECT_EQ(parentOf("QuestionType_0001_1_3"), QString("Library_0001_2"));
}

TEST_F(TreeTest, MovesThatWouldBreakTheTreeAreRefused)
{
    const int before = nodeCount();
    EXPECT_FALSE(MoveNavigationNode("library", "Library_0012_4", "Library_0001_2", "Library_0001_5"));  // into its own subtree
    EXPECT_FALSE(MoveNavigationNode("library", "Library_0001_2", "Library_0001_2", "Library_0001_3"));  // under itself
    // Keys must stay unique, since nodes are looked up by them; a second Library_0002_2 would make
    // that lookup ambiguous.
    EXPECT_FALSE(MoveNavigationNode("library", "Library_0003_2", "Library_0005_3", "Library_0002_2"));  // key of another node
    // First the new parent is missing, then the node to be moved.
    EXPECT_FALSE(MoveNavigationNode("library", "Library_0404_2", "Library_0005_3", "Library_0005_3"));
    EXPECT_FALSE(MoveNavigationNode("library", "Library_0003_2", "Library_0404_3", "Library_0404_3"));
    // The count and the old parents show that a refused move leaves the nodes attached where they
    // were.
    EXPECT_EQ(nodeCount(), before);
    EXPECT_EQ(parentOf("Library_0001_2"), QString("Root_Library_1"));
    EXPECT_EQ(parentOf("Library_0005_3"), QString("Library_0001_2"));
}

TEST_F(TreeTest, RemovingTakesTheSubtree)
{
    const int before = nodeCount();
    EXPECT_TRUE(RemoveNavigationNode("Library_0005_3"));
    // Library 0005, library 0012 below it and that library's question type make three.
    EXPECT_EQ(nodeCount(), before - 3);
    EXPECT_EQ(findNode(&tree, "QuestionType_0012_3_5"), nullptr);
    // A node already gone and an empty key both give false and remove nothing.
    EXPECT_FALSE(RemoveNavigationNode("Library_0005_3"));
    EXPECT_FALSE(RemoveNavigationNode(""));
    EXPECT_EQ(nodeCount(), before - 3);
}

TEST_F(TreeTest, MoveGuard)
{
    // True means the move may go ahead. The parent is the proposed new one and the node is the one
    // to be moved.
    struct Case { const char *kind, *parent, *node; bool expected; };
    // For libraries the new parent must exist, lie in the library branch and be outside the moved
    // node's subtree; the branch node Root_Library_1 itself qualifies. Other kinds are not checked
    // at all, so even a node under itself gives true.
    const Case cases[] = {
        {"library", "Library_0001_2", "Library_0001_2", false},   // itself
        {"library", "Library_0005_3", "Library_0001_2", false},   // its child
        {"library", "Library_0012_4", "Library_0001_2", false},   // its grandchild
        {"Library", "Root_Library_1", "Library_0001_2", true},
        {"library", "Library_0003_2", "Library_0001_2", true},    // another branch
        {"library", "Library_0001_2", "Library_0012_4", true},    // an ancestor may become the parent
        {"library", "Library_0404_2", "Library_0001_2", false},   // not in the tree
        {"library", "Grade_0002_2", "Library_0001_2", false},     // not below the libraries
        {"usergroup", "Library_0001_2", "Library_0001_2", true},
        {"QuestionType", "x", "x", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsNotInSubtree(c.kind, c.parent, c.node), c.expected) << c.kind << " " << c.parent << " " << c.node;
}

// Every shape of key the tree has, read once by NodeKey.
TEST(NodeKeyTest, ReadsEveryShapeOfKey)
{
    using K = NodeKey::Kind;
    // A question type key holds library number, type number and depth. QuestionType_0005_10_3
    // gives library 0005, id 10 and depth 3, and its library sits one level higher, hence
    // Library_0005_2. In the three-part form the last part serves as both id and depth, and no
    // library key is formed.
    struct Case {
        const char *text;
        K kind;
        const char *id, *libraryNo;
        int depth;                 // -1: none
        const char *libraryKey;    // the library a type hangs under
    };
    const Case cases[] = {
        {"Root_Root_0", K::Root, "Root", "", 0, ""},
        {"Root_Library_1", K::Root, "Library", "", 1, ""},
        {"Library_0012_3", K::Library, "0012", "0012", 3, ""},
        {"QuestionType_0005_10_3", K::QuestionType, "10", "0005", 3, "Library_0005_2"},
        {"questiontype_0005_3_3", K::QuestionType, "3", "0005", 3, "Library_0005_2"},   // kinds in any case
        {"QuestionType_0005_3", K::QuestionType, "3", "0005", 3, ""},                   // no depth part
        {"UserGroup_001_2", K::UserGroup, "001", "", 2, ""},
        {"Grade_G10_2", K::Grade, "G10", "", 2, ""},
        {"Class_C11_3", K::Class, "C11", "", 3, ""},
        {"TestPaper_Homework_2", K::TestPaper, "Homework", "", 2, ""},
        {"Help_Manual_2", K::Help, "", "", 2, ""},
        {"Subject_7_x", K::Other, "", "", -1, ""},
        {"Root", K::Root, "", "", -1, ""},
        {"", K::None, "", "", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const NodeKey key{QString::fromLatin1(c.text)};
        EXPECT_EQ(key.kind(), c.kind);
        // The kind word is the text before the first underscore exactly as written, even where the
        // kind is matched without regard to case.
        EXPECT_EQ(key.kindWord(), QString::fromLatin1(c.text).section('_', 0, 0));
        EXPECT_EQ(key.id(), QLatin1String(c.id));
        EXPECT_EQ(key.libraryNo(), QLatin1String(c.libraryNo));
        // A key without a numeric last part has no depth at all, which is different from the depth
        // 0 of the root; -1 stands for that case here.
        EXPECT_EQ(key.depth().value_or(-1), c.depth);
        EXPECT_EQ(key.libraryKey().text(), QLatin1String(c.libraryKey));
    }

    // The keys the builder and the records make.
    const std::pair<NodeKey, const char *> made[] = {
        {NodeKey::root(), "Root_Root_0"},
        {NodeKey::branch(K::UserGroup), "Root_UserGroup_1"},
        {NodeKey::library("0012", 3), "Library_0012_3"},
        {NodeKey::questionType("0012", "7", 4), "QuestionType_0012_7_4"},
        {NodeKey::group(K::UserGroup, "001"), "UserGroup_001_2"},
        {NodeKey::group(K::Grade, "G10"), "Grade_G10_2"},
        {NodeKey::group(K::Class, "C11"), "Class_C11_3"},
        {NodeKey::paperKind("Exam"), "TestPaper_Exam_2"},
        {NodeKey::manual(), "Help_Manual_2"},
        {NodeKey("Library_0012_3").withDepth(5), "Library_0012_5"},
    };
    for (const auto &[key, text] : made)
        EXPECT_EQ(key.text(), QLatin1String(text));

    // Equal without regard to case, and hashed alike.
    EXPECT_EQ(NodeKey("library_0001_2"), NodeKey("Library_0001_2"));
    // Keys that compare equal must hash alike, or a hash table would miss an entry spelled in
    // another case.
    EXPECT_EQ(qHash(NodeKey("GRADE_G10_2")), qHash(NodeKey("Grade_g10_2")));
    // The depth is part of a key's identity, so the same library at another level is a different
    // key.
    EXPECT_FALSE(NodeKey("Library_0001_2") == NodeKey("Library_0001_3"));
}

// What the command router and the library window read of the selected node: one answer for both.
TEST_F(TreeTest, ReadingTheSelection)
{
    struct Case { const char *key, *kind, *id, *parentId; };
    // A top-level library, user group or paper kind reports the id of its branch node, such as
    // "Library" from Root_Library_1. A grade reports an empty parent although it hangs under a
    // branch, and the root names itself.
    const Case cases[] = {
        {"", "", "", ""},
        {"Root_Root_0", "Root", "Root", "Root"},
        {"Root_UserGroup_1", "Root", "UserGroup", "Root"},
        {"Library_0001_2", "Library", "0001", "Library"},   // top-level library
        {"Library_0012_4", "Library", "0012", "0005"},
        {"QuestionType_0012_3_5", "QuestionType", "3", "0012"},
        {"UserGroup_0001_2", "UserGroup", "0001", "UserGroup"},
        {"Grade_0002_2", "Grade", "0002", ""},
        {"Class_0003_3", "Class", "0003", "0002"},   // its grade
        {"TestPaper_Exam_2", "TestPaper", "Exam", "TestPaper"},
        {"Help_Manual_2", "Help", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        select(c.key);
        EXPECT_EQ(GetSelectedNodeKind(), QString(c.kind));
        EXPECT_EQ(GetSelectedNodeId(), QString(c.id));
        EXPECT_EQ(GetSelectedNodeParentId(), QString(c.parentId));
    }
    // A question type under a level-2 library, as in the usual tree.
    ASSERT_TRUE(AddNavigationNode("QuestionType", "Library_0001_2", "QuestionType_0005_3_3", "判断题"));
    select("QuestionType_0005_3_3");
    EXPECT_EQ(GetSelectedNodeKind(), QString("QuestionType"));
    EXPECT_EQ(GetSelectedNodeId(), QString("3"));
    EXPECT_EQ(GetSelectedNodeParentId(), QString("0005"));
}

} // namespace
