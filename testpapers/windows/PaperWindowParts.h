#pragma once
#include <QString>

class CompositionTree;
class QListWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Pieces the paper windows share: the edit grids' look, committing a cell being typed in, the
// library tree shown from a CompositionTree, and moving an item of the type-order list.
namespace PaperWindowParts {

template <typename T>
T *named(QWidget *parent, const char *name)
{
    auto *w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A grid whose cells are edited in place (the current cell marked).
QTableView *editGrid(QWidget *parent, const char *name);

// Commits the cell the user is typing in, as leaving the cell would.
void commitPendingEdit(QTableView *grid);

// A number as the user may type one: digits with an optional sign, point and exponent.
bool isNumeric(const QString &value);

// The tree widget anew from the tree (each item knows its node); the root and the library set open.
void fillTree(QTreeWidget *widget, const CompositionTree &tree);
// Every item shows the tick its node holds.
void showTicks(QTreeWidget *widget, const CompositionTree &tree);
// The node an item shows.
int nodeOf(const QTreeWidgetItem *item);

// Moves the current item step places (-1 up, 1 down) and keeps it current; false when there is no
// current item or it stands at that end.
bool moveCurrentItem(QListWidget *list, int step);

} // namespace PaperWindowParts
