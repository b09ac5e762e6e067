// The shared connection, its settings and the schema on both engines.
#include "AppContext.h"
#include "CodePage.h"
#include "ConnectionSettings.h"
#include "DatabaseTarget.h"
#include "Prompt.h"
#include "Schema.h"
#include "SqlDialect.h"
#include "TestDatabase.h"
#include "clsConnection.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

struct StringCase {
    const char *name;
    ConnectionSettings settings;
    QString expected;
};

} // namespace

TEST(ConnectionSettings, BuildsTheConnectionString)
{
    // The log-in mode is compared after trimming but with its case, so "windows" means an SQL
    // log-in. A value is quoted when it holds a semicolon, a quote or outer blanks, and a quote
    // inside is doubled: a"b becomes "a""b".
    const QList<StringCase> cases = {
        {"sql log-in", {".", "QuorinDB", "sa", "secret", "SQLServer", ""},
         "Provider=SQLOLEDB.1;Data Source=.;Initial Catalog=QuorinDB;User ID=sa;Password=secret;"},
        {"windows log-in", {" srv ", "QuorinDB", "", "", "Windows", ""},
         "Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=QuorinDB;Integrated Security=SSPI;"},
        {"windows with blanks", {".", "Q", "sa", "x", " Windows ", ""},
         "Provider=SQLOLEDB.1;Data Source=.;Initial Catalog=Q;Integrated Security=SSPI;"},
        {"other case is sql log-in", {".", "Q", "sa", "", "windows", ""},
         "Provider=SQLOLEDB.1;Data Source=.;Initial Catalog=Q;User ID=sa;Password=;"},
        {"empty mode is sql log-in", {".", "Q", "u", "p", "", ""},
         "Provider=SQLOLEDB.1;Data Source=.;Initial Catalog=Q;User ID=u;Password=p;"},
        {"semicolon quoted", {".", "Q", "u", "x;Data Source=other", "", ""},
         "Provider=SQLOLEDB.1;Data Source=.;Initial Catalog=Q;User ID=u;Password=\"x;Data Source=other\";"},
        {"quote doubled", {".", "Q", "u", "a\"b", "", ""},
         "Provider=SQLOLEDB.1;Data Source=.;Initial Catalog=Q;User ID=u;Password=\"a\"\"b\";"},
        {"outer blanks kept", {".", "Q", "u", " p ", "", ""},
         "Provider=SQLOLEDB.1;Data Source=.;Initial Catalog=Q;User ID=u;Password=\" p \";"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.settings.connectionString(), c.expected);
        // Whatever the value holds, parsing gives it back and adds no attribute.
        const auto parsed = ConnectionString::parse(c.expected);
        EXPECT_EQ(parsed.value("data source"), c.settings.dataSource.trimmed());
        // A Windows log-in carries no user or password, so these checks apply to the other modes
        // only.
        if (c.settings.loginMode.trimmed() != "Windows") {
            EXPECT_EQ(parsed.value("password"), c.settings.password);
            // Provider, Data Source, Initial Catalog, User ID and Password. Without the quoting,
            // x;Data Source=other would end the password at x and name a second server.
            EXPECT_EQ(parsed.size(), 5);
        }
    }
}

// The one reading of a connection string: what the connection opens and whole-database work
// replaces, and the string for another database on the same server that names the same server
// again (an IPv6 address included).
TEST(ConnectionSettings, TheTargetOfAConnectionString)
{
    struct Case {
        const char *name;
        QString connection;
        DbEngine engine;
        QString database, host;
        int port;
        bool addressValid, integrated;
    };
    // A dot or an empty data source selects the embedded engine, and an empty catalog falls back
    // to QuorinDB. A port after an IPv6 address needs brackets, because ::1 alone already holds
    // colons. 70000 is above 65535, so the port stays 5432 and the address is marked invalid.
    const QList<Case> cases = {
        {"embedded", "Data Source=.;Initial Catalog= Bank ;User ID=sa;Password=x;", DbEngine::SQLite, "Bank", "", 5432, true, false},
        {"embedded, no name", "Data Source=;Initial Catalog=;", DbEngine::SQLite, "QuorinDB", "", 5432, true, false},
        {"server", "Data Source=db.school;Initial Catalog=Bank;User ID=u;Password=p;", DbEngine::PostgreSQL, "Bank", "db.school", 5432, true, false},
        {"server and port", "Data Source= 10.0.0.5:6543 ;Initial Catalog=Bank;Integrated Security=SSPI;", DbEngine::PostgreSQL, "Bank", "10.0.0.5", 6543, true, true},
        {"bare IPv6", "Data Source=::1;Initial Catalog=Bank;Integrated Security=true;", DbEngine::PostgreSQL, "Bank", "::1", 5432, true, true},
        {"IPv6 and port", "Data Source=[fe80::1]:6543;Initial Catalog=Bank;", DbEngine::PostgreSQL, "Bank", "fe80::1", 6543, true, false},
        {"port out of range", "Data Source=db:70000;Initial Catalog=Bank;", DbEngine::PostgreSQL, "Bank", "db", 5432, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DatabaseTarget t = DatabaseTarget::parse(c.connection);
        EXPECT_EQ(t.engine, c.engine);
        EXPECT_EQ(t.database, c.database);
        EXPECT_EQ(t.host, c.host);
        EXPECT_EQ(t.port, c.port);
        EXPECT_EQ(t.addressValid, c.addressValid);
        EXPECT_EQ(t.integrated, c.integrated);
        // An invalid address has no server to name again, so the round trip is left out.
        if (!c.addressValid)
            continue;
        // Writes the target out for another database and parses it again; what is compared below
        // has to survive, apart from the database name.
        const DatabaseTarget other = DatabaseTarget::parse(t.connectionString("Other"));
        EXPECT_EQ(other.engine, t.engine);
        EXPECT_EQ(other.database, "Other");
        EXPECT_EQ(other.host, t.host);
        EXPECT_EQ(other.port, t.port);
        EXPECT_EQ(other.integrated, t.integrated);
        if (!t.integrated) {
            EXPECT_EQ(other.user, t.user);
            EXPECT_EQ(other.password, t.password);
        }
    }
}

TEST(ConnectionSettings, PasswordIsStoredProtectedAndPlainValuesStillRead)
{
    const QString app = "QuorinSettingsTest";
    {
        // Puts a password into the file the way an unprotected one is stored. clear() removes what
        // an earlier run left, and the block ends before load so that the value is on disk.
        QSettings s(QSettings::IniFormat, QSettings::UserScope, "quorin", app);
        s.clear();
        s.setValue("ServerSetting/Password", "legacy plain");
        s.sync();
    }
    ConnectionSettings c = ConnectionSettings::load(app);
    EXPECT_EQ(c.password, "legacy plain");
    EXPECT_TRUE(ConnectionSettings::passwordIsPlain(app));

    c.dataSource = ".";
    c.loginMode = "SQLServer";
    c.password = " with blanks ";
    c.save(app);
    EXPECT_FALSE(ConnectionSettings::passwordIsPlain(app));
    // Reads the entry directly, past ConnectionSettings, to see what is really stored.
    QSettings raw(QSettings::IniFormat, QSettings::UserScope, "quorin", app);
    const QString stored = raw.value("ServerSetting/Password").toString();
    EXPECT_FALSE(stored.contains("with blanks"));
    EXPECT_TRUE(SecretStore::isProtected(stored));
    EXPECT_EQ(ConnectionSettings::load(app).password, " with blanks ");
    // The mask keeps just the read bits of group and others; both must be off, whatever the owner
    // may do.
    EXPECT_EQ(QFile::permissions(SecretStore::keyFilePath()) & (QFile::ReadGroup | QFile::ReadOther), 0);

    // Operating-system log-in keeps no password at all.
    c.loginMode = "Windows";
    c.save(app);
    EXPECT_TRUE(ConnectionSettings::load(app).password.isEmpty());
}

TEST(Schema, TranslatesNeutralDefinitions)
{
    // Types in braces are neutral and get translated per engine; the rest of the statement, such
    // as NOT NULL, is plain SQL.
    const QString ddl = "CREATE TABLE t_X (Name {VARCHAR(20)} NOT NULL, Note {TEXT}, N {INT}, G {GUID})";
    const QString lite = Schema::translate(ddl, DbEngine::SQLite);
    // SQLite does not enforce a declared VARCHAR length, so the limit becomes a named CHECK that
    // counts code-page bytes through cpbytes. NOCASE makes comparisons ignore the case of ASCII
    // letters.
    EXPECT_TRUE(lite.contains("Name TEXT COLLATE NOCASE CONSTRAINT len_Name CHECK (cpbytes(Name) <= 20)"));
    EXPECT_TRUE(lite.contains("Note TEXT COLLATE NOCASE"));
    const QString pg = Schema::translate(ddl, DbEngine::PostgreSQL);
    // citext compares without regard to case, which gives PostgreSQL the behaviour that NOCASE
    // gives SQLite.
    EXPECT_TRUE(pg.contains("Name citext CONSTRAINT len_Name"));
    EXPECT_TRUE(pg.contains("G citext DEFAULT upper(gen_random_uuid()::text)"));
}

class ConnectionTest : public EngineTest {
protected:
    void SetUp() override
    {
        // Registered before the base SetUp so that the table is known when the database is
        // prepared. Doing it for every test also brings back this definition after a test that
        // registered the same module with more indexes.
        Schema::registerModule("connection-test", 100,
                               {{"t_ConnTest", "CREATE TABLE t_ConnTest (Code {VARCHAR(4)} NOT NULL PRIMARY KEY, "
                                               "Name {VARCHAR(10)}, GUID {GUID})", {}, {}}});
        EngineTest::SetUp();
    }
};

TEST_P(ConnectionTest, OpensCreatesSchemaAndBehavesAlikeOnBothEngines)
{
    clsConnection &c = database().connection();
    EXPECT_FALSE(c.isOpen());
    {
        // The page is pinned only while the database is created; the width checks further down
        // still count by 936, so the choice has to stay with the database.
        CodePage::Pin page(936);   // created on a Simplified Chinese workstation
        ASSERT_EQ(c.OpenConnection(), "");
    }
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(c.OpenConnection(), ""); // open already: untouched
    if (GetParam() == DbEngine::SQLite) {
        // Every commit is on the disk before a save is reported (2 = FULL), in the write-ahead log.
        QSqlQuery s = c.exec("PRAGMA synchronous");
        ASSERT_TRUE(s.next());
        EXPECT_EQ(s.value(0).toInt(), 2);
        QSqlQuery j = c.exec("PRAGMA journal_mode");
        ASSERT_TRUE(j.next());
        EXPECT_EQ(j.value(0).toString(), "wal");
    }
    EXPECT_EQ(database().failureHookCalls(), 0);

    // T-SQL functions, bound values, case-insensitive text, the server GUID.
    c.ExcuteSQLString("Insert Into t_ConnTest (Code, Name) Values (?, ?)", {"A1", "张三"});
    // Len leaves out trailing blanks, so 'ab  ' gives 2. CharIndex counts from 1 and ignores case,
    // so 'B' is found at 2. The row stored as A1 is also found by a1.
    QSqlQuery q = c.exec("Select Getdate() As ServerTime, Len('ab  ') As L, CharIndex('B', 'abc') As P, GUID "
                         "From t_ConnTest Where Code = ?", {"a1"});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString().size(), 19);
    EXPECT_EQ(q.value(1).toInt(), 2);
    EXPECT_EQ(q.value(2).toInt(), 2);
    // 32 hexadecimal digits and 4 hyphens make 36; the insert gave no GUID, so the default of the
    // column supplied it.
    EXPECT_EQ(q.value(3).toString().size(), 36);

    // Widths count code-page bytes: five Chinese characters fill ten bytes, a sixth is too long.
    c.ExcuteSQLString("Update t_ConnTest Set Name = ? Where Code = ?", {"一二三四五", "A1"});
    // Written as try and catch rather than EXPECT_THROW because the error number matters too:
    // another database error must not pass for a length failure.
    try {
        c.ExcuteSQLString("Update t_ConnTest Set Name = ? Where Code = ?", {"一二三四五六", "A1"});
        FAIL() << "a value too long was stored";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::TooLong) << e.description().toStdString();
    }

    // A transaction spans the connection; rollback undoes.
    c.BeginTransaction();
    // The refused second begin must leave the first transaction open, since the insert and
    // rollback below still belong to it.
    EXPECT_THROW(c.BeginTransaction(), DbError);
    c.ExcuteSQLString("Insert Into t_ConnTest (Code) Values (?)", {"B2"});
    c.RollbackTransaction();
    EXPECT_THROW(c.RollbackTransaction(), DbError);
    q = c.exec("Select count(*) From t_ConnTest");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);

    // The delete helper always writes its Where: an empty condition fails and deletes nothing.
    EXPECT_THROW(c.ExcuteDelete("t_ConnTest", "  "), DbError);
    c.ExcuteDelete("t_ConnTest", "Code = ?", {"a1"});

    EXPECT_TRUE(c.IsConnectionAlive());
    c.CloseConnection();
    c.CloseConnection();
    EXPECT_FALSE(c.isOpen());
}

TEST_P(ConnectionTest, ConnectionStringSetWhileOpenReopens)
{
    clsConnection &c = database().connection();
    const QString cs = c.ConnectionString();
    c.setConnectionString(cs);
    // A new string on a closed connection leaves it closed; the same call on an open one, below,
    // ends with it open again.
    EXPECT_FALSE(c.isOpen());
    ASSERT_EQ(c.OpenConnection(), "");
    c.setConnectionString(cs);
    EXPECT_TRUE(c.isOpen());
    c.setConnectionTimeOut(15);
    EXPECT_EQ(c.ConnectionTimeOut(), 15);
}

// An index added to a table's definition after a database was made reaches that database at its
// next open; the rows stay, and a unique index is never added to a table that already exists.
TEST_P(ConnectionTest, IndexesAddedLaterReachExistingDatabases)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), "");
    c.ExcuteSQLString("Insert Into t_ConnTest (Code, Name) Values (?, ?)", {"A1", "x"});
    // x and X are equal in this column, so the unique index registered below could not be built
    // over these rows.
    c.ExcuteSQLString("Insert Into t_ConnTest (Code, Name) Values (?, ?)", {"B2", "X"});
    c.CloseConnection();

    // Same module name and number, now with two indexes: only the changed definition can make the
    // next open add one.
    Schema::registerModule("connection-test", 100,
                           {{"t_ConnTest",
                             "CREATE TABLE t_ConnTest (Code {VARCHAR(4)} NOT NULL PRIMARY KEY, "
                             "Name {VARCHAR(10)}, GUID {GUID})",
                             {"CREATE INDEX ix_ConnTest_Name ON t_ConnTest (Name, Code)",
                              "CREATE UNIQUE INDEX ux_ConnTest_Name ON t_ConnTest (Name)"},
                             {}}});
    ASSERT_EQ(c.OpenConnection(), "");
    QStringList names;
    QSqlQuery q = c.exec(c.dialect().indexNamesStatement());
    while (q.next())
        names << q.value(0).toString().toLower();
    EXPECT_TRUE(names.contains("ix_conntest_name")) << names.join(',').toStdString();
    EXPECT_FALSE(names.contains("ux_conntest_name")) << names.join(',').toStdString();
    q = c.exec("Select count(*) From t_ConnTest");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    c.CloseConnection();
}

// Creating the tables of a new database is told step by step (the program shows it: on a server
// it takes seconds), with its end told once more whatever happens; a complete database tells nothing.
TEST_P(ConnectionTest, ANewDatabaseTellsTheProgressOfItsCreation)
{
    QList<QPair<int, int>> steps;
    Schema::setCreationProgress([&steps](int done, int total) { steps.append({done, total}); });
    // The callback refers to steps, so it has to be cleared on every way out, a failed ASSERT
    // included. The guard is declared after steps and therefore runs before steps is destroyed.
    const auto restore = qScopeGuard([] { Schema::setCreationProgress(nullptr); });
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), "");
    // Also keeps first() and last() below from being called on an empty list.
    ASSERT_GE(steps.size(), 3);
    const int total = steps.first().second;
    // The total is the number of registered tables and counting starts at 0 before any is made:
    // with 5 tables the calls run from (0, 5) to (5, 5).
    EXPECT_EQ(total, Schema::tableNames().size());
    EXPECT_EQ(steps.first(), qMakePair(0, total));
    EXPECT_EQ(steps.last(), qMakePair(total, total));
    for (int i = 1; i < steps.size(); ++i)
        EXPECT_GE(steps.at(i).first, steps.at(i - 1).first);
    c.CloseConnection();

    steps.clear();
    auto other = database().openAnother();
    ASSERT_EQ(other->OpenConnection(), "");
    EXPECT_TRUE(steps.isEmpty());
}

// A TEST_P body runs only once it is instantiated; without this line the ConnectionTest cases
// would not run on either engine.
QUORIN_BOTH_ENGINES(ConnectionTest);

// The three failure classes against the real server: each answers with its text and runs the
// connection dialog hook, within the connection time-out.
TEST(ConnectionFailures, ClassifiedOnPostgreSQL)
{
    ASSERT_TRUE(TestDatabase::pgConfigured()) << "run through ./test.sh";
    QTemporaryDir dir;
    AppContext::setProgramFolder(dir.path());
    int hooks = 0;
    clsConnection::setFailureHook([&] { ++hooks; });

    // The system hands out a free port and the server is closed again, so nothing should be
    // listening there and the connection attempt is refused instead of waiting.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 freePort = closed.serverPort();
    closed.close();

    struct Case {
        const char *name;
        QString connectionString;
        QString text;
    };
    const QList<Case> cases = {
        {"wrong password", TestDatabase::pgConnectionString("postgres", qEnvironmentVariable("QUORIN_TEST_PG_USER"), "wrong"),
         "用户名或密码错!"},
        {"closed port", "Provider=SQLOLEDB.1;Data Source=127.0.0.1:" + QString::number(freePort)
                            + ";Initial Catalog=x;User ID=a;Password=b;",
         "不能与服务器建立连接!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clsConnection conn;
        conn.setConnectionString(c.connectionString);
        hooks = 0;
        EXPECT_EQ(conn.OpenConnection(), c.text);
        EXPECT_EQ(hooks, 1);
        EXPECT_FALSE(conn.isOpen());
    }
    // The hook is shared by all connections and refers to the local hooks, so it must not outlive
    // this test.
    clsConnection::setFailureHook(nullptr);
    AppContext::setProgramFolder(QString());
}

TEST(ConnectionFailures, SqliteFileThatCannotBeCreated)
{
    QTemporaryDir dir;
    // "Data" is a file, so the database folder cannot be made.
    QFile blocker(dir.path() + "/Data");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppContext::setProgramFolder(dir.path());
    int hooks = 0;
    clsConnection::setFailureHook([&] { ++hooks; });
    clsConnection conn;
    // A dot as the data source selects the embedded engine, whose file belongs under the program
    // folder.
    conn.setConnectionString("Provider=SQLOLEDB.1;Data Source=.;Initial Catalog=QuorinDB;Integrated Security=SSPI;");
    EXPECT_EQ(conn.OpenConnection(), "不能打开数据库,请与开发商联系!");
    EXPECT_EQ(hooks, 1);
    clsConnection::setFailureHook(nullptr);
    AppContext::setProgramFolder(QString());
}
