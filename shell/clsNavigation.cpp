/*
 * Turns mouse actions in the navigation tree into window commands. A click reaches NodeClick,
 * which reads the node's key, picks a list window by the key's kind and has listOnce send it
 * "List" through the registry. A right-button release reaches ShowNodePopupMenu through the event
 * filter on the tree's viewport, and the selected node's kind then becomes the two words that
 * clsMenu::PopupMenuEx takes. m_lastKey ties one click to the next: listOnce compares against it
 * before NodeClick overwrites it.
 */
#include "clsNavigation.h"

#include "AppUtilities.h"
#include "DbError.h"
#include "FormRegistry.h"
#include "NavigationTree.h"
#include "clsMenu.h"
#include "modLanguage.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTreeWidget>
#include <exception>

namespace {

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

clsNavigation::clsNavigation(QWidget *mainWindow, QTreeWidget *tree, FormRegistry *registry, bool bindToTree,
                             QObject *parent)
    : QObject(parent), m_trvNavigation(tree), m_registry(registry)
{
    // Owned through the QObject parent, so no delete is needed in the destructor.
    m_menu = new clsMenu(mainWindow, tree, registry, this);
    if (tree && bindToTree) {
        connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) { NodeClick(item); });
        m_viewport = tree->viewport();
        // Item views receive their mouse events on the viewport, so a filter on the tree itself
        // would not see the right-button release.
        m_viewport->installEventFilter(this);
    }
}

clsNavigation::~clsNavigation()
{
    // The pointer is a QPointer and reads null when the tree was destroyed first.
    if (m_viewport)
        m_viewport->removeEventFilter(this);
}

FormRegistry &clsNavigation::registry() const
{
    return m_registry ? *m_registry : FormRegistry::instance();
}

// Sends the list command unless the window is open and showing this very node already.
bool clsNavigation::listOnce(const QString &window, const QString &key, const QVariantList &params)
{
    // Both conditions are needed: the same key with its window closed must list again, and an open
    // window showing another node must be refilled. m_lastKey is stored untrimmed, hence the trim
    // here.
    if (registry().isLoaded(window) && key == m_lastKey.trimmed())
        return false;
    // With neither a registered class nor a loaded window there is nothing to receive the command,
    // so the click passes quietly.
    if (!registry().hasClass(window) && !registry().isLoaded(window))
        return false;
    registry().ShowMe(window, QStringLiteral("List"), params);
    return true;
}

void clsNavigation::NodeClick(QTreeWidgetItem *node)
{
    if (!node)
        return;
    const QString key = NavigationTree::nodeKey(node).trimmed();
    const NodeKey parsed(key);
    // Qt does not support exceptions leaving a slot, so failures of the list windows end here as
    // an error message.
    try {
        if (parsed.is(NodeKey::Kind::UserGroup) || parsed.is(NodeKey::Kind::Class)) {
            listOnce(QStringLiteral("frmUser"), key, {parsed.id().trimmed()});
        } else if (parsed.is(NodeKey::Kind::QuestionType)) {
            listOnce(QStringLiteral("frmQuestion"), key, {parsed.libraryNo().trimmed(), parsed.id().trimmed()});
        } else if (parsed.is(NodeKey::Kind::TestPaper)) {
            // While the paper list is exporting its buttons do nothing, and neither does the tree.
            QWidget *papers = registry().form(QStringLiteral("frmShowTestPaper"));
            // When the paper window does not exist yet, papers is null and counts as not busy, so
            // the first click can open it.
            const bool busy = papers && papers->property("ButtonState").toBool();
            if (!busy)
                listOnce(QStringLiteral("frmShowTestPaper"), key,
                         {QStringLiteral("TestPaperType='%1'").arg(parsed.id().trimmed())});
        } else if (parsed.is(NodeKey::Kind::Help)) {
            AppUtilities::ShowHelp();
        }
    } catch (const DbError &e) {
        modLanguage::ShowErrorMessage(QStringLiteral("clsNavigation.NodeClick"), e.source(), e.description(),
                                      int(e.number()));
    } catch (const std::exception &e) {
        modLanguage::ShowErrorMessage(QStringLiteral("clsNavigation.NodeClick"), QString(),
                                      QString::fromUtf8(e.what()), 0);
    }
    // Must stay after the dispatch, since listOnce needs the previous key. It is also set for
    // nodes that list nothing: clicking a group, then the help node, then the group again lists
    // the group twice.
    m_lastKey = NavigationTree::nodeKey(node);
}

void clsNavigation::ShowNodePopupMenu()
{
    QTreeWidget *t = tree();
    if (!t)
        return;
    const QList<QTreeWidgetItem *> selected = t->selectedItems();
    if (selected.isEmpty())
        return;
    // The menu follows the selection, not the mouse position.
    const NodeKey key = NavigationTree::keyOf(selected.first());
    const QString id = key.part(1);

    QString word, type;
    switch (key.kind()) {
    case NodeKey::Kind::UserGroup:
    case NodeKey::Kind::Class:
    case NodeKey::Kind::Grade:
        word = QStringLiteral("UserManage"), type = QStringLiteral("Group");
        break;
    case NodeKey::Kind::Library:
        word = QStringLiteral("QuestionLibrary"), type = QStringLiteral("Library");
        break;
    case NodeKey::Kind::QuestionType:
        word = QStringLiteral("QuestionLibrary"), type = QStringLiteral("QuestionType");
        break;
    case NodeKey::Kind::TestPaper:
        // The id decides the type here. With an id other than these three, the word is set but the
        // type stays empty, and the check below then shows no menu.
        word = QStringLiteral("TestPaper");
        if (same(id, "Exam"))
            type = QStringLiteral("TestPaper");
        else if (same(id, "Homework"))
            type = QStringLiteral("Homework");
        else if (same(id, "Exercise"))
            type = QStringLiteral("Exercise");
        break;
    case NodeKey::Kind::Root:
        if (same(id, "UserGroup"))
            word = QStringLiteral("UserManage"), type = QStringLiteral("GroupRoot");
        else if (same(id, "Library"))
            word = QStringLiteral("QuestionLibrary"), type = QStringLiteral("LibraryRoot");
        else if (same(id, "TestPaper"))
            word = QStringLiteral("TestPaper"), type = QStringLiteral("TestPaperRoot");
        break;
    default:
        break;
    }
    if (word.isEmpty() || type.isEmpty())
        return;
    m_menu->PopupMenuEx(word, type, {});
}

bool clsNavigation::eventFilter(QObject *watched, QEvent *event)
{
    // Acting on the release rather than the press lets the tree's own press handling select the
    // node under the mouse first.
    if (m_viewport && watched == m_viewport && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        ShowNodePopupMenu();
    }
    // The release is passed on, so the tree still handles it once the menu code has returned.
    return QObject::eventFilter(watched, event);
}
