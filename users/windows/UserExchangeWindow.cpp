/*
 * Fills the group tree first and then adds the check boxes and expands it, since both of those
 * steps work on nodes that already exist.
 */
#include "UserExchangeWindow.h"

#include "NavigationTree.h"
#include "modNavigation.h"

#include <QTreeWidget>

UserExchangeWindow::UserExchangeWindow(const QString &name, QWidget *parent)
    : TickTreeWindow(name, QStringLiteral("trvGroup"), parent)
{
}

UserExchangeWindow::~UserExchangeWindow() = default;

void UserExchangeWindow::buildTree()
{
    // A failed build says so itself.
    modNavigation::BuildNavigationTree(trvTree, modNavigation::TreeContent::UserGroups);
    NavigationTree::makeCheckable(trvTree);
    trvTree->expandAll();
}
