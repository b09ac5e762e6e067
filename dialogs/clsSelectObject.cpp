/*
 * Runs lookup statements and works on the rows they return. DataSource opens a connection for one
 * statement, closes it again and hands out the rows, while the static helpers search a row set,
 * split its categories or join its ticked values. The helpers keep no state and only read the rows
 * passed in, so the rows need not come from DataSource.
 */
#include "clsSelectObject.h"

#include "clsPersistentDataAccess.h"

namespace {
const QString kCategoryColumn = QStringLiteral("Kind");
}

clsSelectObject::clsSelectObject() = default;
clsSelectObject::~clsSelectObject() = default;

RowSet *clsSelectObject::DataSource(const QString &strSql, const QVariantList &params)
{
    auto access = std::make_unique<clsPersistentDataAccess>();
    access->OpenConnection();
    // A failed statement still closes the connection, and it throws before m_access or m_previous
    // changes, so rows handed out earlier stay alive.
    try {
        access->DataSourceEx(strSql, params);
    } catch (...) {
        access->Disconnection();
        throw;
    }
    access->Disconnection();
    // The rows shown so far stay alive until the grid has taken the new ones.
    m_previous = std::move(m_access);
    m_access = std::move(access);
    return m_access->DataSource();
}

bool clsSelectObject::categoryQuery(const QString &tableTag, const QString &category, QString &sql,
                                    QVariantList &params)
{
    // The stored list gets bars at both ends too, so its first and last names can match: "A|B"
    // becomes "|A|B|", where "|B|" is found at position 3. For other tags sql and params stay
    // untouched.
    if (tableTag == u"t_Knowledge") {
        sql = QStringLiteral("SELECT KnowledgeNo, KnowledgeName, Kind "
                             "FROM t_Knowledge WHERE CharIndex(?, '|' || Kind || '|') > 0");
    } else if (tableTag == u"t_Ability") {
        sql = QStringLiteral("SELECT AbilityNo, AbilityName, Kind "
                             "FROM t_Ability WHERE CharIndex(?, '|' || Kind || '|') > 0");
    } else {
        return false;
    }
    // Whole names: "代数" does not select the entries of "高等代数".
    params = {u'|' + category + u'|'};
    return true;
}

int clsSelectObject::findRow(const RowSet &rows, int column, const QString &text)
{
    // An empty text is contained in every string, so without this test clearing a search would
    // jump to row 0.
    if (text.trimmed().isEmpty() || column < 0 || column >= rows.fieldCount())
        return -1;
    const int n = rows.recordCount();
    for (int row = 0; row < n; ++row) {
        if (rows.valueAt(row, column).toString().trimmed().contains(text, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

QStringList clsSelectObject::categories(const RowSet &rows)
{
    QStringList found;
    const int column = rows.fieldIndex(kCategoryColumn);
    if (column < 0)
        return found;
    const int n = rows.recordCount();
    for (int row = 0; row < n; ++row) {
        const QVariant v = rows.valueAt(row, column);
        // An empty value would split into one empty part and put a blank category in the list.
        if (RowSetExpression::isNullValue(v) || v.toString().isEmpty())
            continue;
        const QStringList parts = v.toString().split(u'|');
        for (const QString &part : parts) {
            const QString c = part.trimmed();
            if (!found.contains(c, Qt::CaseInsensitive))
                found.append(c);
        }
    }
    return found;
}

bool clsSelectObject::isTicked(const QVariant &value)
{
    if (RowSetExpression::isNullValue(value))
        return false;
    if (value.metaType().id() == QMetaType::QString) {
        const QString s = value.toString().trimmed();
        if (s.compare(u"false", Qt::CaseInsensitive) == 0 || s.isEmpty())
            return false;
        // Text that parses is judged as a number, so "0.0" is not ticked and "-1" is; other text,
        // such as "True", counts as ticked.
        bool ok = false;
        const double d = s.toDouble(&ok);
        return !ok || d != 0;
    }
    return value.toDouble() != 0;
}

QString clsSelectObject::tickedValues(const RowSet &rows)
{
    QStringList values;
    if (rows.fieldCount() < 2)
        return QString();
    const int n = rows.recordCount();
    for (int row = 0; row < n; ++row) {
        if (isTicked(rows.valueAt(row, 0)))
            values.append(rows.valueAt(row, 1).toString().trimmed());
    }
    return values.join(u',');
}
