/*
 * Lets the user edit the stored connection values and holds the dialog open until the shared
 * connection opens or the user ends the program. The constructor builds the controls and load()
 * fills them; onOk() checks the fields, saves them, hands the new connection string to
 * g_Connection and calls accept(). Accepting and rejecting both arrive in done(), where
 * closingCheck() decides whether the dialog may close. ShowMe() runs the dialog modally and uses a
 * file-wide count to turn away a second call.
 */
#include "frmConnectionSetting.h"

#include "AppContext.h"
#include "ConnectionSettings.h"
#include "Prompt.h"
#include "clsConnection.h"

#include <QMessageBox>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {
// Raised and lowered by ShowMe() around the dialog's life; isShowing() reads it.
int g_visibleDialogs = 0;
const QString kInfoTitle = QStringLiteral("系统信息");

// Positions are kept in twips, 15 to a pixel.
QRect twips(int left, int top, int width, int height)
{
    // Integer division drops any remainder: twips(2160, 810, 1890, 333) gives a field at 144, 54
    // that is 126 wide and 22 high.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

QLabel *label(const QString &name, const QString &text, QWidget *parent, int left, int top)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->adjustSize();
    l->move(left / 15, top / 15);
    return l;
}
} // namespace

frmConnectionSetting::frmConnectionSetting(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmConnectionSetting");
    setWindowTitle(QStringLiteral("设置登录SQLServer服务器"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(4620 / 15, 4425 / 15);

    fraStep3 = new QGroupBox(QStringLiteral("连接值"), this);
    fraStep3->setObjectName("fraStep3");
    fraStep3->setGeometry(twips(45, 0, 4515, 3525));
    QLabel *serverLabel = label("lblStep3_6", QStringLiteral("服务器(&S)"), fraStep3, 195, 450);
    txtServerName = new QLineEdit(fraStep3);
    txtServerName->setObjectName("txtServerName");
    txtServerName->setGeometry(twips(1245, 360, 3045, 330));
    QLabel *databaseLabel = label("lblStep3_4", QStringLiteral("数据库(&D)"), fraStep3, 195, 960);
    txtDatabaseName = new QLineEdit(fraStep3);
    txtDatabaseName->setObjectName("txtDatabaseName");
    txtDatabaseName->setGeometry(twips(1245, 885, 3045, 330));
    optWindows = new QRadioButton(QStringLiteral("Windows身份验证"), fraStep3);
    optWindows->setObjectName("optWindows");
    optWindows->setGeometry(twips(180, 1305, 2130, 375));
    optSQLServer = new QRadioButton(QStringLiteral("SQLServer身份验证"), fraStep3);
    optSQLServer->setObjectName("optSQLServer");
    optSQLServer->setGeometry(twips(180, 1620, 2040, 465));
    // Set before the toggled signal is connected further down, so applyLoginMode() does not run
    // while the user name and password fields are still missing.
    optSQLServer->setChecked(true);
    fraUserInfo = new QGroupBox(fraStep3);
    fraUserInfo->setObjectName("fraUserInfo");
    fraUserInfo->setGeometry(twips(180, 2025, 4155, 1320));
    QLabel *userLabel = label("lblStep3_1", QStringLiteral("系统用户名(&U)"), fraUserInfo, 810, 330);
    txtUserName = new QLineEdit(fraUserInfo);
    txtUserName->setObjectName("txtUserName");
    txtUserName->setGeometry(twips(2175, 225, 1860, 330));
    QLabel *passwordLabel = label("Label1", QStringLiteral("系统用户密码(&P)"), fraUserInfo, 810, 855);
    txtPassword = new QLineEdit(fraUserInfo);
    txtPassword->setObjectName("txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setGeometry(twips(2160, 810, 1890, 333));
    chkVisible = new QCheckBox(QStringLiteral("启动程序时启动该窗口"), this);
    chkVisible->setObjectName("chkVisible");
    chkVisible->setGeometry(twips(270, 3600, 2580, 240));
    cmdOK = new QPushButton(QStringLiteral("确定(&Y)"), this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(twips(810, 3915, 1140, 375));
    cmdCancel = new QPushButton(QStringLiteral("取消(&Q)"), this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setGeometry(twips(2655, 3915, 1140, 375));
    // The access keys of the labels lead to their fields.
    serverLabel->setBuddy(txtServerName);
    databaseLabel->setBuddy(txtDatabaseName);
    userLabel->setBuddy(txtUserName);
    passwordLabel->setBuddy(txtPassword);
    // Sized a second time because a label with a buddy underlines the access key instead of
    // drawing the "&", which changes the width of its text.
    for (QLabel *l : {serverLabel, databaseLabel, userLabel, passwordLabel})
        l->adjustSize();
    // QDialog lets Enter press an auto-default button. Here Enter moves from field to field in
    // eventFilter(), so neither button may claim it.
    cmdOK->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);

    // One connection serves both modes: radio buttons with the same parent exclude each other, so
    // choosing optSQLServer also toggles optWindows.
    connect(optWindows, &QRadioButton::toggled, this, &frmConnectionSetting::applyLoginMode);
    connect(cmdOK, &QPushButton::clicked, this, &frmConnectionSetting::onOk);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QWidget *w : {static_cast<QWidget *>(txtServerName), static_cast<QWidget *>(txtDatabaseName),
                       static_cast<QWidget *>(optWindows), static_cast<QWidget *>(optSQLServer),
                       static_cast<QWidget *>(txtUserName), static_cast<QWidget *>(txtPassword),
                       static_cast<QWidget *>(chkVisible)})
        w->installEventFilter(this);

    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    // Comes last because load() writes to nearly every control made above.
    load();
}

void frmConnectionSetting::load()
{
    const ConnectionSettings s = ConnectionSettings::load(g_SettingsAppName);
    // A value of blanks counts as missing and takes the default; other values lose their outer
    // blanks, so " srv " is shown as "srv".
    const auto orDefault = [](const QString &v, const QString &d) { return v.trimmed().isEmpty() ? d : v.trimmed(); };
    txtServerName->setText(orDefault(s.dataSource, "."));
    txtDatabaseName->setText(orDefault(s.initialCatalog, "QuorinDB"));
    txtUserName->setText(orDefault(s.userId, "sa"));
    txtPassword->setText(s.password); // a password may begin or end with blanks
    // Only the exact word "Windows" selects Windows login; an empty or unknown stored mode falls
    // to SQL Server login.
    if (s.loginMode.trimmed() == "Windows")
        optWindows->setChecked(true);
    else
        optSQLServer->setChecked(true);
    chkVisible->setChecked(s.visible.trimmed() == "True");
    // Called directly because toggled is emitted only on a change: with optSQLServer already
    // checked by the constructor, loading that mode sends no signal.
    applyLoginMode();
}

// The user name and password are disabled under Windows login but keep their text, so switching
// back brings them up again.
void frmConnectionSetting::applyLoginMode()
{
    const bool sql = !optWindows->isChecked();
    txtUserName->setEnabled(sql);
    txtPassword->setEnabled(sql);
}

// Makes Enter walk through the fields in place of Tab. The path follows the login mode: from the
// database name to the checked radio button, then from optWindows straight to chkVisible, or from
// optSQLServer through user name and password first. Other keys go on to QDialog.
bool frmConnectionSetting::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            QWidget *next = nullptr;
            if (watched == txtServerName) next = txtDatabaseName;
            else if (watched == txtDatabaseName) next = optWindows->isChecked() ? optWindows : optSQLServer;
            else if (watched == optWindows) next = chkVisible;
            else if (watched == optSQLServer) next = txtUserName;
            else if (watched == txtUserName) next = txtPassword;
            else if (watched == txtPassword) next = chkVisible;
            else if (watched == chkVisible) next = cmdOK;
            if (next) {
                next->setFocus(Qt::TabFocusReason);
                if (auto *edit = qobject_cast<QLineEdit *>(next))
                    edit->selectAll();
                // Swallows the key, so neither the field left behind nor the dialog handles the
                // same Enter again.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmConnectionSetting::onOk()
{
    // Returns true when the field holds more than blanks; otherwise shows the message, puts the
    // focus on the field and returns false.
    const auto require = [](QLineEdit *field, const QString &message) {
        if (!field->text().trimmed().isEmpty())
            return true;
        Prompt::information(message, kInfoTitle);
        field->setFocus();
        return false;
    };
    // The "||" stops at the first empty field, so the user gets one message at a time and the
    // focus stays on the field it names.
    if (!require(txtServerName, QStringLiteral("请输入服务器名")) || !require(txtDatabaseName, QStringLiteral("请输入数据库名")))
        return;
    // The user name is needed for SQL Server login only, and an empty password is accepted in
    // either mode.
    if (optSQLServer->isChecked() && !require(txtUserName, QStringLiteral("请输入用户名")))
        return;

    ConnectionSettings s;
    s.dataSource = txtServerName->text().trimmed();
    s.initialCatalog = txtDatabaseName->text().trimmed();
    // User name and password are saved under Windows login too, so the next load() still offers
    // them.
    s.userId = txtUserName->text().trimmed();
    s.password = txtPassword->text();
    s.loginMode = optWindows->isChecked() ? "Windows" : "SQLServer";
    s.visible = chkVisible->isChecked() ? "True" : "False";
    s.save(g_SettingsAppName);

    // Built from the values read back, not from s, so the connection uses what the settings store
    // returns, the same source closingCheck() reads.
    const QString cs = ConnectionSettings::load(g_SettingsAppName).connectionString();
    if (g_Connection) {
        try {
            g_Connection->setConnectionString(cs);
        } catch (const DbError &) {
            // A failed re-open is reported by the closing check that follows.
        }
    }
    // Only asks to close: accept() calls done(), which keeps the dialog open when closingCheck()
    // returns false.
    accept();
}

// Returns true when the dialog may close. Without a stored server and database, or when the
// connection fails to open, it asks the user: Yes returns false and leaves the dialog up for
// corrections, any other answer ends the program.
bool frmConnectionSetting::closingCheck()
{
    // Judges the stored values, not the fields. After Cancel, unsaved edits therefore play no
    // part, and a working stored connection lets the dialog close.
    const ConnectionSettings stored = ConnectionSettings::load(g_SettingsAppName);
    QString message;
    if (!stored.dataSource.isEmpty() && !stored.initialCatalog.isEmpty()) {
        // An empty text from OpenConnection() means success; a missing connection object is
        // treated as a failure with a text of its own.
        const QString failure = g_Connection ? g_Connection->OpenConnection() : QStringLiteral("不能打开数据库,请与开发商联系!");
        if (failure.isEmpty())
            return true;
        message = failure + "\n" + QStringLiteral("如果取消设置数据源,程序将无法正常运行。");
    } else {
        message = QStringLiteral("请设置数据源,否则程序将无法运行。");
    }
    message += "\n" + QStringLiteral("如果选择是进行数据源设置,") + "\n" + QStringLiteral("选择否则关闭整个程序。");
    if (Prompt::message(message, QStringLiteral("警告"), Prompt::Icon::Critical, QMessageBox::Yes | QMessageBox::No, this)
        == QMessageBox::Yes)
        return false;
    // Set before the exit starts, so that a done() call arriving during it closes the dialog
    // without asking again.
    m_exiting = true;
    AppContext::exitProcess(0);
    return true; // only reached when a test replaced the exit
}

// Every accept and reject passes through here, as does the window's close button, which QDialog
// turns into a reject. Returning without calling QDialog::done() leaves exec() running.
void frmConnectionSetting::done(int result)
{
    if (!m_exiting && !closingCheck())
        return;
    QDialog::done(result);
}

bool frmConnectionSetting::isShowing() { return g_visibleDialogs > 0; }

void frmConnectionSetting::ShowMe()
{
    if (isShowing())
        return;
    // Counted before exec() starts its own event loop, since an event handled there may call
    // ShowMe() again. The inner block destroys the dialog before the count falls, so isShowing()
    // stays true until it is gone.
    ++g_visibleDialogs;
    {
        frmConnectionSetting dialog;
        dialog.exec();
    }
    --g_visibleDialogs;
}
