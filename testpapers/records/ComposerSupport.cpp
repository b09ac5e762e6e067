#include "ComposerSupport.h"

#include "AppContext.h"
#include "Clock.h"
#include "DbError.h"
#include "LibraryTypes.h"
#include "TextHelpers.h"
#include "clsConnection.h"

#include <QSqlQuery>
#include <algorithm>
#include <climits>

namespace ComposerSupport {

void TypeCache::load()
{
    QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT QuestionTypeNo, QuestionTypeName, TableName, DefaultScore "
                                                    "FROM t_QuestionType ORDER BY SysID"),
                                     {}, kSource);
    while (q.next()) {
        TypeInfo t;
        t.no = NzText(q.value(0));
        t.name = NzText(q.value(1));
        t.table = LibraryTypes::knownTable(NzText(q.value(2)));
        t.defaultScore = NzText(q.value(3));
        if (!byNo.contains(t.no.toLower()))
            byNo.insert(t.no.toLower(), t);
        if (!byName.contains(t.name.toLower()))
            byName.insert(t.name.toLower(), t);
    }
}

const TypeInfo *TypeCache::number(const QString &no) const
{
    auto it = byNo.constFind(TrimSpaces(no).toLower());
    return it == byNo.constEnd() ? nullptr : &it.value();
}

const TypeInfo *TypeCache::named(const QString &name) const
{
    auto it = byName.constFind(NzText(name).toLower());
    return it == byName.constEnd() ? nullptr : &it.value();
}

ReadScope::ReadScope()
{
    if (!g_Connection)
        throw DbError(DbError::Unreachable, kSource, QStringLiteral("与数据库的连接没有建立。"));
    m_openedHere = !g_Connection->isOpen();
    const QString error = g_Connection->OpenConnection();
    if (!error.isEmpty())
        throw DbError(DbError::Unreachable, kSource, error);
}

ReadScope::~ReadScope()
{
    if (m_openedHere && g_Connection && !g_Connection->inTransaction())
        g_Connection->CloseConnection();
}

QString marks(qsizetype count)
{
    QString s;
    s.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            s += QLatin1Char(',');
        s += QLatin1Char('?');
    }
    return s;
}

std::vector<GroupCount> groupedCounts(const QString &table, const QStringList &chapters, Grouping grouping,
                                      const CountLimits &limits)
{
    // The knowledge point and the ability are grouped by their columns, which compare as the
    // database compares text; lower() gives each group the key under which it compares.
    QString select, where, group;
    int keys = 0;
    switch (grouping) {
    case Grouping::Chapter:
        group = QStringLiteral("ParentNode");
        break;
    case Grouping::Degree:
        select = QStringLiteral(", Degree");
        where = QStringLiteral(" AND Degree >= 0 AND Degree <= 10");
        group = QStringLiteral("ParentNode, Degree");
        keys = 1;
        break;
    case Grouping::Knowledge:
        select = QStringLiteral(", lower(ContentKind)");
        where = QStringLiteral(" AND ContentKind IS NOT NULL");
        group = QStringLiteral("ParentNode, ContentKind");
        keys = 1;
        break;
    case Grouping::KnowledgeAbility:
        select = QStringLiteral(", lower(ContentKind), lower(Ability)");
        where = QStringLiteral(" AND ContentKind IS NOT NULL AND Ability IS NOT NULL");
        group = QStringLiteral("ParentNode, ContentKind, Ability");
        keys = 2;
        break;
    }
    // The groups asked for, when they are few: the count then reads only their index ranges.
    constexpr qsizetype kMostLimits = 100;
    QVariantList limitParams;
    auto limit = [&](const QString &column, const QVariantList &values) {
        if (values.isEmpty() || values.size() > kMostLimits)
            return;
        where += QStringLiteral(" AND %1 IN (%2)").arg(column, marks(values.size()));
        limitParams += values;
    };
    if (grouping == Grouping::Degree) {
        limit(QStringLiteral("Degree"), limits.first);
    } else if (grouping != Grouping::Chapter) {
        limit(QStringLiteral("ContentKind"), limits.first);
        if (grouping == Grouping::KnowledgeAbility)
            limit(QStringLiteral("Ability"), limits.second);
    }
    const qsizetype chunk = kChunk - limitParams.size();
    std::vector<GroupCount> result;
    for (qsizetype from = 0; from < chapters.size(); from += chunk) {
        const QStringList part = chapters.mid(from, chunk);
        QVariantList params;
        params.reserve(part.size() + limitParams.size());
        for (const QString &c : part)
            params << c;
        params += limitParams;
        QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT ParentNode%1, COUNT(*) FROM %2 "
                                                        "WHERE ParentNode IN (%3)%4 GROUP BY %5")
                                             .arg(select, table, marks(part.size()), where, group),
                                         params, kSource);
        while (q.next()) {
            GroupCount g;
            g.chapter = NzText(q.value(0)).toLower();
            if (keys >= 1)
                g.key1 = q.value(1).toString();
            if (keys >= 2)
                g.key2 = q.value(2).toString();
            g.count = q.value(keys + 1).toLongLong();
            if (g.count > 0)
                result.push_back(std::move(g));
        }
    }
    return result;
}

void Pool::add(Bucket bucket)
{
    if (bucket.count <= 0)
        return;
    m_starts.push_back(m_size);
    m_size += bucket.count;
    m_buckets.push_back(std::move(bucket));
}

std::vector<std::pair<int, qint64>> Pool::draw(qint64 wanted)
{
    std::vector<std::pair<int, qint64>> drawn;
    while (wanted > 0 && m_taken < m_size) {
        // The places not dealt yet stand in [m_taken, m_size): any of them with the same chance;
        // the dealt place's slot takes the one at the front, so each deal costs the same.
        const qint64 left = m_size - m_taken;
        const qint64 at = m_taken + Random::bounded(int(std::min<qint64>(left, INT_MAX)));
        const qint64 place = m_moved.value(at, at);
        m_moved.insert(at, m_moved.value(m_taken, m_taken));
        m_moved.remove(m_taken);
        ++m_taken;
        --wanted;
        const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), place);
        const int b = int(it - m_starts.begin()) - 1;
        drawn.emplace_back(b, place - m_starts[size_t(b)]);
    }
    return drawn;
}

std::vector<QString> fetchPicks(const QString &table, const std::vector<Pick> &picks)
{
    std::vector<QString> result(picks.size());
    constexpr size_t kPicksPerStatement = 80;   // at most five values each
    for (size_t from = 0; from < picks.size(); from += kPicksPerStatement) {
        const size_t to = std::min(picks.size(), from + kPicksPerStatement);
        QStringList parts;
        QVariantList params;
        for (size_t i = from; i < to; ++i) {
            const Pick &p = picks[i];
            QString conditions;
            params << qlonglong(i) << p.bucket->chapter;
            for (const auto &[column, value] : p.bucket->conditions) {
                conditions += QStringLiteral(" AND %1 = ?").arg(column);
                params << value;
            }
            params << qlonglong(p.offset);
            parts << QStringLiteral("SELECT * FROM (SELECT CAST(? AS INTEGER) AS Tag, QuestionNo FROM %1 "
                                    "WHERE ParentNode = ?%2 ORDER BY QuestionNo LIMIT 1 OFFSET ?) p%3")
                         .arg(table, conditions)
                         .arg(i - from);
        }
        QSqlQuery q = g_Connection->exec(parts.join(QStringLiteral(" UNION ALL ")), params, kSource);
        while (q.next()) {
            const qint64 tag = q.value(0).toLongLong();
            if (tag >= qint64(from) && tag < qint64(to))
                result[size_t(tag)] = NzText(q.value(1));
        }
    }
    return result;
}

} // namespace ComposerSupport
