#include "ComposerSupport.h"

#include "AppContext.h"
#include "Clock.h"
#include "DbError.h"
#include "LibraryTypes.h"
#include "RowSet.h"
#include "SqlDialect.h"
#include "TextHelpers.h"
#include "clsConnection.h"
#include "MessageSource.h"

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

const TypeInfo &withTable(const TypeInfo *type, const QString &typeName)
{
    if (!type || type->table.isEmpty())
        throw DbError(DbError::Other, kSource, MessageSource::sharedText(QStringLiteral("QuestionTypeNoTable")).arg(typeName));
    return *type;
}

void loadRows(RowSet *rs, std::vector<QVector<QVariant>> &rows)
{
    rs->reserveRows(qsizetype(rows.size()));
    for (auto &r : rows)
        rs->appendLoadedRow(std::move(r));
    rs->finishLoad();
}

ReadScope::ReadScope()
{
    if (!g_Connection)
        throw DbError(DbError::Unreachable, kSource, MessageSource::sharedText(QStringLiteral("ConnectionNotMade")));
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

namespace {

// Whether a value holds no letters: it then matches the same rows compared as plain text as it
// does compared without regard to letter case.
bool withoutLetters(const QString &value)
{
    return std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 128 && !c.isLetter(); });
}

} // namespace

std::vector<GroupCount> groupedCounts(const QString &table, const QStringList &chapters, Grouping grouping,
                                      const CountLimits &limits)
{
    // Text columns are grouped as plain text, which is cheap to hash, and each group's key is its
    // lower(): the key under which the database compares text. Groups that differ in letter case
    // only may then come back apart; they carry the same key and the caller adds them up.
    const SqlDialect &dialect = g_Connection->dialect();
    const QString chapter = dialect.plainText(QStringLiteral("ParentNode"));
    const QString kind = dialect.plainText(QStringLiteral("ContentKind"));
    const QString ability = dialect.plainText(QStringLiteral("Ability"));
    QString select, where, group = chapter;
    int keys = 0;
    switch (grouping) {
    case Grouping::Chapter:
        break;
    case Grouping::Degree:
        select = QStringLiteral(", Degree");
        group += QStringLiteral(", Degree");
        keys = 1;
        break;
    case Grouping::Knowledge:
        select = QStringLiteral(", lower(%1)").arg(kind);
        where = QStringLiteral(" AND ContentKind IS NOT NULL");
        group += QStringLiteral(", ") + kind;
        keys = 1;
        break;
    case Grouping::KnowledgeAbility:
        select = QStringLiteral(", lower(%1), lower(%2)").arg(kind, ability);
        where = QStringLiteral(" AND ContentKind IS NOT NULL AND Ability IS NOT NULL");
        group += QStringLiteral(", %1, %2").arg(kind, ability);
        keys = 2;
        break;
    }
    // The groups asked for, when they are few: the count then reads only their index ranges. The
    // degrees asked for lie within 0 to 10; without them every degree of 0 to 10 counts.
    constexpr qsizetype kMostLimits = 100;
    QVariantList limitParams;
    auto limit = [&](const QString &column, const QVariantList &values) {
        if (values.isEmpty() || values.size() > kMostLimits)
            return false;
        where += QStringLiteral(" AND %1 IN (%2)").arg(column, marks(values.size()));
        limitParams += values;
        return true;
    };
    if (grouping == Grouping::Degree) {
        if (!limit(QStringLiteral("Degree"), limits.first))
            where += QStringLiteral(" AND Degree >= 0 AND Degree <= 10");
    } else if (grouping != Grouping::Chapter) {
        limit(QStringLiteral("ContentKind"), limits.first);
        if (grouping == Grouping::KnowledgeAbility)
            limit(QStringLiteral("Ability"), limits.second);
    }
    // A few chapters are found through the chapter indexes; many chapters whose numbers hold no
    // letters are matched as plain text, which spares folding every row read.
    constexpr qsizetype kFewChapters = 20;
    const qsizetype chunk = kChunk - limitParams.size();
    std::vector<GroupCount> result;
    for (qsizetype from = 0; from < chapters.size(); from += chunk) {
        const QStringList part = chapters.mid(from, chunk);
        const bool plain = part.size() > kFewChapters && std::all_of(part.begin(), part.end(), withoutLetters);
        QVariantList params;
        params.reserve(part.size() + limitParams.size());
        for (const QString &c : part)
            params << c;
        params += limitParams;
        QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT %1%2, COUNT(*) FROM %3 WHERE %4 IN (%5)%6 GROUP BY %7")
                                             .arg(chapter, select, table, plain ? chapter : QStringLiteral("ParentNode"),
                                                  marks(part.size()), where, group),
                                         params, kSource);
        QString raw, lowered;   // the rows come chapter by chapter: each folded once
        while (q.next()) {
            GroupCount g;
            const QString read = NzText(q.value(0));
            if (read != raw) {
                raw = read;
                lowered = read.toLower();
            }
            g.chapter = lowered;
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
