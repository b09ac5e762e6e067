#pragma once
#include <functional>

class clsConnection;
class clsPersistentDataAccess;

// One transaction on a connection, tied to a scope: the constructor begins it, commit() ends it,
// and leaving the scope without commit() rolls it back (a raised error included). A rollback
// failure at that point is swallowed: the error that left the scope is the one that matters, and
// a lost connection has ended the transaction on the server already.
//
//     TransactionGuard tx;              // on the shared connection (g_Connection)
//     ... statements ...
//     tx.commit();
//
// Join mode takes part in a transaction the caller's caller already runs: when one is running the
// guard neither begins, commits nor rolls back (the outer owner does), otherwise it behaves as a
// plain guard. The guard over a clsPersistentDataAccess also puts the rows that object wrote back
// in its record set (its journal) on every end without a commit: leaving the scope, rollback(),
// and a commit that fails.
class TransactionGuard {
public:
    enum Mode { Begin, Join };

    TransactionGuard();   // the shared connection; raises DbError when there is none
    // waitSeconds: how long beginning may wait for another workstation's writer (-1: the
    // connection time-out); see clsConnection::BeginTransaction.
    explicit TransactionGuard(clsConnection &connection, Mode mode = Begin, int waitSeconds = -1);
    explicit TransactionGuard(clsPersistentDataAccess &access, Mode mode = Begin);
    ~TransactionGuard();

    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    // Commits (raises DbError on failure; the transaction has ended either way).
    void commit();
    // Rolls back now; raises DbError when the rollback statement fails.
    void rollback();

    // True while this guard owns a transaction that is neither committed nor rolled back.
    bool active() const { return m_active; }
    // True when this guard began the transaction (false when it joined an outer one).
    bool owner() const { return m_owner; }

private:
    void start(Mode mode);

    clsConnection *m_connection = nullptr;
    std::function<void()> m_begin, m_commit, m_rollback;
    bool m_owner = false;
    bool m_active = false;
};
