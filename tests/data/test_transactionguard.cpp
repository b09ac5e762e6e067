// The scoped transaction: committed work stays, anything else is rolled back, joined guards leave
// the outer transaction to its owner.
#include "Schema.h"
#include "TestDatabase.h"
#include "TransactionGuard.h"
#include "clsConnection.h"

#include <QSqlQuery>
#include <QTimer>
#include <stdexcept>

namespace {
int rows(clsConnection &c)
{
    QSqlQuery q = c.exec("Select count(*) From t_TxTest");
    return q.next() ? q.value(0).toInt() : -1;
}
void insert(clsConnection &c, const QString &code)
{
    c.exec("Insert Into t_TxTest (Code) Values (?)", {code});
}
} // namespace

class TransactionGuardTest : public EngineTest {};

TEST_P(TransactionGuardTest, RollsBackUnlessCommitted)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), "");
    c.exec("Create Table t_TxTest (Code varchar(10) Not Null)");

    {
        TransactionGuard tx;
        EXPECT_TRUE(c.inTransaction());
        insert(c, "kept");
        tx.commit();
        EXPECT_FALSE(tx.active());
    }
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(rows(c), 1);

    // Leaving the scope by an error rolls back.
    try {
        TransactionGuard tx(c);
        insert(c, "undone");
        throw std::runtime_error("stop");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(rows(c), 1);

    // An explicit rollback, then leaving the scope, does nothing more.
    {
        TransactionGuard tx(c);
        insert(c, "undone");
        tx.rollback();
        EXPECT_FALSE(c.inTransaction());
        c.exec("Insert Into t_TxTest (Code) Values ('after')");   // outside any transaction: stays
    }
    EXPECT_EQ(rows(c), 2);

    // A guard cannot begin inside a running transaction; joining leaves it to the owner.
    {
        TransactionGuard outer(c);
        EXPECT_THROW({ TransactionGuard second(c); }, DbError);
        EXPECT_TRUE(c.inTransaction());
        {
            TransactionGuard inner(c, TransactionGuard::Join);
            EXPECT_FALSE(inner.owner());
            insert(c, "joined");
        }   // an inner guard left uncommitted does not roll the outer one back
        EXPECT_TRUE(c.inTransaction());
        {
            TransactionGuard inner(c, TransactionGuard::Join);
            inner.commit();   // nor does its commit end it
        }
        EXPECT_TRUE(c.inTransaction());
    }   // the outer owner leaves uncommitted: all of it goes
    EXPECT_EQ(rows(c), 2);

    // Join with nothing running is a guard of its own.
    {
        TransactionGuard tx(c, TransactionGuard::Join);
        EXPECT_TRUE(tx.owner());
        insert(c, "own");
    }
    EXPECT_EQ(rows(c), 2);
}

QUORIN_BOTH_ENGINES(TransactionGuardTest);

// Beginning waits for another workstation's writer with the window's events running, and gives
// up after the wait with LockTimeout and a message saying why.
TEST(WriterWait, KeepsEventsRunningAndGivesUpClearly)
{
    TestDatabase db(DbEngine::SQLite);
    clsConnection &c = db.connection();
    ASSERT_EQ(c.OpenConnection(), "");
    c.exec("Create Table t_TxTest (Code varchar(10) Not Null)");
    auto other = db.openAnother();
    ASSERT_EQ(other->OpenConnection(), "");
    other->BeginTransaction();

    // The window's timer keeps running while the begin waits; the other workstation ends its save
    // at the sixth tick, and only then does the waiting begin go through.
    int ticks = 0;
    bool ended = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 6 && !ended) {
            other->RollbackTransaction();
            ended = true;
        }
    });
    timer.start(10);
    {
        TransactionGuard tx(c, TransactionGuard::Begin, 30);
        EXPECT_TRUE(ended) << "began while the other workstation still held the writer lock";
        EXPECT_TRUE(c.inTransaction());
        EXPECT_FALSE(c.isBusy());
    }
    EXPECT_GE(ticks, 6) << "the window did not paint while waiting";

    // Held for longer than the wait: refused with its own number and text, nothing begun.
    other->BeginTransaction();
    ticks = 0;
    try {
        TransactionGuard tx(c, TransactionGuard::Begin, 1);
        ADD_FAILURE() << "began while another connection held the writer lock";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::LockTimeout);
        EXPECT_FALSE(e.description().isEmpty());
    }
    EXPECT_GT(ticks, 0) << "the window did not paint while waiting";
    EXPECT_FALSE(c.inTransaction());
    EXPECT_FALSE(c.isBusy());
    other->RollbackTransaction();
}
