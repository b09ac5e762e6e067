/*
 * Keeps the rows of a list in memory with a movable current row, pending changes, filter, sort and
 * search, and can read the list page by page through a pager. m_rows holds the stored rows in load
 * order, hidden and deleted ones included; m_view lists the indexes of the shown rows in shown
 * order, and m_pos is a place in m_view. A bookmark is an index into m_rows, so sorting leaves it
 * alone while rows put in front shift it. A load runs open, appendLoadedRow for each row, then
 * finishLoad or finishPaged, which build the view. Values lie in large blocks that the rows point
 * into.
 */
#include "RowSet.h"
#include "DbError.h"
#include "LargePages.h"
#include "MessageSource.h"

#include <QSet>

#include <algorithm>
#include <memory>
#include <optional>
#include <bit>

using RowSetExpression::isNullValue;

namespace {
const char *kSource = "RowSet";

DbError noCurrentRow(const char *source)
{
    return DbError(DbError::NoCurrentRow, QString::fromLatin1(source),
                   MessageSource::sharedText(QStringLiteral("RowSetNoCurrentRow")));
}

// Deleted is a deletion still to be written, Removed one that is finished or never reached the
// table. Both stay in m_rows, because erasing them would shift the bookmarks of the rows behind
// them.
bool visibleStatus(RowSet::RowStatus s)
{
    return s != RowSet::RowStatus::Deleted && s != RowSet::RowStatus::Removed;
}

// A key as the database gave it back: the same text is the same row.
QString keyText(const QVariant &v)
{
    return isNullValue(v) ? QString() : v.toString();
}

bool sameKey(const QVariant &a, const QVariant &b)
{
    // The null test comes first because keyText gives "" for a null and for an empty text alike,
    // and those two are different keys.
    return isNullValue(a) == isNullValue(b) && keyText(a) == keyText(b);
}

// Values kept in a block (RowSet::inBlock) own no allocation of their own.
bool pointsIntoBlock(const QVector<QVariant> &values)
{
    // A vector built by inBlock has no array header and so reports capacity 0, while a vector with
    // its own buffer has at least the capacity of its size.
    return !values.isEmpty() && values.capacity() == 0;
}

// Values that own their data: a row's values handed out of the row set.
QVector<QVariant> ownCopy(const QVector<QVariant> &values)
{
    QVector<QVariant> copy = values;
    // Copying a vector without a header copies just the pointer, which would dangle once the
    // blocks are released. detach gives the copy a buffer of its own.
    if (pointsIntoBlock(copy))
        copy.detach();
    return copy;
}
} // namespace

// One allocation that holds the values of many rows back to back. Taken values are never moved
// again, since the rows point straight at them, and the block rather than the row destroys them.
// Rows must therefore be gone before their block is.
class RowSet::ValueBlock {
public:
    static constexpr qsizetype kFirst = 64;           // values (2 KB)
    static constexpr qsizetype kLargest = 256 << 10;  // values (8 MB)

    // populate: the block's pages are given memory now (a block made ready ahead)
    ValueBlock(qsizetype capacity, bool populate) : m_capacity(capacity)
    {
        const qsizetype bytes = capacity * qsizetype(sizeof(QVariant));
        m_values = static_cast<QVariant *>(LargePages::allocate(bytes));
        if (!m_values)
            throw std::bad_alloc();
        if (populate)
            LargePages::populate(m_values, bytes);
    }
    ~ValueBlock()
    {
        // Just the first m_used places hold constructed values; the rest of the block is raw
        // memory and must not be destroyed.
        std::destroy_n(m_values, m_used);
        LargePages::release(m_values);
    }
    ValueBlock(const ValueBlock &) = delete;
    ValueBlock &operator=(const ValueBlock &) = delete;

    qsizetype capacity() const { return m_capacity; }
    bool hasRoom(qsizetype n) const { return m_capacity - m_used >= n; }
    // Moves the values in (there is room for them).
    QVariant *take(QVector<QVariant> &values)
    {
        QVariant *at = m_values + m_used;
        // The target is raw memory, so the values are constructed there instead of assigned. The
        // caller has checked hasRoom; nothing here stops a write past the end.
        std::uninitialized_move(values.begin(), values.end(), at);
        m_used += values.size();
        return at;
    }

private:
    QVariant *m_values = nullptr;
    qsizetype m_capacity = 0;
    qsizetype m_used = 0;
};

// Moves a row's values into the last block and answers a vector that refers to them there. Such a
// vector owns nothing: it is valid as long as its block lives, and the first write through it
// detaches into a private buffer, so the values in the block stay as loaded.
QVector<QVariant> RowSet::inBlock(QVector<QVariant> &&values)
{
    const qsizetype n = values.size();
    if (n == 0)
        return std::move(values);
    if (m_blocks.empty() || !m_blocks.back()->hasRoom(n)) {
        const qsizetype last = m_blocks.empty() ? 0 : m_blocks.back()->capacity();
        // Blocks double from 64 values up to the largest size, and a row wider than that gets a
        // block of its own width. With 10 fields the first block takes 6 rows (60 values); the
        // seventh does not fit in the 4 left and opens a block of 128.
        const qsizetype size = std::max(n, std::clamp(last * 2, ValueBlock::kFirst, ValueBlock::kLargest));
        // the one made ready ahead is dropped when the load ends
        m_blocks.push_back(LargePages::nextBlock(m_blockAhead, size == ValueBlock::kLargest, [size](bool populate) {
            return std::make_shared<ValueBlock>(size, populate);
        }));
    }
    QVariant *at = m_blocks.back()->take(values);
    return QVector<QVariant>(QArrayDataPointer<QVariant>(nullptr, at, n));
}

void RowSet::clearRows()
{
    m_rows.clear();     // before the blocks their values point into
    m_blocks.clear();
    m_blockAhead = {};
}

RowSet::RowSet(QObject *parent) : QObject(parent) {}
RowSet::~RowSet() = default;

void RowSet::copyFrom(const RowSet &other)
{
    // The copy is whole: it has no pager of its own to read the rest with.
    const_cast<RowSet &>(other).loadFor(nullptr);
    emit aboutToReset();
    dropPager();
    m_keyField = other.m_keyField;
    m_readFields = other.m_readFields;
    m_fields = other.m_fields;
    m_rows = other.m_rows;
    // The copied rows point into the same blocks, so sharing the blocks keeps that memory alive
    // after the other row set is closed. m_rows is assigned first, so the old rows are gone before
    // the blocks they pointed into.
    m_blocks = other.m_blocks;
    m_view = other.m_view;
    m_viewIndexValid = false;
    m_pos = other.m_pos;
    m_open = other.m_open;
    m_filterText = other.m_filterText;
    m_filter = other.m_filter;
    m_sortText = other.m_sortText;
    m_sortKeys = other.m_sortKeys;
    emit reset();
    emit currentChanged(currentRow());
}

// ---------------------------------------------------------------- building

void RowSet::close()
{
    emit aboutToReset();
    dropPager();
    m_fields.clear();
    clearRows();
    m_view.clear();
    m_viewIndex.clear();
    m_viewIndexValid = false;
    m_pos = 0;
    // Once closed, the row set takes appendField again, starting from no fields.
    m_open = false;
    m_filterText.clear();
    m_filter = {};
    m_sortText.clear();
    m_sortKeys.clear();
    emit reset();
    emit currentChanged(-1);
}

// Starts a load by dropping rows, pager, filter and sort. The reset signal is not emitted here but
// by rebuildView, so a load begun with this call has to end in finishLoad or finishPaged; until
// then the view is empty.
void RowSet::open(const QList<Field> &fields)
{
    emit aboutToReset();
    dropPager();
    clearRows();
    m_view.clear();
    m_viewIndexValid = false;
    m_pos = 0;
    m_filterText.clear();
    m_filter = {};
    m_sortText.clear();
    m_sortKeys.clear();
    m_fields = fields;
    m_open = true;
}

void RowSet::appendField(const QString &name, QMetaType type, int width)
{
    // Fields are fixed while the row set is open, because stored rows hold one value per field and
    // would not grow with a new one.
    if (m_open)
        throw DbError(DbError::Other, kSource, MessageSource::sharedText(QStringLiteral("RowSetOpenNoFields")));
    if (name.trimmed().isEmpty() || fieldIndex(name) >= 0)
        throw DbError(DbError::Other, kSource, MessageSource::sharedText(QStringLiteral("RowSetFieldNameInvalid")).arg(name));
    m_fields.append(Field{name, type, width});
}

void RowSet::open()
{
    const QList<Field> f = m_fields;
    open(f);
    finishLoad();
}

void RowSet::reserveRows(qsizetype n)
{
    m_rows.reserve(size_t(n));
}

// Stores the row without touching the view and without a signal, so it is not shown before the
// load is finished. The values must come in field order, one for each field.
void RowSet::appendLoadedRow(QVector<QVariant> &&values)
{
    m_rows.push_back(Row{inBlock(std::move(values)), {}, RowStatus::Unchanged});
}

void RowSet::finishLoad()
{
    m_blockAhead = {};
    m_open = true;
    rebuildView(NoBookmark, false);
}

// Swaps the rows while fields, filter and sort stay in force. The pager is dropped, so the rows
// handed in count as the whole list, and the first shown row becomes current.
void RowSet::replaceRows(std::vector<QVector<QVariant>> &&rows)
{
    emit aboutToReset();
    dropPager();
    clearRows();
    m_rows.reserve(rows.size());
    for (auto &r : rows)
        m_rows.push_back(Row{inBlock(std::move(r)), {}, RowStatus::Unchanged});
    m_blockAhead = {};
    m_open = true;
    rebuildView(NoBookmark, false);
}

// ---------------------------------------------------------------- a list read in part

void RowSet::dropPager()
{
    m_pager.reset();
    m_keyField = -1;
    m_readFields.clear();
    m_addedRows.clear();
}

// Ends the load of a first page. readFields tells for each field whether the pages read it; when
// all are read, m_readFields is emptied, and empty is what the other methods take as "rows are
// whole". Otherwise the rows are marked partial and completed when a field not read is needed.
void RowSet::finishPaged(std::unique_ptr<Pager> pager, int keyField, const QVector<bool> &readFields)
{
    m_blockAhead = {};
    m_pager = std::move(pager);
    m_keyField = keyField;
    m_readFields = readFields;
    m_addedRows.clear();
    bool whole = true;
    for (bool read : readFields)
        whole = whole && read;
    if (whole)
        m_readFields.clear();
    else
        for (Row &r : m_rows)
            r.partial = true;
    m_open = true;
    // A filter or sort in force has to see the whole list, so the rest is read before the view is
    // built.
    if (m_filter || !m_sortKeys.isEmpty())
        loadFor(nullptr);
    rebuildView(NoBookmark, false);
}

bool RowSet::canFetchMore() const
{
    return m_pager && m_pager->canReadMore();
}

void RowSet::fetchMore()
{
    if (!canFetchMore())
        return;
    m_pager->readMore(*this);
    emit rowsRead();
}

void RowSet::fetchAll()
{
    if (!m_pager || (m_pager->atEnd() && m_pager->atStart()))
        return;
    m_pager->readRest(*this);
    emit rowsRead();
}

bool RowSet::canFetchBefore() const
{
    return m_pager && m_pager->canReadBefore();
}

void RowSet::fetchBefore()
{
    if (!canFetchBefore())
        return;
    m_pager->readBefore(*this);
    emit rowsRead();
}

void RowSet::fetchFirst()
{
    if (!m_pager || m_pager->atStart())
        return;
    m_pager->readAround(*this, QVariant(), NoBookmark);
    emit rowsRead();
}

void RowSet::fetchLast()
{
    if (!m_pager || m_pager->atEnd())
        return;
    m_pager->readLast(*this);
    emit rowsRead();
}

// Answers the view row that holds the key, compared without regard to case, or -1; the current row
// is not set here. Rows already read are searched first. Only when the key is not among them and
// the list has unread rows are the rows around the key read, after which the search runs again
// because the view rows have changed. Without a pager the answer is -1 even for a loaded key.
int RowSet::seekKey(const QVariant &key)
{
    if (!m_pager || m_keyField < 0 || isNullValue(key))
        return -1;
    const QString wanted = keyText(key);
    auto find = [&] {
        for (size_t i = 0; i < m_view.size(); ++i)
            if (keyText(m_rows[size_t(m_view[i])].values.at(m_keyField)).compare(wanted, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    };
    const int row = find();
    if (row >= 0 || (m_pager->atStart() && m_pager->atEnd()))
        return row;
    m_pager->readAround(*this, key, NoBookmark);
    emit rowsRead();
    return find();
}

// Brings a stored row to where it belongs in the view and makes it current. A changed key in a
// plain paged list makes the pager read the rows around that key. Otherwise the row leaves the
// view if the filter rejects it, is inserted if it was not shown, or moves to its sorted place.
// Deleted and removed rows are left alone.
void RowSet::placeRow(Bookmark b, bool keyIsNew)
{
    const Row &r = storedRow(b);
    if (!visibleStatus(r.status))
        return;
    const bool bySort = !m_sortKeys.isEmpty();
    if (m_pager && m_keyField >= 0 && keyIsNew && !bySort && !m_filter) {
        // Its place may lie among rows not read, and rows another workstation added meanwhile
        // may come before it: the rows around it are read, by key.
        m_pager->readAround(*this, r.values.at(m_keyField), b);
        emit rowsRead();
        return;
    }
    // A list in the key's order (read in part, so read whole once filtered) or sorted: the row
    // moves to its place by it; a list in the statement's own order keeps it where it is.
    const bool byKey = !bySort && m_pager && m_keyField >= 0 && keyIsNew;
    int vr = viewRowOf(b);
    if (m_filter && !m_filter(r.values)) {
        if (vr >= 0) {
            emit rowAboutToBeRemoved(vr);
            m_view.erase(m_view.begin() + vr);
            m_viewIndexValid = false;
            emit rowRemoved(vr);
            // The row after the removed one takes over. Of five rows, removing row 1 makes the old
            // row 2 current, and removing row 4 leaves the position at 4, past the end.
            m_pos = std::min(vr, recordCount());
            emit currentChanged(currentRow());
        }
        return;
    }
    if (vr < 0) {
        const int at = bySort || byKey ? placeInView(int(b)) : recordCount();
        emit rowAboutToBeInserted(at);
        m_view.insert(m_view.begin() + at, int(b));
        m_viewIndexValid = false;
        emit rowInserted(at);
        vr = at;
    } else if (bySort || byKey) {
        // placeInView counts places as if the row were not in the view, which is what moveViewRow
        // expects, since it takes the row out before putting it in again.
        const int at = placeInView(int(b));
        moveViewRow(vr, at);
        vr = at;
    }
    m_pos = vr;
    emit currentChanged(vr);
}

// Moves one entry of the view; "to" is the place after the row has been taken out. In the view 7,
// 3, 9 a move from 0 to 2 first leaves 3, 9 and then gives 3, 9, 7. m_pos is not adjusted, so the
// caller has to set it.
void RowSet::moveViewRow(int from, int to)
{
    if (from == to)
        return;
    const int stored = m_view[size_t(from)];
    emit rowAboutToBeRemoved(from);
    m_view.erase(m_view.begin() + from);
    m_viewIndexValid = false;
    emit rowRemoved(from);
    emit rowAboutToBeInserted(to);
    m_view.insert(m_view.begin() + to, stored);
    m_viewIndexValid = false;
    emit rowInserted(to);
}

// Keys of the rows added here or given another key here, which a page may deliver again. A row
// whose deletion is still pending counts too, so that a page cannot bring it back; a removed one
// does not. Null keys are left out because they identify no row.
QSet<QString> RowSet::addedKeys() const
{
    QSet<QString> held;
    if (m_keyField >= 0)
        for (Bookmark b : m_addedRows) {
            const Row &r = m_rows[size_t(b)];
            if (r.status != RowStatus::Removed && !isNullValue(r.values.at(m_keyField)))
                held.insert(keyText(r.values.at(m_keyField)));
        }
    return held;
}

// Puts a page before the stored rows and answers how many were taken, without those already held.
// Every stored index grows by that number, so bookmarks kept outside from before this call point
// to other rows afterwards.
int RowSet::prependPage(std::vector<QVector<QVariant>> &&rows)
{
    const QSet<QString> held = addedKeys();
    const bool partial = !m_readFields.isEmpty();
    std::vector<Row> fresh;
    fresh.reserve(rows.size());
    for (QVector<QVariant> &values : rows) {
        if (!held.isEmpty() && held.contains(keyText(values.at(m_keyField))))
            continue;
        fresh.push_back(Row{inBlock(std::move(values)), {}, RowStatus::Unchanged, partial});
    }
    m_blockAhead = {};
    const int added = int(fresh.size());
    if (added == 0)
        return 0;
    // The current row's stored index as it will be after the insertion: with 50 rows put in front,
    // index 3 becomes 53. It is worked out before m_rows changes, while m_view still fits the old
    // indexes.
    const Bookmark keep = currentRow() >= 0 ? m_view[size_t(m_pos)] + added : NoBookmark;
    m_rows.insert(m_rows.begin(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    for (Bookmark &b : m_addedRows)
        b += added;
    if (m_filter || !m_sortKeys.isEmpty()) {
        rebuildView(keep, true);
        return added;
    }
    const int current = currentRow();
    emit rowsAboutToBeAppended(0, added - 1);
    for (int &v : m_view)
        v += added;
    std::vector<int> front(static_cast<size_t>(added));
    for (int i = 0; i < added; ++i)
        front[size_t(i)] = i;
    m_view.insert(m_view.begin(), front.begin(), front.end());
    m_viewIndexValid = false;
    // Before the first row stays before it; a current row keeps being current.
    if (m_pos >= 0)
        m_pos += added;
    emit rowsAppended(0, added - 1);
    if (currentRow() != current)
        emit currentChanged(currentRow());
    return added;
}

// Replaces the stored rows by another run of the list and can carry one present row over with its
// status and first values. That row becomes current if the filter shows it. m_addedRows is
// emptied, because its indexes refer to the old rows.
void RowSet::replaceRun(std::vector<QVector<QVariant>> &&rows, Bookmark keep, int keepAt)
{
    emit aboutToReset();
    std::optional<Row> kept;
    if (keep != NoBookmark) {
        const Row &r = storedRow(keep);
        // Out of the blocks, which go with the other rows.
        kept = Row{ownCopy(r.values), ownCopy(r.original), r.status, r.partial};
    }
    clearRows();
    m_addedRows.clear();
    const bool partial = !m_readFields.isEmpty();
    m_rows.reserve(rows.size() + 1);
    Bookmark current = NoBookmark;
    // The kept row takes the place of the incoming row at keepAt, which is not stored: three rows
    // with keepAt 1 give row 0, the kept row, row 2. The loop runs one step past the last row so
    // that keepAt may equal the number of rows; a keepAt out of range puts the kept row last.
    for (size_t i = 0; i <= rows.size(); ++i) {
        if (kept && int(i) == keepAt) {
            current = Bookmark(m_rows.size());
            m_rows.push_back(std::move(*kept));
            kept.reset();
            continue;
        }
        if (i < rows.size())
            m_rows.push_back(Row{inBlock(std::move(rows[i])), {}, RowStatus::Unchanged, partial});
    }
    if (kept) {
        current = Bookmark(m_rows.size());
        m_rows.push_back(std::move(*kept));
    }
    m_blockAhead = {};
    rebuildView(current, current != NoBookmark);
}

int RowSet::totalCount() const
{
    return recordCount() + (m_pager ? m_pager->remaining() : 0);
}

QList<RowSet::Bookmark> RowSet::partialRows() const
{
    QList<Bookmark> out;
    if (m_readFields.isEmpty())
        return out;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].partial)
            out.append(Bookmark(i));
    return out;
}

// Makes the list ready for work that needs it whole, such as a filter, a sort or a search. fields
// names the fields that work reads, and null stands for all of them. The unread rows are fetched
// in either case.
void RowSet::loadFor(const QList<int> *fields)
{
    if (!m_pager)
        return;
    if (!m_pager->atEnd() || !m_pager->atStart()) {
        m_pager->readRest(*this);
        emit rowsRead();
    }
    if (m_readFields.isEmpty())
        return;
    bool whole = fields == nullptr;
    // Partial rows are completed when at least one used field was not read with the pages. If
    // fields 0 and 1 were read, a sort by field 1 needs nothing more, while a filter on field 4
    // completes the rows. An index outside m_readFields counts as read.
    if (fields)
        for (int f : *fields)
            whole = whole || !m_readFields.value(f, true);
    if (!whole)
        return;
    const QList<Bookmark> rows = partialRows();
    if (!rows.isEmpty())
        m_pager->completeRows(*this, rows);
}

// Fetches the missing fields of one partial row when they are first asked for. It is const because
// valueAt is: what the row holds stays the same, more of it is merely in memory.
void RowSet::completeRow(Bookmark b) const
{
    auto *self = const_cast<RowSet *>(this);
    if (m_pager)
        m_pager->completeRows(*self, {b});
    // Still in part: the row is no longer in its table.
    if (self->m_rows[size_t(b)].partial)
        throw DbError(DbError::RowChanged, QStringLiteral("RowSet.Value"),
                      MessageSource::sharedText(QStringLiteral("RowToReadMissing")));
}

// Adds a page behind the stored rows and answers how many were taken. Existing stored indexes do
// not change, so bookmarks stay valid, unlike after prependPage.
int RowSet::appendPage(std::vector<QVector<QVariant>> &&rows)
{
    if (rows.empty())
        return 0;
    // Rows added here (or whose key changed here) may come again: they are not taken twice.
    const QSet<QString> held = addedKeys();
    const bool partial = !m_readFields.isEmpty();
    const size_t firstStored = m_rows.size();
    for (QVector<QVariant> &values : rows) {
        if (!held.isEmpty() && held.contains(keyText(values.at(m_keyField))))
            continue;
        m_rows.push_back(Row{inBlock(std::move(values)), {}, RowStatus::Unchanged, partial});
    }
    m_blockAhead = {};
    const int added = int(m_rows.size() - firstStored);
    if (added == 0)
        return 0;
    if (m_filter || !m_sortKeys.isEmpty()) {
        // Not in load order: the view is built again (the current row stays).
        const Bookmark keep = currentRow() >= 0 ? m_view[size_t(m_pos)] : NoBookmark;
        rebuildView(keep, true);
        return added;
    }
    const int first = recordCount();
    const int current = currentRow();
    emit rowsAboutToBeAppended(first, first + added - 1);
    for (size_t i = firstStored; i < m_rows.size(); ++i)
        m_view.push_back(int(i));
    m_viewIndexValid = false;
    // Past the end stays past the end.
    if (first > 0 && m_pos >= first)
        m_pos += added;
    emit rowsAppended(first, first + added - 1);
    if (currentRow() != current)
        emit currentChanged(currentRow());
    return added;
}

// Gives a partial row its complete values. setValueAt completes a row before it changes it, so no
// value set that way is overwritten here. notify is false for a caller that does not want the view
// told; a field of -1 in rowChanged stands for the whole row.
void RowSet::fillRow(Bookmark b, QVector<QVariant> &&values, bool notify)
{
    Row &r = storedRow(b);
    r.values = std::move(values);
    r.partial = false;
    if (!notify)
        return;
    const int vr = viewRowOf(b);
    if (vr >= 0)
        emit rowChanged(vr, -1);
}

// ---------------------------------------------------------------- fields

const RowSet::Field &RowSet::field(int index) const
{
    if (index < 0 || index >= m_fields.size())
        throw DbError(DbError::FieldNotFound, kSource, MessageSource::sharedText(QStringLiteral("RowSetFieldIndexMissing")).arg(index));
    return m_fields.at(index);
}

int RowSet::fieldIndex(const QString &name) const
{
    // Case folding keeps the length (one unit for one), so names of another length never match.
    for (int i = 0; i < m_fields.size(); ++i) {
        const QString &f = m_fields.at(i).name;
        if (f.size() == name.size() && f.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int RowSet::requireField(const QString &name, const QString &source) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(DbError::FieldNotFound, source.isEmpty() ? QString::fromLatin1(kSource) : source,
                      MessageSource::sharedText(QStringLiteral("RowSetFieldMissing")).arg(name));
    return i;
}

// Compares with regard to case, unlike fieldIndex.
bool RowSet::hasFieldExactly(const QString &name) const
{
    return std::any_of(m_fields.begin(), m_fields.end(), [&](const Field &f) { return f.name == name; });
}

QList<RowSetExpression::FieldInfo> RowSet::fieldInfos() const
{
    QList<RowSetExpression::FieldInfo> out;
    out.reserve(m_fields.size());
    for (const Field &f : m_fields)
        out.append({f.name, f.type});
    return out;
}

// ---------------------------------------------------------------- position

int RowSet::absolutePosition() const
{
    // m_pos runs from -1 (before the first row) through 0 to count - 1 (the rows) to count (past
    // the end). Callers see positions from 1, so m_pos 0 is reported as 1, and an empty view has
    // no known position.
    if (m_view.empty())
        return PosUnknown;
    if (m_pos < 0)
        return PosBOF;
    if (m_pos >= int(m_view.size()))
        return PosEOF;
    return m_pos + 1;
}

void RowSet::setAbsolutePosition(int position)
{
    if (position < 1 || position > recordCount())
        throw DbError(DbError::NoCurrentRow, QStringLiteral("RowSet.AbsolutePosition"),
                      MessageSource::sharedText(QStringLiteral("RowSetPositionOutOfRange")).arg(position).arg(recordCount()));
    setPos(position - 1);
}

// Out-of-range rows are clamped instead of refused: anything below -1 goes before the first row,
// anything above the count goes past the end.
void RowSet::setCurrentRow(int viewRow)
{
    setPos(std::clamp(viewRow, -1, recordCount()));
}

// The signal depends on the current row and not on m_pos, so going from before the first row to
// past the end emits nothing: neither place has a current row.
void RowSet::setPos(int pos)
{
    const int before = currentRow();
    m_pos = pos;
    if (currentRow() != before)
        emit currentChanged(currentRow());
}

void RowSet::moveFirst()
{
    if (!m_view.empty())
        setPos(0);
}

void RowSet::moveLast()
{
    if (!m_view.empty())
        setPos(recordCount() - 1);
}

// Wraps instead of stopping past the end. In a list of five, position 4 goes to 0, and so do the
// place before the first row (-1) and the place past the end (5).
void RowSet::moveNext()
{
    if (m_view.empty())
        return;
    int p = m_pos;
    if (p < recordCount())
        ++p;
    if (p >= recordCount())
        p = 0;
    setPos(p);
}

// The mirror of moveNext: position 0 and the place before the first row go to the last row, and
// the place past the end goes there too.
void RowSet::movePrevious()
{
    if (m_view.empty())
        return;
    int p = m_pos;
    if (p >= 0)
        --p;
    if (p < 0)
        p = recordCount() - 1;
    setPos(p);
}

// Moves n rows from the current position or from the row of a bookmark. Unlike moveNext it does
// not wrap: from position 3 of five rows, n = 10 ends past the end at 5. Without a bookmark,
// moving further out from a place already beyond the rows raises an error, as does n = 0 without a
// current row.
void RowSet::move(int n, std::optional<Bookmark> start)
{
    int from = m_pos;
    if (start) {
        from = viewRowOf(*start);
        if (from < 0)
            throw DbError(DbError::NoCurrentRow, QStringLiteral("RowSet.Move"), MessageSource::sharedText(QStringLiteral("RowSetBookmarkInvalid")));
    } else {
        if (n > 0 && eof())
            throw noCurrentRow("RowSet.Move");
        if (n < 0 && bof())
            throw noCurrentRow("RowSet.Move");
        if (n == 0 && currentRow() < 0)
            throw noCurrentRow("RowSet.Move");
    }
    // Added in 64 bits, because a large n would overflow an int before the range is checked.
    const qint64 target = qint64(from) + n;
    if (target < 0)
        setPos(-1);
    else if (target >= recordCount())
        setPos(recordCount());
    else
        setPos(int(target));
}

RowSet::Bookmark RowSet::bookmark() const
{
    requireCurrent("RowSet.Bookmark");
    return m_view[size_t(m_pos)];
}

RowSet::Bookmark RowSet::bookmarkAt(int viewRow) const
{
    if (viewRow < 0 || viewRow >= recordCount())
        throw noCurrentRow("RowSet.Bookmark");
    return m_view[size_t(viewRow)];
}

void RowSet::setBookmark(Bookmark b)
{
    const int row = viewRowOf(b);
    if (row < 0)
        throw DbError(DbError::NoCurrentRow, QStringLiteral("RowSet.Bookmark"), MessageSource::sharedText(QStringLiteral("RowSetBookmarkInvalid")));
    setPos(row);
}

// Builds the inverse of m_view on demand, with the view row for each stored row and -1 for a
// hidden one: the view 2, 0 over three stored rows gives 1, -1, 0. Code that changes m_view or
// adds stored rows must clear m_viewIndexValid, or viewRowOf answers from the old index.
void RowSet::indexView() const
{
    if (m_viewIndexValid)
        return;
    m_viewIndex.assign(m_rows.size(), -1);
    for (size_t i = 0; i < m_view.size(); ++i)
        m_viewIndex[size_t(m_view[i])] = int(i);
    m_viewIndexValid = true;
}

int RowSet::viewRowOf(Bookmark b) const
{
    if (b < 0 || b >= qint64(m_rows.size()))
        return -1;
    indexView();
    return m_viewIndex[size_t(b)];
}

void RowSet::requireCurrent(const char *source) const
{
    if (currentRow() < 0)
        throw noCurrentRow(source);
}

// ---------------------------------------------------------------- values

QVariant RowSet::value(int field) const
{
    requireCurrent("RowSet.Value");
    return valueAt(m_pos, field);
}

const QVariant &RowSet::valueAt(int viewRow, int field) const
{
    if (viewRow < 0 || viewRow >= recordCount())
        throw noCurrentRow("RowSet.Value");
    if (field < 0 || field >= m_fields.size())
        throw DbError(DbError::FieldNotFound, kSource, MessageSource::sharedText(QStringLiteral("RowSetFieldIndexMissing")).arg(field));
    const int stored = m_view[size_t(viewRow)];
    const Row &row = m_rows[size_t(stored)];
    // Fields that came with the page are answered from memory; the first access to another field
    // of a partial row reads the row complete. The reference handed out is good only until the
    // row's values change or the row goes.
    if (row.partial && !m_readFields.at(field)) [[unlikely]]
        completeRow(stored);
    return row.values.at(field);
}

// Keeps the first values at the first change, so later changes do not overwrite them and
// cancelUpdate returns to what was loaded. A new row keeps its status and gets no first values.
// When the values lie in a block, the copy goes on pointing there while the next write gives the
// row its own buffer.
void RowSet::markChanged(Row &row)
{
    if (row.status == RowStatus::Unchanged) {
        row.original = row.values;   // shares the data until the first write
        row.status = RowStatus::Modified;
    }
}

void RowSet::setValue(int field, const QVariant &v)
{
    requireCurrent("RowSet.SetValue");
    setValueAt(m_pos, field, v);
}

void RowSet::setValueAt(int viewRow, int field, const QVariant &v)
{
    if (viewRow < 0 || viewRow >= recordCount())
        throw noCurrentRow("RowSet.SetValue");
    if (field < 0 || field >= m_fields.size())
        throw DbError(DbError::FieldNotFound, kSource, MessageSource::sharedText(QStringLiteral("RowSetFieldIndexMissing")).arg(field));
    const int stored = m_view[size_t(viewRow)];
    if (m_rows[size_t(stored)].partial)
        completeRow(stored);   // a changed row is whole: its first values are all known
    Row &row = m_rows[size_t(stored)];
    markChanged(row);
    row.values[field] = v;
    emit rowChanged(viewRow, field);
}

// ---------------------------------------------------------------- changes

void RowSet::addNew()
{
    if (!m_open)
        throw DbError(DbError::Other, QStringLiteral("RowSet.AddNew"), MessageSource::sharedText(QStringLiteral("RowSetNotOpen")));
    // A new row starts with an empty value in each field and goes to the end of the view, whatever
    // filter or sort is in force; placeRow or refreshView puts it in its place later.
    Row row;
    row.values.resize(m_fields.size());
    row.status = RowStatus::New;
    emit rowAboutToBeInserted(recordCount());
    m_rows.push_back(std::move(row));
    // Once the row is in the table, a later page may contain it, and this entry is how addedKeys
    // recognises it. A list without a pager reads no pages and needs no entry.
    if (m_pager)
        m_addedRows.push_back(Bookmark(m_rows.size() - 1));
    m_view.push_back(int(m_rows.size() - 1));
    m_viewIndexValid = false;
    const int at = recordCount() - 1;
    emit rowInserted(at);
    setPos(at);
}

// Hides the current row. A new row was never in the table and becomes Removed, with nothing left
// to write; other rows become Deleted and stay pending until acceptRow. An empty view is ignored,
// but a position off the rows raises an error.
void RowSet::deleteCurrent()
{
    if (m_view.empty())
        return;
    requireCurrent("RowSet.Delete");
    const int at = m_pos;
    Row &row = m_rows[size_t(m_view[size_t(at)])];
    row.status = row.status == RowStatus::New ? RowStatus::Removed : RowStatus::Deleted;
    emit rowAboutToBeRemoved(at);
    m_view.erase(m_view.begin() + at);
    m_viewIndexValid = false;
    emit rowRemoved(at);
    // the following row takes the place (EOF after the last row)
    m_pos = at;
    emit currentChanged(currentRow());
}

void RowSet::cancelUpdate()
{
    requireCurrent("RowSet.CancelUpdate");
    const int at = m_pos;
    Row &row = m_rows[size_t(m_view[size_t(at)])];
    if (row.status == RowStatus::New) {
        deleteCurrent();
        // Dropping a new row at the end leaves the position past the end, so the last remaining
        // row is made current instead.
        if (eof() && !m_view.empty())
            setPos(recordCount() - 1);
        return;
    }
    if (row.status == RowStatus::Modified) {
        row.values = row.original;
        row.original.clear();
        row.status = RowStatus::Unchanged;
        emit rowChanged(at, -1);
    }
}

RowSet::RowStatus RowSet::status() const
{
    requireCurrent("RowSet.Status");
    return m_rows[size_t(m_view[size_t(m_pos)])].status;
}

RowSet::RowStatus RowSet::statusOf(Bookmark b) const
{
    return storedRow(b).status;
}

// Finds hidden rows too, which saving needs because a deleted row is no longer in the view. An
// index outside m_rows raises an error.
RowSet::Row &RowSet::storedRow(Bookmark b)
{
    if (b < 0 || b >= qint64(m_rows.size()))
        throw DbError(DbError::NoCurrentRow, kSource, MessageSource::sharedText(QStringLiteral("RowSetBookmarkInvalid")));
    return m_rows[size_t(b)];
}

const RowSet::Row &RowSet::storedRow(Bookmark b) const
{
    return const_cast<RowSet *>(this)->storedRow(b);
}

// The rows that still have to be written, in stored order and regardless of filter and sort.
// Removed rows are left out, since their deletion is done or was never needed.
QList<RowSet::Bookmark> RowSet::pendingRows() const
{
    QList<Bookmark> out;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const RowStatus s = m_rows[i].status;
        if (s == RowStatus::New || s == RowStatus::Modified || s == RowStatus::Deleted)
            out.append(Bookmark(i));
    }
    return out;
}

bool RowSet::hasPendingChanges() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row &r) {
        return r.status == RowStatus::New || r.status == RowStatus::Modified || r.status == RowStatus::Deleted;
    });
}

QVector<QVariant> RowSet::rowValues(Bookmark b) const
{
    return ownCopy(storedRow(b).values);
}

QVector<QVariant> RowSet::originalValues(Bookmark b) const
{
    const Row &r = storedRow(b);
    // Only changed rows carry first values; for the others the present values are the answer.
    return ownCopy(r.original.isEmpty() ? r.values : r.original);
}

// Marks a row's change as written: Deleted becomes Removed, other rows become Unchanged, and the
// first values are dropped. The key comparison has to come before that, since it needs both the
// status and the first values.
void RowSet::acceptRow(Bookmark b)
{
    Row &r = storedRow(b);
    // A row whose key moved past the rows read may come again with a later page.
    if (m_pager && r.status == RowStatus::Modified && m_keyField >= 0
        && !sameKey(r.values.at(m_keyField), r.original.value(m_keyField)))
        m_addedRows.push_back(b);
    if (r.status == RowStatus::Deleted)
        r.status = RowStatus::Removed;
    else if (r.status != RowStatus::Removed)
        r.status = RowStatus::Unchanged;
    r.original.clear();
}

// Takes over the fields marked in "which", leaving status and first values untouched. Copying
// stops at the shortest of the three lists.
void RowSet::refreshRow(Bookmark b, const QVector<QVariant> &values, const QVector<bool> &which)
{
    Row &r = storedRow(b);
    bool any = false;
    for (int i = 0; i < values.size() && i < r.values.size() && i < which.size(); ++i) {
        if (which.at(i)) {
            r.values[i] = values.at(i);
            any = true;
        }
    }
    const int vr = viewRowOf(b);
    if (any && vr >= 0)
        emit rowChanged(vr, -1);
}

// The copies own their data, so the snapshot stays usable after the row has changed or its block
// has been released.
RowSet::RowSnapshot RowSet::snapshot(Bookmark b) const
{
    const Row &r = storedRow(b);
    return RowSnapshot{ownCopy(r.values), ownCopy(r.original), r.status, r.partial};
}

// Puts rows back as their snapshots had them. The bookmarks must still mean the same rows, so no
// page may have been put in front in between. If a row changes between shown and hidden, as when a
// deletion is taken back, the view is built again; otherwise rowChanged is enough.
void RowSet::restore(const QList<QPair<Bookmark, RowSnapshot>> &rows)
{
    if (rows.isEmpty())
        return;
    bool viewChanges = false;
    for (const auto &[b, snap] : rows) {
        Row &r = storedRow(b);
        const bool wasVisible = visibleStatus(r.status);
        r.values = snap.values;
        r.original = snap.original;
        r.status = snap.status;
        r.partial = snap.partial;
        if (wasVisible != visibleStatus(r.status))
            viewChanges = true;
    }
    if (viewChanges) {
        // rows come back into (or leave) the view: rebuild it, keeping the current row
        const Bookmark keep = currentRow() >= 0 ? m_view[size_t(m_pos)] : NoBookmark;
        rebuildView(keep, true);
    } else {
        for (const auto &entry : rows) {
            const int vr = viewRowOf(entry.first);
            if (vr >= 0)
                emit rowChanged(vr, -1);
        }
    }
}

// ---------------------------------------------------------------- filter, sort, find

void RowSet::setFilter(const QString &condition)
{
    // Parsing and loading come before m_filter is set, so a condition with an error raises while
    // the old filter stays in force. A condition that yields no predicate turns the filter off.
    // The first shown row becomes current, whereas setSort keeps the current row.
    QList<int> used;
    RowSetExpression::Predicate p =
        RowSetExpression::parseCondition(condition, fieldInfos(), QStringLiteral("RowSet.Filter"), &used);
    if (p)
        loadFor(&used);
    m_filter = std::move(p);
    m_filterText = m_filter ? condition : QString();
    rebuildView(NoBookmark, false);
}

void RowSet::setFilter(RowSetExpression::Predicate predicate, const QString &description)
{
    if (predicate)
        loadFor(nullptr);   // a predicate may read any field
    m_filter = std::move(predicate);
    m_filterText = m_filter ? description : QString();
    rebuildView(NoBookmark, false);
}

void RowSet::setSort(const QString &sortText)
{
    const QList<RowSetExpression::SortKey> keys =
        RowSetExpression::parseSort(sortText, fieldInfos(), QStringLiteral("RowSet.Sort"));
    if (!keys.isEmpty()) {
        QList<int> used;
        for (const RowSetExpression::SortKey &k : keys)
            used.append(k.field);
        loadFor(&used);
    }
    m_sortKeys = keys;
    m_sortText = m_sortKeys.isEmpty() ? QString() : sortText;
    // Taken after loadFor, because loading may put rows in front and shift the stored indexes.
    // Without sort keys the rebuilt view falls back to stored order.
    const Bookmark keep = currentRow() >= 0 ? m_view[size_t(m_pos)] : NoBookmark;
    rebuildView(keep, true);
}

void RowSet::refreshView()
{
    const Bookmark keep = currentRow() >= 0 ? m_view[size_t(m_pos)] : NoBookmark;
    rebuildView(keep, true);
}

// Answers the first matching view row at or after "from", or -1, and leaves the position alone.
// Only rows that pass the filter are searched, and an empty condition raises an error.
int RowSet::findRow(const QString &condition, int from) const
{
    QList<int> used;
    const RowSetExpression::Predicate p =
        RowSetExpression::parseCondition(condition, fieldInfos(), QStringLiteral("RowSet.Find"), &used);
    if (!p)
        throw DbError(DbError::Other, QStringLiteral("RowSet.Find"), MessageSource::sharedText(QStringLiteral("RowSetFindEmpty")));
    // Finding is over the whole list, as a filter is.
    const_cast<RowSet *>(this)->loadFor(&used);
    for (int i = std::max(0, from); i < recordCount(); ++i)
        if (p(m_rows[size_t(m_view[size_t(i)])].values))
            return i;
    return -1;
}

// Makes the first match current and answers its position counted from 1. Without a match the
// answer is -1 and the first row is current.
int RowSet::find(const QString &condition)
{
    const int row = findRow(condition, 0);   // parse errors raise before anything moves
    moveFirst();
    if (row >= 0) {
        setPos(row);
        return row + 1;
    }
    // not found: past the end, which wraps to the first row
    return -1;
}

// Builds m_view from the stored rows: deleted rows and those the filter rejects are left out, then
// the rest is sorted. "keep" is a stored index, which survives the reordering; if that row is no
// longer shown, or nothing is to be kept, the first row becomes current.
void RowSet::rebuildView(Bookmark keep, bool keepPosition)
{
    emit aboutToReset();
    m_view.clear();
    m_view.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row &r = m_rows[i];
        if (!visibleStatus(r.status))
            continue;
        if (m_filter && !m_filter(r.values))
            continue;
        m_view.push_back(int(i));
    }
    applySort();
    m_viewIndexValid = false;
    int pos = 0;
    if (keepPosition && keep != NoBookmark) {
        const int vr = viewRowOf(keep);
        if (vr >= 0)
            pos = vr;
    }
    m_pos = pos;
    emit reset();
    emit currentChanged(currentRow());
}

namespace {
// One value of a sort key, made once per sort so that comparing two rows touches neither a
// QVariant nor, in the common case, the text's own storage: a text carries its first twelve
// case-folded units packed so that a smaller key means an earlier text. The values of the first
// sort key are sorted in place (contiguous, so the merge passes stream through memory); further
// keys are looked up by the row's place in the unsorted view.
constexpr int kPrefixWords = 3;
// Each 64-bit word holds four 16-bit units, so three words cover twelve.
constexpr int kPrefixUnits = kPrefixWords * 4;

struct SortValue {
    quint64 key[kPrefixWords];   // text: folded prefix; number: the double's bits
    const QVariant *var;
    qint32 index;                // place in the view before sorting
    quint16 shortLength;         // text: its length when it fits the prefix, else 0xFFFF
    quint8 cls;                  // 0 null, 1 number, 2 text, 3 other
};

inline double numberOf(const SortValue &v) { return std::bit_cast<double>(v.key[0]); }

// Sorts the value into a class and prepares its quick key. A type with no quick key stays class 3,
// which compareSort hands to compareValues. The result points at v, so the row's values must not
// change while it is in use.
SortValue sortValue(const QVariant &v, qint32 index)
{
    SortValue out{{0, 0, 0}, &v, index, 0, 3};
    if (isNullValue(v)) {
        out.cls = 0;
        return out;
    }
    const int id = v.metaType().id();
    if (id == QMetaType::QString) {
        const QString *s = static_cast<const QString *>(v.constData());
        out.cls = 2;
        for (int w = 0; w < kPrefixWords; ++w)
            out.key[w] = RowSetExpression::textPrefixKey(*s, w * 4);
        // A text of 3 units gets 3, one of 13 gets 0xFFFF, which tells compareSort that the prefix
        // does not hold the whole text.
        out.shortLength = s->size() <= kPrefixUnits ? quint16(s->size()) : quint16(0xFFFF);
        return out;
    }
    auto number = [&](double d) {
        out.cls = 1;
        out.key[0] = std::bit_cast<quint64>(d);
        return out;
    };
    switch (id) {
    case QMetaType::Int: return number(double(*static_cast<const int *>(v.constData())));
    case QMetaType::Double: return number(*static_cast<const double *>(v.constData()));
    default: break;
    }
    if (RowSetExpression::isNumericType(v.metaType()) && id != QMetaType::LongLong && id != QMetaType::ULongLong)
        return number(v.toDouble());
    if (id == QMetaType::LongLong) {
        const qlonglong x = v.toLongLong();
        // A double holds whole numbers exactly up to 2^53. Beyond that, neighbours such as 2^53
        // and 2^53 + 1 would turn into the same key, so larger values keep class 3.
        if (x > -(1LL << 53) && x < (1LL << 53))
            return number(double(x));
    }
    return out;
}

inline void prefetchText(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QString)
        __builtin_prefetch(static_cast<const QString *>(v.constData())->constData());
}

// Negative, zero or positive for earlier, equal or later in ascending order. Nulls come before
// everything else and tie with each other; a descending key turns this round and puts them last.
inline int compareSort(const SortValue &a, const SortValue &b)
{
    if (a.cls == 2 && b.cls == 2) {
        // most texts differ in their first characters: decide on the keys without touching them
        for (int w = 0; w < kPrefixWords; ++w)
            if (a.key[w] != b.key[w])
                return a.key[w] < b.key[w] ? -1 : 1;
        // equal folded prefixes and both texts within them: the shorter one comes first
        if (a.shortLength != 0xFFFF && b.shortLength != 0xFFFF)
            return a.shortLength == b.shortLength ? 0 : (a.shortLength < b.shortLength ? -1 : 1);
        return RowSetExpression::compareText(*static_cast<const QString *>(a.var->constData()),
                                             *static_cast<const QString *>(b.var->constData()));
    }
    if (a.cls == 0 || b.cls == 0)
        return a.cls == b.cls ? 0 : (a.cls == 0 ? -1 : 1);
    if (a.cls == 1 && b.cls == 1) {
        const double x = numberOf(a), y = numberOf(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return RowSetExpression::compareValues(*a.var, *b.var);
}
} // namespace

void RowSet::applySort()
{
    if (m_sortKeys.isEmpty() || m_view.size() < 2)
        return;
    const size_t n = m_view.size();
    const size_t nk = size_t(m_sortKeys.size());
    // keys[0] is sorted itself; keys[1..] stay in view order and are reached through index
    std::vector<std::vector<SortValue>> keys(nk);
    std::vector<int> fields(nk);
    for (size_t k = 0; k < nk; ++k) {
        fields[k] = m_sortKeys.at(qsizetype(k)).field;
        keys[k].reserve(n);
    }
    // The rows and their texts lie all over the heap: ask for them well before they are read, the
    // values two steps ahead and the texts they hold one step ahead, so the waits overlap.
    constexpr size_t ahead = 8;
    auto valuesOf = [&](size_t i) { return m_rows[size_t(m_view[i])].values.constData(); };
    // The main loop asks for row i + 16 and the texts of row i + 8, so it never asks for the
    // values of rows 0 to 15 or the texts of rows 0 to 7. These two loops do.
    for (size_t i = 0; i < std::min(n, 2 * ahead); ++i)
        for (const int f : fields)
            __builtin_prefetch(valuesOf(i) + f);
    for (size_t i = 0; i < std::min(n, ahead); ++i)
        for (const int f : fields)
            prefetchText(valuesOf(i)[f]);
    for (size_t i = 0; i < n; ++i) {
        if (i + 2 * ahead < n)
            for (const int f : fields)
                __builtin_prefetch(valuesOf(i + 2 * ahead) + f);
        if (i + ahead < n)
            for (const int f : fields)
                prefetchText(valuesOf(i + ahead)[f]);
        const QVariant *values = valuesOf(i);
        for (size_t k = 0; k < nk; ++k)
            keys[k].push_back(sortValue(values[fields[k]], qint32(i)));
    }
    std::vector<bool> desc;
    for (const auto &k : m_sortKeys)
        desc.push_back(k.descending);
    const bool desc0 = desc[0];
    // Stable, and false for ties in both directions, so rows equal in every key keep their stored
    // order under a descending key as well.
    std::stable_sort(keys[0].begin(), keys[0].end(), [&](const SortValue &x, const SortValue &y) {
        int c = compareSort(x, y);
        if (c != 0)
            return desc0 ? c > 0 : c < 0;
        for (size_t k = 1; k < nk; ++k) {
            const SortValue *col = keys[k].data();
            // Only keys[0] is being reordered. Further keys are still in the order of the unsorted
            // view, so they are reached through the index each value carries.
            c = compareSort(col[x.index], col[y.index]);
            if (c != 0)
                return desc[k] ? c > 0 : c < 0;
        }
        return false;
    });
    std::vector<int> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = m_view[size_t(keys[0][i].index)];
    m_view.swap(sorted);
}

// Finds a row's place by halving the view, which must already be in order apart from this row. The
// row itself is left out of the count, because its old place says nothing about the new one.
// Without sort keys the order is that of the key field, so m_keyField must then be set.
int RowSet::placeInView(int stored) const
{
    const QVector<QVariant> &values = m_rows[size_t(stored)].values;
    const int own = viewRowOf(stored);
    const int n = recordCount() - (own >= 0 ? 1 : 0);
    auto at = [&](int i) -> const QVector<QVariant> & {
        // Steps over the row's own entry: if it stands at view row 2, places 0 and 1 are view rows
        // 0 and 1, and place 2 is view row 3.
        return m_rows[size_t(m_view[size_t(own >= 0 && i >= own ? i + 1 : i)])].values;
    };
    // Negative when the row comes before the other one.
    auto compare = [&](const QVector<QVariant> &other) {
        if (m_sortKeys.isEmpty())
            return RowSetExpression::compareText(keyText(values.at(m_keyField)), keyText(other.at(m_keyField)));
        for (const RowSetExpression::SortKey &k : m_sortKeys) {
            const int c = compareSort(sortValue(values.at(k.field), 0), sortValue(other.at(k.field), 0));
            if (c != 0)
                return k.descending ? -c : c;
        }
        return 0;
    };
    // After the rows it ties with, as a stable sort leaves a row that came last.
    int lo = 0, hi = n;
    // Ends behind equal rows. For 20 among 10, 20, 20, 30 the middle is place 2, a tie, so lo
    // becomes 3; then 30 is later, hi becomes 3, and the answer is 3.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (compare(at(mid)) < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// An estimate built from capacities and text lengths. Blocks count in full, including places not
// yet used.
qint64 RowSet::approximateBytes() const
{
    qint64 bytes = qint64(m_rows.capacity() * sizeof(Row)) + qint64(m_view.capacity() * sizeof(int));
    for (const auto &block : m_blocks)
        bytes += block->capacity() * qint64(sizeof(QVariant));
    for (const Row &r : m_rows) {
        // Values that lie in a block were counted with it above; a row that was written to or
        // completed has a buffer of its own, added here.
        if (!pointsIntoBlock(r.values))
            bytes += r.values.capacity() * qint64(sizeof(QVariant)) + 16;
        for (const QVariant &v : r.values) {
            // texts read from the database share blocks of their own: counted by their length
            if (v.metaType().id() == QMetaType::QString)
                bytes += static_cast<const QString *>(v.constData())->size() * 2 + 16;
            else if (v.metaType().id() == QMetaType::QByteArray)
                bytes += static_cast<const QByteArray *>(v.constData())->capacity() + 16;
        }
    }
    return bytes;
}
