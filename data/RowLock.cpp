/*
 * Takes row locks inside the shared connection's open transaction by repeating a locking statement
 * until it succeeds or the wait runs out. tryLock makes one try and clears up after a refused one,
 * lock repeats it for a single key, and keep does the same for a list of keys in chunks and
 * gathers the keys it finds. Where the dialect asks for it, a try sits in a savepoint, so a
 * refusal undoes the try and not the caller's earlier work. A refused lock is an ordinary answer
 * here, while other database failures leave as DbError.
 */
#include "RowLock.h"

#include "DbError.h"
#include "MessageSource.h"
#include "SqlDialect.h"
#include "clsConnection.h"

#include <QSqlError>
#include <QSqlQuery>

namespace RowLock {
namespace {

// Runs one statement and tells a lock held elsewhere apart from every other failure (raised).
bool tryExec(clsConnection &c, QSqlQuery &q, const QString &sql, const QVariantList &params, const QString &source)
{
    const QSqlDatabase db = c.Connection();
    const bool ok = c.driverCall(
        [&] {
            q = QSqlQuery(db);   // the previous statement is freed here, within the limit
            q.setForwardOnly(true);
            if (!q.prepare(sql))
                return false;
            for (int i = 0; i < params.size(); ++i)
                q.bindValue(i, params.at(i));
            return q.exec();
        },
        source);
    c.releaseLater(q);
    if (ok)
        return true;
    const QSqlError err = q.lastError();
    // A refused lock comes back as false so that the caller can undo its savepoint and try again.
    // A failed prepare lands here too and is raised unless the dialect calls it a lock conflict.
    if (c.dialect().isLockConflict(err))
        return false;
    throw c.toDbError(err, source);
}

// The shared connection, which must be inside a transaction: a lock taken outside one would end at once.
clsConnection &connectionInTransaction(const QString &source)
{
    if (!g_Connection || !g_Connection->isOpen() || !g_Connection->inTransaction())
        throw DbError(DbError::Other, source,
                      MessageSource::sharedText(QStringLiteral("RowLockNeedsTransaction")));
    return *g_Connection;
}

} // namespace

Outcome tryLock(clsConnection &c, const QString &touchSql, const QString &lockSql, const QVariantList &params,
                QVariant *firstValue, const QString &source)
{
    const SqlDialect &d = c.dialect();
    QSqlQuery q;
    const bool savepoint = d.lockTryNeedsSavepoint() && c.inTransaction();
    if (savepoint)
        c.exec(QStringLiteral("SAVEPOINT quorin_rowlock"), {}, source);
    bool done = true;
    // Outside a transaction a lock taken by the touching write would end with that statement, so
    // only lockSql runs then.
    if (!touchSql.isEmpty() && c.inTransaction()) {
        done = tryExec(c, q, touchSql, params, source);
        q.finish();
    }
    if (done)
        done = tryExec(c, q, lockSql, params, source);
    if (!done) {
        if (savepoint) {
            // Rolling back to a savepoint leaves the savepoint itself in place, so it is released
            // as well; otherwise each refused try would nest one more level in the caller's
            // transaction.
            c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT quorin_rowlock"), {}, source);
            c.exec(QStringLiteral("RELEASE SAVEPOINT quorin_rowlock"), {}, source);
        }
        return Outcome::Held;
    }
    // Success without a row means Missing, and firstValue then keeps whatever the caller put into
    // it.
    const bool found = q.next();
    if (found && firstValue)
        *firstValue = q.value(0);
    q.finish();
    if (savepoint)
        c.exec(QStringLiteral("RELEASE SAVEPOINT quorin_rowlock"), {}, source);
    return found ? Outcome::Locked : Outcome::Missing;
}

Outcome lock(const QString &table, const QString &keyColumn, const QVariant &key, int waitSeconds,
             const QString &source)
{
    clsConnection &c = connectionInTransaction(source);
    const SqlDialect &d = c.dialect();
    const QString touch = d.touchRowsStatement(table, keyColumn);
    const QString select = d.lockRowsStatement(table, keyColumn);
    // Missing ends the wait just as Locked does. Held alone is tried again, and it is the answer
    // when the time runs out.
    Outcome outcome = Outcome::Held;
    ShortLockWait shortWait(c);
    clsConnection::waitWithEvents(
        [&] {
            outcome = tryLock(c, touch, select, {key}, nullptr, source);
            return outcome != Outcome::Held;
        },
        waitSeconds);
    return outcome;
}

QSet<QString> keep(const QString &table, const QString &keyColumn, const QStringList &keys, int waitSeconds,
                   const QString &source)
{
    clsConnection &c = connectionInTransaction(source);
    const SqlDialect &d = c.dialect();
    QSet<QString> found;
    constexpr qsizetype kChunk = 200;
    ShortLockWait shortWait(c);
    // 450 keys run as statements of 200, 200 and 50. Rows kept by earlier chunks stay locked with
    // the transaction, also when a later chunk raises, and waitSeconds starts afresh for each
    // chunk.
    for (qsizetype from = 0; from < keys.size(); from += kChunk) {
        const QStringList chunk = keys.mid(from, kChunk);
        const QString sql = d.keepRowsStatement(table, keyColumn, int(chunk.size()));
        QVariantList params;
        params.reserve(chunk.size());
        for (const QString &k : chunk)
            params << k;
        const bool kept = clsConnection::waitWithEvents(
            [&] {
                const bool savepoint = d.lockTryNeedsSavepoint();
                if (savepoint)
                    c.exec(QStringLiteral("SAVEPOINT quorin_rowlock"), {}, source);
                QSqlQuery q;
                if (!tryExec(c, q, sql, params, source)) {
                    if (savepoint) {
                        c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT quorin_rowlock"), {}, source);
                        c.exec(QStringLiteral("RELEASE SAVEPOINT quorin_rowlock"), {}, source);
                    }
                    return false;
                }
                // Keys are gathered once the statement has succeeded, trimmed and in lower case,
                // so a caller has to fold its own keys the same way before looking them up.
                while (q.next())
                    found.insert(q.value(0).toString().trimmed().toLower());
                q.finish();
                if (savepoint)
                    c.exec(QStringLiteral("RELEASE SAVEPOINT quorin_rowlock"), {}, source);
                return true;
            },
            waitSeconds);
        if (!kept)
            throw DbError(DbError::LockTimeout, source, MessageSource::sharedText(QStringLiteral("RowsBusy")));
    }
    return found;
}

} // namespace RowLock
