#pragma once
#include "LargePages.h"
#include "RowSetExpression.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>
#include <future>
#include <memory>
#include <optional>
#include <vector>

// The rows of one result held in memory: the record set under both data-access classes and under
// the grids. It stays readable, movable, filterable, sortable and searchable while the shared
// connection is closed; changes are kept per row (new, changed with the values first read,
// deleted) until the owner writes them back and accepts them.
//
// Rows are stored once, in load order; the visible rows (the view) are those that are not deleted
// and pass the filter, in the sort order. Positions are 0-based view rows in code; the record-set
// style members (AbsolutePosition, Find) count from 1. Counts and positions are 32-bit.
//
// Values are QVariant; a database null is kept apart from empty text. Field names are matched
// without regard to case. Reading or writing a field that does not exist, or the current row when
// there is none, raises DbError.
//
// A list may be read in part (a Pager, see RowSetSql::loadPaged): the rows come in pages as the
// grid asks for them (canFetchMore / fetchMore), and each row holds only the fields the list read
// until a field it lacks is read or written: then the whole row is read (once). The rows read are
// one run of the list: from its first row on, or, after a jump to a key (seekKey, a saved row's
// place, fetchLast), the rows around that key, with pages before them read as the grid scrolls
// up (fetchBefore). Filter, sort and find first read every row that is left, and the whole rows
// when the condition names a field the list did not read, so they give the rows and order the
// whole list gives. Rows added here while pages remain stay where they were added until placed
// (placeRow); a later page does not bring them twice.
class RowSet : public QObject {
    Q_OBJECT
public:
    struct Field {
        QString name;
        QMetaType type;
        int width = 0;          // code-page bytes for text fields; 0 when unbounded or unknown
    };

    enum class RowStatus : quint8 { Unchanged, New, Modified, Deleted, Removed };

    // A bookmark names one stored row for as long as the rows are not reloaded.
    using Bookmark = qint64;
    static constexpr Bookmark NoBookmark = -1;

    // What reads the rest of a list read in part. The rows read are one run of the list, in the
    // list's order (its key): from the first row on when the list opens, or the rows around a key
    // after a jump (readAround, readLast), with rows of the list before and after them unread.
    // Each read appends, prepends or replaces rows (appendPage, prependPage, replaceRows) or fills
    // rows through fillRow; failures raise DbError.
    class Pager {
    public:
        virtual ~Pager() = default;
        // Every row of the list after the rows read has been read.
        virtual bool atEnd() const = 0;
        // No row of the list comes before the rows read.
        virtual bool atStart() const = 0;
        // The next page may be read now (not at the end, no failed page read, no wait running).
        virtual bool canReadMore() const = 0;
        // The page before may be read now (not at the start, no failed page read, no wait running).
        virtual bool canReadBefore() const = 0;
        // Rows of the list not read yet, before and after the rows read, as last counted.
        virtual int remaining() const = 0;
        virtual void readMore(RowSet &rs) = 0;
        // The page before the first row read.
        virtual void readBefore(RowSet &rs) = 0;
        // Every row that is left, before and after the rows read.
        virtual void readRest(RowSet &rs) = 0;
        // In place of the rows read: the page before the key and the page from it on, and the
        // count of the list's rows. keep names a stored row holding that key (a row just saved),
        // kept as it is in place of the row read for it; NoBookmark reads that row too. A null key
        // reads the first page.
        virtual void readAround(RowSet &rs, const QVariant &key, Bookmark keep) = 0;
        // In place of the rows read: the list's last page, and the count of its rows.
        virtual void readLast(RowSet &rs) = 0;
        // The whole rows of these stored rows (those read in part).
        virtual void completeRows(RowSet &rs, const QList<Bookmark> &rows) = 0;
    };

    // Record-set style position codes when there is no current row.
    static constexpr int PosUnknown = -1;
    static constexpr int PosBOF = -2;
    static constexpr int PosEOF = -3;

    explicit RowSet(QObject *parent = nullptr);
    ~RowSet() override;

    // Copies fields, rows, filter, sort and position (a comparison copy); not the signals.
    void copyFrom(const RowSet &other);

    // --- building ---
    // Closes and forgets everything.
    void close();
    // Starts a result with these fields and no rows (open).
    void open(const QList<Field> &fields);
    // Fabricated sets: append fields while closed, then open().
    void appendField(const QString &name, QMetaType type = QMetaType(QMetaType::QString), int width = 0);
    void open();
    // Loading: rows appended in order, then finishLoad() builds the view and goes to the first row.
    void reserveRows(qsizetype n);
    void appendLoadedRow(QVector<QVariant> &&values);
    void finishLoad();
    // Replaces the stored rows with a fresh load keeping fields, filter and sort (requery).
    void replaceRows(std::vector<QVector<QVariant>> &&rows);

    // --- a list read in part ---
    // After open(fields) and the first page (appendLoadedRow): the pager reads the rest; keyField
    // is the list's key (unique, never null, its order); readFields tells which fields the rows
    // of the pages hold (empty: all). Builds the view as finishLoad() does, reading every row
    // first when a filter or sort is set.
    void finishPaged(std::unique_ptr<Pager> pager, int keyField, const QVector<bool> &readFields);
    bool hasPager() const { return m_pager != nullptr; }
    int keyField() const { return m_keyField; }
    // Rows remain to be read and may be read now.
    bool canFetchMore() const;
    // The next page; nothing when none may be read.
    void fetchMore();
    // Every row that is left.
    void fetchAll();
    // Rows of the list come before the first row read and may be read now.
    bool canFetchBefore() const;
    // The page before the first row read; nothing when none may be read.
    void fetchBefore();
    // The list's first page, in place of the rows read, when rows before them are unread.
    void fetchFirst();
    // The list's last page, in place of the rows read, when rows after them are unread.
    void fetchLast();
    // The view row of the row whose key is `key`: among the rows read, else (a list read in part)
    // the rows around the key are read in place of them. -1 when the list has no such row.
    int seekKey(const QVariant &key);
    // After a save reached the database: the row takes its place in the view's order and becomes
    // current. A row whose key is new here (a new row, a changed key) whose place lies among rows
    // not read yet, in a list read in part and neither sorted nor filtered, makes the rows around
    // its key be read in place of the rows read (the row itself kept as it is); otherwise
    // nothing is read: the row moves to its place by the sort (and leaves the view when the
    // filter no longer takes it). keyIsNew false: the key did not change, only a sort moves it.
    void placeRow(Bookmark b, bool keyIsNew);
    // Every row of the list, read or not yet read (recordCount() when the list is read whole).
    int totalCount() const;
    // For the pager: appends rows read for the list (full-width, the unread fields null); a row
    // whose key a row added here holds is left out. Answers the rows appended.
    int appendPage(std::vector<QVector<QVariant>> &&rows);
    // For the pager: rows read before the first row read, in the list's order, put before it.
    // Stored rows move by their count: bookmarks taken before do not name the same rows.
    int prependPage(std::vector<QVector<QVariant>> &&rows);
    // For the pager: the rows read replace every stored row (bookmarks taken before are void);
    // keep, when set, is a stored row kept as it is at place keepAt of them (rows[keepAt] is not
    // used). The kept row becomes current, else the first row.
    void replaceRun(std::vector<QVector<QVariant>> &&rows, Bookmark keep, int keepAt);
    // For the pager: the whole row read; notify tells the views.
    void fillRow(Bookmark b, QVector<QVariant> &&values, bool notify);
    // Stored rows that hold only the list's fields.
    QList<Bookmark> partialRows() const;

    bool isOpen() const { return m_open; }

    // --- fields ---
    int fieldCount() const { return int(m_fields.size()); }
    const Field &field(int index) const;
    const QList<Field> &fields() const { return m_fields; }
    // -1 when there is no such field (case-insensitive).
    int fieldIndex(const QString &name) const;
    // Raises DbError::FieldNotFound when there is no such field.
    int requireField(const QString &name, const QString &source = QString()) const;
    // True when a field bears exactly this name (case-sensitive).
    bool hasFieldExactly(const QString &name) const;

    // --- view and position ---
    int recordCount() const { return int(m_view.size()); }
    bool bof() const { return m_view.empty() || m_pos < 0; }
    bool eof() const { return m_view.empty() || m_pos >= int(m_view.size()); }
    // 0-based view row of the current row, -1 when there is none.
    int currentRow() const { return (bof() || eof()) ? -1 : m_pos; }
    // 1-based; PosBOF / PosEOF / PosUnknown (empty) when there is no current row.
    int absolutePosition() const;
    void setAbsolutePosition(int position);     // 1-based; out of range raises
    // Makes a view row current (-1 BOF, recordCount() EOF).
    void setCurrentRow(int viewRow);

    void moveFirst();
    void moveLast();
    // Forward; at the end wraps to the first row. Leaves an empty set as it is.
    void moveNext();
    // Back; at the start wraps to the last row.
    void movePrevious();
    // Moves n rows from the bookmark (or the current row): past the end gives EOF, before the start
    // BOF; moving further from EOF forward or BOF backward raises.
    void move(int n, std::optional<Bookmark> start = std::nullopt);

    Bookmark bookmark() const;                     // of the current row; raises when none
    Bookmark bookmarkAt(int viewRow) const;
    void setBookmark(Bookmark b);                  // raises when the row is not visible
    int viewRowOf(Bookmark b) const;               // -1 when not visible

    // --- values ---
    QVariant value(int field) const;
    QVariant value(const QString &name) const { return value(requireField(name)); }
    const QVariant &valueAt(int viewRow, int field) const;
    // Sets a field of the current row (the row becomes changed, or stays new).
    void setValue(int field, const QVariant &v);
    void setValue(const QString &name, const QVariant &v) { setValue(requireField(name), v); }
    void setValueAt(int viewRow, int field, const QVariant &v);

    // --- changes ---
    // Appends a new empty row at the end of the view and makes it current.
    void addNew();
    // Deletes the current row in memory: the following row becomes current (EOF after the last).
    // Does nothing on an empty set; raises when there is no current row.
    void deleteCurrent();
    // Undoes the changes of the current row (a new row disappears).
    void cancelUpdate();
    RowStatus status() const;                      // of the current row
    RowStatus statusOf(Bookmark b) const;
    // Stored rows with pending changes (new, changed, deleted), in storage order.
    QList<Bookmark> pendingRows() const;
    // A row's values, as a copy of its own.
    QVector<QVariant> rowValues(Bookmark b) const;
    // The values first read (for a changed row); the current values when unchanged.
    QVector<QVariant> originalValues(Bookmark b) const;
    // The changes of the row reached the database: it becomes unchanged (a deleted one is gone).
    void acceptRow(Bookmark b);
    // Overwrites stored values after a write-back (server defaults read back), by field index.
    void refreshRow(Bookmark b, const QVector<QVariant> &values, const QVector<bool> &which);
    // What a row held, to put it back when a write is rolled back.
    struct RowSnapshot {
        QVector<QVariant> values;
        QVector<QVariant> original;
        RowStatus status = RowStatus::Unchanged;
        bool partial = false;   // the row held only the list's fields
    };
    RowSnapshot snapshot(Bookmark b) const;   // copies of its own
    // Puts rows back as they were; rows that become visible again return to the view.
    void restore(const QList<QPair<Bookmark, RowSnapshot>> &rows);
    bool hasPendingChanges() const;

    // --- filter, sort, find ---
    // Record-set condition text; empty clears. The first visible row becomes current.
    void setFilter(const QString &condition);
    // A predicate for code; the description is what filter() answers.
    void setFilter(RowSetExpression::Predicate predicate, const QString &description);
    QString filter() const { return m_filterText; }
    // "Field [ASC|DESC], ..."; empty restores load order. The current row stays current.
    void setSort(const QString &sortText);
    QString sort() const { return m_sortText; }
    // From the first row, the first row meeting the condition: it becomes current and its 1-based
    // position is returned; otherwise -1 with the first row current.
    int find(const QString &condition);
    // The first view row at or after `from` meeting the condition, -1 when none; moves nothing.
    int findRow(const QString &condition, int from = 0) const;

    // Rebuilds the view (filter and sort) keeping the current row where it is still visible.
    void refreshView();

    // Approximate bytes held by the stored rows (for the benchmark and for diagnostics).
    qint64 approximateBytes() const;

signals:
    // Fields, rows, filter or sort are about to change / changed wholesale.
    void aboutToReset();
    void reset();
    void rowAboutToBeInserted(int viewRow);
    void rowAboutToBeRemoved(int viewRow);
    // Values of a view row changed (field -1: the whole row).
    void rowChanged(int viewRow, int field);
    void rowInserted(int viewRow);
    void rowRemoved(int viewRow);
    // Rows of a page put into the view (appended at its end, or a page read before its first row).
    void rowsAboutToBeAppended(int firstViewRow, int lastViewRow);
    void rowsAppended(int firstViewRow, int lastViewRow);
    // More of a list read in part has been read: totalCount() may have changed.
    void rowsRead();
    // The current row moved (-1 when there is none).
    void currentChanged(int viewRow);

private:
    // The values of loaded rows are kept end to end in large blocks instead of an allocation per
    // row: an unchanged loaded row's values are a vector that points into a block and owns
    // nothing. A change copies them out first, as for any shared vector; whatever leaves the row
    // set is copied (rowValues, snapshot). A block is shared with a copy of the set (copyFrom)
    // and freed with the last of them.
    class ValueBlock;
    QVector<QVariant> inBlock(QVector<QVariant> &&values);
    // Forgets every row and the blocks that held them.
    void clearRows();

    struct Row {
        QVector<QVariant> values;
        QVector<QVariant> original;   // empty unless changed
        RowStatus status = RowStatus::Unchanged;
        bool partial = false;         // holds only the fields the list read (never changed)
    };

    QList<RowSetExpression::FieldInfo> fieldInfos() const;
    void rebuildView(Bookmark keep, bool keepPosition);
    void applySort();
    void indexView() const;
    void setPos(int pos);
    Row &storedRow(Bookmark b);
    const Row &storedRow(Bookmark b) const;
    void requireCurrent(const char *source) const;
    void markChanged(Row &row);
    // Reads every row that is left, and the whole rows when one of the fields (all when null)
    // was not read.
    void loadFor(const QList<int> *fields);
    void completeRow(Bookmark b) const;
    void dropPager();
    // Moves a visible row to another view row, telling the views.
    void moveViewRow(int from, int to);
    // Keys of the rows added here (their pages must not bring them again).
    QSet<QString> addedKeys() const;
    // Where a row belongs in the view (without it): by the sort keys, else by the key.
    int placeInView(int stored) const;

    QList<Field> m_fields;
    std::vector<std::shared_ptr<ValueBlock>> m_blocks;   // declared before the rows: freed after them
    std::future<std::shared_ptr<ValueBlock>> m_blockAhead;   // during a big load: the next block
    std::vector<Row, LargePages::Allocator<Row>> m_rows;
    std::vector<int> m_view;                       // stored row indexes
    mutable std::vector<int> m_viewIndex;          // stored row -> view row, -1 (rebuilt lazily)
    mutable bool m_viewIndexValid = false;
    int m_pos = 0;
    bool m_open = false;
    QString m_filterText;
    RowSetExpression::Predicate m_filter;
    QString m_sortText;
    QList<RowSetExpression::SortKey> m_sortKeys;
    std::unique_ptr<Pager> m_pager;
    int m_keyField = -1;
    QVector<bool> m_readFields;                    // fields a partial row holds
    std::vector<Bookmark> m_addedRows;             // rows added here while pages remained
};
