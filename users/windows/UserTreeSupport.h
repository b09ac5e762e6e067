#pragma once
#include <QString>

class QTreeWidget;

// The group branch of the navigation tree with a check box on every node, for the import and
// export windows. Returns false when the build failed (it says so itself).
bool buildCheckableGroupTree(QTreeWidget *tree);
// The kind and the number of a node key ("Class_101_3" gives "class" and "101").
QString nodeKindOf(const QString &key);
QString nodeNumberOf(const QString &key);
