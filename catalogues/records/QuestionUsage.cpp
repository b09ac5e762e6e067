/*
 * Counts and renames catalogue entries in the question tables, one statement per table on the
 * shared connection. A column name passes checkColumn before it becomes part of the SQL. Neither
 * function opens the connection or begins a transaction; the caller arranges both.
 */
#include "QuestionUsage.h"

#include "DbError.h"
#include "QuestionTables.h"
#include "clsConnection.h"
#include "MessageSource.h"

#include <QSqlQuery>

namespace QuestionUsage {

namespace {

clsConnection &connection()
{
    if (!g_Connection)
        throw DbError(DbError::Other, QStringLiteral("QuestionUsage"), MessageSource::sharedText(QStringLiteral("NoConnectionObject")));
    return *g_Connection;
}

// Only the two columns that name catalogue entries reach a statement.
void checkColumn(const QString &column)
{
    if (column != QLatin1String("ContentKind") && column != QLatin1String("Ability"))
        throw DbError(DbError::Other, QStringLiteral("QuestionUsage"), MessageSource::sharedText(QStringLiteral("FieldInvalid")).arg(column));
}

} // namespace

QStringList tables()
{
    QStringList names;
    for (int i = 0; i < QuestionTables::TypeCount; ++i)
        names << QuestionTables::byIndex(i)->questionTable;
    return names;
}

int count(const QString &column, const QString &name)
{
    // An empty column means no question refers to the catalogue, so the answer is 0 before
    // checkColumn could throw.
    if (column.isEmpty())
        return 0;
    checkColumn(column);
    int total = 0;
    for (const QString &table : tables()) {
        // Table and column names can't be bound as values, so arg() inserts them; the entry's name
        // goes through "?".
        QSqlQuery q = connection().exec(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {name},
            QStringLiteral("QuestionUsage.count"));
        if (q.next())
            total += q.value(0).toInt();
    }
    return total;
}

void rename(const QString &column, const QString &from, const QString &to)
{
    checkColumn(column);
    // Without a surrounding transaction, a failure at a later table could leave earlier ones
    // already renamed.
    for (const QString &table : tables())
        connection().exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(table, column), {to, from},
                          QStringLiteral("QuestionUsage.rename"));
}

} // namespace QuestionUsage
