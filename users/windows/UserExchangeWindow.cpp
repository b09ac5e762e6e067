#include "UserExchangeWindow.h"

#include "NavigationTree.h"
#include "modNavigation.h"

#include <QTreeWidget>

QString nodeKindOf(const QString &key)
{
    return key.section(QLatin1Char('_'), 0, 0).toLower();
}

QString nodeNumberOf(const QString &key)
{
    return key.section(QLatin1Char('_'), 1, 1);
}

UserExchangeWindow::UserExchangeWindow(const QString &name, QWidget *parent)
    : TickTreeWindow(name, QStringLiteral("trvGroup"), parent)
{
}

UserExchangeWindow::~UserExchangeWindow() = default;

void UserExchangeWindow::buildTree()
{
    // A failed build says so itself.
    modNavigation::BuildNavigationTree(trvTree, false, false, true);
    NavigationTree::makeCheckable(trvTree);
    trvTree->expandAll();
}
