/*
 * Runs a transaction through three stored callables, so that the same start, commit and rollback
 * logic serves a plain connection and a data access object. The constructors fill the callables
 * and then call start, and m_active decides whether a later step acts. The callables hold raw
 * pointers, so the connection or object must outlive the guard.
 */
#include "TransactionGuard.h"

#include "DbError.h"
#include "clsConnection.h"
#include "clsPersistentDataAccess.h"
#include "MessageSource.h"

namespace {
clsConnection &sharedConnection()
{
    if (!g_Connection)
        throw DbError(DbError::ConnectionLost, QStringLiteral("TransactionGuard"), MessageSource::sharedText(QStringLiteral("NoConnectionObject")));
    return *g_Connection;
}
} // namespace

TransactionGuard::TransactionGuard() : TransactionGuard(sharedConnection()) {}

TransactionGuard::TransactionGuard(clsConnection &connection, Mode mode, int waitSeconds) : m_connection(&connection)
{
    m_begin = [c = m_connection, waitSeconds] { c->BeginTransaction(waitSeconds); };
    m_commit = [c = m_connection] { c->CommitTransaction(); };
    // A lost connection has ended the transaction on the server already; nothing is left to undo.
    m_rollback = [c = m_connection] {
        if (c->inTransaction())
            c->RollbackTransaction();
    };
    start(mode);
}

TransactionGuard::TransactionGuard(clsPersistentDataAccess &access, Mode mode) : m_connection(&sharedConnection())
{
    m_begin = [a = &access] { a->BeginTransaction(); };
    // A commit that fails has ended the transaction without keeping anything: the rows go back.
    m_commit = [a = &access] {
        try {
            a->CommitTransaction();
        } catch (...) {
            a->restoreJournal();
            throw;
        }
    };
    // The journal is restored first, so the rows go back even when the connection is lost or the
    // rollback throws.
    m_rollback = [a = &access, c = m_connection] {
        a->restoreJournal();
        if (c->inTransaction())
            c->RollbackTransaction();
    };
    start(mode);
}

void TransactionGuard::start(Mode mode)
{
    if (mode == Join && m_connection->inTransaction())
        return;
    m_begin();
    // Set only once m_begin has succeeded. A joined guard keeps both false, so its commit,
    // rollback and destructor do nothing.
    m_owner = true;
    m_active = true;
}

TransactionGuard::~TransactionGuard()
{
    if (!m_active)
        return;
    m_active = false;
    try {
        m_rollback();
    } catch (...) {
    }
}

void TransactionGuard::commit()
{
    if (!m_active)
        return;
    // Cleared first, so a commit that throws is not followed by a rollback from the destructor.
    m_active = false;
    m_commit();
}

void TransactionGuard::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    m_rollback();
}
