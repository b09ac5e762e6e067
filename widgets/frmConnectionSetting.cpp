/*
 * Lets the user enter, save and try out the database connection, and does not close until the
 * connection opens or the user chooses to leave the program. Fields are filled from the stored
 * settings; OK checks them, saves them and hands the connection string to g_Connection. OK, Cancel
 * and the close button all end in done(), where closingCheck opens the connection and may keep the
 * dialog up. A server name that stands for the embedded database turns the log-in fields off and
 * adds a check of the database name.
 */
#include "frmConnectionSetting.h"

#include "AppContext.h"
#include "ConnectionSettings.h"
#include "FieldNavigation.h"
#include "MessageSource.h"
#include "Prompt.h"
#include "PromptDialogs.h"
#include "clsConnection.h"

#include <QMessageBox>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {
// Counted up and down by ShowMe around the life of its dialog; isShowing reads it.
int g_visibleDialogs = 0;

// The dialog sits below the text catalogue: its captions and messages come through the message
// source, in the script of the code page.
QString text(const char *key)
{
    return MessageSource::text(QStringLiteral("frmConnectionSetting"), QString::fromLatin1(key));
}

QString infoTitle() { return MessageSource::sharedText(QStringLiteral("InformationFormCaption")); }

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}
} // namespace

frmConnectionSetting::frmConnectionSetting(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmConnectionSetting");
    setWindowTitle(text("Caption"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // Laid out by layouts, so no text is cut whatever the font: the dialog takes the size its
    // texts need, at least as wide as its title in the title bar.
    fraStep3 = new QGroupBox(text("fraStep3"), this);
    fraStep3->setObjectName("fraStep3");
    // For the labels one word is both the object name and the key of the text, so renaming one
    // means renaming the catalogue entry too.
    QLabel *serverLabel = label("lblStep3_6", text("lblStep3_6"), fraStep3);
    txtServerName = new QLineEdit(fraStep3);
    txtServerName->setObjectName("txtServerName");
    QLabel *databaseLabel = label("lblStep3_4", text("lblStep3_4"), fraStep3);
    txtDatabaseName = new QLineEdit(fraStep3);
    txtDatabaseName->setObjectName("txtDatabaseName");
    optWindows = new QRadioButton(text("optWindows"), fraStep3);
    optWindows->setObjectName("optWindows");
    optSQLServer = new QRadioButton(text("optSQLServer"), fraStep3);
    optSQLServer->setObjectName("optSQLServer");
    optSQLServer->setChecked(true);
    // A group of its own, so that disabling it greys the two labels together with their fields.
    fraUserInfo = new QGroupBox(fraStep3);
    fraUserInfo->setObjectName("fraUserInfo");
    QLabel *userLabel = label("lblStep3_1", text("lblStep3_1"), fraUserInfo);
    txtUserName = new QLineEdit(fraUserInfo);
    txtUserName->setObjectName("txtUserName");
    QLabel *passwordLabel = label("Label1", text("Label1"), fraUserInfo);
    txtPassword = new QLineEdit(fraUserInfo);
    txtPassword->setObjectName("txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    auto *user = new QGridLayout(fraUserInfo);
    user->addWidget(userLabel, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    user->addWidget(txtUserName, 0, 1);
    user->addWidget(passwordLabel, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    user->addWidget(txtPassword, 1, 1);
    user->setColumnStretch(1, 1);
    auto *values = new QGridLayout(fraStep3);
    values->addWidget(serverLabel, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    values->addWidget(txtServerName, 0, 1);
    values->addWidget(databaseLabel, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    values->addWidget(txtDatabaseName, 1, 1);
    values->addWidget(optWindows, 2, 0, 1, 2);
    values->addWidget(optSQLServer, 3, 0, 1, 2);
    values->addWidget(fraUserInfo, 4, 0, 1, 2);
    values->setColumnStretch(1, 1);

    // Where "." keeps its database: the folder of the embedded database files.
    lblHint = new QLabel(text("lblHint").arg(QDir::toNativeSeparators(QFileInfo(EmbeddedDatabase::filePath(QString())).absolutePath())), this);
    lblHint->setObjectName("lblHint");
    lblHint->setWordWrap(true);
    lblHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chkVisible = new QCheckBox(text("chkVisible"), this);
    chkVisible->setObjectName("chkVisible");
    cmdOK = new QPushButton(text("cmdOK"), this);
    cmdOK->setObjectName("cmdOK");
    cmdCancel = new QPushButton(text("cmdCancel"), this);
    cmdCancel->setObjectName("cmdCancel");
    lblStatus = new QLabel(this);
    lblStatus->setObjectName("lblStatus");
    // Stays hidden except while a BusyState exists.
    lblStatus->hide();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addSpacing(24);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    buttons->addWidget(lblStatus);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraStep3);
    layout->addWidget(lblHint);
    layout->addWidget(chkVisible);
    layout->addLayout(buttons);
    // Wide enough for the title and for the option texts on one line each.
    layout->addSpacerItem(new QSpacerItem(std::max(PromptDialogs::titleWidth(windowTitle()), 360), 0,
                                          QSizePolicy::Minimum, QSizePolicy::Fixed));
    // The window keeps to the size its layout asks for and cannot be resized by hand; it also
    // adapts when lblStatus is shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The access keys of the labels lead to their fields.
    serverLabel->setBuddy(txtServerName);
    databaseLabel->setBuddy(txtDatabaseName);
    userLabel->setBuddy(txtUserName);
    passwordLabel->setBuddy(txtPassword);
    // Enter walks the fields and acts as 确定 in the last one; a focused button takes Enter itself.
    FieldNavigation::PressButtonsOnEnter(this);

    // One radio button is enough to watch: the two share a parent and exclude each other, so
    // choosing either toggles optWindows. The server name is watched as well, because it decides
    // whether a log-in applies at all.
    connect(optWindows, &QRadioButton::toggled, this, &frmConnectionSetting::applyLoginMode);
    connect(txtServerName, &QLineEdit::textChanged, this, &frmConnectionSetting::applyLoginMode);
    connect(cmdOK, &QPushButton::clicked, this, &frmConnectionSetting::onOk);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QWidget *w : {static_cast<QWidget *>(txtServerName), static_cast<QWidget *>(txtDatabaseName),
                       static_cast<QWidget *>(optWindows), static_cast<QWidget *>(optSQLServer),
                       static_cast<QWidget *>(txtUserName), static_cast<QWidget *>(txtPassword),
                       static_cast<QWidget *>(chkVisible)})
        w->installEventFilter(this);

    // The size must be settled before the move, which centres the dialog by its own rectangle.
    adjustSize();
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    // Last, when the fields exist and their signals are connected.
    load();
}

void frmConnectionSetting::load()
{
    const ConnectionSettings s = ConnectionSettings::load(g_SettingsAppName);
    // Blank counts as missing: "  " gives the default, and " srv " gives "srv".
    const auto orDefault = [](const QString &v, const QString &d) { return v.trimmed().isEmpty() ? d : v.trimmed(); };
    txtServerName->setText(orDefault(s.dataSource, "."));
    txtDatabaseName->setText(orDefault(s.initialCatalog, "QuorinDB"));
    txtUserName->setText(s.userId.trimmed());   // no built-in user name is proposed
    txtPassword->setText(s.password); // a password may begin or end with blanks
    // Any stored word other than "Windows", including none, selects the SQL Server log-in.
    if (s.loginMode.trimmed() == "Windows")
        optWindows->setChecked(true);
    else
        optSQLServer->setChecked(true);
    chkVisible->setChecked(s.visible.trimmed() == "True");
    // Called directly because the setters above signal only a change: checking optSQLServer, which
    // is already checked, emits nothing.
    applyLoginMode();
}

void frmConnectionSetting::applyLoginMode()
{
    // The embedded database has no log-in of its own: only the server fields apply to it.
    const bool server = !EmbeddedDatabase::isEmbedded(txtServerName->text());
    optWindows->setEnabled(server);
    optSQLServer->setEnabled(server);
    fraUserInfo->setEnabled(server);
    // User name and password count only for a server with its own log-in. Both stay disabled for
    // the embedded database and for the Windows log-in, and the walk in eventFilter skips them for
    // that reason.
    const bool sql = server && !optWindows->isChecked();
    txtUserName->setEnabled(sql);
    txtPassword->setEnabled(sql);
}

bool frmConnectionSetting::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Enter walks the fields that are enabled, in this order; in the last one it acts as 确定.
            QWidget *option = optWindows->isChecked() ? optWindows : optSQLServer;
            // Only the chosen radio button takes part, so the pair is one stop in the walk.
            const QList<QWidget *> walk = {txtServerName, txtDatabaseName, option, txtUserName, txtPassword, chkVisible};
            // Gives -1 for a widget outside the list, including the radio button not chosen. The
            // two lines for the radio buttons then set fixed places: from optWindows (4) the next
            // stop is chkVisible, from optSQLServer (2) it is txtUserName if enabled.
            int at = walk.indexOf(qobject_cast<QWidget *>(watched));
            // The operating-system sign-in has no user fields to walk.
            if (watched == optWindows)
                at = 4;
            else if (watched == optSQLServer)
                at = 2;
            if (at < 0)
                return QDialog::eventFilter(watched, event);
            QWidget *next = nullptr;
            for (int i = at + 1; i < walk.size() && !next; ++i)
                if (walk.at(i)->isEnabled())
                    next = walk.at(i);
            // With the embedded database, Enter in txtDatabaseName skips the option, user and
            // password, and lands on chkVisible. From there nothing is left, and OK is clicked.
            if (next) {
                next->setFocus(Qt::TabFocusReason);
                if (auto *edit = qobject_cast<QLineEdit *>(next))
                    edit->selectAll();
            } else {
                cmdOK->setFocus(Qt::TabFocusReason);
                cmdOK->click();
            }
            // Reports the key as handled, so the dialog does not also press its default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmConnectionSetting::onOk()
{
    // Tells the user and moves the focus to the empty field. The calls are joined by ||, so with
    // several fields empty only the first is reported. An empty password is accepted without a
    // message.
    const auto require = [](QLineEdit *field, const QString &message) {
        if (!field->text().trimmed().isEmpty())
            return true;
        Prompt::information(message, infoTitle());
        field->setFocus(Qt::OtherFocusReason);
        return false;
    };
    if (!require(txtServerName, text("InputServerName"))
        || !require(txtDatabaseName, text("InputDatabaseName")))
        return;
    const bool embedded = EmbeddedDatabase::isEmbedded(txtServerName->text());
    if (!embedded && optSQLServer->isChecked() && !require(txtUserName, text("InputUserName")))
        return;
    // Asked before anything is saved, so a refused name leaves the stored settings as they were.
    if (embedded && !confirmEmbeddedDatabase())
        return;

    ConnectionSettings s;
    s.dataSource = txtServerName->text().trimmed();
    s.initialCatalog = txtDatabaseName->text().trimmed();
    s.userId = txtUserName->text().trimmed();
    // Not trimmed, unlike the other fields, to match load().
    s.password = txtPassword->text();
    s.loginMode = optWindows->isChecked() ? "Windows" : "SQLServer";
    s.visible = chkVisible->isChecked() ? "True" : "False";
    // Settings that were not saved would be lost at the next start (or leave an empty password):
    // the user hears why and the dialog stays open.
    const QString notSaved = s.save(g_SettingsAppName);
    if (!notSaved.isEmpty()) {
        Prompt::warning(notSaved, infoTitle(), this);
        return;
    }

    // Built from the settings as read back from the store, the same way the next start will build
    // it.
    const QString cs = ConnectionSettings::load(g_SettingsAppName).connectionString();
    if (g_Connection) {
        try {
            // Lives inside the try block, so its destructor has restored the cursor and status
            // before the catch is entered.
            BusyState busy(this);
            g_Connection->setConnectionString(cs);
        } catch (const DbError &) {
            // A failed re-open is reported by the closing check that follows.
        }
    }
    // Does not close by itself: accept() calls done(), which runs closingCheck and may leave the
    // dialog open.
    accept();
}

bool frmConnectionSetting::confirmEmbeddedDatabase()
{
    // The name doubles as a file name here. An invalid one is refused, an existing file is taken
    // without a question, and a new one needs a Yes. Each refusal returns the focus to the
    // selected name for retyping.
    const QString name = txtDatabaseName->text().trimmed();
    const auto refuse = [this](const QString &message) {
        Prompt::information(message, infoTitle(), this);
        txtDatabaseName->setFocus(Qt::OtherFocusReason);
        txtDatabaseName->selectAll();
        return false;
    };
    if (!EmbeddedDatabase::isValidName(name))
        return refuse(text("InvalidDatabaseName")
                          .arg(name));
    if (QFileInfo::exists(EmbeddedDatabase::filePath(name)))
        return true;
    // A mistyped name must not silently become a new, empty question bank.
    const int answer = Prompt::message(
        text("CreateDatabase").arg(name, QDir::toNativeSeparators(EmbeddedDatabase::filePath(name))),
        infoTitle(), Prompt::Icon::Question, Prompt::Yes | Prompt::No, this);
    if (answer == Prompt::Yes)
        return true;
    txtDatabaseName->setFocus(Qt::OtherFocusReason);
    txtDatabaseName->selectAll();
    return false;
}

frmConnectionSetting::BusyState::BusyState(frmConnectionSetting *dialog) : m_dialog(dialog)
{
    m_dialog->lblStatus->setText(text("Connecting"));
    m_dialog->lblStatus->show();
    m_dialog->setCursor(Qt::WaitCursor);
    // Covers the whole application and is stacked, so each BusyState must be matched by exactly
    // one restore; the destructor does that on every way out, exceptions included.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Paint the status once before the connection attempt blocks.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

frmConnectionSetting::BusyState::~BusyState()
{
    QApplication::restoreOverrideCursor();
    m_dialog->unsetCursor();
    m_dialog->lblStatus->hide();
}

// True lets the dialog close, false keeps it open. It goes by the stored settings, not by the
// fields, so after Cancel unsaved typing has no effect.
bool frmConnectionSetting::closingCheck()
{
    const ConnectionSettings stored = ConnectionSettings::load(g_SettingsAppName);
    QString message;
    if (!stored.dataSource.isEmpty() && !stored.initialCatalog.isEmpty()) {
        QString failure;
        {
            // The inner block ends the busy state before the question appears, so the user does
            // not answer it under a wait cursor.
            BusyState busy(this);
            failure = g_Connection ? g_Connection->OpenConnection()
                                 : MessageSource::sharedText(QStringLiteral("DatabaseCannotOpen"));
        }
        // An empty text from OpenConnection means success; otherwise it holds the reason shown to
        // the user.
        if (failure.isEmpty())
            return true;
        message = failure + "\n" + text("CancelWarning");
    } else {
        message = text("NoDataSource");
    }
    // The catalogue text may contain "\r\n"; it is brought to the "\n" used in the rest of the
    // message.
    message += "\n" + text("YesOrNo").replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Yes returns to the dialog for another try, No leaves the program.
    if (Prompt::message(message, text("WarningCaption"), Prompt::Icon::Critical, Prompt::Yes | Prompt::No, this)
        == Prompt::Yes)
        return false;
    // Set before the exit, so that a done() reached while leaving does not run the check and ask
    // again.
    m_exiting = true;
    AppContext::exitProcess(0);
    return true; // only reached when a test replaced the exit
}

void frmConnectionSetting::done(int result)
{
    // Returning without calling the base class is what keeps the dialog open, since accept() and
    // reject() both close through here.
    if (!m_exiting && !closingCheck())
        return;
    QDialog::done(result);
}

bool frmConnectionSetting::isShowing() { return g_visibleDialogs > 0; }

void frmConnectionSetting::ShowMe()
{
    // The data tier also installs this function as the connection's failure hook. A call made
    // while the dialog is up ends here and opens no second one.
    if (isShowing())
        return;
    ++g_visibleDialogs;
    {
        // The inner block destroys the dialog before the count goes down, so isShowing() stays
        // true until it is gone.
        frmConnectionSetting dialog;
        dialog.exec();
    }
    --g_visibleDialogs;
}
