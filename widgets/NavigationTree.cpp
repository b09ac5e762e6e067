#include "NavigationTree.h"

#include "NavigationUpkeep.h"
#include "TextHelpers.h"

#include <QSignalBlocker>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace NavigationTree {
namespace {

QPointer<QTreeWidget> &currentTree()
{
    static QPointer<QTreeWidget> tree;
    return tree;
}

std::function<QIcon(int)> &iconProvider()
{
    static std::function<QIcon(int)> p;
    return p;
}

bool sameText(const QString &a, const QString &b) { return SameText(a, b); }

bool isKind(const QString &kind, const char *name)
{
    return sameText(kind, QLatin1String(name));
}

bool isAncestorOrSelf(const QTreeWidgetItem *ancestor, const QTreeWidgetItem *item)
{
    for (const QTreeWidgetItem *i = item; i; i = i->parent())
        if (i == ancestor)
            return true;
    return false;
}

// The depth written last in a key, when it is a number.
bool keyDepth(const QString &key, int &depth)
{
    bool ok = false;
    depth = key.section('_', -1).toInt(&ok);
    return ok && key.contains('_');
}

void shiftDepths(QTreeWidgetItem *item, int by)
{
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        const QString key = nodeKey(child);
        int depth = 0;
        if (keyDepth(key, depth))
            child->setData(0, NodeKeyRole, key.section('_', 0, -2) + '_' + QString::number(depth + by));
        shiftDepths(child, by);
    }
}

QString part(const QStringList &parts, int i)
{
    return i < parts.size() ? parts.at(i) : QString();
}

} // namespace

void setCurrent(QTreeWidget *tree)
{
    currentTree() = tree;
    // Record classes reach the tree through the data layer's upkeep procedures.
    NavigationUpkeep::install({AddNavigationNode, SetNavigationNodeText, MoveNavigationNode, RemoveNavigationNode});
}

QTreeWidget *current() { return currentTree().data(); }

void setIconProvider(std::function<QIcon(int)> provider) { iconProvider() = std::move(provider); }

QString nodeKey(const QTreeWidgetItem *item)
{
    return item ? item->data(0, NodeKeyRole).toString() : QString();
}

QTreeWidgetItem *findNode(const QTreeWidget *tree, const QString &key)
{
    if (!tree || key.isEmpty())
        return nullptr;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it)
        if (sameText(nodeKey(*it), key))
            return *it;
    return nullptr;
}

QTreeWidgetItem *addNode(QTreeWidget *tree, const QString &parentKey, const QString &key, const QString &text, int image)
{
    if (!tree || key.isEmpty() || findNode(tree, key))
        return nullptr;
    QTreeWidgetItem *parent = nullptr;
    if (!parentKey.isEmpty()) {
        parent = findNode(tree, parentKey);
        if (!parent)
            return nullptr;
    }
    auto *item = new QTreeWidgetItem;
    item->setText(0, text);
    item->setData(0, NodeKeyRole, key);
    item->setData(0, NodeImageRole, image);
    if (iconProvider())
        item->setIcon(0, iconProvider()(image));
    if (parent)
        parent->addChild(item);
    else
        tree->addTopLevelItem(item);
    return item;
}

bool AddNavigationNode(const QString &kind, const QString &parentKey, const QString &key, const QString &text)
{
    int image;
    if (isKind(kind, "usergroup"))
        image = UserGroupImage;
    else if (isKind(kind, "library"))
        image = LibraryImage;
    else if (isKind(kind, "QuestionType"))
        image = QuestionTypeImage;
    else
        return true;
    QTreeWidget *tree = current();
    if (!tree)
        return true;
    return addNode(tree, parentKey, key, text, image) != nullptr;
}

bool SetNavigationNodeText(const QString &kind, const QString &key, const QString &text)
{
    if (!isKind(kind, "usergroup") && !isKind(kind, "library"))
        return true;
    QTreeWidget *tree = current();
    if (!tree)
        return true;
    QTreeWidgetItem *item = findNode(tree, key);
    if (!item)
        return false;
    item->setText(0, TrimSpaces(text));
    return true;
}

bool MoveNavigationNode(const QString &kind, const QString &newParentKey, const QString &key, const QString &newKey)
{
    if (!isKind(kind, "usergroup") && !isKind(kind, "library"))
        return true;
    QTreeWidget *tree = current();
    if (!tree)
        return true;
    QTreeWidgetItem *item = findNode(tree, key);
    QTreeWidgetItem *newParent = findNode(tree, newParentKey);
    if (!item || !newParent)
        return false;
    // Compared by key: two parents may well carry the same name.
    if (item->parent() && sameText(nodeKey(item->parent()), nodeKey(newParent)))
        return true;
    if (isAncestorOrSelf(item, newParent))
        return false;
    if (QTreeWidgetItem *other = findNode(tree, newKey); (other && other != item) || newKey.isEmpty())
        return false;

    const bool wasCurrent = tree->currentItem() == item;
    const bool wasExpanded = item->isExpanded();
    if (QTreeWidgetItem *oldParent = item->parent())
        oldParent->removeChild(item);
    else
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
    newParent->addChild(item);
    item->setExpanded(wasExpanded);

    int oldDepth = 0, newDepth = 0;
    if (keyDepth(nodeKey(item), oldDepth) && keyDepth(newKey, newDepth) && oldDepth != newDepth)
        shiftDepths(item, newDepth - oldDepth);
    item->setData(0, NodeKeyRole, newKey);
    if (wasCurrent)
        tree->setCurrentItem(item);
    return true;
}

bool RemoveNavigationNode(const QString &key)
{
    QTreeWidget *tree = current();
    QTreeWidgetItem *item = findNode(tree, key);
    if (!item)
        return false;
    delete item;   // takes the subtree with it and leaves its parent
    return true;
}

bool IsNotInSubtree(const QString &kind, const QString &proposedParentKey, const QString &key)
{
    if (!isKind(kind, "library"))
        return true;
    QTreeWidget *tree = current();
    if (!tree)
        return true;
    QString currentKey = proposedParentKey;
    for (;;) {
        QTreeWidgetItem *node = findNode(tree, currentKey);
        if (!node)
            return false;
        if (sameText(nodeKey(node), QStringLiteral("Root_Library_1")))
            return true;
        if (sameText(currentKey, key))
            return false;
        if (!node->parent())
            return false;
        currentKey = nodeKey(node->parent());
    }
}

namespace {
QTreeWidgetItem *selectedNode()
{
    QTreeWidget *tree = current();
    if (!tree)
        return nullptr;
    const QList<QTreeWidgetItem *> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}
} // namespace

QString GetSelectedNodeKind()
{
    QTreeWidgetItem *node = selectedNode();
    return node ? nodeKey(node).section('_', 0, 0) : QString();
}

QString GetSelectedNodeId()
{
    QTreeWidgetItem *node = selectedNode();
    if (!node)
        return {};
    const QStringList parts = nodeKey(node).split('_');
    const QString kind = part(parts, 0);
    if (sameText(kind, "Root") || sameText(kind, "Library") || sameText(kind, "UserGroup") || sameText(kind, "TestPaper"))
        return part(parts, 1);
    if (sameText(kind, "QuestionType"))
        return part(parts, 2);
    return {};
}

QString GetSelectedNodeParentId()
{
    QTreeWidgetItem *node = selectedNode();
    if (!node)
        return {};
    const QStringList parts = nodeKey(node).split('_');
    const QString kind = part(parts, 0);
    if (sameText(kind, "Root")) {
        if (!node->parent())
            return part(parts, 1);
        return part(nodeKey(node->parent()).split('_'), 1);
    }
    if (sameText(kind, "Library"))
        return node->parent() ? part(nodeKey(node->parent()).split('_'), 1) : QString();
    if (sameText(kind, "UserGroup"))
        return QStringLiteral("UserGroup");
    if (sameText(kind, "TestPaper"))
        return QStringLiteral("TestPaper");
    if (sameText(kind, "QuestionType"))
        return part(parts, 1);
    return {};
}

void makeCheckable(QTreeWidget *tree)
{
    const QSignalBlocker quiet(tree);
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        (*it)->setFlags((*it)->flags() | Qt::ItemIsUserCheckable);
        (*it)->setCheckState(0, Qt::Unchecked);
    }
}

void followTick(QTreeWidgetItem *item)
{
    const QSignalBlocker quiet(item->treeWidget());
    auto setTick = [](QTreeWidgetItem *node, Qt::CheckState state) {
        if (node->checkState(0) != state)
            node->setCheckState(0, state);
    };
    const Qt::CheckState state = item->checkState(0);
    if (QTreeWidgetItem *parent = item->parent()) {
        bool any = false;
        for (int i = 0; i < parent->childCount() && !any; ++i)
            any = parent->child(i)->checkState(0) == Qt::Checked;
        setTick(parent, any ? Qt::Checked : Qt::Unchecked);
    }
    QList<QTreeWidgetItem *> pending{item};
    while (!pending.isEmpty()) {
        QTreeWidgetItem *node = pending.takeLast();
        for (int i = 0; i < node->childCount(); ++i) {
            setTick(node->child(i), state);
            pending << node->child(i);
        }
    }
}

} // namespace NavigationTree
