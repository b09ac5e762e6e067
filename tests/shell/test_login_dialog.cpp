/*
 * Drives the log-in dialog with simulated keys and clicks and checks what the user sees, which
 * globals a log-in sets and when the login name reaches Config.ini. Most tests share a fixture
 * that seeds a teacher and a student into a new SQLite database; each then opens a dialog, fills
 * its boxes and reads the result from the dialog, the recorded prompts and the g_Current...
 * globals. Windows that block the caller are answered by a handler registered with whenModal
 * before the call that opens them. The last test has no fixture: it runs the whole start-up
 * procedure and puts back the settings and global hooks itself.
 */
#include "AppContext.h"
#include "CodePage.h"
#include "FocusFrameStyle.h"
#include "ConnectionSettings.h"
#include "FoundationSchema.h"
#include "IniFile.h"
#include "MDIMainForm.h"
#include "Prompt.h"
#include "ModalWindows.h"
#include "TestDatabase.h"
#include "UsersSchema.h"
#include "frmConnectionSetting.h"
#include "frmLogin.h"
#include "modLanguage.h"
#include "modPublic.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

QString configLoginName()
{
    return IniFile::read(AppContext::path("Config.ini"), "SystemConfig", "LoginName", "<none>");
}

// A log-in dialog on screen over a fresh SQLite database with a teacher and a student.
class LoginDialogTest : public ::testing::Test {
protected:
    // The connection is opened only for seeding and closed again, so the dialog under test starts
    // from a closed one.
    void SetUp() override
    {
        registerFoundationSchema();
        registerUsersSchema();
        m_db = std::make_unique<TestDatabase>(DbEngine::SQLite);
        clsConnection &c = m_db->connection();
        ASSERT_EQ(c.OpenConnection(), "");
        // The place of the 1 in the type string decides the level the tests later expect: second
        // place for the teacher gives level 3, third place for the student gives level 4.
        for (const auto &[no, name, type] : {std::tuple{"000002", "teacher", "010000000"},
                                             std::tuple{"000003", "student", "001000000"}}) {
            c.ExcuteSQLString("INSERT INTO t_User (UserNo, LoginName) VALUES (?, ?)", {no, name});
            c.ExcuteSQLString("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") "
                              "VALUES ('UserType', 6, ?, ?)", {QString("User_") + no, type});
        }
        // Passwords as an earlier version stored them; the first log-in hashes them.
        c.ExcuteSQLString("UPDATE t_User SET LoginPassword = LoginName WHERE UserNo IN ('000002', '000003')");
        c.CloseConnection();
        // These globals outlive a test; without the reset a log-in from an earlier test could
        // satisfy the checks of a later one.
        g_CurrentUserNo.clear();
        g_CurrentLoginName.clear();
        g_CurrentUserLevel = 0;
    }
    void TearDown() override
    {
        // The dialog goes before the database, so it is never alive without the connection it was
        // opened over.
        m_dialog.reset();
        m_db.reset();
    }

    // Replaces any dialog opened earlier in the test, so widget pointers taken from the old one
    // dangle; fetch them again through name(), password() or child(). The activation check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    frmLogin &open()
    {
        m_dialog = std::make_unique<frmLogin>();
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        return *m_dialog;
    }
    // Gives null when no child has that name and type, and most callers dereference the result
    // unchecked.
    template <typename T> T *child(const char *name) { return m_dialog->findChild<T *>(name); }
    QLineEdit *name() { return child<QLineEdit>("txtLoginName"); }
    QLineEdit *password() { return child<QLineEdit>("txtPassword"); }
    // The keys go straight to the given box whether or not it has the focus, so this helper proves
    // nothing about where the focus is.
    void type(QLineEdit *box, const QString &text)
    {
        box->clear();
        QTest::keyClicks(box, text);
    }

    // Declared first, so the code page is fixed before the database and dialog exist and stays
    // fixed until both are gone.
    CodePage::Pin m_pin{936};
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<frmLogin> m_dialog;
};

} // namespace

TEST_F(LoginDialogTest, ProposesTheLastNameAndNoneOnAFirstStart)
{
    open();
    EXPECT_EQ(m_dialog->windowTitle(), "登录系统");
    EXPECT_EQ(child<QPushButton>("cmdLogin")->text(), "登录");
    EXPECT_EQ(child<QPushButton>("cmdClose")->text(), "退出");
    EXPECT_EQ(child<QPushButton>("cmdConfig")->text(), "服务器设置...");
    EXPECT_EQ(child<QLabel>("lblLabels_0")->text(), "用户名称(&U):");
    EXPECT_EQ(name()->text(), "");   // no Config.ini: no name, the machine's least of all
    EXPECT_FALSE(m_dialog->OK);

    // The padding shows that the stored name is trimmed before it is proposed.
    ASSERT_TRUE(IniFile::write(AppContext::path("Config.ini"), "SystemConfig", "LoginName", "  teacher  "));
    open();
    EXPECT_EQ(name()->text(), "teacher");
    EXPECT_TRUE(password()->text().isEmpty());
}

TEST_F(LoginDialogTest, RefusalsShowTheMessageAndKeepTheDialogOpen)
{
    open();
    Prompt::Recorder prompts;
    type(name(), "teacher");
    // An unrelated word, a wrong case and a trailing blank: the password is compared exactly,
    // without trimming or folding case.
    for (const char *wrong : {"x", "Teacher", "teacher "}) {
        type(password(), wrong);
        QTest::mouseClick(child<QPushButton>("cmdLogin"), Qt::LeftButton);
    }
    // The password is right this time, yet a student is refused with the same message, which makes
    // the fourth prompt after the three wrong passwords.
    type(name(), "student");
    type(password(), "student");
    QTest::mouseClick(child<QPushButton>("cmdLogin"), Qt::LeftButton);

    ASSERT_EQ(prompts.requests().size(), 4);
    for (const Prompt::Request &r : prompts.requests()) {
        EXPECT_EQ(r.text, "用户名称或密码错误,登录失败!");
        EXPECT_EQ(r.title, "系统警告");
        EXPECT_EQ(r.icon, Prompt::Icon::Critical);
    }
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_FALSE(m_dialog->OK);
    EXPECT_EQ(g_CurrentUserLevel, 4);   // the student's level stays until the next attempt
    // The name stays; the password box is emptied and has the focus, so the next password is
    // never typed into the name box.
    EXPECT_EQ(name()->text(), "student");
    EXPECT_EQ(password()->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), password());
    // Sent to whichever widget holds the focus, not to password(), so a misplaced focus would show
    // up as a changed name.
    QTest::keyClicks(QApplication::focusWidget(), "again");
    EXPECT_EQ(name()->text(), "student");
    EXPECT_EQ(password()->text(), "again");
    EXPECT_EQ(configLoginName(), "<none>");
}

TEST_F(LoginDialogTest, EnterInTheNameBoxMovesOnAndEnterInThePasswordBoxLogsIn)
{
    open();
    // The seeded name is in lower case: the match ignores case, while the global and Config.ini
    // keep the spelling typed.
    type(name(), "TEACHER");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), password());
    EXPECT_FALSE(m_dialog->OK);
    QTest::keyClicks(password(), "teacher");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_TRUE(m_dialog->OK);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_EQ(g_CurrentUserNo, "000002");
    EXPECT_EQ(g_CurrentLoginName, "TEACHER");
    EXPECT_EQ(g_CurrentUserLevel, 3);
    EXPECT_EQ(configLoginName(), "TEACHER");

    // A wrong password and Enter: the refusal, and the dialog stays.
    open();
    Prompt::Recorder prompts;
    type(name(), "teacher");
    password()->setFocus();
    type(password(), "wrong");
    QTest::keyClick(password(), Qt::Key_Return);
    EXPECT_EQ(prompts.texts(), QStringList({"用户名称或密码错误,登录失败!"}));
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_FALSE(m_dialog->OK);
}

// The program's style draws the focus frame of a button that got the focus without a Tab key
// (Qt's own styles show it only after a Tab).
TEST_F(LoginDialogTest, AFocusedButtonShowsItsFrame)
{
    FocusFrameStyle::install();
    open();
    auto *button = child<QPushButton>("cmdClose");
    // Moves the focus off the button first, so the reference picture is surely taken without a
    // frame.
    name()->setFocus(Qt::OtherFocusReason);
    const QImage plain = button->grab().toImage();
    button->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(button->hasFocus());
    EXPECT_NE(button->grab().toImage(), plain);
}

TEST_F(LoginDialogTest, SuperUserOfANewDatabaseLogsIn)
{
    open();
    Prompt::Recorder prompts;
    // SetUp does not insert this account; it comes with the new database.
    type(name(), "admin");
    type(password(), "admin");
    QTest::mouseClick(child<QPushButton>("cmdLogin"), Qt::LeftButton);
    EXPECT_TRUE(prompts.requests().isEmpty());
    EXPECT_TRUE(m_dialog->OK);
    EXPECT_EQ(g_CurrentUserNo, "000001");
    EXPECT_EQ(g_CurrentUserLevel, 1);
    EXPECT_TRUE(m_dialog->UsesInitialPassword);
}

// While the super user's built-in password is unchanged, the log-in asks for a new one first and
// says why; a teacher, or the super user with his own password, is not asked.
TEST_F(LoginDialogTest, TheBuiltInPasswordIsChangedBeforeTheProgramGoesOn)
{
    modPublic::RegisterWindows();
    open();
    type(name(), "admin");
    password()->setFocus();
    type(password(), "admin");
    QTest::keyClick(password(), Qt::Key_Return);
    ASSERT_TRUE(m_dialog->OK);
    ASSERT_TRUE(m_dialog->UsesInitialPassword);

    Prompt::Recorder prompts;
    QString proposedOld;
    bool newPasswordFocused = false;
    // Registered before ChangeInitialPassword, which does not return until the password window
    // closes. A failed ASSERT in here leaves only the lambda; the checks on proposedOld and
    // newPasswordFocused then fail as well.
    whenModal([&](QWidget *dialog) {
        auto *old = dialog->findChild<QLineEdit *>("TxtOldPassword");
        auto *first = dialog->findChild<QLineEdit *>("txtPassword1");
        auto *second = dialog->findChild<QLineEdit *>("txtPassword2");
        ASSERT_TRUE(old && first && second);
        proposedOld = old->text();
        newPasswordFocused = dialog->focusWidget() == first;
        QTest::keyClicks(first, "N3w pass");
        QTest::keyClicks(second, "N3w pass");
        QTest::keyClick(second, Qt::Key_Return);
    }, true);
    modPublic::ChangeInitialPassword(m_dialog->InitialPassword);
    EXPECT_EQ(proposedOld, "admin");
    EXPECT_TRUE(newPasswordFocused);
    EXPECT_EQ(prompts.texts(), QStringList({"你正在使用系统内置的初始密码。为了数据安全,请先修改密码。",
                                            "密码已经修改。下次登录请使用新密码。"}));

    // The teacher's password equals the login name too, so the flag does not follow from that
    // likeness.
    for (const auto &[login, pass, asked] : {std::tuple{"admin", "N3w pass", false}, std::tuple{"teacher", "teacher", false}}) {
        SCOPED_TRACE(login);
        open();
        type(name(), login);
        type(password(), pass);
        QTest::mouseClick(child<QPushButton>("cmdLogin"), Qt::LeftButton);
        ASSERT_TRUE(m_dialog->OK);
        EXPECT_EQ(m_dialog->UsesInitialPassword, asked);
        EXPECT_TRUE(m_dialog->InitialPassword.isEmpty());
    }
}

TEST_F(LoginDialogTest, EscapeCancelsWithoutSavingAndTheCloseBoxSavesTheName)
{
    open();
    type(name(), "teacher");
    QTest::keyClick(name(), Qt::Key_Escape);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_FALSE(m_dialog->OK);
    EXPECT_EQ(configLoginName(), "<none>");

    open();
    type(name(), "someone");
    QTest::mouseClick(child<QPushButton>("cmdClose"), Qt::LeftButton);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(configLoginName(), "<none>");

    // The saving case comes last, because the two cases before it rely on no name having been
    // written yet.
    open();
    type(name(), "someone else");
    EXPECT_TRUE(m_dialog->close());
    EXPECT_FALSE(m_dialog->OK);
    EXPECT_EQ(configLoginName(), "someone else");
}

TEST_F(LoginDialogTest, ConfigOpensTheConnectionSettingsOverTheDialog)
{
    open();
    // The connection dialog closes only on a connection that opens: point the stored settings at
    // the test database's folder so its Cancel finds the shared connection openable.
    const QString previousApp = g_SettingsAppName;
    g_SettingsAppName = "QuorinLoginDialogTest";
    ConnectionSettings s;
    s.dataSource = ".";
    s.initialCatalog = "QuorinLoginDialogTest";
    s.visible = "False";
    s.save(g_SettingsAppName);

    bool shown = false;
    // Must be in place before the click, which blocks while the connection window is open.
    whenModal([&](QWidget *w) {
        shown = frmConnectionSetting::isShowing() && qobject_cast<frmConnectionSetting *>(w) != nullptr;
        w->close();
    });
    QTest::mouseClick(child<QPushButton>("cmdConfig"), Qt::LeftButton);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(frmConnectionSetting::isShowing());
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_FALSE(m_dialog->OK);
    m_db->connection().CloseConnection();
    // g_SettingsAppName is global; left changed, later tests would read this test's settings.
    g_SettingsAppName = previousApp;
}

// The start-up procedure ends the program through the exit hook when the log-in is cancelled,
// and never opens the main window.
TEST(LoginStartUp, CancelEndsTheProgram)
{
    QTemporaryDir dir;
    AppContext::setProgramFolder(dir.path());
    modLanguage::InitLanguage();
    // The start-up reads the settings stored under the application title (Qt's test store): keep
    // what is there and put it back afterwards.
    QSettings store(QSettings::IniFormat, QSettings::UserScope, "quorin", g_AppTitle);
    QMap<QString, QVariant> kept;
    for (const QString &key : store.allKeys())
        kept.insert(key, store.value(key));
    ConnectionSettings s;
    s.dataSource = ".";
    s.initialCatalog = "QuorinDB";
    s.visible = "False";
    s.save(g_AppTitle);

    QList<int> exits;
    // Records the exit code instead of ending the test process.
    AppContext::setExitHook([&](int code) { exits.append(code); });
    bool sawLogin = false;
    // Presses the close button of whatever modal window appears, so Main returns even if it is not
    // the log-in; sawLogin then reports the difference.
    whenModal([&](QWidget *w) {
        sawLogin = qobject_cast<frmLogin *>(w) != nullptr;
        if (auto *b = w->findChild<QPushButton *>("cmdClose"))
            b->click();
    });
    modPublic::Main();
    EXPECT_TRUE(sawLogin);
    EXPECT_EQ(exits, QList<int>{0});
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<MDIMainForm *>(w), nullptr);

    // Cleared first, so keys added by the save above vanish even when they were not there before.
    store.clear();
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        store.setValue(it.key(), it.value());
    store.sync();
    // The hook holds a reference to the local exits list and must be gone before this function
    // returns.
    AppContext::setExitHook(nullptr);
    AppContext::setProgramFolder(QString());
    clsConnection::setFailureHook(nullptr);
    delete g_Connection;
    // The pointer is global, so a later test must find null here and not a deleted object.
    g_Connection = nullptr;
}
