#include "PaperWindowParts.h"

#include "CompositionTree.h"
#include "FieldNavigation.h"
#include "GridHelpers.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace PaperWindowParts {
namespace {
constexpr int NodeIndexRole = Qt::UserRole + 0x4e54;
}

PropertiesPage::PropertiesPage(QWidget *parent)
    : m_page(named<QWidget>(parent, "tdbctn1")), m_columns(new QHBoxLayout(m_page))
{
    m_frame = named<QGroupBox>(m_page, "fraBaseData");
    m_columns->addWidget(m_frame, 1);
    m_form = new QGridLayout(m_frame);
}

void PropertiesPage::addRow(const char *labelName, QWidget *field, QWidget *extra)
{
    m_form->addWidget(named<QLabel>(m_frame, labelName), m_row, 0);
    if (extra) {
        auto *box = new QHBoxLayout;
        box->addWidget(field, 1);
        box->addWidget(extra);
        m_form->addLayout(box, m_row, 1);
    } else {
        m_form->addWidget(field, m_row, 1);
    }
    ++m_row;
}

QComboBox *PropertiesPage::addKindRow()
{
    auto *kind = named<QComboBox>(m_frame, "cboTestPaperType");
    addRow("lblTestPaperType", kind);
    return kind;
}

QLineEdit *PropertiesPage::addNameRow()
{
    auto *name = named<QLineEdit>(m_frame, "txtTestPaperName");
    name->setMaxLength(50);
    addRow("lblTestPaperName", name);
    return name;
}

QComboBox *PropertiesPage::addDegreeRow()
{
    auto *degree = named<QComboBox>(m_frame, "cboDegree");
    degree->setEditable(true);
    for (int d = 0; d <= 5; ++d)
        degree->addItem(QString::number(d));
    addRow("lblDegree", degree);
    return degree;
}

void PropertiesPage::addValidityRows(QDateEdit *&fromDate, QTimeEdit *&fromTime, QDateEdit *&untilDate,
                                     QTimeEdit *&untilTime)
{
    fromDate = named<QDateEdit>(m_frame, "tdbdtValidate");
    fromTime = named<QTimeEdit>(m_frame, "tdbtmValidate");
    untilDate = named<QDateEdit>(m_frame, "tdbdtInvalidTime");
    untilTime = named<QTimeEdit>(m_frame, "tdbtmInvalidTime");
    for (QDateEdit *d : {fromDate, untilDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    for (QTimeEdit *t : {fromTime, untilTime})
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    addRow("lblValidateTime", fromDate, fromTime);
    addRow("lblInvalidTime", untilDate, untilTime);
}

void PropertiesPage::addScoreRows(QSpinBox *&total, QSpinBox *&pass)
{
    total = named<QSpinBox>(m_frame, "tdbnbTatol");
    pass = named<QSpinBox>(m_frame, "tdbnbPassNumeric");
    // The stored values are 16-bit: the boxes take nothing that does not fit.
    for (QSpinBox *s : {total, pass})
        s->setRange(-32768, 32767);
    addRow("lblTatolScore", total);
    addRow("lblPassScore", pass);
}

QLineEdit *PropertiesPage::addRemarkRow()
{
    auto *remark = named<QLineEdit>(m_frame, "txtRemark");
    remark->setMaxLength(150);
    addRow("lblRemark", remark);
    return remark;
}

void PropertiesPage::addOrderColumn(QListWidget *&order, QPushButton *&moveUp, QPushButton *&moveDown)
{
    m_form->setRowStretch(m_row, 1);
    auto *column = new QVBoxLayout;
    column->addWidget(named<QLabel>(m_page, "lblQuestionTypeSort"));
    order = named<QListWidget>(m_page, "lstOrder");
    column->addWidget(order, 1);
    auto *moveButtons = new QHBoxLayout;
    moveUp = named<QPushButton>(m_page, "cmdMovePrevious");
    moveDown = named<QPushButton>(m_page, "cmdMoveNext");
    moveButtons->addWidget(moveUp);
    moveButtons->addWidget(moveDown);
    column->addLayout(moveButtons);
    m_columns->addLayout(column);
}

void PropertiesPage::selectOnFocusIn(QWidget *window, QObject *watched, QEvent *event, QLineEdit *name,
                                     QLineEdit *remark, QSpinBox *total)
{
    if (event->type() != QEvent::FocusIn)
        return;
    if (watched == name || watched == remark)
        QMetaObject::invokeMethod(window, [w = static_cast<QWidget *>(watched)] { FieldNavigation::SelectTextToEnd(w); },
                                  Qt::QueuedConnection);
    else if (watched == total)
        QMetaObject::invokeMethod(total, [total] { total->selectAll(); }, Qt::QueuedConnection);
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
