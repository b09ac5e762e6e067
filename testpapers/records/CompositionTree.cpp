/*
 * Stores the tree as one flat list in which nodes refer to each other by index, so an index stays
 * valid until the list is cleared. Nodes are appended with their parent already present, and the
 * tick methods then change states along the child lists. The collecting method at the end walks
 * the list in index order and turns ticked question-type nodes into grid entries, climbing the
 * parent links to build each path.
 */
#include "CompositionTree.h"
#include "NodeKey.h"

#include "TextHelpers.h"

#include <QHash>

namespace {
const QString kArrow = QStringLiteral("→");
}

void CompositionTree::clear()
{
    m_nodes.clear();
}

int CompositionTree::add(int parent, const QString &key, const QString &text)
{
    Node n;
    n.key = key;
    n.text = text;
    n.parent = parent;
    m_nodes.append(n);
    const int index = int(m_nodes.size()) - 1;
    // Done by index after the append, because the append may move the nodes in memory.
    if (parent >= 0)
        m_nodes[parent].children.append(index);
    return index;
}

int CompositionTree::indexOfKey(const QString &key) const
{
    // A linear scan; when a key occurs twice, the node added first wins.
    for (int i = 0; i < m_nodes.size(); ++i)
        if (SameText(m_nodes.at(i).key, key))
            return i;
    return -1;
}

void CompositionTree::setSubtree(int index, bool checked)
{
    // Depth first, without recursion: a deep library tree cannot exhaust the stack.
    QList<int> pending{index};
    while (!pending.isEmpty()) {
        const int i = pending.takeLast();
        m_nodes[i].checked = checked;
        pending.append(m_nodes.at(i).children);
    }
}

void CompositionTree::userCheck(int index, bool checked)
{
    if (index < 0 || index >= m_nodes.size())
        return;
    // The subtree goes first: the parent's state below is worked out from the new tick of this
    // node.
    setSubtree(index, checked);
    const int parent = m_nodes.at(index).parent;
    if (parent < 0)
        return;
    bool anyTicked = false;
    for (int child : std::as_const(m_nodes.at(parent).children))
        anyTicked = anyTicked || m_nodes.at(child).checked;
    m_nodes[parent].checked = anyTicked;
}

void CompositionTree::checkWithChildren(int index, bool checked)
{
    if (index < 0 || index >= m_nodes.size() || m_nodes.at(index).parent < 0)
        return;
    m_nodes[index].checked = checked;
    for (int child : std::as_const(m_nodes.at(index).children))
        m_nodes[child].checked = checked;
}

QString CompositionTree::chapterPath(int typeNode) const
{
    return pathOf(typeNode, indexOfKey(QStringLiteral("Root_Library_1")));
}

QString CompositionTree::pathOf(int typeNode, int librarySet) const
{
    int library = m_nodes.at(typeNode).parent;
    if (library < 0)
        return QString();
    QString path = m_nodes.at(library).text;
    int up = m_nodes.at(library).parent;
    // Climbs until the library set or a node without a parent, so neither name enters the path. A
    // type under Sets, under Algebra, under Maths gives "Maths→Algebra→Sets".
    while (up >= 0 && up != librarySet && m_nodes.at(up).parent >= 0) {
        path = m_nodes.at(up).text + kArrow + path;
        up = m_nodes.at(up).parent;
    }
    return path;
}

QList<CompositionTree::Leaf> CompositionTree::countedLeaves() const
{
    QList<Leaf> leaves;
    // Looked up once here, as the search by key scans the list.
    const int librarySet = indexOfKey(QStringLiteral("Root_Library_1"));
    QHash<int, QString> paths;   // by library node: its types share one path
    for (int i = 0; i < m_nodes.size(); ++i) {
        const Node &n = m_nodes.at(i);
        if (!n.checked || !n.children.isEmpty() || n.parent < 0)
            continue;
        const NodeKey key(n.key);
        if (!key.is(NodeKey::Kind::QuestionType))
            continue;
        Leaf leaf;
        leaf.node = i;
        leaf.libraryNo = TrimSpaces(NodeKey(m_nodes.at(n.parent).key).libraryNo());
        leaf.typeNo = TrimSpaces(key.id());
        leaf.typeName = n.text;
        auto known = paths.constFind(n.parent);
        if (known == paths.constEnd())
            known = paths.insert(n.parent, pathOf(i, librarySet));
        leaf.path = known.value();
        // Split at the first arrow only: "Maths→Algebra→Sets" gives "Maths" and "Algebra→Sets",
        // while "Maths" alone fills both parts.
        const int arrow = leaf.path.indexOf(kArrow);
        leaf.mainLibrary = arrow < 0 ? leaf.path : leaf.path.left(arrow);
        leaf.rest = arrow < 0 ? leaf.path : leaf.path.mid(arrow + kArrow.size());
        leaves.append(leaf);
    }
    return leaves;
}
