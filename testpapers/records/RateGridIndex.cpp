/*
 * Answers two questions about a grid without rescanning it each time: which rows belong to a
 * group, and how many questions each type has. Both answers are built on the first request and
 * kept until the fields asked for differ or the grid changes. Signals from the row set drive this:
 * a reset, insertion, removal or append drops everything, while a change to a single row corrects
 * the type sums in place.
 */
#include "RateGridIndex.h"

#include "RowSet.h"
#include "TextHelpers.h"

RateGridIndex::RateGridIndex(RowSet *rs) : m_rowSet(rs)
{
    if (!rs)
        return;
    auto forget = [this] { this->forget(); };
    m_connections << QObject::connect(rs, &RowSet::aboutToReset, rs, forget);
    m_connections << QObject::connect(rs, &RowSet::reset, rs, forget);
    m_connections << QObject::connect(rs, &RowSet::rowInserted, rs, forget);
    m_connections << QObject::connect(rs, &RowSet::rowRemoved, rs, forget);
    m_connections << QObject::connect(rs, &RowSet::rowsAppended, rs, forget);
    m_connections << QObject::connect(rs, &RowSet::rowChanged, rs, [this](int row, int field) { rowChanged(row, field); });
}

RateGridIndex::~RateGridIndex()
{
    // The handlers capture this object but are tied to the row set, so they must be cut before the
    // object goes.
    for (const auto &c : std::as_const(m_connections))
        QObject::disconnect(c);
}

void RateGridIndex::forget()
{
    // A field of -1 marks an answer as not built, which makes the next request read the grid
    // again.
    m_groupField = -1;
    m_groups.clear();
    m_typeField = -1;
    m_rows.clear();
    m_sums = {};
    m_slots.clear();
}

const std::vector<int> &RateGridIndex::groupRows(int groupField, const QString &group)
{
    static const std::vector<int> none;
    if (!m_rowSet)
        return none;
    if (m_groupField != groupField) {
        m_groups.clear();
        const int rows = m_rowSet->recordCount();
        // Rows are added in ascending order, so each group lists them as the grid does. The
        // returned reference holds only until the groups are next dropped or rebuilt.
        for (int r = 0; r < rows; ++r)
            m_groups[m_rowSet->valueAt(r, groupField).toString()].push_back(r);
        m_groupField = groupField;
    }
    const auto it = m_groups.constFind(group);
    return it == m_groups.constEnd() ? none : *it;
}

// Gives each type a fixed position in the sums, in order of first appearance, starting at zero.
int RateGridIndex::slotOf(const QString &type)
{
    auto it = m_slots.constFind(type);
    if (it == m_slots.constEnd()) {
        it = m_slots.insert(type, int(m_sums.types.size()));
        m_sums.types.push_back(type);
        m_sums.counts.push_back(0);
    }
    return *it;
}

void RateGridIndex::readRow(int row, int &slot, qint64 &count)
{
    slot = slotOf(NzText(m_rowSet->valueAt(row, m_typeField)));
    count = 0;
    for (int f : std::as_const(m_countFields))
        count += m_count(m_rowSet->valueAt(row, f));
}

const RateGridIndex::TypeCounts &RateGridIndex::countsByType(int typeField, const QList<int> &countFields, Count count)
{
    if (!m_rowSet)
        return m_sums = {};
    if (m_typeField != typeField || m_countFields != countFields || m_count != count) {
        m_sums = {};
        m_slots.clear();
        m_rows.clear();
        m_countFields = countFields;
        m_count = count;
        // Set before the loop, because reading a row takes the type from this field.
        m_typeField = typeField;
        const int rows = m_rowSet->recordCount();
        m_rows.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            RowPart part{};
            readRow(r, part.slot, part.count);
            m_sums.counts[size_t(part.slot)] += part.count;
            m_rows.push_back(part);
        }
    }
    return m_sums;
}

void RateGridIndex::rowChanged(int row, int field)
{
    // A negative field counts as a change to any field.
    if (m_groupField >= 0 && (field < 0 || field == m_groupField)) {
        m_groupField = -1;
        m_groups.clear();
    }
    if (m_typeField < 0 || (field >= 0 && field != m_typeField && !m_countFields.contains(field)))
        return;
    if (row < 0 || size_t(row) >= m_rows.size()) {
        forget();
        return;
    }
    RowPart &part = m_rows[size_t(row)];
    // Takes the row's old share out before reading it anew. If a row of 3 moves from type A with
    // 10 to type B with 4, A drops to 7 and B rises to 7. A type left without rows stays listed
    // with 0.
    m_sums.counts[size_t(part.slot)] -= part.count;
    readRow(row, part.slot, part.count);
    m_sums.counts[size_t(part.slot)] += part.count;
}
