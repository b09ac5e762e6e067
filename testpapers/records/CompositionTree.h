#pragma once
#include <QList>
#include <QString>
#include <QVector>

// The library tree of the composing wizard: the root, the library set, every library and, under
// each library, the question types it holds. Nodes keep two orders: their index, the order in
// which they were added (libraries by depth, each directly followed by its types), which is the
// order in which selections are walked; and the children of each node, the order in which the tree
// shows them.
//
// Keys as in the navigation tree: Root_Root_0, Root_Library_1, Library_<No>_<Level>,
// QuestionType_<LibraryNo>_<TypeNo>_<Level + 1>.
class CompositionTree {
public:
    struct Node {
        QString key;
        QString text;
        int parent = -1;          // index of the parent node, -1 for the root
        QList<int> children;      // indexes, in display order
        bool checked = false;
    };

    // A ticked question-type leaf with what the selection grids take from it.
    struct Leaf {
        int node = -1;
        QString libraryNo;    // the chapter: the type's own library
        QString typeNo;
        QString typeName;     // the node's text
        QString path;         // chapter path, main library first, joined by "→"
        QString mainLibrary;  // the path before its first "→" (the whole path without one)
        QString rest;         // the path after its first "→" (the whole path without one)
    };

    void clear();
    // Adds a node under parent (-1: a root) and returns its index.
    int add(int parent, const QString &key, const QString &text);

    int count() const { return int(m_nodes.size()); }
    const Node &node(int index) const { return m_nodes.at(index); }
    // -1 when no node has the key (compared without case).
    int indexOfKey(const QString &key) const;

    void setChecked(int index, bool checked) { m_nodes[index].checked = checked; }
    // A tick the user gave a node: every descendant takes its state, and its parent is ticked when
    // any child is ticked and unticked when none is. Grandparents are left as they are.
    void userCheck(int index, bool checked);
    // The tick rule of the paper editor's tree: the node takes the state and its direct children
    // follow it; deeper nodes and the parent keep theirs. A tick on the root changes nothing.
    void checkWithChildren(int index, bool checked);

    // The names of the libraries from the main library (a child of the library set) down to the
    // type node's own library, joined by "→".
    QString chapterPath(int typeNode) const;

    // The ticked question-type nodes without children, in index order.
    QList<Leaf> countedLeaves() const;

private:
    void setSubtree(int index, bool checked);
    QString pathOf(int typeNode, int librarySet) const;
    QVector<Node> m_nodes;
};
