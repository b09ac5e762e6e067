// Backing up, restoring, creating and loading databases on both engines, through the commands of
// the maintenance window and through the window itself.
#include "AppContext.h"
#include "ConnectionSettings.h"
#include "DatabaseMaintenance.h"
#include "FormRegistry.h"
#include "FrozenProcesses.h"
#include "ModalWindows.h"
#include "ProgramSchema.h"
#include "Prompt.h"
#include "SqlDialect.h"
#include "TestDatabase.h"
#include "clsDataBR.h"
#include "clsMenu.h"
#include "frmDataBR.h"
#include "modLanguage.h"
#include "modPublic.h"
#include "MessageSource.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>
#include <QSqlDriver>
#include <sqlite3.h>
#include <QApplication>
#include <QCryptographicHash>
#include <QtEndian>
#include <QThread>
#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace {

QString msg(const char *key) { return modLanguage::GetMessageText("frmDataBR", QString::fromLatin1(key)); }

QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    EXPECT_EQ(g_Connection->OpenConnection(), QString());
    QVariant v;
    {
        QSqlQuery q = g_Connection->exec(sql, params);
        v = q.next() ? q.value(0) : QVariant();
    }
    g_Connection->CloseConnection();
    return v;
}

void execute(const QString &sql, const QVariantList &params = {})
{
    ASSERT_EQ(g_Connection->OpenConnection(), QString());
    g_Connection->ExcuteSQLString(sql, params);
    g_Connection->CloseConnection();
}

// A marker row whose presence tells which state of the database is current.
void addGroup(const QString &no, const QString &name)
{
    execute("INSERT INTO t_UserGroup (GroupNo, GroupName) VALUES (?, ?)", {no, name});
}
bool hasGroup(const QString &no)
{
    return scalar("SELECT COUNT(*) FROM t_UserGroup WHERE GroupNo = ?", {no}).toInt() == 1;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int leftoverServerDatabases(const QString &name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "leftover-check");
    int n = -1;
    {
        db.setHostName(qEnvironmentVariable("QUORIN_TEST_PG_HOST"));
        db.setPort(qEnvironmentVariable("QUORIN_TEST_PG_PORT").toInt());
        db.setUserName(qEnvironmentVariable("QUORIN_TEST_PG_USER"));
        db.setPassword(qEnvironmentVariable("QUORIN_TEST_PG_PASSWORD"));
        db.setDatabaseName("postgres");
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare("SELECT count(*) FROM pg_database WHERE datname LIKE ? AND datname <> ?");
            q.addBindValue(name.left(16) + "%");
            q.addBindValue(name);
            if (q.exec() && q.next())
                n = q.value(0).toInt();
            db.close();
        }
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("leftover-check");
    return n;
}

// While it lives, no file this process writes may grow beyond the limit, as on a disk that is full
// (a write across it stops there, the next one fails).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
};

QStringList scratchFiles(const QString &folder)
{
    return QDir(folder).entryList({".*.db.*", ".*.dat.*"}, QDir::Files | QDir::Hidden);
}

// A second session on the test server, as another workstation or a killed program left it.
class ServerSession {
public:
    explicit ServerSession(const QString &database) : m_name(QStringLiteral("session-%1").arg(quintptr(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", m_name);
        db.setHostName(qEnvironmentVariable("QUORIN_TEST_PG_HOST"));
        db.setPort(qEnvironmentVariable("QUORIN_TEST_PG_PORT").toInt());
        db.setUserName(qEnvironmentVariable("QUORIN_TEST_PG_USER"));
        db.setPassword(qEnvironmentVariable("QUORIN_TEST_PG_PASSWORD"));
        db.setDatabaseName(database);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    ~ServerSession()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QVariant scalar(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        return q.next() ? q.value(0) : QVariant();
    }
    bool exists(const QString &name)
    {
        return scalar("SELECT count(*) FROM pg_database WHERE datname = '" + name + "'").toInt() == 1;
    }

private:
    QString m_name;
};

} // namespace

class BackupTest : public EngineTest {
protected:
    void SetUp() override
    {
        registerProgramSchema();
        EngineTest::SetUp();
        g_CurrentUserLevel = 2;
        m_folder = database().folder() + "backups";
        QDir().mkpath(m_folder);
        execute("SELECT 1 FROM t_Sequence");   // creates the tables
    }
    void TearDown() override
    {
        g_CurrentUserLevel = 0;
        EngineTest::TearDown();
    }

    // A backup through the command's checks, answering the overwrite question with Yes.
    void backupTo(const QString &file)
    {
        Prompt::Recorder prompts;
        prompts.answer(Prompt::Yes);
        QString box = file;
        ASSERT_TRUE(m_logic.PrepareBackup(box)) << prompts.texts().join('|').toStdString();
        ASSERT_TRUE(m_logic.BackupDatabase(box)) << prompts.texts().join('|').toStdString();
    }

    clsDataBR m_logic;
    QString m_folder;
};

TEST_P(BackupTest, RestoreBringsBackTheLastBackupWrittenToTheFile)
{
    const QString file = m_folder + "/set.dat";
    const QString configured = g_Connection->ConnectionString();
    addGroup("101", "before");
    backupTo(file);
    addGroup("102", "kept by the second backup");
    // Overwriting the file replaces the first backup by the second.
    backupTo(file);
    addGroup("103", "after the last backup");
    execute("UPDATE t_UserGroup SET GroupName = 'changed' WHERE GroupNo = '101'");

    Prompt::Recorder prompts;
    QString chosen;
    prompts.answer(Prompt::Yes);
    ASSERT_TRUE(m_logic.PrepareRestore(file, chosen));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, msg("RestoreConfirm"));
    ASSERT_TRUE(m_logic.RestoreDatabase(chosen)) << prompts.texts().join('|').toStdString();

    // The program's next data access reaches the restored database under the same configuration.
    EXPECT_FALSE(g_Connection->isOpen());
    EXPECT_EQ(g_Connection->ConnectionString(), configured);
    EXPECT_TRUE(hasGroup("101"));
    EXPECT_TRUE(hasGroup("102"));
    EXPECT_FALSE(hasGroup("103"));
    EXPECT_EQ(scalar("SELECT GroupName FROM t_UserGroup WHERE GroupNo = '101'").toString(), "before");
    // Writing works on the restored database.
    addGroup("104", "after the restore");
    EXPECT_TRUE(hasGroup("104"));
    if (GetParam() == DbEngine::PostgreSQL) {
        EXPECT_EQ(leftoverServerDatabases(DatabaseMaintenance::Target::parse(configured).database), 0);
    }
}

TEST_P(BackupTest, DamagedOrForeignFilesAreRefusedAndChangeNothing)
{
    const QString good = m_folder + "/good.dat";
    addGroup("201", "current");
    backupTo(good);
    const QByteArray backup = readFile(good);
    addGroup("202", "after the backup");

    // A database of another program.
    const QString foreign = m_folder + "/foreign.dat";
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "foreign-file");
        other.setDatabaseName(foreign);
        ASSERT_TRUE(other.open());
        QSqlQuery(other).exec("CREATE TABLE notes (id INTEGER, body TEXT)");
        QSqlQuery(other).exec("INSERT INTO notes VALUES (1, 'x')");
        other.close();
    }
    QSqlDatabase::removeDatabase("foreign-file");

    struct Case {
        const char *name;
        QByteArray bytes;   // empty: the file is already there
    };
    const QList<Case> cases = {
        {"text.dat", QByteArray("this is not a backup\n").repeated(100)},
        {"truncated.dat", backup.left(backup.size() / 2)},
        {"damaged.dat", [&] {
             QByteArray b = backup;
             for (qsizetype i = b.size() / 3; i < b.size() * 2 / 3; ++i)
                 b[i] = char(0x5A);
             return b;
         }()},
        {"foreign.dat", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = m_folder + "/" + c.name;
        if (!c.bytes.isEmpty())
            writeFile(file, c.bytes);
        Prompt::Recorder prompts;
        EXPECT_FALSE(m_logic.RestoreDatabase(file));
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_TRUE(prompts.requests().at(0).text.startsWith(msg("NotABackup")))
            << prompts.requests().at(0).text.toStdString();
        EXPECT_EQ(prompts.requests().at(0).title, msg("TitleFailure"));
        EXPECT_TRUE(hasGroup("201"));
        EXPECT_TRUE(hasGroup("202"));
    }
    if (GetParam() == DbEngine::PostgreSQL) {
        const QString name = DatabaseMaintenance::Target::parse(g_Connection->ConnectionString()).database;
        EXPECT_EQ(leftoverServerDatabases(name), 0);
    }
}

TEST_P(BackupTest, OtherSessionsRefuseTheRestore)
{
    const QString file = m_folder + "/busy.dat";
    addGroup("301", "backed up");
    backupTo(file);
    addGroup("302", "not in the backup");
    auto other = database().openAnother();
    ASSERT_EQ(other->OpenConnection(), QString());
    if (GetParam() == DbEngine::SQLite) {
        // A writer elsewhere holds the embedded database.
        other->BeginTransaction();
        other->ExcuteSQLString("UPDATE t_UserGroup SET GroupName = 'busy' WHERE GroupNo = '301'");
    }
    Prompt::Recorder prompts;
    EXPECT_FALSE(m_logic.RestoreDatabase(file));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, msg("DatabaseInUse"));
    if (GetParam() == DbEngine::SQLite)
        other->RollbackTransaction();
    other->CloseConnection();
    other.reset();
    EXPECT_TRUE(hasGroup("302"));
}

TEST_P(BackupTest, CreateMakesANewDatabaseWithTheSystemTables)
{
    const QString name = QStringLiteral("quorin_new_%1").arg(QCoreApplication::applicationPid());
    const DatabaseMaintenance::Target target = clsDataBR::CurrentTarget();
    Prompt::Recorder prompts;
    prompts.answerValue("  " + name + "  ");
    ASSERT_TRUE(m_logic.CreateDatabase()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(prompts.requests().size(), 1);   // the question only; success says nothing
    EXPECT_TRUE(DatabaseMaintenance::exists(target, name));
    {
        clsConnection created;
        created.setConnectionString(target.connectionString(name));
        created.openOrRaise(false);
        {
            QSqlQuery q = created.exec("SELECT COUNT(*) FROM t_QuestionType");
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toInt(), 10);
        }
        created.CloseConnection();
    }
    // The same name again and a name no database can have are refused; a cancelled or blank
    // answer does nothing.
    prompts.clear();
    prompts.answerValue(name);
    EXPECT_FALSE(m_logic.CreateDatabase());
    EXPECT_EQ(prompts.texts().last(), msg("DatabaseExists"));
    prompts.answerValue("a/b");
    EXPECT_FALSE(m_logic.CreateDatabase());
    EXPECT_EQ(prompts.texts().last(), msg("DatabaseNameInvalid"));
    prompts.clear();
    EXPECT_FALSE(m_logic.CreateDatabase());
    prompts.answerValue("   ");
    EXPECT_FALSE(m_logic.CreateDatabase());
    EXPECT_EQ(prompts.texts(), QStringList(2, msg("CreatePrompt")));
    if (GetParam() == DbEngine::PostgreSQL)
        TestDatabase::pgAdmin("DROP DATABASE IF EXISTS " + name);
}

TEST_P(BackupTest, LoadingAFileHasItsMeaningOnEachEngine)
{
    const QString file = m_folder + "/load.dat";
    Prompt::Recorder prompts;
    if (GetParam() == DbEngine::PostgreSQL) {
        writeFile(file, "x");
        EXPECT_FALSE(m_logic.AttachDatabase(file));
        EXPECT_EQ(prompts.texts(), QStringList{msg("AttachNotAvailable")});
        return;
    }
    backupTo(file);
    ASSERT_TRUE(m_logic.AttachDatabase(file)) << prompts.texts().join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(AppContext::path("Data/Ledgrove.db")));
    EXPECT_TRUE(prompts.requests().isEmpty());
    // A second load under the same name, an empty path and a foreign file are refused.
    EXPECT_FALSE(m_logic.AttachDatabase(file));
    EXPECT_EQ(prompts.texts().last(), msg("DatabaseExists"));
    QFile::remove(AppContext::path("Data/Ledgrove.db"));
    EXPECT_FALSE(m_logic.AttachDatabase(QString()));
    EXPECT_EQ(prompts.texts().last(), msg("FileNotExist"));
    writeFile(m_folder + "/text.db", "not a database");
    EXPECT_FALSE(m_logic.AttachDatabase(m_folder + "/text.db"));
    EXPECT_TRUE(prompts.texts().last().startsWith(msg("NotABackup")));
    EXPECT_FALSE(QFileInfo::exists(AppContext::path("Data/Ledgrove.db")));

    // A plain copy of a database file (kept with a write-ahead log) loads without its side files,
    // once the program has been idle for a moment (the log goes into the file shortly after the
    // last operation): the copy is made once a plain copy holds the last save.
    addGroup("205", "in the copy");
    const QString live = DatabaseMaintenance::Target::parse(g_Connection->ConnectionString()).sqliteFile();
    const QString probe = m_folder + "/probe.db";
    const auto copyHoldsTheSave = [&] {
        QFile::remove(probe);
        if (!QFile::copy(live, probe))
            return false;
        int found = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "backup-probe");
            db.setDatabaseName(probe);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec("SELECT COUNT(*) FROM t_UserGroup WHERE GroupNo = '205'") && q.next())
                    found = q.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase("backup-probe");
        return found == 1;
    };
    ASSERT_TRUE(QTest::qWaitFor(copyHoldsTheSave, 30000));
    ASSERT_TRUE(QFile::copy(live, m_folder + "/copy.db"));
    EXPECT_TRUE(m_logic.AttachDatabase(m_folder + "/copy.db")) << prompts.texts().join('|').toStdString();
    clsConnection attached;
    attached.setConnectionString(clsDataBR::CurrentTarget().connectionString("Ledgrove"));
    attached.openOrRaise(false);
    {
        QSqlQuery q = attached.exec("SELECT COUNT(*) FROM t_UserGroup WHERE GroupNo = '205'");
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);
    }
    attached.CloseConnection();
}

// An embedded database's backup is a file of its own holding every commit: when the write-ahead log
// can go into the database file first, and when another connection's read of an older state keeps
// the last commits in the log.
TEST_P(BackupTest, AnEmbeddedBackupHoldsEveryCommitWhateverOthersRead)
{
    if (GetParam() != DbEngine::SQLite)
        GTEST_SKIP() << "the server writes its own backups";
    const QString live = DatabaseMaintenance::Target::parse(g_Connection->ConnectionString()).sqliteFile();
    struct Case {
        const char *name;
        bool olderStateRead;
    };
    for (const Case &c : {Case{"nobody else reads", false}, Case{"an older state is read elsewhere", true}}) {
        SCOPED_TRACE(c.name);
        const QString no = c.olderStateRead ? "602" : "601";
        const QString file = m_folder + "/" + no + ".dat";
        sqlite3 *reader = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(live).constData(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        if (c.olderStateRead) {
            ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM t_UserGroup;", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        addGroup(no, "committed last");
        backupTo(file);
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close_v2(reader);

        // Read as it stands on disk, without side files: complete and sound.
        const QByteArray header = readFile(file).left(20);
        ASSERT_EQ(header.size(), 20);
        EXPECT_EQ(header.mid(18, 2), QByteArray("\1\1")) << "the copy still names a write-ahead log";
        sqlite3 *copy = nullptr;
        const QByteArray uri = QUrl::fromLocalFile(file).toEncoded() + "?immutable=1";
        ASSERT_EQ(sqlite3_open_v2(uri.constData(), &copy, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr), SQLITE_OK);
        const auto value = [&](const char *sql) {
            sqlite3_stmt *st = nullptr;
            QString v;
            if (sqlite3_prepare_v2(copy, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
            return v;
        };
        EXPECT_EQ(value("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(value(qPrintable("SELECT count(*) FROM t_UserGroup WHERE GroupNo IN ('601', '" + no + "')")),
                  c.olderStateRead ? "2" : "1");
        sqlite3_close_v2(copy);
        EXPECT_EQ(scratchFiles(m_folder), QStringList());
    }
}

// A backup that cannot be made says why in the program's words, once, and leaves no file behind:
// a database that is not there, and a log-in the server refuses (while the server's dump program,
// started before the program's own log-in, is ended).
TEST_P(BackupTest, ABackupThatCannotBeMadeSaysWhyAndLeavesNothing)
{
    modLanguage::InstallMessageSource();
    struct Uninstall { ~Uninstall() { MessageSource::install({}); } } uninstall;
    const QString configured = g_Connection->ConnectionString();
    struct Reconfigure {
        QString back;
        ~Reconfigure() { g_Connection->setConnectionString(back); }
    } reconfigure{configured};
    const DatabaseMaintenance::Target target = DatabaseMaintenance::Target::parse(configured);
    DatabaseMaintenance::Target refused = target;
    refused.password = "not the password";
    struct Case {
        const char *name;
        QString connectionString;
        QString detail;
    };
    QList<Case> cases = {{"a missing database", target.connectionString("NoSuchBank"),
                          MessageSource::sharedText("MaintenanceDatabaseMissing").arg("NoSuchBank")}};
    if (GetParam() == DbEngine::PostgreSQL)
        cases.append({"a refused log-in", refused.connectionString(target.database), MessageSource::sharedText("LoginWrong")});
    const QString file = m_folder + "/never.dat";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_Connection->setConnectionString(c.connectionString);
        Prompt::Recorder prompts;
        EXPECT_FALSE(m_logic.BackupDatabase(file));
        EXPECT_EQ(prompts.texts(), QStringList{msg("BackupFailed") + "\n" + c.detail});
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_EQ(scratchFiles(m_folder), QStringList());
    }
}

// A disk that fills up during a backup or a restore: the program's own full-disk text, once, and
// the old backup file and the database stay as they were, with no scratch file left behind.
TEST_P(BackupTest, AFullDiskIsReportedInTheProgramsWordsAndChangesNothing)
{
    if (GetParam() != DbEngine::SQLite)
        GTEST_SKIP() << "the server's disk is the server's";
    modLanguage::InstallMessageSource();
    struct Uninstall { ~Uninstall() { MessageSource::install({}); } } uninstall;
    const QString fullDisk = MessageSource::sharedText("DiskFullNotSaved");
    ASSERT_FALSE(fullDisk.isEmpty());

    const QString file = m_folder + "/full.dat";
    addGroup("501", "in the backup");
    for (int i = 0; i < 200; ++i)
        execute("INSERT INTO t_UserGroup (GroupNo, GroupName) VALUES (?, ?)", {QStringLiteral("F%1").arg(i), QString(10, 'x')});
    backupTo(file);
    const QByteArray kept = readFile(file);
    execute("DELETE FROM t_UserGroup WHERE GroupNo = '501'");
    const QString live = DatabaseMaintenance::Target::parse(g_Connection->ConnectionString()).sqliteFile();
    g_Connection->releasePhysical();   // everything committed is in the file
    const rlim_t limit = rlim_t(kept.size() / 2);

    struct Case {
        const char *name;
        std::function<bool()> run;
        QString shown;
    };
    const QList<Case> cases = {
        {"backup", [&] { return m_logic.BackupDatabase(file); }, msg("BackupFailed") + "\n" + fullDisk},
        {"restore", [&] { return m_logic.RestoreDatabase(file); }, fullDisk},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Prompt::Recorder prompts;
        bool done = true;
        {
            FileSizeLimit full(limit);
            done = c.run();
        }
        EXPECT_FALSE(done);
        EXPECT_EQ(prompts.texts(), QStringList{c.shown});
        EXPECT_EQ(readFile(file), kept);
        EXPECT_FALSE(hasGroup("501"));
        EXPECT_EQ(scratchFiles(m_folder), QStringList());
        EXPECT_EQ(scratchFiles(QFileInfo(live).absolutePath()), QStringList());
        g_Connection->releasePhysical();
    }
    // With room again the restore goes through.
    Prompt::Recorder prompts;
    EXPECT_TRUE(m_logic.RestoreDatabase(file)) << prompts.texts().join('|').toStdString();
    EXPECT_TRUE(hasGroup("501"));
}

QUORIN_BOTH_ENGINES(BackupTest);

// A restore killed half way leaves its new database of full size on the server. The next restore
// (and an administrator's next start) removes what such work left, says so, and leaves alone what
// is not its own or is still being worked on.
TEST(ServerLeftovers, TheNextRestoreRemovesThemAndSaysSo)
{
    registerProgramSchema();
    modLanguage::InstallMessageSource();
    struct Uninstall { ~Uninstall() { MessageSource::install({}); } } uninstall;
    TestDatabase db(DbEngine::PostgreSQL);
    g_CurrentUserLevel = 2;
    struct Level { ~Level() { g_CurrentUserLevel = 0; } } level;
    execute("INSERT INTO t_UserGroup (GroupNo, GroupName) VALUES ('601', 'x')");
    clsDataBR logic;
    const QString file = db.folder() + "leftovers.dat";
    {
        Prompt::Recorder prompts;
        prompts.answer(Prompt::Yes);
        ASSERT_TRUE(logic.BackupDatabase(file)) << prompts.texts().join('|').toStdString();
    }
    const QString prefix = DatabaseMaintenance::Target::parse(g_Connection->ConnectionString()).database.left(16);
    const QString stale = prefix + "_restore_0badc0de";       // its program was killed
    const QString staleOld = prefix + "_old_00c0ffee";          // the old one, renamed, not yet dropped
    const QString working = prefix + "_restore_5eed5eed";     // another workstation restores now
    const QString foreign = prefix + "_restore_kept";          // not a name the work gives
    const QString filling = prefix + "_restore_0f111ed0";     // its program was killed, its pg_restore still writes
    for (const QString &name : {stale, staleOld, working, foreign, filling})
        ASSERT_TRUE(TestDatabase::pgAdmin("CREATE DATABASE " + name));
    // The work holds the server's advisory lock named after the database it works on.
    ServerSession other("postgres");
    const QByteArray digest = QCryptographicHash::hash("quorin-database-work:" + working.toUtf8(), QCryptographicHash::Md5);
    other.scalar(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(qFromBigEndian<qint64>(digest.constData())));
    auto restoring = std::make_unique<ServerSession>(filling);

    Prompt::Recorder prompts;
    prompts.answer(Prompt::Yes);
    EXPECT_TRUE(logic.RestoreDatabase(file)) << prompts.texts().join('|').toStdString();
    ASSERT_EQ(prompts.texts().size(), 1);
    EXPECT_EQ(prompts.texts().at(0), msg("LeftoversRemoved").arg(staleOld + ", " + stale));
    EXPECT_FALSE(other.exists(stale));
    EXPECT_FALSE(other.exists(staleOld));
    EXPECT_TRUE(other.exists(working));
    EXPECT_TRUE(other.exists(foreign));
    EXPECT_TRUE(other.exists(filling));
    EXPECT_TRUE(hasGroup("601"));

    // Once the other workstation's session and the orphaned restore have gone, the next start of
    // an administrator removes those too; with nothing left, nothing is said.
    other.scalar("SELECT pg_advisory_unlock_all()");
    restoring.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return other.scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + filling + "'").toInt() == 0;
    }));
    prompts.clear();
    clsDataBR::RemoveLeftovers();
    EXPECT_EQ(prompts.texts(), QStringList{msg("LeftoversRemoved").arg(filling + ", " + working)});
    EXPECT_FALSE(other.exists(working));
    EXPECT_FALSE(other.exists(filling));
    prompts.clear();
    clsDataBR::RemoveLeftovers();
    EXPECT_TRUE(prompts.texts().isEmpty());
    TestDatabase::pgAdmin("DROP DATABASE IF EXISTS " + foreign);
}

// A restore meeting a frozen server (here the restore's two sessions stopped while the restore tool
// works): the work ends after the program's own statement limit, the user reads the connection-lost
// text, and the database is as it was. What the restore had made is removed later as a leftover.
TEST_P(BackupTest, AFrozenServerEndsTheRestoreWithTheConnectionLost)
{
    if (GetParam() != DbEngine::PostgreSQL)
        GTEST_SKIP() << "the embedded database has no server";
    const qint64 ownSession = scalar("SELECT pg_backend_pid()").toLongLong();
    if (const QString why = FrozenProcesses::whyNot(ownSession); !why.isEmpty())
        GTEST_SKIP() << "this test may not stop the server's processes (" << why.toStdString()
                     << "): run it as the super user or as the server's owner";
    SessionLimits limits;
    limits.statementTimeout = 1;
    limits.statementGraceMs = 300;
    clsConnection::setSessionLimits(limits);
    struct Limits { ~Limits() { clsConnection::setSessionLimits(SessionLimits()); } } defaultLimits;

    // The backup grants a right to a role of its own; while the test holds that role (its drop not
    // yet committed), the restore tool waits for it, so the sessions are stopped in the middle of
    // the work.
    const QString role = QStringLiteral("quorin_frozen_%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(TestDatabase::pgAdmin("CREATE ROLE " + role));
    execute("GRANT SELECT ON t_UserGroup TO " + role);
    const QString file = m_folder + "/frozen.dat";
    backupTo(file);
    execute("REVOKE SELECT ON t_UserGroup FROM " + role);
    addGroup("701", "after the backup");
    auto holder = std::make_unique<ServerSession>("postgres");
    holder->scalar("BEGIN");
    holder->scalar("DROP ROLE " + role);

    const QString prefix = DatabaseMaintenance::Target::parse(g_Connection->ConnectionString()).database.left(16);
    FrozenProcesses frozen;
    std::atomic<bool> restoreEnded{false};
    qint64 toolSession = 0;
    qint64 workSession = 0;
    QString fresh;
    std::thread watcher([&] {
        const QString name = QStringLiteral("frozen-watcher");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
            db.setHostName(qEnvironmentVariable("QUORIN_TEST_PG_HOST"));
            db.setPort(qEnvironmentVariable("QUORIN_TEST_PG_PORT").toInt());
            db.setUserName(qEnvironmentVariable("QUORIN_TEST_PG_USER"));
            db.setPassword(qEnvironmentVariable("QUORIN_TEST_PG_PASSWORD"));
            db.setDatabaseName("postgres");
            if (db.open()) {
                QSqlQuery q(db);
                // The tool's session waiting for the role, in the database the restore made.
                while (!restoreEnded && fresh.isEmpty()) {
                    q.prepare("SELECT pid, datname FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
                              " AND datname LIKE ?");
                    q.addBindValue(prefix + "\\_restore\\_%");
                    if (q.exec() && q.next()) {
                        toolSession = q.value(0).toLongLong();
                        fresh = q.value(1).toString();
                    } else {
                        QThread::msleep(5);
                    }
                }
                if (!fresh.isEmpty()) {
                    // The restore's own session holds the advisory lock named after that database.
                    const QByteArray digest =
                        QCryptographicHash::hash("quorin-database-work:" + fresh.toUtf8(), QCryptographicHash::Md5);
                    const quint64 key = qFromBigEndian<quint64>(digest.constData());
                    q.prepare("SELECT pid FROM pg_locks WHERE locktype = 'advisory' AND granted"
                              " AND classid = CAST(? AS oid) AND objid = CAST(? AS oid) AND objsubid = 1");
                    q.addBindValue(QString::number(key >> 32));
                    q.addBindValue(QString::number(key & 0xffffffffu));
                    if (q.exec() && q.next())
                        workSession = q.value(0).toLongLong();
                    frozen.freeze(workSession);
                    frozen.freeze(toolSession);
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });

    Prompt::Recorder prompts;
    const bool restored = m_logic.RestoreDatabase(file);
    restoreEnded = true;
    watcher.join();
    EXPECT_FALSE(restored);
    ASSERT_FALSE(fresh.isEmpty()) << "the restore tool never waited for the role";
    EXPECT_NE(workSession, 0);
    EXPECT_TRUE(prompts.texts().contains(MessageSource::sharedText("MaintenanceRestoreConnectionLost")))
        << prompts.texts().join('|').toStdString();

    // Running again, the server ends both sessions: the tool was ended and the connection cut.
    holder->scalar("ROLLBACK");
    frozen.thaw();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return holder->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid IN (%1, %2)")
                                      .arg(toolSession)
                                      .arg(workSession))
                       .toInt()
                == 0;
        },
        60000));
    EXPECT_TRUE(hasGroup("701")) << "the database was replaced";
    prompts.clear();
    clsDataBR::RemoveLeftovers();
    EXPECT_EQ(prompts.texts(), QStringList{msg("LeftoversRemoved").arg(fresh)});
    holder.reset();
    EXPECT_TRUE(TestDatabase::pgAdmin("DROP ROLE " + role));
}

// A restore whose server stops half way (here the server ends the restore's sessions, as a stopping
// server does, while the restore tool works): the user reads in the program's words that the
// connection was lost and the bank is unchanged, and the copy the restore made is gone at once,
// the server answering again within the restore.
TEST_P(BackupTest, ARestoreWhoseServerStopsSaysSoAndLeavesNoCopy)
{
    if (GetParam() != DbEngine::PostgreSQL)
        GTEST_SKIP() << "the embedded database has no server";
    // The restore tool waits for a role the test holds, so the sessions end in the middle of the work.
    const QString role = QStringLiteral("quorin_stopped_%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(TestDatabase::pgAdmin("CREATE ROLE " + role));
    execute("GRANT SELECT ON t_UserGroup TO " + role);
    const QString file = m_folder + "/stopped.dat";
    backupTo(file);
    execute("REVOKE SELECT ON t_UserGroup FROM " + role);
    addGroup("702", "after the backup");
    auto holder = std::make_unique<ServerSession>("postgres");
    holder->scalar("BEGIN");
    holder->scalar("DROP ROLE " + role);

    const QString prefix = DatabaseMaintenance::Target::parse(g_Connection->ConnectionString()).database.left(16);
    std::atomic<bool> restoreEnded{false};
    std::atomic<int> ended{0};
    std::thread stopper([&] {
        ServerSession admin("postgres");
        // The tool's session waiting for the role in the copy; then every session of the restore
        // (the tool's and the one that made the copy, which holds the copy's advisory lock) ends.
        QString fresh;
        while (!restoreEnded && fresh.isEmpty()) {
            fresh = admin.scalar("SELECT datname FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname LIKE '"
                                 + prefix + "\\_restore\\_%'")
                        .toString();
            if (fresh.isEmpty())
                QThread::msleep(5);
        }
        if (fresh.isEmpty())
            return;
        const QByteArray digest = QCryptographicHash::hash("quorin-database-work:" + fresh.toUtf8(), QCryptographicHash::Md5);
        const quint64 key = qFromBigEndian<quint64>(digest.constData());
        ended = admin.scalar(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = '%1'"
                                            " OR pid IN (SELECT pid FROM pg_locks WHERE locktype = 'advisory' AND granted"
                                            " AND classid = CAST(%2 AS oid) AND objid = CAST(%3 AS oid) AND objsubid = 1)")
                                 .arg(fresh)
                                 .arg(key >> 32)
                                 .arg(key & 0xffffffffu))
                    .toInt();
    });

    Prompt::Recorder prompts;
    const bool restored = m_logic.RestoreDatabase(file);
    restoreEnded = true;
    stopper.join();
    holder->scalar("ROLLBACK");
    EXPECT_FALSE(restored);
    EXPECT_EQ(ended, 2) << "the restore's two sessions ended";
    EXPECT_EQ(prompts.texts(), QStringList{MessageSource::sharedText("MaintenanceRestoreConnectionLost")});
    EXPECT_EQ(leftoverServerDatabases(DatabaseMaintenance::Target::parse(g_Connection->ConnectionString()).database), 0)
        << "the copy was removed";
    EXPECT_TRUE(hasGroup("702")) << "the database was replaced";
    holder.reset();
    EXPECT_TRUE(TestDatabase::pgAdmin("DROP ROLE " + role));
}

// ---- the checks before a command (no database work)

class BackupChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerProgramSchema();
        m_db = std::make_unique<TestDatabase>(DbEngine::SQLite);
        g_CurrentUserLevel = 1;
        QDir().mkpath(m_db->folder() + "Bak");
    }
    void TearDown() override
    {
        g_CurrentUserLevel = 0;
        m_db.reset();
    }
    std::unique_ptr<TestDatabase> m_db;
    clsDataBR m_logic;
};

TEST_F(BackupChecksTest, BackupPathsAreCompletedOrRefused)
{
    const QString bak = m_db->folder() + "Bak";
    writeFile(bak + "/old.dat", "x");
    struct Case {
        QString typed;
        bool go;
        QString box;        // the box text afterwards
        const char *message;  // the message shown, if any
    };
    const QList<Case> cases = {
        {"   ", false, "   ", "SelectBackupPath"},
        {bak, true, bak + "/QuorinTest.dat", nullptr},
        {bak + "/", true, bak + "/QuorinTest.dat", nullptr},
        {bak + "/x", true, bak + "/x.dat", nullptr},
        {bak + "/x.DAT", true, bak + "/x.DAT", nullptr},
        {bak + "/missing/x", false, bak + "/missing/x", "BackupPathIsWrong"},
        {"x", true, "x.dat", nullptr},
        {"Bak/y", true, "Bak/y.dat", nullptr},
        {bak + "/old", false, bak + "/old.dat", "BackupFileExists"},   // answered No
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Prompt::Recorder prompts;
        prompts.answer(Prompt::No);
        QString box = c.typed;
        EXPECT_EQ(m_logic.PrepareBackup(box), c.go);
        EXPECT_EQ(box, c.box);
        if (c.message) {
            ASSERT_EQ(prompts.requests().size(), 1);
            EXPECT_EQ(prompts.requests().at(0).text, msg(c.message));
        } else {
            EXPECT_TRUE(prompts.requests().isEmpty());
        }
    }
    // A bare name is written in the program folder.
    EXPECT_EQ(clsDataBR::ResolvePath("x.dat"), QDir::cleanPath(m_db->folder() + "x.dat"));
}

TEST_F(BackupChecksTest, RestoreTakesTheFileThatExists)
{
    const QString bak = m_db->folder() + "Bak";
    writeFile(bak + "/x.dat", "x");
    writeFile(bak + "/plain", "x");
    struct Case {
        QString typed;
        QString file;
        const char *message;
    };
    const QList<Case> cases = {
        {"", {}, "SelectRestorePath"},
        {bak + "/x", bak + "/x.dat", "RestoreConfirm"},
        {bak + "/plain", bak + "/plain", "RestoreConfirm"},
        {bak + "/none", {}, "FileNotExist"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Prompt::Recorder prompts;
        prompts.answer(Prompt::Yes);
        QString file;
        EXPECT_EQ(m_logic.PrepareRestore(c.typed, file), !c.file.isEmpty());
        EXPECT_EQ(file, c.file);
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_EQ(prompts.requests().at(0).text, msg(c.message));
    }
}

TEST_F(BackupChecksTest, OnlyAdministratorsMayUseTheCommands)
{
    g_CurrentUserLevel = 3;
    Prompt::Recorder prompts;
    QString box = m_db->folder() + "Bak/x.dat";
    QString file;
    EXPECT_FALSE(m_logic.PrepareBackup(box));
    EXPECT_FALSE(m_logic.BackupDatabase(box));
    EXPECT_FALSE(m_logic.RestoreDatabase(box));
    EXPECT_FALSE(m_logic.CreateDatabase());
    EXPECT_FALSE(m_logic.AttachDatabase(box));
    EXPECT_EQ(prompts.texts(), QStringList(5, msg("NoRight")));
    EXPECT_FALSE(QFileInfo::exists(box));

    // The window refuses to open, and a window opened anyway offers no command.
    frmDataBR window;
    prompts.clear();
    EXPECT_EQ(window.exec(), QDialog::Rejected);
    EXPECT_EQ(prompts.texts(), QStringList{msg("NoRight")});
    for (QPushButton *b : window.findChildren<QPushButton *>())
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
}

// ---- the window

TEST_F(BackupChecksTest, WindowBacksUpAndRestoresWithTheConfiguredDatabase)
{
    execute("INSERT INTO t_UserGroup (GroupNo, GroupName) VALUES ('401', 'x')");
    registerExchangeWindows();
    EXPECT_TRUE(FormRegistry::instance().hasClass("frmDataBR"));

    frmDataBR window;
    window.show();
    auto *txtBackup = window.findChild<QLineEdit *>("txtBackup");
    auto *cmdBackup = window.findChild<QPushButton *>("cmdBackup");
    auto *lblBackup = window.findChild<QLabel *>("lblBackup");
    auto *txtRestore = window.findChild<QLineEdit *>("txtRestore");
    auto *cmdRestore = window.findChild<QPushButton *>("cmdRestore");
    auto *lblRestore = window.findChild<QLabel *>("lblRestore");
    auto *readme = window.findChild<QPlainTextEdit *>("txtReadme");
    ASSERT_TRUE(txtBackup && cmdBackup && lblBackup && txtRestore && cmdRestore && lblRestore && readme);
    EXPECT_EQ(window.windowTitle(), "数据备份与还原");
    // The pointer over a group or a start button explains it.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(window.findChild<QWidget *>("Frame1"), &enter);
    EXPECT_EQ(readme->toPlainText(), msg("BackupGroupHelp"));
    QApplication::sendEvent(cmdRestore, &enter);
    EXPECT_EQ(readme->toPlainText(), msg("RestoreHelp"));
    EXPECT_FALSE(cmdBackup->isEnabled());
    EXPECT_FALSE(lblBackup->isVisible());

    // Typing a folder: the backup is named after the database.
    const QString bak = m_db->folder() + "Bak";
    QTest::keyClicks(txtBackup, bak);
    EXPECT_TRUE(cmdBackup->isEnabled());
    Prompt::Recorder prompts;
    QTest::mouseClick(cmdBackup, Qt::LeftButton);
    EXPECT_EQ(txtBackup->text(), bak + "/QuorinTest.dat");
    EXPECT_EQ(lblBackup->text(), msg("OperationDone"));
    EXPECT_TRUE(lblBackup->isVisible());
    EXPECT_TRUE(QFileInfo(bak + "/QuorinTest.dat").isFile());
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('|').toStdString();

    execute("DELETE FROM t_UserGroup WHERE GroupNo = '401'");
    QTest::keyClicks(txtRestore, bak + "/QuorinTest");
    prompts.answer(Prompt::Yes);
    QTest::mouseClick(cmdRestore, Qt::LeftButton);
    EXPECT_EQ(lblRestore->text(), msg("OperationDone"));
    EXPECT_TRUE(hasGroup("401"));

    // A refused restore reports through the label and the help box.
    writeFile(bak + "/bad.dat", "bad");
    txtRestore->setText(bak + "/bad.dat");
    prompts.answer(Prompt::Yes);
    QTest::mouseClick(cmdRestore, Qt::LeftButton);
    EXPECT_EQ(lblRestore->text(), msg("OperationFailed"));
    EXPECT_EQ(readme->toPlainText(), msg("RestoreFailedHelp"));

    // After the data source changes, the backup names the database configured now.
    frmDataBR::setConnectionSettingHandler([] {
        ConnectionSettings s;
        s.dataSource = ".";
        s.initialCatalog = "Other";
        g_Connection->setConnectionString(s.connectionString());
    });
    QTest::mouseClick(window.findChild<QPushButton *>("cmdsource"), Qt::LeftButton);
    frmDataBR::setConnectionSettingHandler(nullptr);
    execute("SELECT 1 FROM t_Sequence");
    txtBackup->setText(bak);
    QTest::mouseClick(cmdBackup, Qt::LeftButton);
    EXPECT_EQ(txtBackup->text(), bak + "/Other.dat");
    EXPECT_TRUE(QFileInfo(bak + "/Other.dat").isFile());
    EXPECT_EQ(lblBackup->text(), msg("OperationDone"));
}

TEST_F(BackupChecksTest, TheSystemMenuOpensTheWindowForAdministrators)
{
    modPublic::RegisterWindows();
    clsMenu menu(nullptr, nullptr);
    g_CurrentUserLevel = 3;
    EXPECT_FALSE(menu.IsCommandAvailable("mnuSystemBackup"));
    g_CurrentUserLevel = 2;
    ASSERT_TRUE(menu.IsCommandAvailable("mnuSystemBackup"));

    QString opened;
    whenModal([&opened](QWidget *w) {
        opened = w->objectName();
        qobject_cast<QDialog *>(w)->reject();
    });
    EXPECT_TRUE(menu.RunCommand("mnuSystemBackup"));
    EXPECT_EQ(opened, "frmDataBR");
}

TEST_F(BackupChecksTest, ABackupWithAnotherPageSizeIsRestored)
{
    execute("INSERT INTO t_UserGroup (GroupNo, GroupName) VALUES ('701', 'x')");
    const QString file = m_db->folder() + "Bak/small-pages.dat";
    {
        Prompt::Recorder prompts;
        QString box = file;
        ASSERT_TRUE(m_logic.PrepareBackup(box));
        ASSERT_TRUE(m_logic.BackupDatabase(box));
    }
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "page-size");
        other.setDatabaseName(file);
        ASSERT_TRUE(other.open());
        // The width checks name a function of the program's own; any answer serves the copy.
        sqlite3 *handle = *static_cast<sqlite3 *const *>(other.driver()->handle().data());
        sqlite3_create_function(handle, "cpbytes", 1, SQLITE_UTF8, nullptr,
                                [](sqlite3_context *c, int, sqlite3_value **) { sqlite3_result_int(c, 0); },
                                nullptr, nullptr);
        QSqlQuery vacuum(other);
        ASSERT_TRUE(vacuum.exec("PRAGMA page_size=1024"));
        ASSERT_TRUE(vacuum.exec("VACUUM")) << vacuum.lastError().text().toStdString();
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec("PRAGMA page_size") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 1024);
        q = QSqlQuery();
        other.close();
    }
    QSqlDatabase::removeDatabase("page-size");
    execute("DELETE FROM t_UserGroup WHERE GroupNo = '701'");
    Prompt::Recorder prompts;
    EXPECT_TRUE(m_logic.RestoreDatabase(file)) << prompts.texts().join('|').toStdString();
    EXPECT_TRUE(hasGroup("701"));
}
