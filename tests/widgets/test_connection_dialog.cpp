// The connection dialog and the data tier's start-up rules, driven offscreen.
#include "AppContext.h"
#include "CodePage.h"
#include "ConnectionSettings.h"
#include "Prompt.h"
#include "PromptDialogs.h"
#include "TestDatabase.h"
#include "clsConnection.h"
#include "clsInitDataTier.h"
#include "frmConnectionSetting.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A clean settings name, a temporary program folder, a fresh connection and a recorded exit.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int serial = 0;
        g_SettingsAppName = QStringLiteral("QuorinDialogTest%1").arg(++serial);
        QSettings(QSettings::IniFormat, QSettings::UserScope, "quorin", g_SettingsAppName).clear();
        AppContext::setProgramFolder(m_dir.path());
        m_previous = g_Connection;
        g_Connection = &m_connection;
        AppContext::setExitHook([this](int) { ++exits; });
    }
    void TearDown() override
    {
        AppContext::setExitHook(nullptr);
        m_connection.CloseConnection();
        g_Connection = m_previous;
        AppContext::setProgramFolder(QString());
    }
    template <typename T> T *field(QWidget *w, const char *name) { return w->findChild<T *>(name); }

    QTemporaryDir m_dir;
    clsConnection m_connection;
    clsConnection *m_previous = nullptr;
    int exits = 0;
};

} // namespace

TEST_F(DialogTest, FirstStartShowsDefaultsAndOkOpensTheEmbeddedDatabase)
{
    frmConnectionSetting dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "设置数据库连接:本机内嵌数据库或PostgreSQL服务器");
    EXPECT_EQ(field<QLineEdit>(&dialog, "txtServerName")->text(), ".");
    EXPECT_EQ(field<QLineEdit>(&dialog, "txtDatabaseName")->text(), "QuorinDB");
    EXPECT_EQ(field<QLineEdit>(&dialog, "txtUserName")->text(), "");   // no built-in user proposed
    EXPECT_EQ(field<QLineEdit>(&dialog, "txtPassword")->text(), "");
    EXPECT_TRUE(field<QRadioButton>(&dialog, "optSQLServer")->isChecked());
    EXPECT_FALSE(field<QCheckBox>(&dialog, "chkVisible")->isChecked());

    Prompt::Recorder prompts;
    prompts.answer(QMessageBox::Yes);   // create the embedded database
    QTest::mouseClick(field<QPushButton>(&dialog, "cmdOK"), Qt::LeftButton);
    ASSERT_EQ(prompts.requests().size(), 1) << prompts.texts().join("|").toStdString();
    EXPECT_EQ(prompts.texts().at(0), u"本机数据库“QuorinDB”还不存在(数据库文件“%1”)。\r\n是否新建一个空的数据库?"_qs.arg(
                                          QDir::toNativeSeparators(m_dir.path() + "/Data/QuorinDB.db")));
    EXPECT_EQ(prompts.requests().at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(m_connection.isOpen());
    EXPECT_EQ(m_connection.engine(), DbEngine::SQLite);
    EXPECT_TRUE(QFile::exists(m_dir.path() + "/Data/QuorinDB.db"));
    const ConnectionSettings stored = ConnectionSettings::load(g_SettingsAppName);
    EXPECT_EQ(stored.visible, "False");
    EXPECT_EQ(stored.loginMode, "SQLServer");
    EXPECT_EQ(stored.dataSource, ".");
}

// The dialog names the engines that exist here, in the workstation's script: the embedded
// database and a PostgreSQL server, whose peer sign-in stands for the operating-system user.
TEST_F(DialogTest, TextsNameTheEnginesOfThisProgramInBothScripts)
{
    struct Case {
        int page;
        const char *title;
        const char *osSignIn;
        const char *passwordSignIn;
    };
    const Case cases[] = {
        {936, "设置数据库连接:本机内嵌数据库或PostgreSQL服务器", "操作系统用户登录(服务器本机,PostgreSQL的peer认证)",
         "PostgreSQL用户名和密码登录"},
        {950, "設置資料庫連接:本機內嵌資料庫或PostgreSQL伺服器", "作業系統用戶登錄(伺服器本機,PostgreSQL的peer認證)",
         "PostgreSQL用戶名和密碼登錄"},
    };
    for (const Case &c : cases) {
        CodePage::Pin page(c.page);
        frmConnectionSetting dialog;
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(field<QRadioButton>(&dialog, "optWindows")->text(), QString::fromUtf8(c.osSignIn));
        EXPECT_EQ(field<QRadioButton>(&dialog, "optSQLServer")->text(), QString::fromUtf8(c.passwordSignIn));
        for (QWidget *w : dialog.findChildren<QWidget *>()) {
            QString shown;
            if (auto *b = qobject_cast<QAbstractButton *>(w)) shown = b->text();
            if (auto *l = qobject_cast<QLabel *>(w)) shown = l->text();
            EXPECT_FALSE(shown.contains("SQLServer") || shown.contains("Windows")) << shown.toStdString();
        }
        EXPECT_EQ(field<QLineEdit>(&dialog, "txtUserName")->text(), "");
    }
}

TEST_F(DialogTest, EnterWalksTheFieldsInItsOwnOrder)
{
    frmConnectionSetting dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // A server: every field applies.
    field<QLineEdit>(&dialog, "txtServerName")->setText("127.0.0.1:1");
    struct Step {
        const char *from;
        const char *to;
    };
    const Step steps[] = {
        {"txtServerName", "txtDatabaseName"}, {"txtDatabaseName", "optSQLServer"}, {"optSQLServer", "txtUserName"},
        {"txtUserName", "txtPassword"},       {"txtPassword", "chkVisible"},       {"optWindows", "chkVisible"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.from);
        QWidget *from = dialog.findChild<QWidget *>(s.from);
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), dialog.findChild<QWidget *>(s.to));
        // moved as by the keyboard, so buttons and boxes show their focus frame
        EXPECT_TRUE(QApplication::focusWidget()->hasFocus());
    }
    // A text box reached by Enter has its text selected.
    auto *db = field<QLineEdit>(&dialog, "txtDatabaseName");
    field<QLineEdit>(&dialog, "txtServerName")->setFocus();
    QTest::keyClick(field<QLineEdit>(&dialog, "txtServerName"), Qt::Key_Return);
    EXPECT_EQ(db->selectedText(), "QuorinDB");

    // The embedded database: the log-in fields are disabled and the walk passes over them.
    field<QLineEdit>(&dialog, "txtServerName")->setText(".");
    db->setFocus();
    QTest::keyClick(db, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), field<QCheckBox>(&dialog, "chkVisible"));
}

TEST_F(DialogTest, OkChecksRequiredFieldsAndWindowsModeNeedsNoUser)
{
    frmConnectionSetting dialog;
    dialog.show();
    Prompt::Recorder prompts;
    field<QLineEdit>(&dialog, "txtServerName")->setText("  ");
    QTest::mouseClick(field<QPushButton>(&dialog, "cmdOK"), Qt::LeftButton);
    field<QLineEdit>(&dialog, "txtServerName")->setText(".");
    field<QLineEdit>(&dialog, "txtDatabaseName")->setText("");
    QTest::mouseClick(field<QPushButton>(&dialog, "cmdOK"), Qt::LeftButton);
    field<QLineEdit>(&dialog, "txtDatabaseName")->setText("QuorinDB");
    field<QLineEdit>(&dialog, "txtServerName")->setText("127.0.0.1:1");  // a server needs a user
    field<QLineEdit>(&dialog, "txtUserName")->setText("");
    QTest::mouseClick(field<QPushButton>(&dialog, "cmdOK"), Qt::LeftButton);
    EXPECT_EQ(prompts.texts(), QStringList({"请输入服务器名", "请输入数据库名", "请输入用户名"}));
    for (const auto &r : prompts.requests()) {
        EXPECT_EQ(r.title, "系统信息");
        EXPECT_EQ(r.icon, Prompt::Icon::Information);
    }
    EXPECT_TRUE(dialog.isVisible());

    // The Windows log-in disables the user fields and accepts an empty user name.
    prompts.clear();
    field<QRadioButton>(&dialog, "optWindows")->setChecked(true);
    EXPECT_FALSE(field<QLineEdit>(&dialog, "txtUserName")->isEnabled());
    EXPECT_FALSE(field<QLineEdit>(&dialog, "txtPassword")->isEnabled());
    field<QLineEdit>(&dialog, "txtServerName")->setText(".");
    prompts.answer(QMessageBox::Yes);
    QTest::mouseClick(field<QPushButton>(&dialog, "cmdOK"), Qt::LeftButton);
    EXPECT_EQ(prompts.requests().size(), 1);   // only the question before creating the database
    EXPECT_TRUE(m_connection.ConnectionString().endsWith("Integrated Security=SSPI;"));
    EXPECT_FALSE(dialog.isVisible());
}

// Enter in the last field acts as 确定, and Enter on a focused button presses it; no button is a
// default button with its frame.
TEST_F(DialogTest, EnterInTheLastFieldOrOnOkActsAsOk)
{
    frmConnectionSetting dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    for (auto *b : dialog.findChildren<QPushButton *>()) {
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
    }
    Prompt::Recorder prompts;
    prompts.answer(QMessageBox::Yes);
    // The embedded database: Enter from the server box, through the database box and the check
    // box, ends in 确定.
    auto *server = field<QLineEdit>(&dialog, "txtServerName");
    server->setFocus();
    for (int i = 0; i < 3 && dialog.isVisible(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(m_connection.isOpen());
    EXPECT_EQ(prompts.requests().size(), 1);   // the question before creating the database

    m_connection.CloseConnection();
    frmConnectionSetting again;
    again.show();
    QApplication::setActiveWindow(&again);
    auto *ok = field<QPushButton>(&again, "cmdOK");
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_FALSE(again.isVisible());
    EXPECT_TRUE(m_connection.isOpen());
}

// "." is the embedded database: the log-in fields do not apply to it, a mistyped name never
// silently becomes a new empty question bank, and a name that cannot name a file says why.
TEST_F(DialogTest, EmbeddedDatabaseIsNamedAndCreatedOnlyWhenAsked)
{
    frmConnectionSetting dialog;
    dialog.show();
    auto *server = field<QLineEdit>(&dialog, "txtServerName");
    auto *database = field<QLineEdit>(&dialog, "txtDatabaseName");
    ASSERT_TRUE(dialog.findChild<QLabel *>("lblHint"));
    EXPECT_TRUE(dialog.findChild<QLabel *>("lblHint")->text().contains("“.”"));
    for (const char *name : {"optWindows", "optSQLServer", "txtUserName", "txtPassword"})
        EXPECT_FALSE(dialog.findChild<QWidget *>(name)->isEnabled()) << name;
    server->setText("db-host:5433");
    for (const char *name : {"optWindows", "optSQLServer", "txtUserName", "txtPassword"})
        EXPECT_TRUE(dialog.findChild<QWidget *>(name)->isEnabled()) << name;
    server->setText(".");

    Prompt::Recorder prompts;
    database->setText("Qourin");   // mistyped
    prompts.answer(QMessageBox::No);
    QTest::mouseClick(field<QPushButton>(&dialog, "cmdOK"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/Data/Qourin.db"));
    EXPECT_FALSE(m_connection.isOpen());
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts().at(0).contains("Qourin"));

    for (const char *bad : {"a/b", "..", ".hidden", "x:y", "a\\b"}) {
        SCOPED_TRACE(bad);
        prompts.clear();
        database->setText(QString::fromUtf8(bad));
        QTest::mouseClick(field<QPushButton>(&dialog, "cmdOK"), Qt::LeftButton);
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_TRUE(prompts.texts().at(0).startsWith("数据库名称“")) << prompts.texts().at(0).toStdString();
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_FALSE(m_connection.isOpen());
}

TEST_F(DialogTest, CancelOnFirstStartAsksAndNoEndsTheProgram)
{
    frmConnectionSetting dialog;
    dialog.show();
    Prompt::Recorder prompts;
    prompts.answer(QMessageBox::Yes); // stay and correct
    prompts.answer(QMessageBox::No);  // end the program
    QTest::mouseClick(field<QPushButton>(&dialog, "cmdCancel"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(exits, 0);
    dialog.close(); // the close box behaves as Cancel
    ASSERT_EQ(prompts.requests().size(), 2);
    const auto &r = prompts.requests().front();
    EXPECT_EQ(r.text, "请设置数据源,否则程序将无法运行。\n如果选择是进行数据源设置,\n选择否则关闭整个程序。");
    EXPECT_EQ(r.title, "警告");
    EXPECT_EQ(r.icon, Prompt::Icon::Critical);
    EXPECT_EQ(r.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(ConnectionSettings::load(g_SettingsAppName).dataSource.isEmpty()); // nothing written
}

TEST_F(DialogTest, FailingServerIsReportedInTheClosingQuestion)
{
    ConnectionSettings s{"127.0.0.1:1", "QuorinDB", "sa", "x", "SQLServer", "False"};
    s.save(g_SettingsAppName);
    m_connection.setConnectionString(s.connectionString());
    frmConnectionSetting dialog;
    dialog.show();
    Prompt::Recorder prompts;
    prompts.answer(QMessageBox::No);
    QTest::mouseClick(field<QPushButton>(&dialog, "cmdCancel"), Qt::LeftButton);
    ASSERT_FALSE(prompts.requests().isEmpty());
    EXPECT_TRUE(prompts.requests().front().text.startsWith("不能与服务器建立连接!\n如果取消设置数据源,程序将无法正常运行。"));
    EXPECT_EQ(exits, 1);
}

// Visible decides whether start-up shows the dialog: exactly "True" or nothing stored.
TEST_F(DialogTest, InitDataTierShowsTheDialogOnlyForTrueOrEmpty)
{
    clsInitDataTier tier;
    Prompt::Recorder prompts;   // answers Yes to creating the embedded database
    struct Case {
        const char *visible;
        bool shown;
    };
    const Case cases[] = {{"False", false}, {"True", true}, {"true", false}, {" True ", true}, {"", true}, {"yes", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.visible);
        ConnectionSettings s{".", "QuorinDB", "sa", "", "SQLServer", c.visible};
        s.save(g_SettingsAppName);
        bool shown = false;
        QTimer::singleShot(0, [&] {
            if (auto *d = qobject_cast<frmConnectionSetting *>(QApplication::activeModalWidget())) {
                shown = true;
                QTest::mouseClick(d->findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
            }
        });
        m_connection.CloseConnection();
        tier.InitDataTier(g_SettingsAppName);
        QApplication::processEvents();
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(m_connection.ConnectionString().startsWith("Provider=SQLOLEDB.1;Data Source=.;Initial Catalog=QuorinDB"));
        // Without the dialog the connection stays closed until the first data access.
        if (!c.shown) {
            EXPECT_FALSE(m_connection.isOpen());
        }
    }
    clsConnection::setFailureHook(nullptr);
}

// Settings that cannot be written are reported and the dialog stays open: neither an empty password
// nor nothing at all is saved without a word.
TEST_F(DialogTest, SettingsThatCannotBeSavedAreReportedAndTheDialogStaysOpen)
{
    QTemporaryDir blocked;
    // "quorin" is a file here, so neither the key file nor a settings file can be made below it.
    QFile plug(blocked.path() + "/quorin");
    ASSERT_TRUE(plug.open(QIODevice::WriteOnly));
    plug.close();
    const QString configHome = QFileInfo(QSettings(QSettings::IniFormat, QSettings::UserScope, "quorin", "x").fileName())
                                   .absolutePath()
                                   .chopped(int(strlen("/quorin")));
    frmConnectionSetting dialog;
    dialog.show();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, blocked.path());
    const struct Case {
        const char *name;
        bool windowsLogIn;
        QString reason;
    } cases[] = {
        {"the key file that protects the password", false, QStringLiteral("密钥文件")},
        {"the settings file (an operating-system log-in keeps no password)", true, QStringLiteral("设置文件")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        field<QRadioButton>(&dialog, c.windowsLogIn ? "optWindows" : "optSQLServer")->setChecked(true);
        field<QLineEdit>(&dialog, "txtPassword")->setText("secret");
        Prompt::Recorder prompts;
        QTest::mouseClick(field<QPushButton>(&dialog, "cmdOK"), Qt::LeftButton);
        ASSERT_FALSE(prompts.texts().isEmpty());
        EXPECT_TRUE(prompts.texts().last().contains(c.reason)) << prompts.texts().join("|").toStdString();
        EXPECT_TRUE(dialog.isVisible());
    }
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome);
    EXPECT_TRUE(ConnectionSettings::load(g_SettingsAppName).dataSource.isEmpty());   // nothing written
}

// No text of the dialog is cut, in either script: the title fits beside the frame's buttons, every
// caption has the room its text needs, a label stands left of its field; the hint and the create
// question say where the embedded database file is.
TEST_F(DialogTest, NothingIsCutAndTheEmbeddedFileIsNamed)
{
    for (int page : {936, 950}) {
        SCOPED_TRACE(page);
        CodePage::Pin pin(page);
        frmConnectionSetting dialog;
        dialog.show();
        QApplication::processEvents();
        EXPECT_GE(dialog.width(), PromptDialogs::titleWidth(dialog.windowTitle()));
        for (QWidget *w : dialog.findChildren<QWidget *>()) {
            if (!w->isVisible() || !(qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)))
                continue;
            SCOPED_TRACE(w->objectName().toStdString());
            const QRect at(w->mapTo(&dialog, QPoint(0, 0)), w->size());
            EXPECT_TRUE(dialog.rect().contains(at));
            if (auto *l = qobject_cast<QLabel *>(w); l && l->wordWrap())
                EXPECT_GE(w->height(), l->heightForWidth(w->width()));
            else
                EXPECT_GE(w->width(), w->sizeHint().width());
        }
        for (const auto &[label, edit] : {std::pair{"lblStep3_1", "txtUserName"}, std::pair{"Label1", "txtPassword"},
                                          std::pair{"lblStep3_6", "txtServerName"}}) {
            QWidget *l = dialog.findChild<QWidget *>(label);
            QWidget *e = dialog.findChild<QWidget *>(edit);
            const QRect lr(l->mapTo(&dialog, QPoint(0, 0)), l->size());
            const QRect er(e->mapTo(&dialog, QPoint(0, 0)), e->size());
            EXPECT_LE(lr.right(), er.left()) << label;
            EXPECT_TRUE(lr.top() < er.bottom() && er.top() < lr.bottom()) << label << " not beside its field";
        }
        const QString folder = QDir::toNativeSeparators(m_dir.path() + "/Data");
        EXPECT_TRUE(dialog.findChild<QLabel *>("lblHint")->text().contains(folder))
            << dialog.findChild<QLabel *>("lblHint")->text().toStdString();

        Prompt::Recorder prompts;
        field<QLineEdit>(&dialog, "txtDatabaseName")->setText("NewBank");
        prompts.answer(QMessageBox::No);
        QTest::mouseClick(field<QPushButton>(&dialog, "cmdOK"), Qt::LeftButton);
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_TRUE(prompts.texts().first().contains(QDir::toNativeSeparators(EmbeddedDatabase::filePath("NewBank"))))
            << prompts.texts().first().toStdString();
        dialog.hide();
    }
}
