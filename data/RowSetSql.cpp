/*
 * Moves rows between a database query and a RowSet, in both directions. Loading takes over the
 * query's columns and rows, passing the texts through LoadedTexts, which shares repeated ones and
 * packs others together so that a big result needs few allocations. Two parsers work out which
 * single table a statement reads, giving an empty name when they cannot tell. Writer saves one row
 * at a time: prepare must succeed first, as insert, update and remove build their SQL from the
 * quoted names, key and RETURNING list it stores.
 */
#include "RowSetSql.h"
#include "CodePage.h"
#include "DbError.h"
#include "LargePages.h"
#include "Schema.h"
#include "clsConnection.h"
#include "MessageSource.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <cstring>

using RowSetExpression::isNullValue;

namespace RowSetSql {

namespace {

QList<RowSet::Field> fieldsOf(const QSqlRecord &rec)
{
    QList<RowSet::Field> fields;
    fields.reserve(rec.count());
    for (int i = 0; i < rec.count(); ++i)
        fields.append(RowSet::Field{rec.fieldName(i), rec.field(i).metaType(), 0});
    return fields;
}

// Hands each row to the sink as a vector of its own. One LoadedTexts serves the whole load; when
// it goes at the end, the rows keep the shared buffers alive through their own references.
template <typename Sink>
void readRows(QSqlQuery &q, int columns, Sink sink)
{
    LoadedTexts texts(columns);
    while (q.next()) {
        QVector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i) {
            row[i] = q.value(i);
            texts.keep(i, row[i]);
        }
        sink(std::move(row));
    }
}

bool isIdentifier(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

// Drivers that decode UTF-8 leave room for the worst case: gives it back.
void fitText(QString &s)
{
    // Squeezing reallocates, so a small surplus is left: a text of 10 characters is trimmed only
    // when its capacity is above 10 + 2 + 8 = 20.
    if (s.capacity() > s.size() + s.size() / 4 + 8)
        s.squeeze();
}

DbError rowChanged(const QString &source)
{
    return DbError(DbError::RowChanged, source,
                   MessageSource::sharedText(QStringLiteral("RowToUpdateMissing")));
}

} // namespace

QVariant storedValue(const QSqlQuery &q, int column)
{
    QVariant v = q.value(column);
    // (data() would mark a null as a value: nulls are left alone)
    if (v.metaType().id() == QMetaType::QString && !v.isNull())
        fitText(*static_cast<QString *>(v.data()));
    return v;
}

void LoadedTexts::keep(int column, QVariant &v)
{
    if (v.metaType().id() != QMetaType::QString || v.isNull())
        return;
    if (!share(m_columns[size_t(column)], v))
        pack(*static_cast<QString *>(v.data()));
}

// Looks the text up among those held for its column, adding it while there is room. False means
// that the value is unchanged and still has to be packed.
bool LoadedTexts::share(Column &c, QVariant &v)
{
    if (c.off)
        return false;
    const QString &s = *static_cast<const QString *>(v.constData());
    if (s.isEmpty() || s.size() > kLongest)
        return false;
    bool held = true;
    const auto it = c.held.constFind(s);
    if (it != c.held.cend()) {
        *static_cast<QString *>(v.data()) = *it;
        ++c.found;
    } else if (c.held.size() < kMostHeld) {
        // Trimmed before it goes into the set: from then on the buffer has two owners, and
        // squeezing would make a separate copy.
        fitText(*static_cast<QString *>(v.data()));
        c.held.insert(*static_cast<const QString *>(v.constData()));
    } else {
        held = false;
    }
    // A column whose texts do not repeat (numbers, titles) is left alone from the next window on.
    if (++c.looked == kWindow) {
        // Sharing goes on while at least half of the window was found: 128 hits of 256 keep the
        // column, 127 (254 < 256) turn it off for the rest of the load.
        if (c.found * 2 < c.looked) {
            c.off = true;
            c.held = {};
        }
        c.looked = c.found = 0;
    }
    return held;
}

void LoadedTexts::pack(QString &s)
{
    const qsizetype n = s.size();
    if (n == 0)
        return;
    if (n > kLargestPacked) {   // a long text keeps an allocation of its own
        fitText(s);
        return;
    }
    // The terminator counts too: a text of 100 characters needs 101 free. A block that cannot take
    // the text is let go with its tail unused, and lives on through the texts in it.
    if (m_block.data.d == nullptr || m_block.used + n + 1 > m_block.end) {
        // The planned size doubles from block to block up to kLargestBlock. A text that exceeds
        // the plan gets a block that just fits: 3000 characters against a planned 1024 give 3001,
        // and the next plan is 2048.
        const qsizetype size = std::max(m_nextBlock, n + 1);
        m_nextBlock = std::min(m_nextBlock * 2, kLargestBlock);
        m_block = LargePages::nextBlock(m_ahead, size == kLargestBlock,
                                        [size](bool populate) { return makeBlock(size, populate); });
    }
    char16_t *to = m_block.data.data() + m_block.used;
    std::memcpy(to, s.utf16(), size_t(n) * sizeof(char16_t));
    to[n] = u'\0';   // as every allocated QString has
    m_block.used += n + 1;
    // The constructor below takes over a reference without adding one, so it is counted here.
    // Otherwise the block would be freed while other texts still point into it.
    m_block.data.d->ref();
    s = QString(QString::DataPointer(m_block.data.d, to, n));
}

LoadedTexts::Block LoadedTexts::makeBlock(qsizetype size, bool populate)
{
    // a block of large pages is given room to start on one, and is filled to the end of its last
    // one (so no part of it is left to small pages)
    constexpr qsizetype page = LargePages::kSize / qsizetype(sizeof(char16_t));
    const qsizetype slack = size >= page ? page : 0;
    Block b;
    b.data = QString::DataPointer(QTypedArrayData<char16_t>::allocate(size + slack), 0);
    const qsizetype skip = LargePages::advise(b.data.data(), (size + slack) * qsizetype(sizeof(char16_t)));
    b.used = slack > 0 ? skip / qsizetype(sizeof(char16_t)) : 0;
    // Whole pages only: a size of two and a half pages would give an end two pages after used. A
    // block smaller than a page starts at 0 and is filled to its size.
    b.end = slack > 0 ? b.used + size / page * page : size;
    if (populate)
        LargePages::populate(b.data.data() + b.used, (b.end - b.used) * qsizetype(sizeof(char16_t)));
    return b;
}

void load(RowSet &rs, QSqlQuery &query)
{
    const QSqlRecord rec = query.record();
    rs.open(fieldsOf(rec));
    const int n = rec.count();
    readRows(query, n, [&](QVector<QVariant> &&row) { rs.appendLoadedRow(std::move(row)); });
    rs.finishLoad();
}

void reload(RowSet &rs, QSqlQuery &query)
{
    const int n = query.record().count();
    // The rows are collected apart and handed over in one go, so the row set keeps its old rows
    // while the query is still being read.
    std::vector<QVector<QVariant>> rows;
    readRows(query, n, [&](QVector<QVariant> &&row) { rows.push_back(std::move(row)); });
    rs.replaceRows(std::move(rows));
}

QString tableOfTableList(const QString &tableList)
{
    // With blanks reduced to single ones, the word count tells the form: a table, a table and
    // alias, or three words with "as" in the middle. "dbo.t_User As A" ends as t_User.
    const QStringList parts = tableList.simplified().split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty() || tableList.contains(u',') || tableList.contains(u'('))
        return {};
    bool plain = parts.size() == 1 || (parts.size() == 2 && isIdentifier(parts.at(1)))
                 || (parts.size() == 3 && parts.at(1).compare(u"as", Qt::CaseInsensitive) == 0
                     && isIdentifier(parts.at(2)));
    if (!plain)
        return {};
    QString t = parts.first();
    if (t.startsWith(u"dbo.", Qt::CaseInsensitive))
        t = t.mid(4);
    return isIdentifier(t) ? t : QString();
}

// Cuts out what stands between the outer FROM and the first clause after it. "Select (Select
// Max(n) From t_B) From t_A Where n = 1" skips the inner FROM at depth 1 and passes " t_A " on to
// tableOfTableList.
QString tableOfStatement(const QString &sql)
{
    // find the FROM of the outer select (outside parentheses and quotes)
    const QString s = sql;
    int depth = 0;
    QChar quote;
    int fromAt = -1, endAt = s.size();
    // Matches a whole word at position i, in any case: the "from" in "valid_from" or "fromDate" is
    // not taken, as a letter or underscore touches it.
    auto wordAt = [&](int i, const char *w) {
        const int len = int(strlen(w));
        if (i + len > s.size() || s.mid(i, len).compare(QLatin1String(w), Qt::CaseInsensitive) != 0)
            return false;
        const bool before = i == 0 || !(s.at(i - 1).isLetterOrNumber() || s.at(i - 1) == u'_');
        const bool after = i + len == s.size() || !(s.at(i + len).isLetterOrNumber() || s.at(i + len) == u'_');
        return before && after;
    };
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (!quote.isNull()) {
            // A doubled quote inside a text closes it and opens it again at once, so the scan
            // stays in step.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'[') {
            quote = c == u'[' ? QChar(u']') : c;
            continue;
        }
        if (c == u'(') { ++depth; continue; }
        if (c == u')') { --depth; continue; }
        if (depth != 0)
            continue;
        if (fromAt < 0) {
            if (wordAt(i, "from"))
                fromAt = i + 4;
        } else if (wordAt(i, "where") || wordAt(i, "order") || wordAt(i, "group") || wordAt(i, "having")
                   || wordAt(i, "union") || wordAt(i, "limit") || wordAt(i, "join") || wordAt(i, "inner")
                   || wordAt(i, "left") || wordAt(i, "right") || wordAt(i, "cross")) {
            // One of these words before an ending clause means more than one source. FULL has no
            // test of its own; the scan reaches the JOIN after it.
            if (wordAt(i, "join") || wordAt(i, "inner") || wordAt(i, "left") || wordAt(i, "right")
                || wordAt(i, "cross") || wordAt(i, "union"))
                return {};
            endAt = i;
            break;
        }
    }
    if (fromAt < 0 || !s.trimmed().startsWith(u"select", Qt::CaseInsensitive))
        return {};
    return tableOfTableList(s.mid(fromAt, endAt - fromAt));
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool na = isNullValue(a), nb = isNullValue(b);
    if (na || nb)
        return na == nb;
    const int ta = a.metaType().id(), tb = b.metaType().id();
    if (ta == QMetaType::QString && tb == QMetaType::QString)
        return *static_cast<const QString *>(a.constData()) == *static_cast<const QString *>(b.constData());
    if (ta == tb)
        return a == b;
    if (RowSetExpression::isNumericType(a.metaType()) && RowSetExpression::isNumericType(b.metaType()))
        return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

// ---------------------------------------------------------------- Writer

void Writer::prepare(const RowSet &rs, const QString &table, const QStringList &keyFields, const QString &source)
{
    // Cleared first and set again at the very end, so that a throw on the way leaves isPrepared
    // false even if an earlier prepare had succeeded.
    m_table.clear();
    if (table.isEmpty())
        throw DbError(DbError::Other, source, MessageSource::sharedText(QStringLiteral("RowSetTableUnknown")));
    if (!g_Connection || !g_Connection->isOpen())
        throw DbError(DbError::ConnectionLost, source, MessageSource::sharedText(QStringLiteral("ConnectionNotOpen")));
    QSqlDatabase db = g_Connection->Connection();
    // PostgreSQL folds unquoted names to lower case
    QString stored = table;
    QSqlRecord rec = db.record(stored);
    if (rec.isEmpty()) {
        stored = table.toLower();
        rec = db.record(stored);
    }
    if (rec.isEmpty()) {
        // The driver answers a broken connection with an empty record: a statement tells that apart
        // from a missing table (and raises the lost connection).
        g_Connection->exec(QStringLiteral("SELECT 1"), {}, source);
        throw DbError(DbError::Other, source, MessageSource::sharedText(QStringLiteral("TableMissing")).arg(table));
    }
    // Names go into the statements quoted by the driver, as the database stores them: a column
    // such as "Right" is a keyword on PostgreSQL.
    const QSqlDriver *driver = db.driver();
    m_quotedTable = driver->escapeIdentifier(stored, QSqlDriver::TableName);
    m_fieldCount = rs.fieldCount();
    m_column.fill(QString(), m_fieldCount);
    m_quoted.fill(QString(), m_fieldCount);
    m_comparable.fill(false, m_fieldCount);
    bool any = false;
    for (int i = 0; i < m_fieldCount; ++i) {
        const RowSet::Field &f = rs.field(i);
        for (int j = 0; j < rec.count(); ++j) {
            // The first match counts. A field without one keeps an empty m_column, which leaves it
            // out of the statements built later.
            if (rec.fieldName(j).compare(f.name, Qt::CaseInsensitive) == 0) {
                m_column[i] = rec.fieldName(j);
                any = true;
                break;
            }
        }
        if (m_column[i].isEmpty())
            continue;
        m_quoted[i] = driver->escapeIdentifier(m_column[i], QSqlDriver::FieldName);
        const int t = rec.field(m_column[i]).metaType().id();
        // A floating value may not compare equal after its way through the row set, which would
        // make an unchanged row look changed. The table's type and the row set's are both looked
        // at, as they can differ.
        m_comparable[i] = t != QMetaType::QByteArray && t != QMetaType::Double && t != QMetaType::Float
                          && f.type.id() != QMetaType::QByteArray && f.type.id() != QMetaType::Double;
    }
    if (!any)
        throw DbError(DbError::Other, source, MessageSource::sharedText(QStringLiteral("RowSetNoTableFields")).arg(table));
    // A write returns the row's table columns in the row set's order, so they are read back by
    // position.
    QStringList returning;
    // With fields id, total and name, where total has no column, m_returned becomes {0, 2}: the
    // second returned value belongs to field 2.
    m_returned.clear();
    for (int i = 0; i < m_fieldCount; ++i) {
        if (m_column[i].isEmpty())
            continue;
        returning << m_quoted[i];
        m_returned.append(i);
    }
    m_returning = QStringLiteral(" RETURNING ") + returning.join(u',');

    QStringList keys = keyFields;
    if (keys.isEmpty()) {
        const QSqlIndex pk = db.primaryIndex(stored);
        for (int j = 0; j < pk.count(); ++j)
            keys << pk.fieldName(j);
    }
    m_keys.clear();
    for (const QString &k : keys) {
        const int i = rs.fieldIndex(k);
        if (i < 0 || m_column[i].isEmpty()) {   // key not read: fall back to every comparable column
            m_keys.clear();
            break;
        }
        m_keys.append(i);
    }
    m_table = table;
}

// Builds the WHERE text and appends its values to params in placeholder order. They are the values
// originally read, so a row is found by its former key even when the key itself is being changed.
QString Writer::criteria(const QVector<QVariant> &original, const QVector<bool> *alsoChanged,
                         QVariantList &params) const
{
    QStringList parts;
    auto add = [&](int i) {
        // "= NULL" is not true for any row in SQL, so a null needs its own form, and it takes no
        // placeholder.
        if (isNullValue(original.at(i))) {
            parts << m_quoted[i] + QStringLiteral(" IS NULL");
        } else {
            parts << m_quoted[i] + QStringLiteral(" = ?");
            params << original.at(i);
        }
    };
    if (!m_keys.isEmpty()) {
        for (int k : m_keys)
            add(k);
        // The former values of the written columns join the key: renaming row 7 from A to B asks
        // for id 7 and name A. A rename made meanwhile leaves no match, while changes to other
        // columns do not get in the way.
        if (alsoChanged)
            for (int i = 0; i < m_fieldCount; ++i)
                if (alsoChanged->at(i) && m_comparable[i] && !m_keys.contains(i))
                    add(i);
    } else {
        for (int i = 0; i < m_fieldCount; ++i)
            if (!m_column[i].isEmpty() && m_comparable[i])
                add(i);
    }
    return parts.join(QStringLiteral(" AND "));
}

// Steps a writing statement to its end. SQLite reports a failure of the write (a full disk) only
// then, after the first returned row: a write that stopped at that row would count as saved.
void Writer::finish(QSqlQuery &q, const QString &source) const
{
    while (q.next()) {
    }
    if (q.lastError().isValid())
        g_Connection->raiseStatementError(q.lastError(), source);
    q.finish();
}

// Takes the returned row of an INSERT or UPDATE. Fields without a table column stay invalid values
// with changed false. The values are read before finish steps past the row.
QVector<QVariant> Writer::readBack(QSqlQuery &q, QVector<bool> &changed, const QString &source) const
{
    QVector<QVariant> out(m_fieldCount);
    changed.fill(false, m_fieldCount);
    if (!q.next()) {
        if (q.lastError().isValid())
            g_Connection->raiseStatementError(q.lastError(), source);
        throw rowChanged(source);
    }
    for (int j = 0; j < m_returned.size(); ++j) {
        const int i = m_returned.at(j);
        out[i] = q.value(j);
        changed[i] = true;
    }
    finish(q, source);
    return out;
}

QVector<QVariant> Writer::insert(const QVector<QVariant> &values, QVector<bool> &changed, const QString &source) const
{
    QStringList cols, marks;
    QVariantList params;
    for (int i = 0; i < m_fieldCount; ++i) {
        if (m_column[i].isEmpty() || isNullValue(values.at(i)))
            continue;   // nulls are left to the column's default
        cols << m_quoted[i];
        marks << QStringLiteral("?");
        params << values.at(i);
    }
    // A row with nothing to write takes the DEFAULT VALUES form, as its column list would be
    // empty. The names go in through one arg call, which does not search inserted text, so a name
    // containing %2 stays whole.
    const QString sql = (cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_quotedTable)
                                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                              .arg(m_quotedTable, cols.join(u','), marks.join(u',')))
        + m_returning;
    QVector<QVariant> back;
    g_Connection->execKept(sql, params, source, [&](QSqlQuery &q) { back = readBack(q, changed, source); });
    return back;
}

QVector<QVariant> Writer::update(const QVector<QVariant> &values, const QVector<QVariant> &original,
                                 QVector<bool> &changed, const QString &source) const
{
    QVector<bool> dirty(m_fieldCount, false);
    QStringList sets;
    QVariantList params;
    for (int i = 0; i < m_fieldCount; ++i) {
        if (m_column[i].isEmpty() || sameValue(values.at(i), original.at(i)))
            continue;
        dirty[i] = true;
        sets << m_quoted[i] + QStringLiteral(" = ?");
        params << (isNullValue(values.at(i)) ? QVariant() : values.at(i));
    }
    // No statement is sent here, and the vector that comes back is empty, so a caller has to look
    // at changed before indexing the result.
    if (sets.isEmpty()) {
        changed.fill(false, m_fieldCount);
        return {};
    }
    QVariantList whereParams;
    const QString where = criteria(original, &dirty, whereParams);
    // Without a key, several equal rows would all be updated, so the matches are counted first. A
    // count of 0 goes on: the UPDATE then returns no row and readBack raises RowChanged.
    if (m_keys.isEmpty()) {
        qint64 rows = 0;
        g_Connection->execKept(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(m_quotedTable, where), whereParams,
                               source, [&](QSqlQuery &c) { rows = c.next() ? c.value(0).toLongLong() : 0; });
        if (rows > 1)
            throw DbError(DbError::Other, source, MessageSource::sharedText(QStringLiteral("RowsAmbiguousUpdate")).arg(m_table));
    }
    // Placeholders are filled by position, SET before WHERE: "SET name = ? WHERE id = ? AND name =
    // ?" takes B, 7, A.
    params += whereParams;
    QVector<QVariant> back;
    g_Connection->execKept(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(m_quotedTable, sets.join(QStringLiteral(", ")), where) + m_returning,
        params, source, [&](QSqlQuery &q) { back = readBack(q, changed, source); });
    return back;
}

// With a key, only the key is compared, so changes to other columns since the read do not stop the
// delete. Without one, the comparable columns must match exactly one row.
void Writer::remove(const QVector<QVariant> &original, const QString &source) const
{
    QVariantList params;
    const QString where = criteria(original, nullptr, params);
    if (m_keys.isEmpty()) {
        qint64 rows = 0;
        g_Connection->execKept(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(m_quotedTable, where), params,
                               source, [&](QSqlQuery &c) { rows = c.next() ? c.value(0).toLongLong() : 0; });
        if (rows > 1)
            throw DbError(DbError::Other, source, MessageSource::sharedText(QStringLiteral("RowsAmbiguousDelete")).arg(m_table));
    }
    // RETURNING tells whether a row was deleted: the first step yields it, or nothing when the row
    // is gone.
    g_Connection->execKept(QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_quotedTable, where) + m_returning, params, source,
                           [&](QSqlQuery &q) {
                               if (!q.next()) {
                                   if (q.lastError().isValid())
                                       g_Connection->raiseStatementError(q.lastError(), source);
                                   throw rowChanged(source);
                               }
                               finish(q, source);
                           });
}

} // namespace RowSetSql
