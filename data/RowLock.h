#pragma once
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class clsConnection;

// Row locks for the caller's transaction on g_Connection, taken the way the numbering takes its
// counter row: PostgreSQL locks the rows themselves (SELECT ... FOR UPDATE, each try inside a
// savepoint so a refused try leaves the transaction usable); SQLite has no row locks and takes the
// database's writer lock (which its transactions hold from their start). Each try waits a moment
// on the lock itself, and between tries the event loop runs with the connection marked busy, so a
// waiter gets the rows as soon as their holder ends and the window stays painted. The lock lasts
// until the transaction ends.
namespace RowLock {

enum class Outcome {
    Locked,    // the rows are locked (at least one row matched)
    Missing,   // no row matched: nothing to lock
    Held,      // another transaction kept them for the whole wait
};

// One try: runs touchSql (when not empty: a write that takes the lock) and then lockSql with the
// same values; a lock held elsewhere answers Held, any other failure raises DbError. firstValue
// receives the first column of the first row read.
Outcome tryLock(clsConnection &c, const QString &touchSql, const QString &lockSql, const QVariantList &params,
                QVariant *firstValue, const QString &source);

// Locks the rows of table whose keyColumn equals key, waiting up to waitSeconds for a holder.
// Table and column are the program's own names. Raises DbError when there is no open transaction
// or on a failure other than the lock being held.
Outcome lock(const QString &table, const QString &keyColumn, const QVariant &key, int waitSeconds,
             const QString &source);

// Keeps the rows of table whose keyColumn is one of keys from being deleted by another
// transaction until the caller's transaction ends, and answers the keys found (in lower case): a
// row deleted meanwhile is not among them, and one deleted by a transaction still running is waited
// for (up to waitSeconds, then DbError::LockTimeout). Other readers and writers of the rows are not
// held up. Raises DbError when there is no open transaction or on any other failure.
QSet<QString> keep(const QString &table, const QString &keyColumn, const QStringList &keys, int waitSeconds,
                   const QString &source);

} // namespace RowLock
