#pragma once
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <vector>

class RowSet;

// What the upkeep of a rate set reads on every edit, kept in step with its rows so that an edit
// costs the rows it changed rather than the whole set: the rows of each group (by the group cell's
// text) and the chosen counts summed by the type cell's text. It follows the row set's signals: a
// changed cell updates its own row's part of the sums; a group cell changed, or rows added,
// removed, filtered, sorted or reloaded, make it read the set again when it is next asked.
class RateGridIndex {
public:
    // A cell's count as the totals take it.
    using Count = qint64 (*)(const QVariant &);
    // The counts by type: counts[i] is the sum over the rows whose type cell reads types[i].
    struct TypeCounts {
        std::vector<QString> types;
        std::vector<qint64> counts;
    };

    explicit RateGridIndex(RowSet *rs);
    ~RateGridIndex();
    RateGridIndex(const RateGridIndex &) = delete;
    RateGridIndex &operator=(const RateGridIndex &) = delete;

    RowSet *rowSet() const { return m_rowSet; }
    // The view rows whose groupField cell reads `group` as text, in view order.
    const std::vector<int> &groupRows(int groupField, const QString &group);
    // The cells of countFields, each through `count`, summed over the view rows by the text of the
    // row's typeField cell (NzText).
    const TypeCounts &countsByType(int typeField, const QList<int> &countFields, Count count);

private:
    void forget();
    void rowChanged(int row, int field);
    void readRow(int row, int &slot, qint64 &count);
    int slotOf(const QString &type);

    QPointer<RowSet> m_rowSet;
    QList<QMetaObject::Connection> m_connections;

    // Groups: text -> view rows; valid while m_groupField >= 0.
    int m_groupField = -1;
    QHash<QString, std::vector<int>> m_groups;

    // Sums: valid while m_typeField >= 0.
    int m_typeField = -1;
    QList<int> m_countFields;
    Count m_count = nullptr;
    struct RowPart {
        int slot;        // index into m_sums.types
        qint64 count;
    };
    std::vector<RowPart> m_rows;   // by view row
    TypeCounts m_sums;
    QHash<QString, int> m_slots;   // type text -> index into m_sums
};
