// The kept physical connection: reused across open and close, checked for life, opened again when
// the server dropped it, never carrying a transaction over, closed when idle, one per thread.
#include "TestDatabase.h"
#include "clsConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace {
qint64 backend(clsConnection &c)
{
    QSqlQuery q = c.exec("Select pg_backend_pid()");
    return q.next() ? q.value(0).toLongLong() : -1;
}
int rows(clsConnection &c)
{
    QSqlQuery q = c.exec("Select count(*) From t_PoolTest");
    return q.next() ? q.value(0).toInt() : -1;
}
// Ends a server session from another connection, as a server restart or an administrator would.
void terminate(TestDatabase &db, qint64 pid)
{
    auto admin = db.openAnother();
    ASSERT_EQ(admin->OpenConnection(), "");
    admin->exec("Select pg_terminate_backend(?)", {pid});
    admin->releasePhysical();
    QThread::msleep(100);
}
} // namespace

TEST(Pool, ReusedCheckedAndOpenedAgainWhenLost)
{
    TestDatabase db(DbEngine::PostgreSQL);
    clsConnection &c = db.connection();
    ASSERT_EQ(c.OpenConnection(), "");
    c.exec("Create Table t_PoolTest (Code text)");
    const qint64 first = backend(c);
    c.CloseConnection();
    EXPECT_FALSE(c.isOpen());
    EXPECT_THROW(c.exec("Select 1"), DbError);   // closed for callers, whatever is kept
    EXPECT_TRUE(c.physicallyOpen());
    ASSERT_EQ(c.OpenConnection(), "");
    EXPECT_EQ(backend(c), first) << "open after close logged in again";

    // Killed while closed: the next open finds it dead and logs in again, without any dialog.
    c.CloseConnection();
    terminate(db, first);
    ASSERT_EQ(c.OpenConnection(), "");
    const qint64 second = backend(c);
    EXPECT_NE(second, first);
    EXPECT_EQ(rows(c), 0);
    EXPECT_EQ(db.failureHookCalls(), 0);

    // Killed inside a transaction: the transaction is gone with it and is not carried into the new
    // session; what it wrote is not there.
    c.BeginTransaction();
    c.exec("Insert Into t_PoolTest (Code) Values ('lost')");
    terminate(db, second);
    try {
        c.exec("Insert Into t_PoolTest (Code) Values ('after')");
        ADD_FAILURE() << "a statement ran on after the session was lost";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::ConnectionLost) << e.description().toStdString();
    }
    EXPECT_FALSE(c.inTransaction());
    EXPECT_THROW(c.CommitTransaction(), DbError);
    c.CloseConnection();
    ASSERT_EQ(c.OpenConnection(), "");
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(rows(c), 0);
    c.CloseConnection();
}

class PoolTest : public EngineTest {};

TEST_P(PoolTest, CloseEndsTheTransactionAndIdleCloses)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), "");
    c.exec("Create Table t_PoolTest (Code text)");
    c.BeginTransaction();
    c.exec("Insert Into t_PoolTest (Code) Values ('undone')");
    c.CloseConnection();   // what an operation left unfinished is undone, as a real close did
    EXPECT_FALSE(c.inTransaction());
    ASSERT_EQ(c.OpenConnection(), "");
    EXPECT_EQ(rows(c), 0);
    c.BeginTransaction();   // the kept connection carries no transaction
    c.RollbackTransaction();

    c.setIdleClose(50);
    c.CloseConnection();
    EXPECT_TRUE(c.physicallyOpen());
    QElapsedTimer t;
    t.start();
    while (c.physicallyOpen() && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(c.physicallyOpen()) << "the unused connection stayed open";
    ASSERT_EQ(c.OpenConnection(), "");
    EXPECT_EQ(rows(c), 0);
    c.CloseConnection();
}

// A connection belongs to the thread that opened it; another thread opens its own.
TEST_P(PoolTest, ThreadsNeverShare)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), "");
    c.exec("Create Table t_PoolTest (Code text)");
    c.CloseConnection();   // kept open underneath

    QString refused;
    bool threwOnShared = false;
    int ownRows = -1;
    QString ownError;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        refused = c.OpenConnection();
        try {
            c.exec("Select 1");
        } catch (const DbError &) {
            threwOnShared = true;
        }
        clsConnection own;
        own.setConnectionString(database().connectionString());
        ownError = own.OpenConnection();
        if (ownError.isEmpty()) {
            ownRows = rows(own);
            own.releasePhysical();
        }
    }));
    worker->start();
    worker->wait();
    EXPECT_FALSE(refused.isEmpty());
    EXPECT_TRUE(threwOnShared);
    EXPECT_EQ(ownError, "");
    EXPECT_EQ(ownRows, 0);
    // The owning thread goes on as before.
    ASSERT_EQ(c.OpenConnection(), "");
    EXPECT_EQ(rows(c), 0);
    c.CloseConnection();
}

QUORIN_BOTH_ENGINES(PoolTest);
