#pragma once
#include "clsConnection.h"

#include <QString>
#include <QStringList>
#include <functional>

// The database schema, kept by each subsystem for its own tables and applied in order.
//
// Table definitions are written once, in a neutral form that the dialect turns into SQLite or
// PostgreSQL:
//   {VARCHAR(n)}  text of at most n code-page bytes, compared without case; the width is enforced
//                 on both engines (a longer value fails with DbError::TooLong)
//   {TEXT}        unbounded text, compared without case
//   {INT} {BIGINT} {FLOAT} {BIT} (0/1 integer)  {BLOB}
//   {DATETIME}    text "yyyy-MM-dd HH:mm:ss"; a value that is no date is refused before it is
//                 written (see checkValue)
//   {GUID}        text column filled by the server with a new GUID when no value is given
//   {ROWID}       an automatic whole-number primary key
//   {KEYORDER}    after an index's key column: the order a list read in pages follows
//                 (SqlDialect::keyOrder); nothing on SQLite
// Example:
//   CREATE TABLE t_Sequence (TableName {VARCHAR(50)} NOT NULL PRIMARY KEY,
//                            MaximumCode {INT} NOT NULL DEFAULT 0, BeforeCode {VARCHAR(20)})
//
// When a database is opened, every registered table that it lacks is created, and the table's
// seed statements (its built-in rows) run right after it is created, in the same transaction.
namespace Schema {

struct Table {
    QString name;              // t_Xxx
    QString ddl;               // CREATE TABLE in the neutral form
    QStringList indexes;       // CREATE [UNIQUE] INDEX statements (neutral form allowed)
    QStringList seeds;         // statements run once, right after the table is created
    // Runs once after the seeds, in the same transaction, for built-in rows whose values are
    // made at run time (bound as parameters). Raises DbError to undo the creation.
    std::function<void(clsConnection &)> afterCreate = {};
};

// Registers a module's tables; order decides creation order. Registering the same module again
// replaces its tables. Safe to call many times.
void registerModule(const QString &module, int order, const QList<Table> &tables);

// Creates what the open database lacks. Raises DbError.
void ensure(clsConnection &connection);

// Told while ensure creates the tables of a database that lacks them (a new database takes a
// while on a server): (0, total) before the first table, (n, total) after each table looked at,
// and (total, total) once it ends, also when it ends in an error. Not called for a complete
// database. Called on the thread that runs ensure; null removes it.
using CreationProgress = std::function<void(int done, int total)>;
void setCreationProgress(CreationProgress progress);

// Turns neutral text into the engine's dialect (also usable on ordinary statements).
QString translate(const QString &neutral, DbEngine engine);

// Column widths in code-page bytes by table and column (lower case), from the registered
// definitions; 0 when unbounded or unknown.
int columnWidth(const QString &table, const QString &column);

// The names of the registered tables, in creation order.
QStringList tableNames();

// The code page in which the open database counts text widths (kept in the database since it was
// created; the creating workstation's page).
int readWidthPage(clsConnection &connection);

// True for a {DATETIME} column of a registered table.
bool isDateColumn(const QString &table, const QString &column);

// What a column of a registered table takes, checked before a value is sent: a value the database
// would refuse never reaches it (on a server, a refused row's values could reach the server's log,
// a password hash among them).
struct ColumnRule {
    QString column;           // the column's name, for messages
    int width = 0;            // {VARCHAR(n)}: at most n code-page bytes; 0 = unbounded
    bool date = false;        // {DATETIME}: a date, as a date value or a date text ("" = none)
    bool required = false;    // NOT NULL
};
// The rule of a column (an empty rule, which takes anything, for a column or table not registered).
ColumnRule columnRule(const QString &table, const QString &column);
// Raises DbError when the column does not take the value: DbError::TooLong for a text too wide,
// DbError::Other for a date that is no date (a date value that is not valid, a text that reads as
// no date) and for a null in a NOT NULL column. A null date-time value is a null.
void checkValue(const ColumnRule &rule, const QVariant &value, const QString &source);
// The same for the values a statement binds straight to columns of a registered table:
// "INSERT INTO t (a, b) VALUES (?, ?)[, (...)]" and "UPDATE t SET a = ?, b = ? WHERE ...". Values
// inside expressions and other statements are left to the database's own constraints.
void checkStatementValues(const QString &sql, const QVariantList &params, const QString &source);

// Counter bumped by registerModule, so an open connection knows the schema grew.
int generation();

} // namespace Schema
