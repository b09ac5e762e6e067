#include "PaperWindowParts.h"

#include "CompositionTree.h"
#include "GridHelpers.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QListWidget>
#include <QTableView>
#include <QTreeWidget>

namespace PaperWindowParts {
namespace {
constexpr int NodeIndexRole = Qt::UserRole + 0x4e54;
}

QTableView *editGrid(QWidget *parent, const char *name)
{
    auto *g = named<QTableView>(parent, name);
    GridHelpers::GridStyle style;
    style.allowUpdate = true;
    style.markingStyle = 6;
    GridHelpers::InitGridStyle(g, style);
    return g;
}

void commitPendingEdit(QTableView *grid)
{
    QWidget *editor = QApplication::focusWidget();
    if (!editor || !grid->viewport()->isAncestorOf(editor))
        return;
    QMetaObject::invokeMethod(grid, "commitData", Q_ARG(QWidget *, editor));
    QMetaObject::invokeMethod(grid, "closeEditor", Q_ARG(QWidget *, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

bool isNumeric(const QString &value)
{
    const QString t = value.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    t.toDouble(&ok);
    return ok;
}

void fillTree(QTreeWidget *widget, const CompositionTree &tree)
{
    const QSignalBlocker quiet(widget);
    widget->clear();
    QList<QTreeWidgetItem *> items(tree.count(), nullptr);
    for (int i = 0; i < tree.count(); ++i) {
        const CompositionTree::Node &n = tree.node(i);
        // Nodes were added to their parents in display order.
        auto *item = n.parent < 0 ? new QTreeWidgetItem(widget) : new QTreeWidgetItem(items.at(n.parent));
        item->setText(0, n.text);
        item->setData(0, NodeIndexRole, i);
        item->setCheckState(0, n.checked ? Qt::Checked : Qt::Unchecked);
        items[i] = item;
    }
    if (!items.isEmpty()) {
        items.first()->setExpanded(true);
        if (items.size() > 1)
            items.at(1)->setExpanded(true);
    }
}

void showTicks(QTreeWidget *widget, const CompositionTree &tree)
{
    const QSignalBlocker quiet(widget);
    QList<QTreeWidgetItem *> pending;
    for (int i = 0; i < widget->topLevelItemCount(); ++i)
        pending.append(widget->topLevelItem(i));
    while (!pending.isEmpty()) {
        QTreeWidgetItem *item = pending.takeLast();
        const Qt::CheckState want = tree.node(nodeOf(item)).checked ? Qt::Checked : Qt::Unchecked;
        if (item->checkState(0) != want)
            item->setCheckState(0, want);
        for (int c = 0; c < item->childCount(); ++c)
            pending.append(item->child(c));
    }
}

int nodeOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, NodeIndexRole).toInt() : -1;
}

bool moveCurrentItem(QListWidget *list, int step)
{
    const int row = list->currentRow();
    const int other = row + step;
    if (row < 0 || other < 0 || other >= list->count())
        return false;
    QListWidgetItem *item = list->takeItem(row);
    list->insertItem(other, item);
    list->setCurrentRow(other);
    return true;
}

} // namespace PaperWindowParts
