// The database installer: its input checks and connection values, an installation into a fresh
// program folder and onto the test server (existing database, wrong password, unreachable
// server), its window and its texts on each code page.
#include "AppContext.h"
#include "CodePage.h"
#include "ConnectionSettings.h"
#include "DatabaseMaintenance.h"
#include "ProgramSchema.h"
#include "Prompt.h"
#include "TestDatabase.h"
#include "clsSeedvale.h"
#include "frmSeedvale.h"
#include "modSetupTexts.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Counts rows of a table in the installed database; -1 when it cannot be read.
int countRows(const QString &connectionString, const QString &table, const QString &condition = "1=1")
{
    clsConnection c;
    c.setConnectionString(connectionString);
    // Stays -1 if opening or the query fails, so a missing table or database is not mistaken for
    // an empty table.
    int n = -1;
    try {
        c.openOrRaise(false);
        {
            // The inner block destroys the query before the connection is closed, as Qt expects.
            QSqlQuery q = c.exec("SELECT COUNT(*) FROM " + table + " WHERE " + condition);
            if (q.next())
                n = q.value(0).toInt();
        }
    } catch (const DbError &) {
    }
    // Reached after an error too. A session left open here could make a later replacement be
    // refused as in use.
    c.CloseConnection();
    return n;
}

// Does not catch DbError, so a statement that fails ends the test instead of passing unnoticed.
void execute(const QString &connectionString, const QString &sql)
{
    clsConnection c;
    c.setConnectionString(connectionString);
    c.openOrRaise(false);
    c.ExcuteSQLString(sql);
    c.CloseConnection();
}

// Looks the wording up by key, so the expectations follow the text table and the current code
// page.
QString message(const char *key) { return modPublic::SetupMessageText(QString::fromLatin1(key)); }

class SeedvaleTest : public ::testing::Test {
protected:
    // Points the program folder at the temporary one before the test body, so an installation with
    // "." writes its file there.
    void SetUp() override
    {
        registerProgramSchema();
        AppContext::setProgramFolder(m_dir.path());
    }
    // Runs before m_dir is destroyed, so the program folder no longer names a directory that is
    // about to vanish.
    void TearDown() override { AppContext::setProgramFolder(QString()); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SeedvaleTest, ConnectionValuesAreQuotedAndThePasswordKeptAsTyped)
{
    struct Case {
        SetupInput input;
        QString source, user, password, integrated;
    };
    // Server and user names are trimmed but the password keeps its blanks, semicolon and quote. In
    // the second row the semicolon must stay part of the server name: unquoted, it would begin a
    // second Initial Catalog entry. With the flag false, the typed user and password are left out
    // and SSPI is set instead.
    const QList<Case> cases = {
        {{" db.school ", true, " teacher ", " pa;ss\"word "}, "db.school", "teacher", " pa;ss\"word ", ""},
        {{"host;Initial Catalog=postgres", true, "u", "p"}, "host;Initial Catalog=postgres", "u", "p", ""},
        {{".", false, "ignored", "ignored"}, ".", "", "", "SSPI"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.serverName.toStdString());
        // Parsing the string back checks the values themselves and leaves the style of quoting
        // open.
        const auto v = ConnectionString::parse(clsSeedvale::ConnectionString(c.input));
        EXPECT_EQ(v.value("data source"), c.source);
        EXPECT_EQ(v.value("initial catalog"), "QuorinDB");
        EXPECT_EQ(v.value("user id"), c.user);
        EXPECT_EQ(v.value("password"), c.password);
        EXPECT_EQ(v.value("integrated security"), c.integrated);
    }
    // The result is the key of the message to show, or empty when the input will do. The user name
    // counts only when the flag is true, so the last row passes with none.
    const QList<std::pair<SetupInput, QString>> checks = {
        {{"   ", false, "", ""}, "ServerNameIsWrong"},
        {{"db", true, "  ", "x"}, "UserNameIsWrong"},
        {{"db", false, "", ""}, ""},
    };
    for (const auto &[input, key] : checks)
        EXPECT_EQ(clsSeedvale::ValidateInput(input), key);
}

TEST_F(SeedvaleTest, InstallsIntoAFreshFolderAndAsksBeforeReplacing)
{
    // "." without a user name selects the local database file under the program folder.
    const SetupInput input{".", false, {}, {}};
    const QString cs = clsSeedvale::ConnectionString(input);
    // Records the messages and supplies the answers, so no real box waits for a click.
    Prompt::Recorder prompts;
    EXPECT_EQ(clsSeedvale::SetupDatabase(input), "SetupIsSuccess");
    EXPECT_EQ(prompts.texts(), QStringList{message("SetupIsSuccess")});
    EXPECT_TRUE(QFileInfo(AppContext::path("Data/QuorinDB.db")).isFile());
    EXPECT_EQ(countRows(cs, "t_QuestionType"), 10);
    EXPECT_EQ(countRows(cs, "t_User", "UserNo = '000001'"), 1);

    // This row is a marker: the installed data has no group 501, so finding it later means the old
    // database survived, and missing it means a replacement took place.
    execute(cs, "INSERT INTO t_UserGroup (GroupNo, GroupName) VALUES ('501', 'kept')");
    prompts.clear();
    prompts.answer(Prompt::No);
    // Answering No gives an empty key, and no further message follows the question.
    EXPECT_EQ(clsSeedvale::SetupDatabase(input), "");
    EXPECT_EQ(prompts.texts(), QStringList{message("DatabaseIsExist")});
    EXPECT_EQ(countRows(cs, "t_UserGroup", "GroupNo = '501'"), 1);

    // While another program writes to it, the database is not replaced.
    {
        clsConnection writer;
        writer.setConnectionString(cs);
        writer.openOrRaise(false);
        writer.BeginTransaction();
        // The uncommitted update keeps the database locked for writing. The user's Yes is
        // therefore not enough, and the installer has to give up without touching the file.
        writer.ExcuteSQLString("UPDATE t_UserGroup SET GroupName = 'busy' WHERE GroupNo = '501'");
        prompts.clear();
        prompts.answer(Prompt::Yes);
        EXPECT_EQ(clsSeedvale::SetupDatabase(input), "DatabaseIsUseing");
        // The lock has to be gone before the last installation below, which is expected to
        // succeed.
        writer.RollbackTransaction();
        writer.CloseConnection();
    }
    EXPECT_EQ(countRows(cs, "t_UserGroup", "GroupNo = '501'"), 1);

    prompts.clear();
    prompts.answer(Prompt::Yes);
    EXPECT_EQ(clsSeedvale::SetupDatabase(input), "SetupIsSuccess");
    // The marker is gone while the ten question types are back, so the database was built anew and
    // not merely added to.
    EXPECT_EQ(countRows(cs, "t_UserGroup", "GroupNo = '501'"), 0);
    EXPECT_EQ(countRows(cs, "t_QuestionType"), 10);
}

TEST_F(SeedvaleTest, InstallsOnTheServer)
{
    ASSERT_TRUE(TestDatabase::pgConfigured()) << "run the tests through ./test.sh";
    const QString server = qEnvironmentVariable("QUORIN_TEST_PG_HOST") + ":" + qEnvironmentVariable("QUORIN_TEST_PG_PORT");
    // A role whose password starts and ends with blanks and holds ; and ": trimmed or pasted
    // into the connection string it would not log in.
    const QString role = QStringLiteral("seedvale_%1").arg(QCoreApplication::applicationPid());
    const QString password = QStringLiteral(" se;ed\"vale ");
    // Clears what an interrupted run may have left, as the database name is fixed. The database
    // goes before the role because PostgreSQL will not drop a role that still owns one; FORCE ends
    // sessions that are still connected.
    TestDatabase::pgAdmin("DROP DATABASE IF EXISTS \"QuorinDB\" WITH (FORCE)");
    TestDatabase::pgAdmin("DROP ROLE IF EXISTS " + role);
    QString error;
    // CREATEDB is needed because the installer creates the database while signed in as this role.
    // The password literal must stay the same as the one in the variable above.
    ASSERT_TRUE(TestDatabase::pgAdmin("CREATE ROLE " + role + " LOGIN CREATEDB PASSWORD ' se;ed\"vale '", &error))
        << error.toStdString();

    Prompt::Recorder prompts;
    // A wrong password and an unreachable server are told as what they are; nothing is made.
    EXPECT_EQ(clsSeedvale::SetupDatabase({server, true, role, password.trimmed()}), "LoginIsWrong");
    // Only the beginning is compared, which leaves room for further detail after the fixed text.
    EXPECT_TRUE(prompts.texts().last().startsWith(message("LoginIsWrong")));
    // Nothing is expected to listen on port 1, so this fails at connecting and never gets as far
    // as the password.
    EXPECT_EQ(clsSeedvale::SetupDatabase({"127.0.0.1:1", true, role, password}), "ServerIsUnreachable");

    // Blanks around server and role must be trimmed for the login to work, while those in the
    // password must survive.
    const SetupInput input{" " + server + " ", true, " " + role + " ", password};
    const QString cs = clsSeedvale::ConnectionString(input);
    prompts.clear();
    EXPECT_EQ(clsSeedvale::SetupDatabase(input), "SetupIsSuccess") << prompts.texts().join('|').toStdString();
    EXPECT_EQ(countRows(cs, "t_QuestionType"), 10);

    // Marker row as in the local test: present means kept, absent means replaced.
    execute(cs, "INSERT INTO t_UserGroup (GroupNo, GroupName) VALUES ('601', 'kept')");
    prompts.clear();
    prompts.answer(Prompt::No);
    EXPECT_EQ(clsSeedvale::SetupDatabase(input), "");
    EXPECT_EQ(countRows(cs, "t_UserGroup", "GroupNo = '601'"), 1);

    // Another session on the database: replacing it is refused as "in use", nothing changes.
    {
        clsConnection other;
        other.setConnectionString(cs);
        // An idle session is enough here, with no transaction open, because PostgreSQL refuses to
        // drop a database others are connected to.
        other.openOrRaise(false);
        prompts.clear();
        prompts.answer(Prompt::Yes);
        EXPECT_EQ(clsSeedvale::SetupDatabase(input), "DatabaseIsUseing");
        // Must close before the final replacement, which would otherwise be refused as well.
        other.CloseConnection();
    }
    EXPECT_EQ(countRows(cs, "t_UserGroup", "GroupNo = '601'"), 1);

    prompts.clear();
    prompts.answer(Prompt::Yes);
    EXPECT_EQ(clsSeedvale::SetupDatabase(input), "SetupIsSuccess") << prompts.texts().join('|').toStdString();
    EXPECT_EQ(countRows(cs, "t_UserGroup", "GroupNo = '601'"), 0);
    EXPECT_EQ(countRows(cs, "t_QuestionType"), 10);

    // The same order as at the start: the role owns the database, so it can only go afterwards.
    TestDatabase::pgAdmin("DROP DATABASE IF EXISTS \"QuorinDB\" WITH (FORCE)");
    TestDatabase::pgAdmin("DROP ROLE IF EXISTS " + role);
}

TEST_F(SeedvaleTest, MessagesAndCaptionsOnEveryCodePage)
{
    struct Case {
        int page;
        QString caption, title, text;
    };
    // Page 1252 has no Chinese texts of its own and is expected to show the Simplified ones.
    const QList<Case> cases = {
        {936, "数据库安装", "系统信息", "数据库安装成功!"},
        {950, "資料庫安裝", "系統資訊", "資料庫安裝成功!"},
        {1252, "数据库安装", "系统信息", "数据库安装成功!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        // Pinned before the window is built, so that its captions are made for this page.
        CodePage::Pin pin(c.page);
        frmSeedvale window;
        EXPECT_EQ(window.windowTitle(), c.caption);
        Prompt::Recorder prompts;
        // The key is found whatever its case. A plain notice returns 0.
        EXPECT_EQ(modPublic::ShowSetupMessage("setupissuccess"), 0);
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_EQ(prompts.requests().at(0).title, c.title);
        EXPECT_EQ(prompts.requests().at(0).text, c.text);
        prompts.answer(Prompt::No);
        // 7 is the number that stands for the answer No.
        EXPECT_EQ(modPublic::ShowSetupMessage("DatabaseIsExist"), 7);
        // An unknown key returns 0 and shows nothing, which is why the count below stays at 2.
        EXPECT_EQ(modPublic::ShowSetupMessage("NoSuchKey"), 0);
        EXPECT_EQ(prompts.requests().size(), 2);
    }
}

TEST_F(SeedvaleTest, WindowChecksItsInputAndInstalls)
{
    CodePage::Pin pin(936);
    frmSeedvale window;
    window.show();
    // The focus checks below need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *server = window.findChild<QLineEdit *>("txtServerName");
    auto *user = window.findChild<QLineEdit *>("txtUserName");
    auto *password = window.findChild<QLineEdit *>("txtPassword");
    auto *userInfo = window.findChild<QGroupBox *>("fraUserInfo");
    auto *setup = window.findChild<QPushButton *>("cmdSetup");
    // Stops here if an object name has changed, before a null pointer is used.
    ASSERT_TRUE(server && user && password && userInfo && setup);
    EXPECT_EQ(server->text(), ".");
    EXPECT_EQ(user->text(), "");   // no built-in user name is proposed
    EXPECT_FALSE(userInfo->isEnabled());
    // The sign-in choices name this program's server and its peer sign-in, not another product's.
    EXPECT_TRUE(window.findChild<QRadioButton *>("optSQLServer")->text().startsWith("PostgreSQL"));
    EXPECT_TRUE(window.findChild<QRadioButton *>("optWindows")->text().contains("PostgreSQL"));

    // Choosing the sign-in by name unlocks the user fields and moves the focus to the first of
    // them.
    QTest::mouseClick(window.findChild<QRadioButton *>("optSQLServer"), Qt::LeftButton);
    EXPECT_TRUE(userInfo->isEnabled());
    EXPECT_TRUE(user->hasFocus());
    // 300 characters show that the field does not cut a long password. Return then has to select
    // the whole text, so that typing replaces it.
    password->setText(QString(300, 'p'));
    QTest::keyClick(user, Qt::Key_Return);
    EXPECT_TRUE(password->hasFocus());
    EXPECT_EQ(password->selectedText().size(), 300);
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_TRUE(setup->hasFocus());

    // Must exist before the button is clicked, or the messages would not be recorded.
    Prompt::Recorder prompts;
    // Blanks alone count as no server name: one message appears, nothing is installed and the
    // focus returns to the field at fault.
    server->setText("   ");
    QTest::mouseClick(setup, Qt::LeftButton);
    EXPECT_EQ(prompts.texts(), QStringList{message("ServerNameIsWrong")});
    EXPECT_TRUE(server->hasFocus());

    server->setText(".");
    // Switching back locks the user fields again; the password still in them plays no part in this
    // installation.
    QTest::mouseClick(window.findChild<QRadioButton *>("optWindows"), Qt::LeftButton);
    EXPECT_FALSE(userInfo->isEnabled());
    prompts.clear();
    // The installation runs within the click, so its message and file can be checked straight
    // afterwards.
    QTest::mouseClick(setup, Qt::LeftButton);
    EXPECT_EQ(prompts.texts(), QStringList{message("SetupIsSuccess")});
    EXPECT_TRUE(QFileInfo(AppContext::path("Data/QuorinDB.db")).isFile());
    // The progress label must be hidden again once the work is done.
    EXPECT_FALSE(window.findChild<QLabel *>("lblProgress")->isVisible());
}
