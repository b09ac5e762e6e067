#pragma once
#include "NodeKey.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <Qt>
#include <functional>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

// Upkeep of the main window's navigation tree. The main window builds the tree and registers it
// here; entity classes then keep it in step with their records through the procedures below.
// While no tree is registered (no main window, as in the tests of the record classes) the upkeep
// procedures do nothing.
//
// Every node carries a key made of its kind, one or two identifiers and its depth joined by "_",
// such as "Root_Library_1", "Library_0012_3", "QuestionType_0005_3_3", "Grade_0002_2" (NodeKey
// reads them). Kinds handed to the procedures are compared without regard to case; keys likewise.
namespace NavigationTree {

constexpr int NodeKeyRole = Qt::UserRole + 0x4e4b;    // the node's key (column 0)
constexpr int NodeImageRole = Qt::UserRole + 0x4e49;  // the node's image number (column 0)

// Image numbers of the main window's image list that added nodes get.
constexpr int LibraryImage = 2;
constexpr int UserGroupImage = 4;
constexpr int QuestionTypeImage = 15;

// The tree the procedures work on (null: none). The registration ends when the tree is destroyed.
void setCurrent(QTreeWidget *tree);
QTreeWidget *current();

// Turns an image number into the picture shown (the main window's image list). Without a
// provider the nodes carry only their image number.
void setIconProvider(std::function<QIcon(int image)> provider);

// Building blocks, also used by the main window when it builds the tree. findNode makes the types
// of a library that holds them back when a type's key is asked for.
QTreeWidgetItem *findNode(const QTreeWidget *tree, const QString &key);
QString nodeKey(const QTreeWidgetItem *item);
NodeKey keyOf(const QTreeWidgetItem *item);
// A node that holds its key and image number itself and draws its picture from the image number
// (through the icon provider) only when it is shown: what the builder and addNode make.
QTreeWidgetItem *newNode(const NodeKey &key, const QString &text, int image);
// Question types a library shows. A library may hold its types back until it is first expanded
// (or one of them is looked up by key): the tree then has the library's node and a list of
// positions in a table of types the whole build shares, and no node per type.
struct TypeEntry {
    QString no;
    QString name;
};
using TypeTable = std::shared_ptr<const QList<TypeEntry>>;
void deferTypes(QTreeWidgetItem *library, TypeTable table, QList<int> positions);
// Makes the types a library holds back as its last children (keys from the library's key as it
// is now); false when it holds none back.
bool makeDeferredTypes(QTreeWidgetItem *library);
// Makes every held-back type of the tree.
void makeAllDeferredTypes(QTreeWidget *tree);
// From now on a library of the tree makes its held-back types when it is expanded.
void makeTypesOnExpand(QTreeWidget *tree);

// Adds a node as the last child of the node with parentKey ("" adds a top node). Null when the
// parent is missing or the key is already used.
QTreeWidgetItem *addNode(QTreeWidget *tree, const QString &parentKey, const QString &key,
                         const QString &text, int image);

// Check boxes for a tree the user ticks nodes of (the export windows): every node (held-back types
// made first) checkable and unticked.
void makeCheckable(QTreeWidget *tree);
// After the user changed a node's check box: its direct parent is ticked while any of the
// parent's children is (a grandparent does not follow), and the node's whole subtree takes its
// tick. The changes it makes raise no itemChanged of their own.
void followTick(QTreeWidgetItem *item);

// Adds a node for kind "usergroup" (image 4), "library" (2) or "QuestionType" (15); other kinds
// add nothing. Returns false when the parent key is not in the tree or the key is already used.
bool AddNavigationNode(const QString &kind, const QString &parentKey, const QString &key, const QString &text);

// Renames a "usergroup" or "library" node (spaces around the text are dropped); other kinds
// change nothing. False when the key is not in the tree.
bool SetNavigationNodeText(const QString &kind, const QString &key, const QString &text);

// Moves a "usergroup" or "library" node with its subtree under the node with newParentKey and
// gives it newKey. Nothing happens when it already hangs there (parents compared by key). When the
// depth in the key changes, the keys below it follow by the same number of levels. False when a key
// is not in the tree, newKey belongs to another node, or the new parent lies inside the node's
// own subtree.
bool MoveNavigationNode(const QString &kind, const QString &newParentKey, const QString &key, const QString &newKey);

// Removes the node with its subtree; false when there is no such node.
bool RemoveNavigationNode(const QString &key);

// Move guard for libraries: false when the proposed parent is the node itself or lies in its
// subtree (or is not a library below "Root_Library_1"); true for every other kind, and when no
// tree is registered.
bool IsNotInSubtree(const QString &kind, const QString &proposedParentKey, const QString &key);

// The selected node of a tree (the first of several), or null.
QTreeWidgetItem *selectedNode(const QTreeWidget *tree);
// What a node stands for, as the command router and the library window read it:
//   kind      part 0 of the key, as written;
//   id        the node's identifier (NodeKey::id);
//   parentId  the identifier of its container: the library of a QuestionType node; part 1 of the
//             parent's key for a Library, a Class and a branch node (the root: its own part 1);
//             "UserGroup" and "TestPaper" for built-in groups and paper kinds; "" for Grade and Help.
// All three are "" for no node.
QString nodeKind(const QTreeWidgetItem *node);
QString nodeId(const QTreeWidgetItem *node);
QString nodeParentId(const QTreeWidgetItem *node);

// The same for the selected node of the registered tree.
QString GetSelectedNodeKind();
QString GetSelectedNodeId();
QString GetSelectedNodeParentId();

} // namespace NavigationTree
