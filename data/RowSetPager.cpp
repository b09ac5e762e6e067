#include "RowSetPager.h"
#include "DbError.h"
#include "MessageSource.h"
#include "RowSetSql.h"
#include "SqlDialect.h"
#include "clsConnection.h"

#include <QHash>
#include <algorithm>
#include <QSqlError>
#include <QSqlRecord>

namespace RowSetSql {

namespace {

QString keyText(const QVariant &v)
{
    return RowSetExpression::isNullValue(v) ? QString() : v.toString();
}

QString whereOf(const PagedList &list)
{
    return list.where.trimmed().isEmpty() ? QString() : QStringLiteral(" where (%1)").arg(list.where);
}

class ListPager final : public RowSet::Pager {
public:
    ListPager(PagedList list, QString source, const QString &keyOrder)
        : m_list(std::move(list)), m_source(std::move(source))
    {
        const QString from = QStringLiteral("select %1 from %2 where ").arg(m_list.listFields, m_list.table);
        const QString cond = m_list.where.trimmed().isEmpty() ? QString() : QStringLiteral("(%1) and ").arg(m_list.where);
        const QString whole = whereOf(m_list);
        const QString up = QStringLiteral(" order by ") + keyOrder;
        const QString down = up + QStringLiteral(" desc");
        m_first = firstPageStatement(m_list, keyOrder);
        m_last = QStringLiteral("select %1 from %2%3%4 limit ?").arg(m_list.listFields, m_list.table, whole, down);
        m_next = from + cond + keyOrder + QStringLiteral(" > ?") + up + QStringLiteral(" limit ?");
        m_from = from + cond + keyOrder + QStringLiteral(" >= ?") + up + QStringLiteral(" limit ?");
        m_before = from + cond + keyOrder + QStringLiteral(" < ?") + down + QStringLiteral(" limit ?");
        m_rest = from + cond + keyOrder + QStringLiteral(" > ?") + up;
        m_restBefore = from + cond + keyOrder + QStringLiteral(" < ?") + up;
        const QString counted = m_list.countTable.isEmpty() ? m_list.table : m_list.countTable;
        m_count = QStringLiteral("select count(*), max(%1) from %2%3").arg(keyOrder, counted, whole);
        m_countAfter = QStringLiteral("select count(*), max(%1) from %2 where ").arg(keyOrder, counted) + cond + keyOrder
            + QStringLiteral(" > ?");
        m_countAfterBut = QStringLiteral("select sum(case when %1 <> ? then 1 else 0 end), max(%1) from %2 where ")
                              .arg(keyOrder, counted)
            + cond + keyOrder + QStringLiteral(" > ?");
        m_wholeRow = QStringLiteral("select %1 from %2 where %3 = ?").arg(m_list.fullFields, m_list.table, m_list.key);
        m_wholeList = QStringLiteral("select %1 from %2%3").arg(m_list.fullFields, m_list.table, whole);
    }

    // The first page and the count, on the open connection; the rows go in through appendLoadedRow.
    void readFirst(RowSet &rs)
    {
        clsConnection &c = connection();
        QVariantList params = m_list.params;
        params << m_list.pageRows;
        std::vector<QVector<QVariant>> rows = read(c, m_first, params, rs);
        const int n = int(rows.size());
        m_firstKey = n > 0 ? rows.front().at(m_keyField) : QVariant();
        m_counted = n > 0 ? rows.back().at(m_keyField) : QVariant();
        for (auto &r : rows)
            rs.appendLoadedRow(std::move(r));
        m_atStart = true;
        m_atEnd = n < m_list.pageRows;
        m_remaining = 0;
        if (!m_atEnd) {
            const Counted all = count(c, m_count, m_list.params);
            m_remaining = std::max(0, all.rows - n);
        }
    }

    // The fields the list's statement reads.
    const QVector<bool> &readFields() const { return m_read; }

    bool atEnd() const override { return m_atEnd; }
    bool atStart() const override { return m_atStart; }
    bool canReadMore() const override
    {
        // A page read by the grid never starts while another operation waits for a lock.
        return !m_atEnd && !m_failed && !(g_Connection && g_Connection->isBusy());
    }
    bool canReadBefore() const override
    {
        return !m_atStart && !m_failed && !(g_Connection && g_Connection->isBusy());
    }
    int remaining() const override { return m_atEnd && m_atStart ? 0 : m_remaining; }

    void readMore(RowSet &rs) override
    {
        page([&](clsConnection &c) {
            QVariantList params = m_list.params;
            params << m_lastKey << m_list.pageRows;
            std::vector<QVector<QVariant>> rows = read(c, m_next, params, rs);
            const bool last = int(rows.size()) < m_list.pageRows;
            append(rs, std::move(rows), last);
        });
    }

    void readBefore(RowSet &rs) override
    {
        page([&](clsConnection &c) {
            QVariantList params = m_list.params;
            params << m_firstKey << m_list.pageRows;
            std::vector<QVector<QVariant>> rows = read(c, m_before, params, rs, false);
            const bool first = int(rows.size()) < m_list.pageRows;
            std::reverse(rows.begin(), rows.end());
            prepend(rs, std::move(rows), first);
        });
    }

    void readRest(RowSet &rs) override
    {
        withConnection([&](clsConnection &c) {
            if (!m_atStart) {
                QVariantList params = m_list.params;
                params << m_firstKey;
                prepend(rs, read(c, m_restBefore, params, rs, false), true);
            }
            if (!m_atEnd) {
                QVariantList params = m_list.params;
                params << m_lastKey;
                append(rs, read(c, m_rest, params, rs), true);
            }
        });
    }

    void readAround(RowSet &rs, const QVariant &key, RowSet::Bookmark keep) override
    {
        const int shown = rs.totalCount();
        withConnection([&](clsConnection &c) {
            if (RowSetExpression::isNullValue(key)) {
                QVariantList params = m_list.params;
                params << m_list.pageRows;
                std::vector<QVector<QVariant>> rows = read(c, m_first, params, rs);
                m_atEnd = int(rows.size()) < m_list.pageRows;
                replace(c, rs, std::move(rows), true, shown, RowSet::NoBookmark, 0);
                return;
            }
            // Half a page before the key, the key and what follows it: the grid shows the row with
            // the rows around it, and the next pages either way come as it scrolls.
            const int half = std::max(1, m_list.pageRows / 2);
            QVariantList params = m_list.params;
            params << key << half;
            std::vector<QVector<QVariant>> before = read(c, m_before, params, rs, false);
            const bool atStart = int(before.size()) < half;
            std::reverse(before.begin(), before.end());
            params = m_list.params;
            params << key << m_list.pageRows;
            std::vector<QVector<QVariant>> after = read(c, m_from, params, rs, false);
            m_atEnd = int(after.size()) < m_list.pageRows;
            const int keepAt = int(before.size());
            if (keep != RowSet::NoBookmark) {
                // The row just saved stands for the one read for its key (gone again: it still
                // takes its place).
                if (after.empty() || !sameKeyText(after.front().at(m_keyField), key))
                    after.insert(after.begin(), QVector<QVariant>(rs.fieldCount()));
            }
            before.reserve(before.size() + after.size());
            for (auto &r : after)
                before.push_back(std::move(r));
            replace(c, rs, std::move(before), atStart, shown, keep, keepAt);
        });
    }

    void readLast(RowSet &rs) override
    {
        const int shown = rs.totalCount();
        withConnection([&](clsConnection &c) {
            QVariantList params = m_list.params;
            params << m_list.pageRows;
            std::vector<QVector<QVariant>> rows = read(c, m_last, params, rs, false);
            const bool atStart = int(rows.size()) < m_list.pageRows;
            std::reverse(rows.begin(), rows.end());
            m_atEnd = true;
            replace(c, rs, std::move(rows), atStart, shown, RowSet::NoBookmark, 0);
        });
    }

    void completeRows(RowSet &rs, const QList<RowSet::Bookmark> &rows) override
    {
        if (rows.isEmpty())
            return;
        withConnection([&](clsConnection &c) {
            if (rows.size() == 1) {
                const RowSet::Bookmark b = rows.first();
                c.execKept(m_wholeRow, {rs.rowValues(b).at(rs.keyField())}, m_source, [&](QSqlQuery &q) {
                    if (q.next())
                        rs.fillRow(b, wholeRow(q, rs, b), true);
                    finish(c, q);
                });
                return;
            }
            // Many rows: the whole list once, matched by key.
            QHash<QString, RowSet::Bookmark> wanted;
            wanted.reserve(rows.size());
            for (RowSet::Bookmark b : rows)
                wanted.insert(keyText(rs.rowValues(b).at(rs.keyField())), b);
            QSqlQuery q = c.exec(m_wholeList, m_list.params, m_source);
            const int key = q.record().indexOf(m_list.key);
            while (q.next()) {
                const auto it = wanted.constFind(keyText(q.value(key)));
                if (it != wanted.constEnd())
                    rs.fillRow(it.value(), wholeRow(q, rs, it.value()), false);
            }
            finish(c, q);
            rs.refreshView();
        });
    }

private:
    static clsConnection &connection()
    {
        if (!g_Connection)
            throw DbError(DbError::ConnectionLost, QStringLiteral("RowSet"),
                          MessageSource::sharedText(QStringLiteral("NoConnectionObject")));
        return *g_Connection;
    }

    // A read of its own: opens the shared connection when it is closed and closes it again.
    template <typename Work>
    void withConnection(Work work)
    {
        clsConnection &c = connection();
        const bool wasOpen = c.isOpen();
        if (!wasOpen)
            c.openOrRaise();
        try {
            work(c);
        } catch (...) {
            if (!wasOpen)
                c.CloseUnlessInTransaction();
            throw;
        }
        if (!wasOpen)
            c.CloseUnlessInTransaction();
    }

    void finish(clsConnection &c, QSqlQuery &q) const
    {
        if (q.lastError().isValid())
            c.raiseStatementError(q.lastError(), m_source);
    }

    static bool sameKeyText(const QVariant &a, const QVariant &b)
    {
        return keyText(a).compare(keyText(b), Qt::CaseInsensitive) == 0;
    }

    // A page read by the grid: one that fails is told once and no more are asked for; a refresh
    // reads the list again.
    template <typename Work>
    void page(Work work)
    {
        try {
            withConnection(work);
        } catch (const DbError &) {
            m_failed = true;
            throw;
        }
    }

    struct Counted {
        int rows = 0;
    };

    // Counts the list's rows the statement names; the greatest key counted so far is kept.
    Counted count(clsConnection &c, const QString &sql, const QVariantList &params)
    {
        Counted out;
        c.execKept(sql, params, m_source, [&](QSqlQuery &q) {
            if (q.next()) {
                out.rows = int(q.value(0).toLongLong());
                if (!RowSetExpression::isNullValue(q.value(1)))
                    m_counted = q.value(1);
            }
            finish(c, q);
        });
        return out;
    }

    // The rows read in place of those held: the keys at either end and the count of the rest.
    // The list's count is not taken again: the rows past the greatest key counted so far (added
    // meanwhile, here or by another workstation) are counted and added to it. shown: the rows
    // of the list, read or not, before the rows were replaced.
    void replace(clsConnection &c, RowSet &rs, std::vector<QVector<QVariant>> &&rows, bool atStart, int shown,
                 RowSet::Bookmark keep, int keepAt)
    {
        // A kept row is in the view already: it is counted once.
        const QVariant kept = keep != RowSet::NoBookmark ? rs.rowValues(keep).at(m_keyField) : QVariant();
        int added = 0;
        if (!RowSetExpression::isNullValue(m_counted)) {
            QVariantList params;
            if (!RowSetExpression::isNullValue(kept))
                params << kept;
            params << m_list.params << m_counted;
            added = count(c, RowSetExpression::isNullValue(kept) ? m_countAfter : m_countAfterBut, params).rows;
        } else {
            // Nothing counted yet (the list was empty): every row is new.
            added = count(c, m_count, m_list.params).rows - (RowSetExpression::isNullValue(kept) ? 0 : 1);
            shown = RowSetExpression::isNullValue(kept) ? 0 : 1;
        }
        m_atStart = atStart;
        rs.replaceRun(std::move(rows), keep, keepAt);
        const int n = rs.recordCount();
        m_firstKey = n > 0 ? rs.rowValues(rs.bookmarkAt(0)).at(m_keyField) : QVariant();
        m_lastKey = n > 0 ? rs.rowValues(rs.bookmarkAt(n - 1)).at(m_keyField) : QVariant();
        m_remaining = m_atStart && m_atEnd ? 0 : std::max(0, shown + added - n);
    }

    // Rows of a list statement, full width, the unread fields null; the last key read is kept
    // (forward: false for a statement that reads backwards or around a key).
    std::vector<QVector<QVariant>> read(clsConnection &c, const QString &sql, const QVariantList &params, RowSet &rs,
                                        bool forward = true)
    {
        std::vector<QVector<QVariant>> rows;
        c.execKept(sql, params, m_source, [&](QSqlQuery &q) {
            const QSqlRecord rec = q.record();
            QVector<int> field(rec.count());
            int keyColumn = -1;
            m_read.fill(false, rs.fieldCount());
            for (int i = 0; i < rec.count(); ++i) {
                field[i] = rs.requireField(rec.fieldName(i), m_source);
                m_read[field[i]] = true;
                if (rec.fieldName(i).compare(m_list.key, Qt::CaseInsensitive) == 0)
                    keyColumn = i;
            }
            if (keyColumn < 0)   // the pages follow the key: the list must read it
                throw DbError(DbError::FieldNotFound, m_source,
                              MessageSource::sharedText(QStringLiteral("RowSetFieldMissing")).arg(m_list.key));
            const int width = rs.fieldCount();
            LoadedTexts texts(width);
            while (q.next()) {
                QVector<QVariant> row(width);
                for (int i = 0; i < field.size(); ++i) {
                    QVariant &v = row[field[i]];
                    v = q.value(i);
                    texts.keep(field[i], v);
                }
                rows.push_back(std::move(row));
            }
            finish(c, q);
            m_keyField = field[keyColumn];
            if (forward && !rows.empty())
                m_lastKey = rows.back().at(m_keyField);
        });
        return rows;
    }

    void append(RowSet &rs, std::vector<QVector<QVariant>> &&rows, bool last)
    {
        const int added = rs.appendPage(std::move(rows));
        m_remaining = std::max(0, m_remaining - added);
        if (last)
            m_atEnd = true;
        if (m_atStart && m_atEnd)
            m_remaining = 0;
    }

    void prepend(RowSet &rs, std::vector<QVector<QVariant>> &&rows, bool first)
    {
        if (!rows.empty())
            m_firstKey = rows.front().at(m_keyField);
        const int added = rs.prependPage(std::move(rows));
        m_remaining = std::max(0, m_remaining - added);
        if (first)
            m_atStart = true;
        if (m_atStart && m_atEnd)
            m_remaining = 0;
    }

    // The row as the whole-row statement gives it, in the row set's fields.
    static QVector<QVariant> wholeRow(const QSqlQuery &q, const RowSet &rs, RowSet::Bookmark b)
    {
        QVector<QVariant> row = rs.rowValues(b);
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i) {
            const int f = rs.fieldIndex(rec.fieldName(i));
            if (f >= 0)
                row[f] = storedValue(q, i);
        }
        return row;
    }

    PagedList m_list;
    QString m_source;
    QString m_first, m_last, m_next, m_from, m_before, m_rest, m_restBefore, m_count, m_wholeRow, m_wholeList;
    QString m_countAfter, m_countAfterBut;
    QVariant m_firstKey, m_lastKey;
    QVariant m_counted;   // the greatest key the list's count took in
    QVector<bool> m_read;
    int m_keyField = -1;
    int m_remaining = 0;
    bool m_atStart = true;
    bool m_atEnd = false;
    bool m_failed = false;
};

} // namespace

QString firstPageStatement(const PagedList &list, const QString &keyOrder)
{
    return QStringLiteral("select %1 from %2%3 order by %4 limit ?").arg(list.listFields, list.table, whereOf(list), keyOrder);
}

void loadPaged(RowSet &rs, const PagedList &list, const QString &source)
{
    clsConnection &c = *g_Connection;
    // The fields of a whole row, with their types, from the statement that reads one.
    {
        QSqlQuery head = c.exec(QStringLiteral("select %1 from %2 where 1 = 0").arg(list.fullFields, list.table), {}, source);
        load(rs, head);
    }
    const int key = rs.requireField(list.key, source);
    auto pager = std::make_unique<ListPager>(list, source, c.dialect().keyOrder(list.key));
    pager->readFirst(rs);
    const QVector<bool> read = pager->readFields();
    rs.finishPaged(std::move(pager), key, read);
}

} // namespace RowSetSql
