// The scoped transaction: committed work stays, anything else is rolled back, joined guards leave
// the outer transaction to its owner.
#include "Schema.h"
#include "TestDatabase.h"
#include "TransactionGuard.h"
#include "clsConnection.h"
#include "clsPersistentDataAccess.h"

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

// The guard over a record set puts the rows it wrote back into the list on every end without a
// commit, a commit that fails included; a commit keeps them written.
TEST_P(TransactionGuardTest, TheRecordSetGetsItsRowsBackOnEveryEndWithoutACommit)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), "");
    c.exec("Create Table t_TxRows (Code varchar(10) Not Null Primary Key, Name varchar(20))");
    for (const char *code : {"A", "B", "C"})
        c.exec("Insert Into t_TxRows (Code, Name) Values (?, ?)", {code, code});
    c.CloseConnection();

    enum class End { Error, Rollback, FailedCommit, Commit };
    struct Case {
        const char *name;
        End end;
        int listed;      // rows in the list afterwards
        int stored;      // rows in the table afterwards
    };
    const Case cases[] = {
        {"an error leaves the scope", End::Error, 3, 3},
        {"rolled back", End::Rollback, 3, 3},
        {"the commit fails", End::FailedCommit, 3, 3},
        {"committed", End::Commit, 2, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        clsPersistentDataAccess p;
        p.OpenConnection();
        p.PerformEx("Select Code, Name From t_TxRows Order By Code");
        ASSERT_EQ(p.RecordCount(), 3);
        try {
            TransactionGuard tx(p);
            ASSERT_EQ(p.Find("Code = 'A'"), 1);
            EXPECT_NO_THROW(p.Delete());
            EXPECT_EQ(p.RecordCount(), 2);
            switch (k.end) {
            case End::Error: throw std::runtime_error("stop");
            case End::Rollback: tx.rollback(); break;
            case End::FailedCommit:
                // A statement of the transaction failed: the commit refuses to keep the rest.
                EXPECT_THROW(c.exec("Insert Into t_TxRows (Code) Values ('B')"), DbError);
                EXPECT_THROW(tx.commit(), DbError);
                break;
            case End::Commit: tx.commit(); break;
            }
        } catch (const std::runtime_error &) {
        }
        EXPECT_FALSE(c.inTransaction());
        EXPECT_EQ(p.RecordCount(), k.listed);
        EXPECT_EQ(p.Find("Code = 'A'") > 0, k.listed == 3);
        p.Disconnection();
        ASSERT_EQ(c.OpenConnection(), "");
        QSqlQuery q = c.exec("Select count(*) From t_TxRows");
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), k.stored);
        q = QSqlQuery();
        c.CloseConnection();
    }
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
