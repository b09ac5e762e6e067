// Failures of the connection, its transactions and its database file on both engines: none is
// reported as success, and each reaches the user in the program's own words.
#include "AppContext.h"
#include "ConnectionSettings.h"
#include "DbError.h"
#include "FrozenProcesses.h"
#include "MessageSource.h"
#include "Prompt.h"
#include "Schema.h"
#include "ServerLink.h"
#include "TestDatabase.h"
#include "TransactionGuard.h"
#include "clsConnection.h"
#include "clsPersistentDataAccess.h"
#include "clsQueryDataAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <QScopeGuard>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString kLost = QStringLiteral("与数据库的连接已经中断,请重设置数据源尝试");

class SessionTest : public EngineTest {
protected:
    void SetUp() override
    {
        Schema::registerModule("session-test", 100,
                               {{"t_SnTest", "CREATE TABLE t_SnTest (Code {VARCHAR(10)} NOT NULL PRIMARY KEY, Name {TEXT})",
                                 {}, {}}});
        EngineTest::SetUp();
        ASSERT_EQ(conn().OpenConnection(), "");
        for (const char *code : {"A", "B", "C"})
            conn().ExcuteSQLString("Insert Into t_SnTest (Code, Name) Values (?, ?)", {code, QString(code).toLower()});
    }
    void TearDown() override
    {
        clsConnection::setSessionLimits(SessionLimits());
        EngineTest::TearDown();
    }
    clsConnection &conn() { return database().connection(); }

    // The stored name of a row, read on a connection of its own.
    QString nameOf(const QString &code)
    {
        const QVariant name = scalarOnAnother(database(), "Select Name From t_SnTest Where Code = ?", {code});
        return name.isValid() ? name.toString() : QStringLiteral("<none>");
    }
};

} // namespace

TEST_P(SessionTest, CommitAfterAFailedStatementRollsBackAndRaises)
{
    clsConnection &c = conn();
    c.BeginTransaction();
    c.ExcuteSQLString("Update t_SnTest Set Name = ? Where Code = ?", {"changed", "A"});
    EXPECT_THROW(c.ExcuteSQLString("Insert Into t_SnTest (Code) Values (?)", {"B"}), DbError);   // key taken
    try {
        c.CommitTransaction();
        ADD_FAILURE() << "the commit reported success";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("已回滚"))) << e.description().toStdString();
    }
    EXPECT_FALSE(c.inTransaction());
    // The error path's rollback leaves the commit's error standing; a second one is an error again.
    EXPECT_NO_THROW(c.RollbackTransaction());
    EXPECT_THROW(c.RollbackTransaction(), DbError);
    EXPECT_EQ(nameOf("A"), "a");

    // Going back to a savepoint undoes the failed statement, and the rest is committed.
    c.BeginTransaction();
    c.ExcuteSQLString("Update t_SnTest Set Name = ? Where Code = ?", {"kept", "A"});
    c.ExcuteSQLString("SAVEPOINT before_insert");
    EXPECT_THROW(c.ExcuteSQLString("Insert Into t_SnTest (Code) Values (?)", {"B"}), DbError);
    c.ExcuteSQLString("ROLLBACK TO SAVEPOINT before_insert");
    EXPECT_TRUE(c.CommitTransaction());
    EXPECT_EQ(nameOf("A"), "kept");
}

TEST_P(SessionTest, RollbackAfterAFailedCommitDoesNothing)
{
    clsConnection &c = conn();
    c.ExcuteSQLString("CREATE TABLE t_SnParent (Id INTEGER PRIMARY KEY)");
    c.ExcuteSQLString("CREATE TABLE t_SnChild (Id INTEGER PRIMARY KEY, ParentId INTEGER "
                      "REFERENCES t_SnParent (Id) DEFERRABLE INITIALLY DEFERRED)");
    if (c.engine() == DbEngine::SQLite)
        c.ExcuteSQLString("PRAGMA foreign_keys = ON");
    c.BeginTransaction();
    c.ExcuteSQLString("Update t_SnTest Set Name = ? Where Code = ?", {"changed", "A"});
    c.ExcuteSQLString("Insert Into t_SnChild (Id, ParentId) Values (1, 99)");   // checked at the commit
    EXPECT_THROW(c.CommitTransaction(), DbError);
    EXPECT_FALSE(c.inTransaction());
    EXPECT_NO_THROW(c.RollbackTransaction());
    EXPECT_EQ(nameOf("A"), "a");
    // The connection goes on as usual.
    c.BeginTransaction();
    c.ExcuteSQLString("Update t_SnTest Set Name = ? Where Code = ?", {"later", "A"});
    EXPECT_TRUE(c.CommitTransaction());
    EXPECT_EQ(nameOf("A"), "later");
}

// A full disk, simulated by a page limit: the write outside a transaction raises, the row stays
// unsaved in memory and the table keeps its value.
TEST_P(SessionTest, AWriteThatFailsOnAFullDiskIsNeverReportedAsSaved)
{
    if (GetParam() != DbEngine::SQLite)
        GTEST_SKIP() << "the page limit is SQLite's";
    clsConnection &c = conn();
    for (int i = 0; i < 40; ++i)
        c.ExcuteSQLString("Insert Into t_SnTest (Code, Name) Values (?, ?)",
                          {QStringLiteral("F%1").arg(i), QString(300, QChar(u'x'))});
    QSqlQuery pages = c.exec("PRAGMA page_count");
    ASSERT_TRUE(pages.next());
    c.ExcuteSQLString(QStringLiteral("PRAGMA max_page_count = %1").arg(pages.value(0).toInt()));

    clsPersistentDataAccess p;
    p.OpenConnection();
    p.PerformEx("Select * From t_SnTest Where Code In ('A', 'B') Order By Code");
    p.SetFieldValue("Name", QString(20000, QChar(u'y')));
    try {
        p.Update();
        ADD_FAILURE() << "the update reported success";
    } catch (const DbError &e) {
        EXPECT_EQ(e.description(), QStringLiteral("磁盘空间不足,数据没有保存。"));
    }
    EXPECT_TRUE(p.DataSource()->hasPendingChanges());
    EXPECT_EQ(nameOf("A"), "a");
}

// A row held by a workstation that went away, and a server that does not answer: each ends after
// its time-out with the program's text instead of holding the window.
TEST_P(SessionTest, HeldRowsAndStalledStatementsEndWithTheirTimeOuts)
{
    SessionLimits limits;
    limits.statementTimeout = 2;   // longer than the lock time-out, as by default
    limits.lockTimeout = 1;
    limits.idleInTransactionTimeout = 3;   // longer than the holder's wait below
    clsConnection::setSessionLimits(limits);
    conn().CloseConnection();
    conn().releasePhysical();   // the limits belong to a new session
    ASSERT_EQ(conn().OpenConnection(), "");

    auto holder = database().openAnother();
    ASSERT_EQ(holder->OpenConnection(), "");
    holder->BeginTransaction();
    holder->ExcuteSQLString("Update t_SnTest Set Name = ? Where Code = ?", {"held", "A"});

    clsPersistentDataAccess p;
    p.OpenConnection();
    p.PerformEx("Select * From t_SnTest Where Code = ?", {"A"});
    p.SetFieldValue("Name", "mine");
    try {
        p.Update();
        ADD_FAILURE() << "the update went through a held row";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::LockTimeout);
        EXPECT_TRUE(e.description().contains(QStringLiteral("其他用户"))) << e.description().toStdString();
    }
    holder->RollbackTransaction();

    if (GetParam() == DbEngine::PostgreSQL) {
        try {
            conn().ExcuteSQLString("SELECT pg_sleep(5)");
            ADD_FAILURE() << "the statement was not stopped";
        } catch (const DbError &e) {
            EXPECT_EQ(e.number(), DbError::Timeout);
        }
        // A transaction left idle is ended by the server; the next statement says the connection is lost.
        QSqlQuery pid = conn().exec("SELECT pg_backend_pid()");
        ASSERT_TRUE(pid.next());
        const qint64 session = pid.value(0).toLongLong();
        conn().BeginTransaction();
        const auto sessionAlive = [&] {
            QSqlQuery q = holder->exec("SELECT count(*) FROM pg_stat_activity WHERE pid = ?", {session});
            return q.next() && q.value(0).toInt() > 0;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sessionAlive(); }, 60000)) << "the server kept the idle transaction";
        try {
            conn().ExcuteSQLString("Update t_SnTest Set Name = ? Where Code = ?", {"late", "B"});
            ADD_FAILURE() << "the idle transaction was still open";
        } catch (const DbError &e) {
            EXPECT_EQ(e.number(), DbError::ConnectionLost);
            EXPECT_EQ(e.description(), kLost);
        }
        EXPECT_FALSE(conn().inTransaction());
        EXPECT_EQ(nameOf("B"), "b");
    }
}

// A session the server ended (a restart): the record set's write says the connection was lost, in
// the program's words, not that its table is missing or the server's own text.
TEST_P(SessionTest, AServerSideEndOfTheSessionIsALostConnection)
{
    if (GetParam() != DbEngine::PostgreSQL)
        GTEST_SKIP() << "an embedded database has no server";
    clsConnection &c = conn();
    QSqlQuery q = c.exec("SELECT pg_backend_pid()");
    ASSERT_TRUE(q.next());
    const int pid = q.value(0).toInt();
    clsPersistentDataAccess p;
    p.OpenConnection();
    p.PerformEx("Select * From t_SnTest Where Code = ?", {"A"});
    p.BeginTransaction();
    auto admin = database().openAnother();
    ASSERT_EQ(admin->OpenConnection(), "");
    admin->exec("SELECT pg_terminate_backend(?)", {pid});
    p.SetFieldValue("Name", "after restart");
    try {
        p.Update();
        ADD_FAILURE() << "the update reported success";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::ConnectionLost);
        EXPECT_EQ(e.description(), kLost);
    }
    EXPECT_FALSE(c.inTransaction());
}

// ------------------------------------------------------------------ a frozen server

namespace {

qint64 backendOf(clsConnection &c)
{
    QSqlQuery q = c.exec("SELECT pg_backend_pid()");
    return q.next() ? q.value(0).toLongLong() : 0;
}

// Statements that get no answer give the connection up after a second and a bit.
void shortStatementLimit()
{
    SessionLimits limits;
    limits.statementTimeout = 1;
    limits.statementGraceMs = 300;
    clsConnection::setSessionLimits(limits);
}

} // namespace

#define SKIP_UNLESS_SIGNALLED(pid)                                                                       \
    if (const QString why = FrozenProcesses::whyNot(pid); !why.isEmpty())                                 \
    GTEST_SKIP() << "this test may not stop the server's processes (" << why.toStdString()              \
                 << "): run it as the super user or as the server's owner"

// A server that stops answering without closing the connection (a frozen machine, here its session
// stopped): its own statement time-out never runs and its kernel still answers keepalives. The
// statement ends after the program's own limit with the connection-lost text, the application's
// events (not the user's) run meanwhile, and the next open is a new session.
TEST_P(SessionTest, AStatementMeetingAFrozenServerEndsWithTheConnectionLost)
{
    if (GetParam() != DbEngine::PostgreSQL)
        GTEST_SKIP() << "an embedded database has no server";
    shortStatementLimit();
    clsConnection &c = conn();
    const qint64 pid = backendOf(c);
    SKIP_UNLESS_SIGNALLED(pid);
    FrozenProcesses frozen;
    ASSERT_TRUE(frozen.freeze(pid));

    // A timer's statement during the wait waits for the one in flight and meets the same end: the
    // connection never serves two at once.
    bool ticked = false;
    bool busy = false;
    qint64 timersError = 0;
    QTimer::singleShot(0, [&] {
        ticked = true;
        busy = c.isBusy();
        try {
            c.exec("SELECT 2");
        } catch (const DbError &e) {
            timersError = e.number();
        }
    });
    try {
        c.exec("SELECT 1");
        ADD_FAILURE() << "a frozen server answered";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::ConnectionLost);
        EXPECT_EQ(e.description(), kLost);
    }
    EXPECT_TRUE(ticked) << "the event loop did not run during the wait";
    EXPECT_TRUE(busy);
    EXPECT_EQ(timersError, DbError::ConnectionLost);
    EXPECT_FALSE(c.isBusy());
    EXPECT_FALSE(c.physicallyOpen());

    // The old session is still stopped; the next open logs in anew and works.
    ASSERT_EQ(c.OpenConnection(), "");
    EXPECT_NE(backendOf(c), pid);
    c.ExcuteSQLString("Update t_SnTest Set Name = ? Where Code = ?", {"after", "C"});
    EXPECT_EQ(nameOf("C"), "after");
}

// A save whose transaction meets a frozen server: nothing of it is committed once the server
// runs again, and the connection opens again on a new session. A commit that gets no answer ends
// the transaction on this side as well.
TEST_P(SessionTest, ASaveMeetingAFrozenServerCommitsNothing)
{
    if (GetParam() != DbEngine::PostgreSQL)
        GTEST_SKIP() << "an embedded database has no server";
    shortStatementLimit();
    clsConnection &c = conn();
    const qint64 pid = backendOf(c);
    SKIP_UNLESS_SIGNALLED(pid);
    auto watcher = database().openAnother();
    ASSERT_EQ(watcher->OpenConnection(), "");
    const auto sessionAlive = [&](qint64 session) {
        QSqlQuery q = watcher->exec("SELECT count(*) FROM pg_stat_activity WHERE pid = ?", {session});
        return q.next() && q.value(0).toInt() > 0;
    };

    {
        FrozenProcesses frozen;
        clsPersistentDataAccess p;
        p.OpenConnection();
        p.PerformEx("Select * From t_SnTest Where Code In ('A', 'B') Order By Code");
        try {
            TransactionGuard save(p);
            p.SetFieldValue("Name", "first");
            p.Update();
            ASSERT_TRUE(frozen.freeze(pid));
            p.MoveNext();
            p.SetFieldValue("Name", "second");
            p.Update();
            save.commit();
            ADD_FAILURE() << "the save reported success";
        } catch (const DbError &e) {
            EXPECT_EQ(e.number(), DbError::ConnectionLost);
            EXPECT_EQ(e.description(), kLost);
        }
        EXPECT_FALSE(c.inTransaction());
        EXPECT_TRUE(p.DataSource()->hasPendingChanges()) << "the rows written count as saved";
    }
    // Running again, the server finds the connection closed and rolls the session back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sessionAlive(pid); }, 60000)) << "the stopped session never ended";
    EXPECT_EQ(nameOf("A"), "a");
    EXPECT_EQ(nameOf("B"), "b");

    ASSERT_EQ(c.OpenConnection(), "");
    const qint64 second = backendOf(c);
    EXPECT_NE(second, pid);
    c.BeginTransaction();
    c.ExcuteSQLString("Update t_SnTest Set Name = ? Where Code = ?", {"third", "A"});
    {
        FrozenProcesses frozen;
        ASSERT_TRUE(frozen.freeze(second));
        try {
            c.CommitTransaction();
            ADD_FAILURE() << "a frozen server confirmed the commit";
        } catch (const DbError &e) {
            EXPECT_EQ(e.number(), DbError::ConnectionLost);
        }
        EXPECT_FALSE(c.inTransaction());
        EXPECT_NO_THROW(c.RollbackTransaction());   // the error path's rollback: nothing left to do
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sessionAlive(second); }, 60000)) << "the stopped session never ended";
    ASSERT_EQ(c.OpenConnection(), "");
    c.ExcuteSQLString("Update t_SnTest Set Name = ? Where Code = ?", {"fourth", "B"});
    EXPECT_EQ(nameOf("B"), "fourth");
}

// The server's DETAIL (the failing row, a password hash with it) reaches no message.
TEST_P(SessionTest, MessagesCarryNoValuesOfTheFailingRow)
{
    clsConnection &c = conn();
    const QString secret = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g");
    c.ExcuteSQLString("CREATE TABLE t_SnUser (Name VARCHAR(20) NOT NULL, Secret VARCHAR(100), Age INTEGER CHECK (Age > 0))");
    for (const QVariantList &values : {QVariantList{QVariant(), secret, 5}, QVariantList{"x", secret, -1}}) {
        try {
            c.ExcuteSQLString("Insert Into t_SnUser (Name, Secret, Age) Values (?, ?, ?)", values);
            ADD_FAILURE() << "the insert went through";
        } catch (const DbError &e) {
            EXPECT_FALSE(e.description().contains(QStringLiteral("c2FsdHNhbHQ"))) << e.description().toStdString();
            EXPECT_FALSE(e.description().contains(QLatin1Char('\n'))) << e.description().toStdString();
        }
    }
}

// A statement the database refuses for its values is told in the program's words, alike on both
// engines: never the engine's own text, which names constraints in English.
TEST_P(SessionTest, RefusedValuesAreToldInTheProgramsWords)
{
    clsConnection &c = conn();
    c.ExcuteSQLString(Schema::translate("CREATE TABLE t_SnRule (Code {VARCHAR(4)} NOT NULL PRIMARY KEY, "
                                        "Age {INT} CHECK (Age > 0))",
                                        GetParam()));
    c.ExcuteSQLString("Insert Into t_SnRule (Code, Age) Values (?, ?)", {"A", 5});
    struct Case {
        const char *name;
        QVariantList values;
        qint64 number;
        const char *key;
    };
    const QList<Case> cases = {
        {"too long", {"ABCDE", 5}, DbError::TooLong, "ValueTooLong"},
        {"check", {"B", -1}, DbError::Other, "ValueBreaksRule"},
        {"key used", {"a", 5}, DbError::Other, "RowAlreadyExists"},
        {"required", {QVariant(), 5}, DbError::Other, "RequiredValueMissing"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QString shown = MessageSource::sharedText(QLatin1String(k.key));
        EXPECT_NE(shown, QLatin1String(k.key)) << "the catalogue has no text for " << k.key;
        try {
            c.ExcuteSQLString("Insert Into t_SnRule (Code, Age) Values (?, ?)", k.values);
            ADD_FAILURE() << "the insert went through";
        } catch (const DbError &e) {
            EXPECT_EQ(e.number(), k.number);
            EXPECT_EQ(e.description(), shown) << e.description().toStdString();
        }
    }
}

// Texts with U+0000 and dates that are no dates are refused before they are written, alike on both engines.
TEST_P(SessionTest, NulCharactersAndInvalidDatesAreRefused)
{
    clsConnection &c = conn();
    try {
        c.ExcuteSQLString("Update t_SnTest Set Name = ? Where Code = ?", {QStringLiteral("a\u0000b"), "A"});
        ADD_FAILURE() << "a text with U+0000 was written";
    } catch (const DbError &e) {
        EXPECT_EQ(e.description(), QStringLiteral("文字中含有空字符(U+0000),无法保存。"));
    }
    c.ExcuteSQLString("CREATE TABLE t_SnDate (Id INTEGER PRIMARY KEY, Stamp TEXT)");
    EXPECT_THROW(c.ExcuteSQLString("Insert Into t_SnDate (Id, Stamp) Values (1, ?)",
                                   {QDateTime(QDate(2023, 2, 30), QTime(8, 0))}),
                 DbError);
    c.ExcuteSQLString("Insert Into t_SnDate (Id, Stamp) Values (2, ?)", {QDateTime()});   // a null stays a null
    QSqlQuery q = c.exec("Select Id, Stamp From t_SnDate");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    EXPECT_TRUE(q.value(1).isNull());
    EXPECT_FALSE(q.next());
}

// A text is stored as given, whatever its first character: SQLite takes a leading U+FEFF or U+FFFE
// of a bound text for a byte-order mark unless it is told otherwise. Counted and compared by the
// database itself, since PostgreSQL's driver drops a leading U+FEFF when it reads a text back.
TEST_P(SessionTest, TextsAreStoredAsGivenWhateverTheirFirstCharacter)
{
    clsConnection &c = conn();
    const QString bom(QChar(0xFEFF)), swapped(QChar(0xFFFE));
    const QString texts[] = {bom + QStringLiteral("题"), swapped + QStringLiteral("题"), bom + bom + QStringLiteral("x"),
                             QStringLiteral("x") + bom, QStringLiteral("😀数学")};
    for (const QString &text : texts) {
        SCOPED_TRACE(QString::number(text.at(0).unicode(), 16).toStdString());
        c.ExcuteSQLString("Update t_SnTest Set Name = ? Where Code = ?", {text, "A"});
        QSqlQuery q = c.exec("Select Length(Name), Count(*) From t_SnTest Where Code = ? And Name = ? Group By Name",
                             {"A", text});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), text.toUcs4().size());
        EXPECT_EQ(q.value(1).toInt(), 1);
        if (database().engine() == DbEngine::SQLite && text.at(0) != QChar(0xFFFE)) {
            EXPECT_EQ(nameOf("A"), text);
        }
    }
}

// A date column ({DATETIME}) takes dates only, whatever way a statement gives them: a date value
// that is no date and a text that is no date are refused before anything is written, with the
// catalogue's words; a null or an empty text stays allowed. Alike on both engines.
TEST_P(SessionTest, DateColumnsTakeNoDatesThatAreNoDates)
{
    Schema::registerModule("session-dates", 101,
                           {{"t_SnStamp", "CREATE TABLE t_SnStamp (Id {INT} NOT NULL PRIMARY KEY, Stamp {DATETIME})", {}, {}}});
    clsConnection &c = conn();
    ASSERT_EQ(c.OpenConnection(), "");
    c.ExcuteSQLString("Insert Into t_SnStamp (Id, Stamp) Values (1, ?)", {"2023-02-28 10:00:00"});
    const QString dateInvalid = QStringLiteral("日期无效,无法保存。");
    const auto textInvalid = [](const QString &text) { return QStringLiteral("“Stamp”的日期“%1”无效,无法保存。").arg(text); };
    const QList<QPair<QVariant, QString>> refused = {
        {QDate(2023, 2, 30), dateInvalid},
        {QDateTime(QDate(2023, 2, 30), QTime(8, 0)), dateInvalid},
        {QStringLiteral("2023-02-30"), textInvalid("2023-02-30")},
        {QStringLiteral("2023-02-30 08:00:00"), textInvalid("2023-02-30 08:00:00")},
        {QStringLiteral("not a date"), textInvalid("not a date")},
    };
    for (const auto &[value, text] : refused) {
        SCOPED_TRACE(value.toString().toStdString() + " " + value.metaType().name());
        for (const QString &sql : {QStringLiteral("Insert Into t_SnStamp (Id, Stamp) Values (2, ?)"),
                                   QStringLiteral("Update t_SnStamp Set Stamp = ? Where Id = 1")}) {
            try {
                c.exec(sql, {value});
                ADD_FAILURE() << "written: " << sql.toStdString();
            } catch (const DbError &e) {
                EXPECT_EQ(e.description().toStdString(), text.toStdString());
            }
        }
    }
    QSqlQuery q = c.exec("Select Id, Stamp From t_SnStamp");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), "2023-02-28 10:00:00");
    EXPECT_FALSE(q.next());

    // What may be stored: a null (of any kind), an empty text, a date, a date text.
    const QVariantList allowed = {QVariant(), QVariant(QMetaType::fromType<QDate>()), QDateTime(), QString(""),
                                  QDate(2024, 2, 29), QStringLiteral("2024-02-29 23:59:59")};
    int id = 10;
    for (const QVariant &value : allowed) {
        SCOPED_TRACE(value.toString().toStdString() + " " + (value.isValid() ? value.metaType().name() : "null"));
        EXPECT_NO_THROW(c.exec("Insert Into t_SnStamp (Id, Stamp) Values (?, ?)", {id++, value}));
    }
    QSqlQuery nulls = c.exec("Select Count(*) From t_SnStamp Where Stamp Is Null");
    ASSERT_TRUE(nulls.next());
    EXPECT_EQ(nulls.value(0).toInt(), 3);
}

// The values a statement binds straight to a column are checked before it is sent, wherever they
// stand (a second row, after a text holding "?"); a value inside an expression, and one in a
// condition, is the database's to judge.
TEST_P(SessionTest, StatementValuesAreCheckedAgainstTheirColumns)
{
    Schema::registerModule("session-check", 102,
                           {{"t_SnCheck", "CREATE TABLE t_SnCheck (Id {INT} NOT NULL PRIMARY KEY, Short {VARCHAR(4)}, Note {TEXT})",
                             {}, {}}});
    clsConnection &c = conn();
    ASSERT_EQ(c.OpenConnection(), "");
    c.exec("Insert Into t_SnCheck (Id, Short) Values (1, 'ab')");
    const QString wide = QStringLiteral("abcde");
    const QString programs = QStringLiteral("“Short”的内容太长(5 字节,最多 4 字节),无法保存!");
    struct Case {
        const char *sql;
        QVariantList values;
        bool byProgram;   // refused before sending (else by the database)
    };
    const QList<Case> refused = {
        {"Insert Into t_SnCheck (Id, Short) Values (?, ?)", {2, wide}, true},
        {"INSERT INTO t_SnCheck (Note, Id, Short) VALUES ('why?', ?, ?)", {2, wide}, true},
        {"Insert Into t_SnCheck (Id, Short) Values (?, ?), (?, ?)", {2, "ok", 3, wide}, true},
        {"Update t_SnCheck Set Note = ?, Short = ? Where Id = ?", {"n", wide, 1}, true},
        {"Update t_SnCheck Set Id = ? Where Id = 1", {QVariant()}, true},
        {"Insert Into t_SnCheck (Id, Short) Values (?, lower(?))", {2, wide}, false},
        {"Update t_SnCheck Set Short = ? || '' Where Id = ?", {wide, 1}, false},
    };
    for (const Case &k : refused) {
        SCOPED_TRACE(k.sql);
        try {
            c.exec(k.sql, k.values);
            ADD_FAILURE() << "written";
        } catch (const DbError &e) {
            if (k.byProgram && k.values.contains(wide))
                EXPECT_EQ(e.description().toStdString(), programs.toStdString());
            else if (k.byProgram)
                EXPECT_EQ(e.description().toStdString(), "“Id”不能为空,无法保存。");
            else
                EXPECT_NE(e.description(), programs);
        }
    }
    // A value compared in a condition is no value written.
    EXPECT_NO_THROW(c.exec("Update t_SnCheck Set Note = ? Where Short = ?", {"n", wide}));
    QSqlQuery q = c.exec("Select Count(*) From t_SnCheck");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

// A plain table name given to a delete or a look-up is quoted by the driver: "user" is a keyword
// on PostgreSQL.
TEST_P(SessionTest, PlainTableNamesAreQuoted)
{
    clsConnection &c = conn();
    c.ExcuteSQLString("CREATE TABLE \"user\" (Id INTEGER PRIMARY KEY)");
    c.ExcuteSQLString("Insert Into \"user\" (Id) Values (1), (2)");
    c.ExcuteDelete("User", "Id = ?", {1});
    clsQueryDataAccess look;
    EXPECT_FALSE(look.RecordIsExistRs("User", "Id = ?", {1}));
    EXPECT_TRUE(look.RecordIsExistRs("User", "Id = ?", {2}));
}

QUORIN_BOTH_ENGINES(SessionTest);

// ------------------------------------------------------------------ the embedded database file

namespace {

QString catalogFile(const QTemporaryDir &dir, const QString &name) { return dir.path() + "/Data/" + name + ".db"; }

QString embedded(const QString &name)
{
    return "Provider=SQLOLEDB.1;Data Source=.;Initial Catalog=" + name + ";Integrated Security=SSPI;";
}

} // namespace

TEST(DatabaseFile, AnEmptyFileIsRefusedNotTurnedIntoANewDatabase)
{
    QTemporaryDir dir;
    AppContext::setProgramFolder(dir.path());
    QDir().mkpath(dir.path() + "/Data");
    QFile empty(catalogFile(dir, "Empty"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    clsConnection::setFailureHook([] {});
    clsConnection c;
    c.setConnectionString(embedded("Empty"));
    const QString text = c.OpenConnection();
    EXPECT_TRUE(text.contains(QStringLiteral("空文件"))) << text.toStdString();
    EXPECT_EQ(QFileInfo(catalogFile(dir, "Empty")).size(), 0);
    // Where no file exists, the database is made.
    c.setConnectionString(embedded("Fresh"));
    EXPECT_EQ(c.OpenConnection(), "");
    c.CloseConnection();
    clsConnection::setFailureHook(nullptr);
    AppContext::setProgramFolder(QString());
}

namespace {

// While it lives, this thread no longer passes over files' permissions as the super user may: the
// test sees a file it may only read as any ordinary user does, wherever the files lie and without
// a process of another user. (Capabilities belong to each thread; the effective ones are given up
// here and taken back at the end.)
class WithoutOverridingPermissions {
public:
    WithoutOverridingPermissions()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
        m_active = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutOverridingPermissions()
    {
        if (m_active)
            syscall(SYS_capset, &m_header, m_saved);
    }
    bool active() const { return m_active; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

} // namespace

TEST(DatabaseFile, ReadOnlyFileIsOpenedForLooking)
{
    QTemporaryDir dir;
    AppContext::setProgramFolder(dir.path());
    {
        clsConnection c;
        c.setConnectionString(embedded("Shared"));
        ASSERT_EQ(c.OpenConnection(), "");
        c.ExcuteSQLString("CREATE TABLE t_SnRead (Name TEXT)");
        c.ExcuteSQLString("Insert Into t_SnRead (Name) Values ('kept')");
        c.CloseConnection();
        c.releasePhysical();
    }
    // Neither the file nor its folder may be written.
    QFile::setPermissions(dir.path() + "/Data", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(catalogFile(dir, "Shared"), QFileDevice::ReadOwner);
    const auto writable = qScopeGuard([&] {
        QFile::setPermissions(dir.path() + "/Data", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        AppContext::setProgramFolder(QString());
    });
    {
        WithoutOverridingPermissions ordinary;
        ASSERT_TRUE(ordinary.active());
        Prompt::Recorder prompts;
        clsConnection c;
        c.setConnectionString(embedded("Shared"));
        ASSERT_EQ(c.OpenConnection(), "");
        EXPECT_TRUE(c.isReadOnly());
        {
            QSqlQuery q = c.exec("Select Name From t_SnRead");
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString(), "kept");
        }
        try {
            c.ExcuteSQLString("Update t_SnRead Set Name = 'changed'");
            ADD_FAILURE() << "a read-only file was written";
        } catch (const DbError &e) {
            EXPECT_EQ(e.description(), QStringLiteral("数据库是只读的,不能保存修改。"));
        }
        ASSERT_EQ(prompts.texts().size(), 1);
        EXPECT_TRUE(prompts.texts().first().contains(QStringLiteral("只读")));
        c.releasePhysical();
    }
    // nothing was written
    clsConnection check;
    check.setConnectionString(embedded("Shared"));
    ASSERT_EQ(check.OpenConnection(), "");
    QSqlQuery q = check.exec("Select Name From t_SnRead");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "kept");
    q = QSqlQuery();
    check.releasePhysical();
}

// ------------------------------------------------------------------ server addresses and log-in failures

TEST(ServerAddress, SplitsHostsPortsAndIpv6Addresses)
{
    struct Case {
        QString source;
        bool ok;
        QString host;
        int port;
    };
    const QList<Case> cases = {
        {"db.school.cn", true, "db.school.cn", 5432},
        {"10.0.0.5:5433", true, "10.0.0.5", 5433},
        {"::1", true, "::1", 5432},
        {"fe80::1:2", true, "fe80::1:2", 5432},
        {"[::1]", true, "::1", 5432},
        {"[::1]:6543", true, "::1", 6543},
        {"[2001:db8::7]:5433", true, "2001:db8::7", 5433},
        {"host:notaport", false, "host", 5432},
        {"[::1]:70000", false, "::1", 5432},
        {"[::1", false, "[::1", 5432},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        QString host;
        int port = 5432;
        EXPECT_EQ(ConnectionString::splitHostPort(c.source, host, port), c.ok);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

namespace {

// Runs with the client library's messages in one language, and back.
class MessageLanguage {
public:
    explicit MessageLanguage(const char *locale)
    {
        m_previous = std::setlocale(LC_MESSAGES, nullptr);
        qputenv("LC_MESSAGES", locale);
        qputenv("PGCLIENTENCODING", "UTF8");
        qunsetenv("LANGUAGE");
        m_ok = std::setlocale(LC_MESSAGES, locale) != nullptr;
    }
    ~MessageLanguage()
    {
        std::setlocale(LC_MESSAGES, m_previous.constData());
        qunsetenv("LC_MESSAGES");
    }
    bool ok() const { return m_ok; }

private:
    QByteArray m_previous;
    bool m_ok = false;
};

} // namespace

// The classes of log-in failures come from the server's codes and the socket, so they are the
// same whatever language the client library answers in.
TEST(ConnectionFailures, ClassifiedAlikeInEveryLanguage)
{
    ASSERT_TRUE(TestDatabase::pgConfigured()) << "run through ./test.sh";
    const QString role = QStringLiteral("quorin_nocreate_%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(TestDatabase::pgAdmin("CREATE ROLE " + role + " LOGIN NOCREATEDB PASSWORD 'pw-nocreate'"));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int freePort = closed.serverPort();
    closed.close();

    ServerLink::Params server;
    server.host = qEnvironmentVariable("QUORIN_TEST_PG_HOST");
    server.port = qEnvironmentVariable("QUORIN_TEST_PG_PORT").toInt();
    server.user = qEnvironmentVariable("QUORIN_TEST_PG_USER");
    server.password = qEnvironmentVariable("QUORIN_TEST_PG_PASSWORD");
    server.database = "postgres";
    server.timeoutSeconds = 3;

    struct Case {
        const char *name;
        ServerLink::Params params;
        ServerLink::Outcome outcome;
    };
    QList<Case> cases;
    cases.append({"opens", server, ServerLink::Outcome::Open});
    Case wrongPassword{"wrong password", server, ServerLink::Outcome::LoginRefused};
    wrongPassword.params.password = "wrong";
    cases.append(wrongPassword);
    Case unknownRole{"unknown role", server, ServerLink::Outcome::LoginRefused};
    unknownRole.params.user = "nobody_of_that_name";
    cases.append(unknownRole);
    Case missing{"missing database", server, ServerLink::Outcome::DatabaseMissing};
    missing.params.database = "no_such_database_here";
    cases.append(missing);
    Case refused{"closed port", server, ServerLink::Outcome::Unreachable};
    refused.params.port = freePort;
    cases.append(refused);
    Case unknownHost{"unknown host", server, ServerLink::Outcome::Unreachable};
    unknownHost.params.host = "no-such-host.invalid";
    cases.append(unknownHost);

    bool translated = false;
    for (const char *locale : {"zh_CN.UTF-8", "zh_TW.UTF-8", "C"}) {
        MessageLanguage language(locale);
        EXPECT_TRUE(language.ok()) << locale << " is not installed";
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(locale) + " / " + c.name);
            const ServerLink::Probe probe = ServerLink::probe(c.params);
            EXPECT_EQ(int(probe.outcome), int(c.outcome)) << probe.text.toStdString();
            if (qstrcmp(locale, "zh_CN.UTF-8") == 0 && probe.text.contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]")))
                translated = true;
        }
    }
    // Otherwise the table above would not have shown anything about translated messages.
    EXPECT_TRUE(translated) << "the client library did not answer in Chinese";
    TestDatabase::pgAdmin("DROP ROLE IF EXISTS " + role);
}

// A missing database is made under its exact name when the role may; otherwise the user hears
// which one is missing and what the administrator must do.
TEST(ConnectionFailures, AMissingDatabaseIsCreatedOrExplained)
{
    ASSERT_TRUE(TestDatabase::pgConfigured()) << "run through ./test.sh";
    QTemporaryDir dir;
    AppContext::setProgramFolder(dir.path());
    clsConnection::setFailureHook([] {});
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString name = "Quorin Mixed-" + pid;
    {
        clsConnection c;
        c.setConnectionString(TestDatabase::pgConnectionString(name));
        EXPECT_EQ(c.OpenConnection(), "");
        QSqlQuery q = c.exec("SELECT current_database()");
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), name);
        c.CloseConnection();
    }
    TestDatabase::pgAdmin("DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)");

    const QString role = "quorin_plain_" + pid;
    ASSERT_TRUE(TestDatabase::pgAdmin("CREATE ROLE " + role + " LOGIN NOCREATEDB PASSWORD 'pw-plain'"));
    {
        clsConnection c;
        c.setConnectionString(TestDatabase::pgConnectionString("QuorinNone" + pid, role, "pw-plain"));
        const QString text = c.OpenConnection();
        EXPECT_TRUE(text.contains("QuorinNone" + pid)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("管理员"))) << text.toStdString();
    }
    TestDatabase::pgAdmin("DROP ROLE IF EXISTS " + role);
    clsConnection::setFailureHook(nullptr);
    AppContext::setProgramFolder(QString());
}
