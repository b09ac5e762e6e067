/*
 * Makes the controls the paper windows share and supplies the helpers that work on them.
 * PropertiesPage builds a form row by row, in the order its add methods are called, and records
 * each control in m_fields; addOrderColumn() belongs after the last row. fillTree() stores a node
 * index in each tree item, and nodeOf() and showTicks() use it to get back to the CompositionTree.
 * The remaining functions handle pending grid edits, list order, button bars, texts and showing
 * windows.
 */
#include "PaperWindowParts.h"

#include <limits>

#include "AppContext.h"
#include "CompositionTree.h"
#include "FieldNavigation.h"
#include "GridHelpers.h"
#include "Prompt.h"
#include "RecordSetModel.h"
#include "frmShowQuestionDetail.h"
#include "modLanguage.h"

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
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <limits>

namespace PaperWindowParts {
namespace {
// Lies above Qt::UserRole, so the node index cannot collide with the text and check state Qt keeps
// in the same item.
constexpr int NodeIndexRole = Qt::UserRole + 0x4e54;
}

// Only the paper type and name rows are made here; the fields of the other rows are not set until
// the matching add method has run.
PropertiesPage::PropertiesPage(QWidget *parent, PropertyFields &fields)
    : m_fields(fields), m_page(named<QWidget>(parent, "tdbctn1")), m_columns(new QHBoxLayout(m_page))
{
    m_frame = named<QGroupBox>(m_page, "fraBaseData");
    m_fields.fraBaseData = m_frame;
    m_columns->addWidget(m_frame, 1);
    m_form = new QGridLayout(m_frame);
    m_fields.cboTestPaperType = named<QComboBox>(m_frame, "cboTestPaperType");
    addRow("lblTestPaperType", m_fields.cboTestPaperType);
    m_fields.txtTestPaperName = named<QLineEdit>(m_frame, "txtTestPaperName");
    // Matches the VARCHAR(50) of TestPaperName in t_TestPaper; change both together.
    m_fields.txtTestPaperName->setMaxLength(50);
    addRow("lblTestPaperName", m_fields.txtTestPaperName);
}

void PropertiesPage::addRow(const char *labelName, QWidget *field, QWidget *extra)
{
    m_form->addWidget(named<QLabel>(m_frame, labelName), m_row, 0);
    // An extra control shares the field's grid cell, with the field taking the spare width.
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

void PropertiesPage::addDegreeRow()
{
    auto *degree = named<QComboBox>(m_frame, "cboDegree");
    // The list offers 0 to 5, but being editable the box can hold any typed text, so its value
    // needs checking when read.
    degree->setEditable(true);
    for (int d = 0; d <= 5; ++d)
        degree->addItem(QString::number(d));
    addRow("lblDegree", degree);
    m_fields.cboDegree = degree;
}

void PropertiesPage::addValidityRows()
{
    PropertyFields &f = m_fields;
    f.tdbdtValidate = named<QDateEdit>(m_frame, "tdbdtValidate");
    f.tdbtmValidate = named<QTimeEdit>(m_frame, "tdbtmValidate");
    f.tdbdtInvalidTime = named<QDateEdit>(m_frame, "tdbdtInvalidTime");
    f.tdbtmInvalidTime = named<QTimeEdit>(m_frame, "tdbtmInvalidTime");
    // Date and time formats together give the "yyyy-MM-dd HH:mm:ss" text in which the schema keeps
    // validity times.
    for (QDateEdit *d : {f.tdbdtValidate, f.tdbdtInvalidTime}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    for (QTimeEdit *t : {f.tdbtmValidate, f.tdbtmInvalidTime})
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    addRow("lblValidateTime", f.tdbdtValidate, f.tdbtmValidate);
    addRow("lblInvalidTime", f.tdbdtInvalidTime, f.tdbtmInvalidTime);
}

void PropertiesPage::addScoreRows()
{
    // A new QSpinBox stops at 99 and would cut larger values, so the range below has to be set
    // before a score is loaded.
    m_fields.tdbnbTatol = named<QSpinBox>(m_frame, "tdbnbTatol");
    m_fields.tdbnbPassNumeric = named<QSpinBox>(m_frame, "tdbnbPassNumeric");
    // The paper keeps its total and pass mark as 32-bit whole numbers: the boxes take any of them
    // (what is not above 0 is refused when the paper is checked).
    for (QSpinBox *s : {m_fields.tdbnbTatol, m_fields.tdbnbPassNumeric})
        s->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    addRow("lblTatolScore", m_fields.tdbnbTatol);
    addRow("lblPassScore", m_fields.tdbnbPassNumeric);
}

void PropertiesPage::addRemarkRow()
{
    auto *remark = named<QLineEdit>(m_frame, "txtRemark");
    // Matches the VARCHAR(150) of Remark in t_TestPaper.
    remark->setMaxLength(150);
    addRow("lblRemark", remark);
    m_fields.txtRemark = remark;
}

void PropertiesPage::addOrderColumn()
{
    // m_row is now the first free row; giving it the stretch pushes the fields to the top. A row
    // added afterwards would land in it and be pulled apart.
    m_form->setRowStretch(m_row, 1);
    auto *column = new QVBoxLayout;
    column->addWidget(named<QLabel>(m_page, "lblQuestionTypeSort"));
    m_fields.lstOrder = named<QListWidget>(m_page, "lstOrder");
    column->addWidget(m_fields.lstOrder, 1);
    auto *moveButtons = new QHBoxLayout;
    m_fields.cmdMovePrevious = named<QPushButton>(m_page, "cmdMovePrevious");
    m_fields.cmdMoveNext = named<QPushButton>(m_page, "cmdMoveNext");
    moveButtons->addWidget(m_fields.cmdMovePrevious);
    moveButtons->addWidget(m_fields.cmdMoveNext);
    column->addLayout(moveButtons);
    m_columns->addLayout(column);
}

void PropertiesPage::selectOnFocusIn(QWidget *window, QObject *watched, QEvent *event, const PropertyFields &fields)
{
    if (event->type() != QEvent::FocusIn)
        return;
    if (watched == fields.txtTestPaperName || watched == fields.txtRemark)
        QMetaObject::invokeMethod(window, [w = static_cast<QWidget *>(watched)] { FieldNavigation::SelectTextToEnd(w); },
                                  Qt::QueuedConnection);
    else if (QSpinBox *total = fields.tdbnbTatol; watched == total)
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
    // The open editor is found through the focus, so an edit in another grid, or one that has lost
    // the focus, is left alone.
    QWidget *editor = QApplication::focusWidget();
    if (!editor || !grid->viewport()->isAncestorOf(editor))
        return;
    // commitData and closeEditor are protected slots of the view, hence the calls by name. The
    // data has to be committed first, since closing the editor removes it.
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
    // Reads the C locale whatever the workstation uses: "1.5" and "1e3" are numeric, "1,5" is not.
    t.toDouble(&ok);
    return ok;
}

void fillTree(QTreeWidget *widget, const CompositionTree &tree)
{
    // Setting check states emits itemChanged, which a window's handler would take for ticks made
    // by the user.
    const QSignalBlocker quiet(widget);
    widget->clear();
    QList<QTreeWidgetItem *> items(tree.count(), nullptr);
    for (int i = 0; i < tree.count(); ++i) {
        // A parent must have a lower index than its children, because its item is looked up in
        // items while the list is still being filled.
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
    // Only the ticks are brought up to date, so expanded branches and the selection survive,
    // unlike with fillTree(). The tree must be the one the widget was filled from, or the stored
    // indexes point at other nodes.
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
    // Ask this only of items made by fillTree(): one without a stored index would read as 0, the
    // first node.
    return item ? item->data(0, NodeIndexRole).toInt() : -1;
}

QTreeWidget *libraryTree(QSplitter *split)
{
    auto *tree = named<QTreeWidget>(split, "tvwQuestionLibrary");
    tree->setHeaderHidden(true);
    tree->setMinimumWidth(80);
    split->addWidget(tree);
    return tree;
}

void besideTree(QSplitter *split, QWidget *side)
{
    split->addWidget(side);
    split->setChildrenCollapsible(false);
    // Index 1 is the side widget only if libraryTree() has added the tree to the splitter before.
    split->setStretchFactor(1, 3);
}

bool moveCurrentItem(QListWidget *list, int step)
{
    const int row = list->currentRow();
    const int other = row + step;
    if (row < 0 || other < 0 || other >= list->count())
        return false;
    // The target index holds after the removal in both directions: moving A down in A, B, C leaves
    // B, C, and inserting at 1 gives B, A, C.
    QListWidgetItem *item = list->takeItem(row);
    list->insertItem(other, item);
    list->setCurrentRow(other);
    return true;
}

void placeButtons(QWidget *bar, std::initializer_list<BarButton> buttons)
{
    auto *row = new QHBoxLayout(bar);
    // The stretch in front pushes the buttons to the right end of the bar.
    row->addStretch(1);
    for (const BarButton &b : buttons) {
        *b.button = named<QPushButton>(bar, b.name);
        row->addWidget(*b.button);
    }
}

void applyTexts(QWidget *window, const QString &name, std::initializer_list<QTableView *> grids, QTabWidget *tabs)
{
    window->setWindowTitle(modLanguage::GetFormCaption(name));
    // The first element not found ends the remaining steps with one message; texts applied up to
    // then stay.
    try {
        for (QTableView *grid : grids)
            modLanguage::ApplyGridColumnTexts(name, grid);
        if (tabs)
            modLanguage::ApplySSTabTexts(name, tabs);
        modLanguage::ApplyFrameTexts(window);
        modLanguage::ApplyLabelTexts(window);
        modLanguage::ApplyButtonTexts(window);
        modLanguage::FillComboTexts(window);
    } catch (const modLanguage::ElementNotFound &e) {
        Prompt::critical(e.description(), g_AppTitle + QStringLiteral(".InitForm()"), window);
    }
}

void showWindow(QWidget *window)
{
    window->show();
    // A child of a hidden parent stays invisible, so the parent is shown as well, and activation
    // comes last.
    if (window->parentWidget())
        window->parentWidget()->show();
    window->activateWindow();
}

void showQuestionDetail(QWidget *owner, const QString &library, const QString &questionNo, const QString &typeNo)
{
    frmShowQuestionDetail detail(owner);
    detail.g_ParentNode = library;
    detail.g_QuestionNo = questionNo;
    detail.g_QuestionTypeNo = typeNo;
    detail.g_ShowDetail();
    // Blocks until the dialog is closed, so the dialog can live on the stack.
    detail.exec();
}

void unbindModels(std::initializer_list<RecordSetModel *> models)
{
    for (RecordSetModel *m : models)
        if (m)
            m->setRowSet(nullptr);
}

} // namespace PaperWindowParts
