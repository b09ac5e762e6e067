/*
 * Keeps the registered navigation tree in step with changed records and reads what its selected
 * node stands for. setCurrent remembers the tree and hands the add, rename, move and remove
 * procedures to the data layer; they reach nodes by key through findNode, a walk over the tree. A
 * library can hold its question types back as positions in a shared table; expanding it once
 * makeTypesOnExpand has run, looking up a type's key or making the tree checkable turns them into
 * nodes.
 */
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

QString nodeKeyText(const QTreeWidgetItem *item)
{
    return item ? item->data(0, NodeKeyRole).toString() : QString();
}

bool isAncestorOrSelf(const QTreeWidgetItem *ancestor, const QTreeWidgetItem *item)
{
    for (const QTreeWidgetItem *i = item; i; i = i->parent())
        if (i == ancestor)
            return true;
    return false;
}

void shiftDepths(QTreeWidgetItem *item, int by)
{
    // The item's own key is left to the caller. A child whose key has no depth keeps it, yet its
    // children are still visited. With by = 1, "QuestionType_0005_3_3" becomes
    // "QuestionType_0005_3_4". Held-back types need no shift, since they take their depth from the
    // library's key when they are made.
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        const NodeKey key = keyOf(child);
        if (const std::optional<int> depth = key.depth())
            child->setData(0, NodeKeyRole, key.withDepth(*depth + by).text());
        shiftDepths(child, by);
    }
}

// A node of the navigation tree: key and image number are members, not item data, and the
// picture is asked of the icon provider when the view paints the node. A build of thousands of
// nodes then makes one item and one text per node.
class NavigationItem : public QTreeWidgetItem {
public:
    static constexpr int ItemType = UserType + 0x4e;

    NavigationItem(const QString &key, const QString &text, int image)
        : QTreeWidgetItem(ItemType), m_key(key), m_image(image)
    {
        setText(0, text);
    }

    QVariant data(int column, int role) const override
    {
        if (column == 0) {
            if (role == NodeKeyRole)
                return m_key;
            if (role == NodeImageRole)
                return m_image;
            // A picture set on the item itself wins; until then the provider is asked whenever the
            // view wants one, so the item stores no icon.
            if (role == Qt::DecorationRole && !m_ownIcon)
                return iconProvider() ? QVariant(iconProvider()(m_image)) : QVariant();
        }
        return QTreeWidgetItem::data(column, role);
    }

    void setData(int column, int role, const QVariant &value) override
    {
        if (column == 0 && role == NodeKeyRole) {
            m_key = value.toString();
            return;
        }
        if (column == 0 && role == NodeImageRole) {
            m_image = value.toInt();
            emitDataChanged();
            return;
        }
        if (column == 0 && role == Qt::DecorationRole)
            m_ownIcon = true;
        QTreeWidgetItem::setData(column, role, value);
    }

    QTreeWidgetItem *clone() const override
    {
        // The assignment below brings over text and flags but none of this class's members, so
        // those are passed or copied one by one. The held-back list is duplicated while its table
        // stays shared.
        auto *copy = new NavigationItem(m_key, QString(), m_image);
        *static_cast<QTreeWidgetItem *>(copy) = *this;
        copy->m_ownIcon = m_ownIcon;
        if (m_deferred)
            copy->m_deferred = std::make_unique<Deferred>(*m_deferred);
        return copy;
    }

    struct Deferred {
        TypeTable table;
        QList<int> positions;
    };
    std::unique_ptr<Deferred> m_deferred;   // types not made yet

private:
    QString m_key;
    int m_image = 0;
    bool m_ownIcon = false;
};

NavigationItem *asNavigationItem(QTreeWidgetItem *item)
{
    return item && item->type() == NavigationItem::ItemType ? static_cast<NavigationItem *>(item) : nullptr;
}

} // namespace

void makeTypesOnExpand(QTreeWidget *tree)
{
    static const char *const hooked = "navigationTypesHooked";
    if (!tree || tree->property(hooked).toBool())
        return;
    tree->setProperty(hooked, true);
    QObject::connect(tree, &QTreeWidget::itemExpanded, tree, [](QTreeWidgetItem *item) { makeDeferredTypes(item); });
}

void setCurrent(QTreeWidget *tree)
{
    currentTree() = tree;
    // Record classes reach the tree through the data layer's upkeep procedures.
    NavigationUpkeep::install({AddNavigationNode, SetNavigationNodeText, MoveNavigationNode, RemoveNavigationNode});
}

QTreeWidget *current() { return currentTree().data(); }

void setIconProvider(std::function<QIcon(int)> provider) { iconProvider() = std::move(provider); }

QString nodeKey(const QTreeWidgetItem *item) { return nodeKeyText(item); }

NodeKey keyOf(const QTreeWidgetItem *item) { return NodeKey(nodeKeyText(item)); }

QTreeWidgetItem *newNode(const NodeKey &key, const QString &text, int image)
{
    return new NavigationItem(key.text(), text, image);
}

void deferTypes(QTreeWidgetItem *library, TypeTable table, QList<int> positions)
{
    // Each position must be a valid index into the table; it is read only when the types are made.
    // A second call replaces the list held before.
    NavigationItem *node = asNavigationItem(library);
    if (!node || !table || positions.isEmpty())
        return;
    node->m_deferred = std::make_unique<NavigationItem::Deferred>(NavigationItem::Deferred{std::move(table), std::move(positions)});
    // Without children the node would show no expander, and the user could not open it to make the
    // types.
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

bool makeDeferredTypes(QTreeWidgetItem *library)
{
    NavigationItem *node = asNavigationItem(library);
    if (!node || !node->m_deferred)
        return false;
    // Taking the list out first means the library holds nothing back from here on, so a second
    // call returns false and no type is made twice.
    const std::unique_ptr<NavigationItem::Deferred> deferred = std::move(node->m_deferred);
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    const NodeKey key = keyOf(node);
    // Types sit one level below their library: "Library_0005_2" and type number 3 give
    // "QuestionType_0005_3_3".
    const int depth = key.depth().value_or(0) + 1;
    QList<QTreeWidgetItem *> types;
    types.reserve(deferred->positions.size());
    for (int i : std::as_const(deferred->positions)) {
        const TypeEntry &t = deferred->table->at(i);
        types.append(newNode(NodeKey::questionType(key.libraryNo(), t.no, depth), t.name, QuestionTypeImage));
    }
    node->insertChildren(0, types);
    return true;
}

void makeAllDeferredTypes(QTreeWidget *tree)
{
    if (!tree)
        return;
    // Libraries are gathered before any types are made, because inserting children under a running
    // iterator would change the tree it walks.
    QList<QTreeWidgetItem *> libraries;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (NavigationItem *node = asNavigationItem(*it); node && node->m_deferred)
            libraries.append(node);
    for (QTreeWidgetItem *library : std::as_const(libraries))
        makeDeferredTypes(library);
}

QTreeWidgetItem *findNode(const QTreeWidget *tree, const QString &key)
{
    if (!tree || key.isEmpty())
        return nullptr;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it)
        if (sameText(nodeKey(*it), key))
            return *it;
    // A type of a library that has not made its types yet.
    const NodeKey library = NodeKey(key).libraryKey();
    if (library.isEmpty())
        return nullptr;
    // If the library is missing or holds nothing back, makeDeferredTypes answers false and the
    // search ends. Otherwise its types become nodes even when none of them matches.
    QTreeWidgetItem *node = findNode(tree, library.text());
    if (!makeDeferredTypes(node))
        return nullptr;
    for (int i = 0; i < node->childCount(); ++i)
        if (sameText(nodeKey(node->child(i)), key))
            return node->child(i);
    return nullptr;
}

QTreeWidgetItem *addNode(QTreeWidget *tree, const QString &parentKey, const QString &key, const QString &text, int image)
{
    // The duplicate check may itself make a library's held-back types, so a type added to that
    // library lands after them.
    if (!tree || key.isEmpty() || findNode(tree, key))
        return nullptr;
    QTreeWidgetItem *parent = nullptr;
    if (!parentKey.isEmpty()) {
        parent = findNode(tree, parentKey);
        if (!parent)
            return nullptr;
    }
    QTreeWidgetItem *item = newNode(NodeKey(key), text, image);
    if (parent)
        parent->addChild(item);
    else
        tree->addTopLevelItem(item);
    return item;
}

bool AddNavigationNode(const QString &kind, const QString &parentKey, const QString &key, const QString &text)
{
    // Other kinds and a missing tree count as success; false is kept for a node that should have
    // been added and was not.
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
    // An empty newKey is tested separately, since findNode answers null for it just as for a free
    // key. Finding the item itself is fine: the key may stay the same.
    if (QTreeWidgetItem *other = findNode(tree, newKey); (other && other != item) || newKey.isEmpty())
        return false;

    // Taking the item out of the tree loses its current and expanded state, so both are noted
    // before and put back once it hangs in the tree again.
    const bool wasCurrent = tree->currentItem() == item;
    const bool wasExpanded = item->isExpanded();
    if (QTreeWidgetItem *oldParent = item->parent())
        oldParent->removeChild(item);
    else
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
    newParent->addChild(item);
    item->setExpanded(wasExpanded);

    // The old depth has to be read before the item's key is overwritten. Going from
    // "Library_0012_3" to "Library_0012_5" shifts the keys below by 2, so "QuestionType_0012_7_4"
    // becomes "QuestionType_0012_7_6".
    const std::optional<int> oldDepth = keyOf(item).depth();
    const std::optional<int> newDepth = NodeKey(newKey).depth();
    if (oldDepth && newDepth && *oldDepth != *newDepth)
        shiftDepths(item, *newDepth - *oldDepth);
    item->setData(0, NodeKeyRole, newKey);
    if (wasCurrent)
        tree->setCurrentItem(item);
    return true;
}

bool RemoveNavigationNode(const QString &key)
{
    QTreeWidget *tree = current();
    QTreeWidgetItem *item = findNode(tree, key);
    // Without a registered tree findNode gives null, so this returns false where the other three
    // upkeep procedures return true.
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
    // Climbs from the proposed parent to the top. With library 0012 under 0005 under the root,
    // moving 0005 below 0012 meets the key and gives false; moving 0020 there reaches the root and
    // gives true. A missing node or a top node other than the root gives false.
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

QTreeWidgetItem *selectedNode(const QTreeWidget *tree)
{
    if (!tree)
        return nullptr;
    const QList<QTreeWidgetItem *> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

QString nodeKind(const QTreeWidgetItem *node) { return keyOf(node).kindWord(); }

QString nodeId(const QTreeWidgetItem *node) { return keyOf(node).id(); }

QString nodeParentId(const QTreeWidgetItem *node)
{
    const NodeKey key = keyOf(node);
    // Used only in cases where the key has a kind, so node must not be null there. For
    // "Library_0012_3" below "Library_0005_2" it gives "0005"; a library directly below
    // "Root_Library_1" gets "Library".
    const auto parentPart1 = [node] { return node->parent() ? keyOf(node->parent()).part(1) : QString(); };
    switch (key.kind()) {
    case NodeKey::Kind::QuestionType:
        return key.part(1);
    case NodeKey::Kind::Root:
        return node->parent() ? parentPart1() : key.part(1);
    case NodeKey::Kind::Library:
    case NodeKey::Kind::Class:
        return parentPart1();
    case NodeKey::Kind::UserGroup:
        return QStringLiteral("UserGroup");
    case NodeKey::Kind::TestPaper:
        return QStringLiteral("TestPaper");
    default:
        return {};
    }
}

QString GetSelectedNodeKind() { return nodeKind(selectedNode(current())); }
QString GetSelectedNodeId() { return nodeId(selectedNode(current())); }
QString GetSelectedNodeParentId() { return nodeParentId(selectedNode(current())); }

void makeCheckable(QTreeWidget *tree)
{
    // Types made after the loop would have no check box, so they are made first. The blocker then
    // keeps the flag and tick changes from raising itemChanged.
    makeAllDeferredTypes(tree);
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
        // The item's own new tick is already set and counts here. Unticking the last ticked of
        // three children unticks the parent; unticking one of two ticked leaves it ticked.
        for (int i = 0; i < parent->childCount() && !any; ++i)
            any = parent->child(i)->checkState(0) == Qt::Checked;
        setTick(parent, any ? Qt::Checked : Qt::Unchecked);
    }
    // The list serves as a stack, so deep subtrees need no recursion. Siblings of the item keep
    // their ticks.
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
