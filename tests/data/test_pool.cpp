// The kept physical connection: reused across open and close, checked for life, opened again when
// the server dropped it, never carrying a transaction over, closed when idle, one per thread.
#include "TestDatabase.h"
#include "clsConnection.h"

#include <QCoreApplication>
#include <QTest>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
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
    // ended once the server no longer lists it
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QSqlQuery q = admin->exec("Select count(*) From pg_stat_activity Where pid = ?", {pid});
        return q.next() && q.value(0).toInt() == 0;
    }, 30000));
    admin->releasePhysical();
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
    // The raising open (imports, exports) takes the kept connection too.
    c.CloseConnection();
    c.openOrRaise();
    EXPECT_EQ(backend(c), first) << "openOrRaise logged in again";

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
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c.physicallyOpen(); }, 30000)) << "the unused connection stayed open";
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

// Statements run through execKept are prepared once per physical connection and serve their text
// again: a reader of the rows that runs the same text gets its own run, a rolled-back transaction
// does not take a statement prepared inside it away, a failure does not spoil the next run, and
// a changed table is read with its new columns.
TEST_P(PoolTest, KeptStatementsServeTheirTextAgain)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), "");
    c.exec("Create Table t_PoolTest (Code varchar(10) primary key)");
    const QString insert = "Insert Into t_PoolTest (Code) Values (?)";
    const QString select = "Select * From t_PoolTest Where Code >= ? Order By Code";
    auto codes = [&](const QString &from) {
        QStringList out;
        c.execKept(select, {from}, "test", [&](QSqlQuery &q) {
            while (q.next())
                out << q.value(0).toString();
        });
        return out;
    };

    c.BeginTransaction();
    EXPECT_EQ(c.execKept(insert, {"a"}, "test"), 1);   // prepared inside the transaction
    c.RollbackTransaction();
    EXPECT_EQ(c.execKept(insert, {"a"}, "test"), 1);
    EXPECT_EQ(c.execKept(insert, {"b"}, "test"), 1);
    EXPECT_THROW(c.execKept(insert, {"b"}, "test"), DbError);   // the key is taken
    EXPECT_EQ(c.execKept(insert, {"c"}, "test"), 1);

    // The outer rows stay whole while the same text runs again inside their reading (on SQLite:
    // the server's driver reads rows one at a time, and any statement run meanwhile ends that).
    if (GetParam() == DbEngine::SQLite) {
        QStringList outer, inner;
        c.execKept(select, {"a"}, "test", [&](QSqlQuery &q) {
            while (q.next()) {
                outer << q.value(0).toString();
                if (inner.isEmpty())
                    inner = codes("b");
            }
        });
        EXPECT_EQ(outer, QStringList({"a", "b", "c"}));
        EXPECT_EQ(inner, QStringList({"b", "c"}));
    }
    EXPECT_EQ(codes("a"), QStringList({"a", "b", "c"}));
    EXPECT_EQ(codes("c"), QStringList{"c"});

    // The table made anew with another column: the kept reading returns the new row's columns.
    c.exec("Drop Table t_PoolTest");
    c.exec("Create Table t_PoolTest (Code varchar(10), Extra varchar(10))");
    c.execKept(insert, {"z"}, "test");
    int columns = 0;
    c.execKept(select, {"a"}, "test", [&](QSqlQuery &q) {
        columns = q.record().count();
        EXPECT_TRUE(q.next());
    });
    EXPECT_EQ(columns, 2);
    c.CloseConnection();
}

QUORIN_BOTH_ENGINES(PoolTest);

// Kept statements belong to their server session: a lost session's statements are prepared anew
// in the next, and a table another workstation changed is read with its new columns.
TEST(Pool, KeptStatementsFollowTheSessionAndOtherWorkstationsChanges)
{
    TestDatabase db(DbEngine::PostgreSQL);
    clsConnection &c = db.connection();
    ASSERT_EQ(c.OpenConnection(), "");
    c.exec("Create Table t_PoolTest (Code text)");
    const QString insert = "Insert Into t_PoolTest (Code) Values (?)";
    const QString select = "Select * From t_PoolTest Where Code = ?";
    EXPECT_EQ(c.execKept(insert, {"a"}, "test"), 1);
    const qint64 lost = backend(c);
    c.CloseConnection();
    terminate(db, lost);
    ASSERT_EQ(c.OpenConnection(), "");
    EXPECT_EQ(c.execKept(insert, {"b"}, "test"), 1);
    EXPECT_EQ(rows(c), 2);

    int columns = 0;
    auto read = [&](QSqlQuery &q) {
        columns = q.record().count();
        EXPECT_TRUE(q.next());
    };
    c.execKept(select, {"a"}, "test", read);
    EXPECT_EQ(columns, 1);
    {
        auto other = db.openAnother();
        ASSERT_EQ(other->OpenConnection(), "");
        other->exec("Alter Table t_PoolTest Add Column Extra text");
        other->releasePhysical();
    }
    c.execKept(select, {"a"}, "test", read);
    EXPECT_EQ(columns, 2);
    c.CloseConnection();
}

namespace {
// Rows of t_PoolTest in a copy of the database file alone, without its write-ahead log.
int rowsInFileCopy(const QString &file, const QString &copy)
{
    QFile::remove(copy);
    if (!QFile::copy(file, copy))
        return -1;
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "pool-file-copy");
        db.setDatabaseName(copy);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("Select count(*) From t_PoolTest") && q.next())
                n = q.value(0).toInt();
            else
                n = 0;   // the table itself is still in the log
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("pool-file-copy");
    return n;
}
} // namespace

// The kept embedded connection leaves saves in the write-ahead log for a moment only: once no
// close follows, the database file alone holds them (a copy made then is whole), while a burst of
// operations does not pay for that at each close.
TEST(Pool, EmbeddedFileWholeSoonAfterTheLastClose)
{
    TestDatabase db(DbEngine::SQLite);
    clsConnection &c = db.connection();
    const QString file = db.folder() + "Data/QuorinTest.db";
    ASSERT_EQ(c.OpenConnection(), "");
    c.exec("Create Table t_PoolTest (Code text)");
    c.CloseConnection();
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(c.OpenConnection(), "");
        c.exec("Insert Into t_PoolTest (Code) Values (?)", {QString::number(i)});
        c.CloseConnection();
    }
    EXPECT_TRUE(c.physicallyOpen());
    int copied = -1;
    (void)QTest::qWaitFor([&] { return (copied = rowsInFileCopy(file, db.folder() + "copy.db")) == 20; }, 30000);
    EXPECT_EQ(copied, 20) << "the file alone misses saves after the connection was closed";
    c.releasePhysical();
}
