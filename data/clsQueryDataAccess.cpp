/*
 * Runs look-ups over the shared g_Connection. Forms that need the rows afterwards go through
 * query, which loads them into m_rs and so replaces the previous result; the Cn tests read the
 * driver's query directly and leave m_rs alone. Forms taking a table and condition compose their
 * statement with statementFor first. Opening, closing and transactions act on the one shared
 * connection, so their effect reaches beyond this object.
 */
#include "clsQueryDataAccess.h"
#include "DbError.h"
#include "RowSetSql.h"
#include "SqlDialect.h"
#include "clsConnection.h"
#include "MessageSource.h"

const QString clsQueryDataAccess::NotFound = QStringLiteral("Not Found");

namespace {
// Tests g_Connection on each call, so a missing connection object becomes a DbError carrying the
// caller's source instead of a null dereference.
clsConnection &shared(const char *source)
{
    if (!g_Connection)
        throw DbError(DbError::ConnectionLost, QString::fromLatin1(source), MessageSource::sharedText(QStringLiteral("NoConnectionObject")));
    return *g_Connection;
}
} // namespace

clsQueryDataAccess::clsQueryDataAccess(QObject *parent) : QObject(parent) {}
clsQueryDataAccess::~clsQueryDataAccess() = default;

QString clsQueryDataAccess::statementFor(const QString &strTableName, const QString &strCondition)
{
    // Quoting needs the connection; without one the trimmed name is used as it stands, so a table
    // "T" with condition " ID = ? " gives "Select * From T Where ID = ?". The condition goes in as
    // raw text, so values belong in the bound parameters.
    QString sql = QStringLiteral("Select * From ")
        + (g_Connection ? g_Connection->quotedTable(strTableName) : strTableName.trimmed());
    if (!strCondition.trimmed().isEmpty())
        sql += QStringLiteral(" Where ") + strCondition.trimmed();
    return sql;
}

void clsQueryDataAccess::query(const QString &sql, const QVariantList &params, const char *source)
{
    // The old result is dropped before the connection is touched, so a statement that raises
    // leaves no earlier rows to be mistaken for its own.
    m_rs.close();
    // The rows are loaded inside the callback, while q is at hand; later reads go to m_rs.
    shared(source).execKept(sql, params, QString::fromLatin1(source), [this](QSqlQuery &q) { RowSetSql::load(m_rs, q); });
}

bool clsQueryDataAccess::RecordIsExistRs(const QString &strTableName, const QString &strCondition,
                                         const QVariantList &params)
{
    query(statementFor(strTableName, strCondition), params, "clsQueryDataAccess.RecordIsExistRs");
    return m_rs.recordCount() > 0;
}

bool clsQueryDataAccess::RecordIsExistRsEx(const QString &strSqlString, const QVariantList &params)
{
    query(strSqlString, params, "clsQueryDataAccess.RecordIsExistRsEx");
    return m_rs.recordCount() > 0;
}

int clsQueryDataAccess::RecordCount() const
{
    return m_rs.isOpen() ? m_rs.recordCount() : 0;
}

QVariant clsQueryDataAccess::GetFieldValueByName(const QString &FieldName) const
{
    return m_rs.value(m_rs.requireField(FieldName, QStringLiteral("clsQueryDataAccess.GetFieldValueByName")));
}

QVariant clsQueryDataAccess::GetFieldValueByNameEx(int RecordIndex, const QString &FieldName)
{
    // The field is resolved before the move, so a name that raises here leaves the current row
    // where it was.
    const int f = m_rs.requireField(FieldName, QStringLiteral("clsQueryDataAccess.GetFieldValueByNameEx"));
    // RecordIndex counts from 0 and the position from 1: index 0 becomes position 1. The set stays
    // on that row, which GetFieldValueByName then reads.
    m_rs.setAbsolutePosition(RecordIndex + 1);
    return m_rs.value(f);
}

RowSet *clsQueryDataAccess::QueryRecordEx(const QString &strSqlString, const QVariantList &params)
{
    query(strSqlString, params, "clsQueryDataAccess.QueryRecordEx");
    // The set belongs to this object: the pointer must not outlive it, and the next look-up
    // through query refills the same set.
    return &m_rs;
}

QString clsQueryDataAccess::Filter(const QString &strCondition)
{
    m_rs.setFilter(strCondition);
    return {};
}

std::optional<QVariant> clsQueryDataAccess::lookupFieldValue(const QString &strTableName, const QString &strCondition,
                                                             const QString &strQueryFieldName,
                                                             const QVariantList &params)
{
    return lookupFieldValueEx(statementFor(strTableName, strCondition), strQueryFieldName, params);
}

std::optional<QVariant> clsQueryDataAccess::lookupFieldValueEx(const QString &strSqlString,
                                                               const QString &strQueryFieldName,
                                                               const QVariantList &params)
{
    query(strSqlString, params, "clsQueryDataAccess.QueryFieldValue");
    // Checked before the row count, so a wrong field name is not passed off as "no row" when the
    // result is empty.
    const int f = m_rs.requireField(strQueryFieldName, QStringLiteral("clsQueryDataAccess.QueryFieldValue"));
    if (m_rs.recordCount() <= 0)
        return std::nullopt;
    // Only the first row counts; when several match, the statement's order decides which value is
    // answered.
    m_rs.moveFirst();
    return m_rs.value(f);
}

QVariant clsQueryDataAccess::QueryFieldValue(const QString &strTableName, const QString &strCondition,
                                             const QString &strQueryFieldName, const QVariantList &params)
{
    // The sentinel replaces only a missing row; a stored null comes back as a null value.
    return lookupFieldValue(strTableName, strCondition, strQueryFieldName, params).value_or(QVariant(NotFound));
}

QVariant clsQueryDataAccess::QueryFieldValueEx(const QString &strSqlString, const QString &strQueryFieldName,
                                               const QVariantList &params)
{
    return lookupFieldValueEx(strSqlString, strQueryFieldName, params).value_or(QVariant(NotFound));
}

bool clsQueryDataAccess::OpenConnection()
{
    // A failure is shown there (the connection dialog); the operation stops here, in the words
    // every statement uses for a connection that is gone.
    if (!shared("clsQueryDataAccess.OpenConnection").OpenConnection().isEmpty())
        throw DbError(DbError::ConnectionLost, QStringLiteral("clsQueryDataAccess.OpenConnection"), SqlDialect::connectionLostText());
    // Reached only when the connection answered with an empty text, its sign of success.
    m_attached = true;
    return true;
}

bool clsQueryDataAccess::Disconnection()
{
    // Cleared even when a running transaction keeps the connection open; with no connection object
    // there is nothing to close and the answer is true.
    m_attached = false;
    return g_Connection ? g_Connection->CloseUnlessInTransaction() : true;
}

void clsQueryDataAccess::BeginTransaction() { shared("clsQueryDataAccess.BeginTransaction").BeginTransaction(); }
void clsQueryDataAccess::CommitTransaction() { shared("clsQueryDataAccess.CommitTransaction").CommitTransaction(); }
void clsQueryDataAccess::RollbackTransaction() { shared("clsQueryDataAccess.RollbackTransaction").RollbackTransaction(); }

bool clsQueryDataAccess::RecordIsExistCn(const QString &strTableName, const QString &strCondition,
                                         const QVariantList &params)
{
    return RecordIsExistCnEx(statementFor(strTableName, strCondition), params);
}

bool clsQueryDataAccess::RecordIsExistCnEx(const QString &strSqlString, const QVariantList &params)
{
    // Steps to the first row at most and keeps nothing, so an existence test does not disturb the
    // rows or position a caller is still reading in m_rs.
    QSqlQuery q = shared("clsQueryDataAccess.RecordIsExistCn")
                      .exec(strSqlString, params, QStringLiteral("clsQueryDataAccess.RecordIsExistCn"));
    return q.next();
}

QSqlDatabase clsQueryDataAccess::ActiveConnection()
{
    clsConnection &c = shared("clsQueryDataAccess.ActiveConnection");
    // Joins or opens the connection before its handle is given out; m_attached is not changed by
    // this.
    c.OpenConnection();
    return c.Connection();
}
