/*
 * Shows a row set in a Qt table view and keeps the two in step. Cell values are read from the row
 * set on demand; an edit goes through setData() into the row set, whose rowChanged signal comes
 * back as dataChanged. The other row set signals are mapped onto the begin/end pairs that Qt
 * demands, and merged cells are laid out again after rows come or go. The current row travels both
 * ways, with m_syncing stopping the echo. Hidden columns and spans live in the view by column
 * index, so setColumns(), setRowSet() and a reset end in applyViewState().
 */
#include "RecordSetModel.h"

#include "GridHelpers.h"
#include "AppContext.h"
#include "DbError.h"
#include "MessageSource.h"
#include "Prompt.h"

#include <QColor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

using RowSetExpression::isNullValue;

RecordSetModel::RecordSetModel(RowSet *rowSet, QObject *parent) : QAbstractTableModel(parent)
{
    setRowSet(rowSet);
}

// Swaps the row set inside one model reset. The old connections are cut first, so signals of the
// former row set no longer reach this model. The view state comes after endResetModel(), when the
// view already knows the new columns.
void RecordSetModel::setRowSet(RowSet *rowSet)
{
    beginResetModel();
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_rowSet = rowSet;
    rebuildColumns();
    connectRowSet();
    endResetModel();
    applyViewState();
}

void RecordSetModel::connectRowSet()
{
    if (!m_rowSet)
        return;
    RowSet *rs = m_rowSet;
    // m_resetting lets several aboutToReset signals share one beginResetModel(), as a reset must
    // be opened and closed exactly once.
    m_connections << connect(rs, &RowSet::aboutToReset, this, [this] {
        if (!m_resetting) {
            m_resetting = true;
            beginResetModel();
        }
    });
    m_connections << connect(rs, &RowSet::reset, this, [this] {
        // A reset that came without aboutToReset still needs its opening call here. The columns
        // are rebuilt before endResetModel(), because the view asks for them as soon as it is
        // told.
        if (!m_resetting)
            beginResetModel();
        rebuildColumns();
        m_resetting = false;
        endResetModel();
        applyViewState();
    });
    // Qt wants beginInsertRows() before the rows exist and endInsertRows() after, hence a pair of
    // signals for each kind of change. Spans wait for the end call, since they are worked out from
    // the new row numbers.
    m_connections << connect(rs, &RowSet::rowAboutToBeInserted, this,
                             [this](int row) { beginInsertRows(QModelIndex(), row, row); });
    m_connections << connect(rs, &RowSet::rowInserted, this, [this](int) {
        endInsertRows();
        applySpans();
    });
    m_connections << connect(rs, &RowSet::rowAboutToBeRemoved, this,
                             [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
    m_connections << connect(rs, &RowSet::rowRemoved, this, [this](int) {
        endRemoveRows();
        applySpans();
    });
    m_connections << connect(rs, &RowSet::rowsAboutToBeAppended, this,
                             [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    m_connections << connect(rs, &RowSet::rowsAppended, this, [this](int, int) {
        endInsertRows();
        applySpans();
    });
    m_connections << connect(rs, &RowSet::rowChanged, this, [this](int row, int field) {
        if (m_columns.isEmpty())
            return;
        int first = 0, last = int(m_columns.size()) - 1;
        // A negative field stands for the whole row. Otherwise only the cell of that field is
        // reported, and a field without a column needs no repaint.
        if (field >= 0) {
            const int col = int(m_fieldOfColumn.indexOf(field));
            if (col < 0)
                return;
            first = last = col;
        }
        emit dataChanged(index(row, first), index(row, last));
        markSpanRow(row, first, last);
    });
    m_connections << connect(rs, &RowSet::currentChanged, this, [this](int row) { syncViewToRowSet(row); });
    m_connections << connect(rs, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_columns.clear();
        m_fieldOfColumn.clear();
        endResetModel();
    });
}

// Fills m_fieldOfColumn, which runs parallel to m_columns and turns a column number into a field
// index. In all-fields mode the columns themselves follow the row set too; a list given to
// setColumns() stays as it was, even without a row set.
void RecordSetModel::rebuildColumns()
{
    m_fieldOfColumn.clear();
    if (!m_rowSet) {
        if (m_allFields)
            m_columns.clear();
        return;
    }
    if (m_allFields) {
        // keep the settings of fields that are still there
        QList<Column> cols;
        for (const RowSet::Field &f : m_rowSet->fields()) {
            Column c;
            c.field = f.name;
            // Matching by name, not position, lets captions, locks and merges survive when fields
            // are reordered. A new field starts with the default settings.
            for (const Column &old : m_columns)
                if (old.field.compare(f.name, Qt::CaseInsensitive) == 0)
                    c = old;
            cols.append(c);
        }
        m_columns = cols;
    }
    for (const Column &c : m_columns)
        m_fieldOfColumn.append(m_rowSet->fieldIndex(c.field));
}

void RecordSetModel::setColumns(const QList<Column> &columns)
{
    // The fields are checked before the reset begins, so an exception from the check leaves the
    // model and its columns untouched.
    if (m_rowSet && m_rowSet->isOpen())
        for (const Column &c : columns)
            m_rowSet->requireField(c.field, QStringLiteral("RecordSetModel.Columns"));
    beginResetModel();
    // An empty list switches to showing all fields of the row set.
    m_allFields = columns.isEmpty();
    m_columns = columns;
    rebuildColumns();
    endResetModel();
    applyViewState();
}

int RecordSetModel::columnOf(const QString &field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Throws for an unknown field, so the setters below fail before they change anything. The pointer
// leads into m_columns and is good only until that list is replaced.
RecordSetModel::Column *RecordSetModel::columnFor(const QString &field)
{
    const int i = columnOf(field);
    if (i < 0)
        throw DbError(DbError::FieldNotFound, QStringLiteral("RecordSetModel"),
                      MessageSource::sharedText(QStringLiteral("RowSetFieldMissing")).arg(field));
    return &m_columns[i];
}

void RecordSetModel::setCaption(const QString &field, const QString &caption)
{
    columnFor(field)->caption = caption;
    const int c = columnOf(field);
    emit headerDataChanged(Qt::Horizontal, c, c);
}

void RecordSetModel::setCheckBox(const QString &field, bool on)
{
    columnFor(field)->checkBox = on;
    // Without rows there is no valid index to report, and nothing to repaint.
    if (rowCount() > 0) {
        const int c = columnOf(field);
        emit dataChanged(index(0, c), index(rowCount() - 1, c));
    }
}

// No signal is sent: flags() and setData() read the lock each time they are called.
void RecordSetModel::setLocked(const QString &field, bool on) { columnFor(field)->locked = on; }

void RecordSetModel::setGrey(const QString &field, bool on)
{
    columnFor(field)->grey = on;
    if (rowCount() > 0) {
        const int c = columnOf(field);
        emit dataChanged(index(0, c), index(rowCount() - 1, c), {Qt::BackgroundRole, Qt::ForegroundRole});
    }
}

void RecordSetModel::setHidden(const QString &field, bool on)
{
    columnFor(field)->hidden = on;
    // The view state is applied as a whole, which also lays out the spans and brings the view back
    // to the row set's current row.
    applyViewState();
}

void RecordSetModel::setMerged(const QString &field, bool on)
{
    columnFor(field)->merge = on;
    applySpans();
}

// Gives -1 for a column outside the map, which callers treat as a cell without a value.
int RecordSetModel::fieldOf(int column) const
{
    return column >= 0 && column < m_fieldOfColumn.size() ? m_fieldOfColumn.at(column) : -1;
}

int RecordSetModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a cell, and cells of a table have no children. A closed row set counts
    // as empty.
    if (parent.isValid() || !m_rowSet || !m_rowSet->isOpen())
        return 0;
    return m_rowSet->recordCount();
}

int RecordSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// Decides whether a check box is ticked. Null is false; a text is true when it says "true" in any
// case or reads as a number other than zero, so " 1 " is true while "0", "yes" and "" are false.
bool RecordSetModel::truthy(const QVariant &v)
{
    if (isNullValue(v))
        return false;
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok && d != 0;
    }
    return v.toDouble() != 0 || v.toBool();
}

QVariant RecordSetModel::data(const QModelIndex &index, int role) const
{
    // The row test also covers a closed row set, where rowCount() is 0, so valueAt() is never
    // asked for a row past the end.
    if (!index.isValid() || !m_rowSet || index.row() >= rowCount())
        return {};
    const int f = fieldOf(index.column());
    if (f < 0)
        return {};
    const Column &col = m_columns.at(index.column());
    const QVariant &v = m_rowSet->valueAt(index.row(), f);
    switch (role) {
    case Qt::DisplayRole:
        // The text is chosen in order: the column's own display function, then the present/absent
        // pair, then the value. An invalid result from the function means it leaves the cell to
        // the next rule.
        if (col.display) {
            const QVariant shown = col.display(index.row());
            if (shown.isValid())
                return shown;
        }
        // Only null or blank counts as absent; a value of 0 has the text "0" and shows as present.
        if (!col.present.isEmpty())
            return isNullValue(v) || v.toString().trimmed().isEmpty() ? col.absent : col.present;
        // A check box column shows no text beside its box; its state is answered under
        // CheckStateRole.
        if (col.checkBox || isNullValue(v))
            return {};
        if (v.metaType().id() == QMetaType::Bool)
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        return v;
    case Qt::EditRole:
    // Gives the raw value, null included, where DisplayRole may have replaced it with a text.
    case ValueRole:
        return v;
    case Qt::CheckStateRole:
        if (!col.checkBox)
            return {};
        return truthy(v) ? Qt::Checked : Qt::Unchecked;
    case Qt::BackgroundRole:
        if (col.grey)
            return QColor(Qt::lightGray);
        return {};
    case Qt::ForegroundRole:
        if (col.grey)
            return QColor(Qt::darkGray);
        return {};
    case MergeSpanRole:
        return rowSpan(index.row(), index.column());
    default:
        return {};
    }
}

// Converts the entered value to suit the field, lets beforeCellEdit refuse it, writes it and then
// calls afterCellCommit. False means nothing was written. Check box columns take only
// CheckStateRole and other columns only EditRole.
bool RecordSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !m_rowSet || m_readOnly)
        return false;
    const int f = fieldOf(index.column());
    if (f < 0)
        return false;
    const Column &col = m_columns.at(index.column());
    if (col.locked)
        return false;
    QVariant stored;
    const QMetaType type = m_rowSet->field(f).type;
    if (role == Qt::CheckStateRole) {
        if (!col.checkBox)
            return false;
        // A tick is stored in the field's own kind: true for a Bool field, "1" for a text field, 1
        // for others. A partly checked state counts as off.
        const bool on = value.toInt() == Qt::Checked;
        if (type.id() == QMetaType::Bool)
            stored = on;
        else if (type.id() == QMetaType::QString)
            stored = on ? QStringLiteral("1") : QStringLiteral("0");
        else
            stored = on ? 1 : 0;
    } else if (role == Qt::EditRole) {
        if (col.checkBox)
            return false;
        stored = value;
        if (RowSetExpression::isNumericType(type) && value.metaType().id() == QMetaType::QString) {
            const QString t = value.toString().trimmed();
            // Clearing a numeric cell stores null, not zero.
            if (t.isEmpty()) {
                stored = QVariant();
            } else {
                bool ok = false;
                const double d = t.toDouble(&ok);
                if (!ok)
                    return false;
                stored = (type.id() == QMetaType::Double || type.id() == QMetaType::Float) ? QVariant(d)
                                                                                          : QVariant(t.toLongLong(&ok));
                if (!ok)
                    stored = d;
            }
        }
    } else {
        return false;
    }
    if (beforeCellEdit && !beforeCellEdit(index.row(), index.column(), stored))
        return false;
    // The edit and whatever its hook changes lay out the merged cells once, at the end.
    ++m_editDepth;
    // The destructor runs on return and on an exception alike, so the depth always comes back
    // down. If afterCellCommit calls setData() for another cell, the depth goes 1, 2, 1, 0, and
    // only the last step flushes.
    struct EditEnd {
        RecordSetModel *model;
        ~EditEnd()
        {
            if (--model->m_editDepth == 0)
                model->flushSpans();
        }
    } end{this};
    m_rowSet->setValueAt(index.row(), f, stored);   // emits rowChanged -> dataChanged
    if (afterCellCommit)
        afterCellCommit(index.row(), index.column());
    return true;
}

Qt::ItemFlags RecordSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const int c = index.column();
    if (c < 0 || c >= m_columns.size())
        return fl;
    const Column &col = m_columns.at(c);
    if (m_readOnly || col.locked)
        return fl;
    // A check box column is checkable but not editable, matching setData(), which refuses EditRole
    // there; otherwise a text editor would open over the box.
    if (col.checkBox)
        return fl | Qt::ItemIsUserCheckable;
    return fl | Qt::ItemIsEditable;
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headings count from 1, while sections count from 0.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= m_columns.size())
        return {};
    const Column &c = m_columns.at(section);
    if (role == GridHelpers::FieldNameRole)
        return c.field; // heading clicks sort by the field, whatever the caption says
    if (role != Qt::DisplayRole)
        return {};
    return c.caption.isEmpty() ? c.field : c.caption;
}

bool RecordSetModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // The text catalogue sets grid headings by column index.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || section < 0
        || section >= m_columns.size())
        return false;
    m_columns[section].caption = value.toString();
    emit headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

// The ordering is left to the row set. Column "Name" in ascending order gives "[Name] ASC"; the
// brackets hold together a field name that contains spaces.
void RecordSetModel::sort(int column, Qt::SortOrder order)
{
    if (!m_rowSet || column < 0 || column >= m_columns.size())
        return;
    m_rowSet->setSort(QStringLiteral("[%1] %2").arg(m_columns.at(column).field,
                                                    order == Qt::AscendingOrder ? "ASC" : "DESC"));
}

bool RecordSetModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_rowSet && m_rowSet->canFetchMore();
}

void RecordSetModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !m_rowSet)
        return;
    // The view calls this from inside Qt's event handling, and Qt does not support exceptions
    // passing through it, so a failed read must end here.
    try {
        m_rowSet->fetchMore();
    } catch (const DbError &e) {
        tellReadFailed(e);
    }
}

// Returns false only after a failed read, which the user has been told about by then. Having no
// row set counts as success, since there is nothing left to read.
bool RecordSetModel::fetchAll()
{
    if (!m_rowSet)
        return true;
    try {
        m_rowSet->fetchAll();
    } catch (const DbError &e) {
        tellReadFailed(e);
        return false;
    }
    return true;
}

void RecordSetModel::tellReadFailed(const DbError &e)
{
    Prompt::critical(e.description(), g_AppTitle, m_view);
}

// Reads the last page when last is true, the first page otherwise, with the same result rule as
// fetchAll().
bool RecordSetModel::fetchEnd(bool last)
{
    if (!m_rowSet)
        return true;
    try {
        if (last)
            m_rowSet->fetchLast();
        else
            m_rowSet->fetchFirst();
    } catch (const DbError &e) {
        tellReadFailed(e);
        return false;
    }
    return true;
}

// Reads the page above the first row held. The scroll bar is then moved down by the added rows, as
// the same position would otherwise show different records.
void RecordSetModel::fetchBefore()
{
    if (!m_rowSet || !m_rowSet->canFetchBefore())
        return;
    QScrollBar *bar = m_view ? m_view->verticalScrollBar() : nullptr;
    const int before = rowCount();
    try {
        m_rowSet->fetchBefore();
    } catch (const DbError &e) {
        tellReadFailed(e);
        return;
    }
    // The rows shown stay where they were: the page read lies above them.
    const int added = rowCount() - before;
    if (bar && added > 0) {
        // The bar counts rows in per-item mode and pixels otherwise. For 50 added rows it moves by
        // 50, or by 1200 when a row is 24 pixels high.
        const int step = m_view->verticalScrollMode() == QAbstractItemView::ScrollPerItem
            ? 1
            : std::max(1, m_view->verticalHeader()->defaultSectionSize());
        bar->setValue(bar->value() + added * step);
    }
}

bool RecordSetModel::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+End goes to the list's last row, Ctrl+Home to its first: a list read in part reads
    // that end's page in place of the rows read. Up from the first row read goes on into the
    // page before it.
    if (event->type() == QEvent::KeyPress && watched == m_view && m_rowSet) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool control = key->modifiers() & Qt::ControlModifier;
        if (key->key() == Qt::Key_End && control)
            fetchEnd(true);
        else if (key->key() == Qt::Key_Home && control)
            fetchEnd(false);
        else if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_PageUp) && m_rowSet->currentRow() <= 0)
            fetchBefore();
        else if (key->key() == Qt::Key_PageUp && m_view
                 && m_rowSet->currentRow() < m_view->viewport()->height() / std::max(1, m_view->verticalHeader()->defaultSectionSize()))
            fetchBefore();
    }
    // The base class does not consume the key, so the view still makes its normal move.
    return QAbstractTableModel::eventFilter(watched, event);
}

// Gives the number of rows a merged cell covers when row starts a run, and 0 when the cell belongs
// to the run above. The values A, A, B give 2, 0, 1. Columns that are not merged give 1.
int RecordSetModel::rowSpan(int row, int column) const
{
    if (column < 0 || column >= m_columns.size() || !m_columns.at(column).merge)
        return 1;
    const int f = fieldOf(column);
    if (f < 0 || row < 0 || row >= rowCount())
        return 1;
    auto same = [&](int a, int b) {
        // The null test is separate so that a null never merges with a value that compares equal
        // to it.
        return RowSetExpression::compareValues(m_rowSet->valueAt(a, f), m_rowSet->valueAt(b, f)) == 0
               && isNullValue(m_rowSet->valueAt(a, f)) == isNullValue(m_rowSet->valueAt(b, f));
    };
    if (row > 0 && same(row - 1, row))
        return 0;
    int n = 1;
    while (row + n < rowCount() && same(row, row + n))
        ++n;
    return n;
}

// ---------------------------------------------------------------- the attached view

void RecordSetModel::attachView(QTableView *view)
{
    m_view = view;
    // setModel() gives the view a new selection model, so the connection to selectionModel() below
    // must come after it.
    view->setModel(this);
    view->installEventFilter(this);
    // Scrolled to the top of a run read around a key: the page before comes, once the view has
    // settled (a jump scrolls to its row after the rows are in).
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_view || value != m_view->verticalScrollBar()->minimum() || !m_rowSet || !m_rowSet->canFetchBefore())
            return;
        QMetaObject::invokeMethod(this, [this] {
            if (m_view && m_view->verticalScrollBar()->value() == m_view->verticalScrollBar()->minimum())
                fetchBefore();
        }, Qt::QueuedConnection);
    });
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                // With m_syncing set, the move came from syncViewToRowSet(), which calls
                // currentCellChanged itself.
                if (m_syncing || !m_rowSet)
                    return;
                // A move within the same row leaves the row set alone but still reports the new
                // cell.
                if (current.isValid() && current.row() != previous.row()) {
                    m_syncing = true;
                    m_rowSet->setCurrentRow(current.row());
                    m_syncing = false;
                }
                if (currentCellChanged && current.isValid())
                    currentCellChanged(current.row(), current.column());
            });
    applyViewState();
}

// Carries the row set's current row to the view; a negative row means none. It returns at once
// while m_syncing is set, so a row the user picked in the view is not sent back to it.
void RecordSetModel::syncViewToRowSet(int row)
{
    if (m_syncing || !m_view || !m_view->selectionModel())
        return;
    QItemSelectionModel *sel = m_view->selectionModel();
    m_syncing = true;
    if (row < 0) {
        sel->clearCurrentIndex();
    } else if (sel->currentIndex().row() != row) {
        // The user's column is kept. No current cell gives column -1, raised to 0, and the upper
        // limit covers fewer columns than before. With no columns the index is invalid, which the
        // test before the callback catches.
        const int col = std::max(0, sel->currentIndex().column());
        const QModelIndex idx = index(row, std::min(col, columnCount() - 1));
        sel->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (currentCellChanged && idx.isValid())
            currentCellChanged(idx.row(), idx.column());
    }
    m_syncing = false;
}

// Does nothing once the view shows another model, as its columns and spans then belong to that
// one.
void RecordSetModel::applyViewState()
{
    if (!m_view || m_view->model() != this)
        return;
    for (int c = 0; c < m_columns.size(); ++c)
        m_view->setColumnHidden(c, m_columns.at(c).hidden);
    applySpans();
    if (m_rowSet)
        syncViewToRowSet(m_rowSet->currentRow());
}

// Lays out all merged cells from scratch. m_spans records for each column the first row and length
// of every span set, which is what respanAround() later compares against; pending changed rows are
// dropped because the full layout covers them.
void RecordSetModel::applySpans()
{
    m_spans.clear();
    m_dirtySpanRows.clear();
    if (!m_view || m_view->model() != this)
        return;
    m_view->clearSpans();
    if (!m_rowSet)
        return;
    m_spans.resize(m_columns.size());
    for (int c = 0; c < m_columns.size(); ++c) {
        if (!m_columns.at(c).merge)
            continue;
        const int rows = rowCount();
        for (int r = 0; r < rows;) {
            const int n = rowSpan(r, c);
            if (n > 1) {
                m_view->setSpan(r, c, n, 1);
                m_spans[c].emplace(r, n);
            }
            // Each step jumps past the whole run, so r always stands on the first row of the next
            // one.
            r += std::max(1, n);
        }
    }
}

// Notes changed rows in merged columns. Outside an edit they are laid out at once; within one they
// wait for the outermost setData() to end. During a reset nothing is noted, as the reset ends in a
// full layout.
void RecordSetModel::markSpanRow(int row, int firstColumn, int lastColumn)
{
    if (!m_view || m_view->model() != this || m_resetting || m_spans.size() != size_t(m_columns.size()))
        return;
    bool marked = false;
    for (int c = firstColumn; c <= lastColumn; ++c) {
        if (!m_columns.at(c).merge)
            continue;
        if (m_dirtySpanRows.size() != m_spans.size())
            m_dirtySpanRows.resize(m_spans.size());
        m_dirtySpanRows[c].push_back(row);
        marked = true;
    }
    if (marked && m_editDepth == 0)
        flushSpans();
}

void RecordSetModel::flushSpans()
{
    std::vector<std::vector<int>> dirty;
    // Swapping empties the list before any work or early return, so old row numbers cannot linger
    // into a later flush.
    dirty.swap(m_dirtySpanRows);
    if (!m_view || m_view->model() != this || !m_rowSet || m_spans.size() != size_t(m_columns.size()))
        return;
    for (size_t c = 0; c < dirty.size(); ++c) {
        std::vector<int> &rows = dirty[c];
        if (rows.empty() || !m_columns.at(int(c)).merge)
            continue;
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        // Neighbouring changed rows are laid out together.
        size_t i = 0;
        while (i < rows.size()) {
            size_t j = i;
            while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1)
                ++j;
            respanAround(int(c), rows[i], rows[j]);
            i = j + 1;
        }
    }
}

// Lays out column c again over the changed rows first..last: the runs of equal cells through them
// (reaching past them as far as the cells stay equal, and over the old spans they touch) are
// worked out anew; the view is told only of the spans that differ (a span the same as before stays
// set, as a rewritten total of a group commonly leaves it). Spans elsewhere stay as they are.
void RecordSetModel::respanAround(int c, int first, int last)
{
    const int rows = rowCount();
    // Limits the range to rows that exist; a range wholly outside them ends up empty and is
    // skipped.
    first = std::max(first, 0);
    last = std::min(last, rows - 1);
    if (first > last)
        return;
    const int f = fieldOf(c);
    if (f < 0)
        return;
    auto same = [&](int a, int b) {
        const QVariant &x = m_rowSet->valueAt(a, f);
        const QVariant &y = m_rowSet->valueAt(b, f);
        return RowSetExpression::compareValues(x, y) == 0 && isNullValue(x) == isNullValue(y);
    };
    std::map<int, int> &spans = m_spans[size_t(c)];
    // The first old span touching lo..hi.
    auto firstTouching = [&](int lo) {
        auto it = spans.upper_bound(lo);
        // A span that starts at or above lo still counts if its last row reaches lo: one of 2 rows
        // from row 2 ends at row 3 and touches 3.
        if (it != spans.begin() && std::prev(it)->first + std::prev(it)->second - 1 >= lo)
            --it;
        return it;
    };
    int lo = first, hi = last;
    // Widening over old spans can reveal more equal cells, and equal cells can reach more old
    // spans, so both are repeated until the range stands still. With A, A, B, B and row 2 changed
    // to A, the range grows from 2..2 over the old span to 2..3, then upwards to 0..3.
    for (;;) {
        const int before = lo, after = hi;
        for (auto it = firstTouching(lo); it != spans.end() && it->first <= hi; ++it) {
            lo = std::min(lo, it->first);
            hi = std::max(hi, it->first + it->second - 1);
        }
        while (lo > 0 && same(lo - 1, lo))
            --lo;
        while (hi + 1 < rows && same(hi, hi + 1))
            ++hi;
        if (lo == before && hi == after)
            break;
    }
    std::vector<std::pair<int, int>> runs;   // first row, rows covered
    // Splits the settled range into runs; single cells need no span. The example A, A, A, B gives
    // one run of 3 rows from row 0.
    for (int r = lo; r <= hi;) {
        int n = 1;
        while (r + n <= hi && same(r, r + n))
            ++n;
        if (n > 1)
            runs.emplace_back(r, n);
        r += n;
    }
    // The old spans not kept go first (a new span may not overlap one), then the new ones.
    for (auto it = firstTouching(lo); it != spans.end() && it->first <= hi;) {
        // Runs are sorted by first row and cover at least 2 rows, so searching for a length of 0
        // lands on the run starting at that row, if there is one. Only the same start and length
        // keeps a span.
        const auto kept = std::lower_bound(runs.begin(), runs.end(), std::make_pair(it->first, 0));
        if (kept != runs.end() && *kept == std::make_pair(it->first, it->second)) {
            ++it;
            continue;
        }
        m_view->setSpan(it->first, c, 1, 1);   // a 1x1 span removes the span
        it = spans.erase(it);
    }
    for (const auto &[r, n] : runs) {
        // Any old span still recorded at this row was kept above with the same length, so the view
        // need not be told again.
        if (spans.count(r))
            continue;   // kept
        m_view->setSpan(r, c, n, 1);
        spans.emplace(r, n);
    }
}
