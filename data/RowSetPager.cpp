#include "RowSetPager.h"
#include "DbError.h"
#include "MessageSource.h"
#include "RowSetSql.h"
#include "clsConnection.h"

#include <QHash>
#include <QSqlError>
#include <QSqlRecord>

namespace RowSetSql {

namespace {

QString keyText(const QVariant &v)
{
    return RowSetExpression::isNullValue(v) ? QString() : v.toString();
}

class ListPager final : public RowSet::Pager {
public:
    ListPager(PagedList list, QString source) : m_list(std::move(list)), m_source(std::move(source))
    {
        const QString from = QStringLiteral("select %1 from %2 where ").arg(m_list.listFields, m_list.table);
        const QString cond = m_list.where.trimmed().isEmpty() ? QString() : QStringLiteral("(%1) and ").arg(m_list.where);
        const QString order = QStringLiteral(" order by ") + m_list.key;
        m_first = QStringLiteral("select %1 from %2%3%4 limit ?")
                      .arg(m_list.listFields, m_list.table,
                           cond.isEmpty() ? QString() : QStringLiteral(" where (%1)").arg(m_list.where), order);
        m_next = from + cond + m_list.key + QStringLiteral(" > ?") + order + QStringLiteral(" limit ?");
        m_rest = from + cond + m_list.key + QStringLiteral(" > ?") + order;
        m_through = from + cond + m_list.key + QStringLiteral(" > ? and ") + m_list.key + QStringLiteral(" <= ?") + order;
        m_count = QStringLiteral("select count(*) from %1%2")
                      .arg(m_list.table, cond.isEmpty() ? QString() : QStringLiteral(" where (%1)").arg(m_list.where));
        m_wholeRow = QStringLiteral("select %1 from %2 where %3 = ?").arg(m_list.fullFields, m_list.table, m_list.key);
        m_wholeList = QStringLiteral("select %1 from %2%3")
                          .arg(m_list.fullFields, m_list.table,
                               cond.isEmpty() ? QString() : QStringLiteral(" where (%1)").arg(m_list.where));
    }

    // The first page and the count, on the open connection; the rows go in through appendLoadedRow.
    void readFirst(RowSet &rs)
    {
        clsConnection &c = connection();
        QVariantList params = m_list.params;
        params << m_list.pageRows;
        std::vector<QVector<QVariant>> rows = read(c, m_first, params, rs);
        const int n = int(rows.size());
        for (auto &r : rows)
            rs.appendLoadedRow(std::move(r));
        m_atEnd = n < m_list.pageRows;
        m_remaining = 0;
        if (!m_atEnd)
            c.execKept(m_count, m_list.params, m_source, [&](QSqlQuery &q) {
                m_remaining = q.next() ? std::max(0, int(q.value(0).toLongLong()) - n) : 0;
            });
    }

    // The fields the list's statement reads.
    const QVector<bool> &readFields() const { return m_read; }

    bool atEnd() const override { return m_atEnd; }
    bool canReadMore() const override
    {
        // A page read by the grid never starts while another operation waits for a lock.
        return !m_atEnd && !m_failed && !(g_Connection && g_Connection->isBusy());
    }
    int remaining() const override { return m_atEnd ? 0 : m_remaining; }

    void readMore(RowSet &rs) override
    {
        try {
            withConnection([&](clsConnection &c) {
                QVariantList params = m_list.params;
                params << m_lastKey << m_list.pageRows;
                std::vector<QVector<QVariant>> rows = read(c, m_next, params, rs);
                const bool last = int(rows.size()) < m_list.pageRows;
                append(rs, std::move(rows), last);
            });
        } catch (const DbError &) {
            // The grid asks no more after a failed page (the failure is told once); a refresh
            // reads the list again.
            m_failed = true;
            throw;
        }
    }

    void readRest(RowSet &rs) override
    {
        withConnection([&](clsConnection &c) {
            QVariantList params = m_list.params;
            params << m_lastKey;
            append(rs, read(c, m_rest, params, rs), true);
        });
    }

    void readThrough(RowSet &rs, const QVariant &key) override
    {
        withConnection([&](clsConnection &c) {
            QVariantList params = m_list.params;
            params << m_lastKey << key;
            append(rs, read(c, m_through, params, rs), false);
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

    // Rows of a list statement, full width, the unread fields null; the last key read is kept.
    std::vector<QVector<QVariant>> read(clsConnection &c, const QString &sql, const QVariantList &params, RowSet &rs)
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
            if (!rows.empty())
                m_lastKey = rows.back().at(field[keyColumn]);
        });
        return rows;
    }

    void append(RowSet &rs, std::vector<QVector<QVariant>> &&rows, bool last)
    {
        const int added = rs.appendPage(std::move(rows));
        m_remaining = std::max(0, m_remaining - added);
        if (last) {
            m_atEnd = true;
            m_remaining = 0;
        }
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
    QString m_first, m_next, m_rest, m_through, m_count, m_wholeRow, m_wholeList;
    QVariant m_lastKey;
    QVector<bool> m_read;
    int m_remaining = 0;
    bool m_atEnd = false;
    bool m_failed = false;
};

} // namespace

void loadPaged(RowSet &rs, const PagedList &list, const QString &source)
{
    clsConnection &c = *g_Connection;
    // The fields of a whole row, with their types, from the statement that reads one.
    {
        QSqlQuery head = c.exec(QStringLiteral("select %1 from %2 where 1 = 0").arg(list.fullFields, list.table), {}, source);
        load(rs, head);
    }
    const int key = rs.requireField(list.key, source);
    auto pager = std::make_unique<ListPager>(list, source);
    pager->readFirst(rs);
    const QVector<bool> read = pager->readFields();
    rs.finishPaged(std::move(pager), key, read);
}

} // namespace RowSetSql
