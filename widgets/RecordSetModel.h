#pragma once
#include "RowSet.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <functional>
#include <map>
#include <vector>

#include <QTableView>

// The one item model through which a grid (QTableView) shows a RowSet. It follows the row set's
// filter, sort, changes and current row; with attachView the view's current row and the row
// set's current row stay in step both ways.
//
// A list read in part (RowSet::Pager) grows as the view asks for more (canFetchMore / fetchMore);
// Ctrl+End in the attached view reads the list's last page in place of the rows read (nothing
// between), Ctrl+Home its first page, and a run read around a key grows upwards as the view is
// scrolled or moved up past its first row. A failed read is told once through the prompt service.
//
// Columns are the row set's fields (all of them, captioned by name, unless setColumns chose some).
// A column can be a check box (true/1 checked), locked (not editable), grey (greyed background),
// hidden (hidden in the attached view) or merged (equal neighbouring cells shown as one span).
class RecordSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString caption = {};    // empty: the field name
        bool checkBox = false;
        bool locked = false;
        bool grey = false;
        bool hidden = false;
        bool merge = false;
        // Set for a column that holds a file's name (a picture, a sound): the cell says in these
        // words whether there is one, and never shows the stored name.
        QString present = {};
        QString absent = {};
        // Set for a column whose shown text the window works out itself (a day without its time,
        // a text read elsewhere): called with the row; an invalid answer shows the stored value.
        std::function<QVariant(int row)> display = {};
    };

    // Rows covered by a merged cell: the first cell of a run answers its length, the others 0,
    // an unmerged cell 1.
    static constexpr int MergeSpanRole = Qt::UserRole + 1;
    // The stored value itself (null kept apart from empty text).
    static constexpr int ValueRole = Qt::UserRole + 2;

    explicit RecordSetModel(RowSet *rowSet = nullptr, QObject *parent = nullptr);

    void setRowSet(RowSet *rowSet);
    RowSet *rowSet() const { return m_rowSet; }

    // Chooses and orders the columns; an empty list shows every field. Unknown fields raise.
    void setColumns(const QList<Column> &columns);
    const QList<Column> &columns() const { return m_columns; }
    // Column index of a field (case-insensitive), -1 when not shown.
    int columnOf(const QString &field) const;
    void setCaption(const QString &field, const QString &caption);
    void setCheckBox(const QString &field, bool on);
    void setLocked(const QString &field, bool on);
    void setGrey(const QString &field, bool on);
    void setHidden(const QString &field, bool on);
    void setMerged(const QString &field, bool on);
    // A read-only model refuses every edit (grids of list windows).
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    // Hooks. beforeCellEdit may refuse an edit by answering false.
    std::function<bool(int row, int column, const QVariant &value)> beforeCellEdit;
    std::function<void(int row, int column)> afterCellCommit;
    std::function<void(int row, int column)> currentCellChanged;

    // Binds the view: sets the model, hides hidden columns, keeps merged spans and the current row
    // in step. One view per model.
    void attachView(QTableView *view);
    QTableView *view() const { return m_view; }

    int rowSpan(int row, int column) const;

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Reads every row of a list read in part (nothing for a whole list); false when that failed
    // (the user has been told).
    bool fetchAll();
    // The list's last (or first) page in place of the rows read, when that end is not read;
    // false when that failed (the user has been told).
    bool fetchEnd(bool last);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectRowSet();
    void rebuildColumns();
    int fieldOf(int column) const;
    Column *columnFor(const QString &field);
    void applyViewState();
    // Merged cells: applySpans lays out every merged column afresh; a changed row marks its merged
    // columns, and flushSpans lays out again only the runs around the marked rows (once per edit:
    // a cell edit and what its hooks change are flushed together when the edit ends).
    void applySpans();
    void markSpanRow(int row, int firstColumn, int lastColumn);
    void flushSpans();
    void respanAround(int column, int first, int last);
    void syncViewToRowSet(int row);
    void tellReadFailed(const class DbError &e);
    // The page before the rows read, the rows shown staying in view.
    void fetchBefore();
    static bool truthy(const QVariant &v);

    QPointer<RowSet> m_rowSet;
    QList<Column> m_columns;
    QVector<int> m_fieldOfColumn;
    bool m_allFields = true;
    bool m_readOnly = false;
    bool m_resetting = false;
    bool m_syncing = false;
    QPointer<QTableView> m_view;
    QList<QMetaObject::Connection> m_connections;
    // The spans set on the view, per column: first row -> rows covered (only runs above 1).
    std::vector<std::map<int, int>> m_spans;
    // Rows changed in merged columns since the last flush, per column; edits in progress.
    std::vector<std::vector<int>> m_dirtySpanRows;
    int m_editDepth = 0;
};
