/*
 * Builds a fixed-size window by hand and turns what is typed there into one installation run. The
 * constructor creates the controls, gives them object names, has ApplySetupTexts fill in the
 * captions by those names, and only then sizes the labels and connects the signals. The Setup
 * button leads to SetupDatabase, which checks a fresh input() snapshot through clsSeedvale and
 * hands over another to do the work. useServerLogin keeps the user name and password group in step
 * with the chosen log-in kind.
 */
#include "frmSeedvale.h"

#include "AppContext.h"
#include "modSetupTexts.h"

#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Places and sizes are kept in twips, 15 to a pixel.
QRect twips(int left, int top, int width, int height)
{
    // Integer division drops the remainder: a height of 333 twips gives 22 pixels, and 465 gives
    // 31.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

const QColor kGrey(0xE0, 0xE0, 0xE0);

void setBack(QWidget *w, const QColor &colour)
{
    // A label does not paint its own background by default, so without this the palette colour set
    // below would not show.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

QLabel *picture(QWidget *parent, const char *name, const char *icon, QRect place)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    // If the icon theme has no such icon, the pixmap is empty and the label stays blank; nothing
    // else depends on it.
    l->setPixmap(QIcon::fromTheme(QLatin1String(icon)).pixmap(place.size()));
    return l;
}

} // namespace

frmSeedvale::frmSeedvale(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSeedvale"));
    setWindowTitle(QStringLiteral("Seedvale"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setFixedSize(4185 / 15, 4095 / 15);

    fraConnection = new QGroupBox(this);
    // The object names are the keys by which ApplySetupTexts finds the controls. Renaming one here
    // without changing its table leaves that control without its caption.
    fraConnection->setObjectName(QStringLiteral("fraConnection_0"));
    fraConnection->setGeometry(twips(30, 30, 4125, 2895));
    auto *lblServer = new QLabel(fraConnection);
    lblServer->setObjectName(QStringLiteral("lblStep3_6"));
    lblServer->move(165 / 15, 360 / 15);
    txtServerName = new QLineEdit(QStringLiteral("."), fraConnection);
    txtServerName->setObjectName(QStringLiteral("txtServerName"));
    txtServerName->setGeometry(twips(1095, 300, 2955, 330));
    lblServer->setBuddy(txtServerName);
    optWindows = new QRadioButton(fraConnection);
    optWindows->setObjectName(QStringLiteral("optWindows"));
    optWindows->setGeometry(twips(90, 690, 2130, 375));
    // Both radio buttons share the parent fraConnection, so Qt keeps them exclusive: checking one
    // clears the other.
    optWindows->setChecked(true);
    optSQLServer = new QRadioButton(fraConnection);
    optSQLServer->setObjectName(QStringLiteral("optSQLServer"));
    optSQLServer->setGeometry(twips(90, 975, 2040, 465));

    fraUserInfo = new QGroupBox(fraConnection);
    fraUserInfo->setObjectName(QStringLiteral("fraUserInfo"));
    fraUserInfo->setGeometry(twips(60, 1470, 4005, 1350));
    picture(fraUserInfo, "Image1", "user-identity", twips(90, 210, 465, 465));
    picture(fraUserInfo, "Image3", "dialog-password", twips(120, 720, 465, 465));
    lblUserName = new QLabel(fraUserInfo);
    lblUserName->setObjectName(QStringLiteral("lblUserName_0"));
    lblUserName->move(690 / 15, 330 / 15);
    txtUserName = new QLineEdit(fraUserInfo);   // no built-in user name is proposed
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    txtUserName->setGeometry(twips(2055, 225, 1860, 330));
    lblUserName->setBuddy(txtUserName);
    lblPassword = new QLabel(fraUserInfo);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    lblPassword->setGeometry(twips(690, 855, 1455, 285));
    txtPassword = new QLineEdit(fraUserInfo);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setGeometry(twips(2040, 810, 1890, 333));
    txtPassword->setEchoMode(QLineEdit::Password);
    lblPassword->setBuddy(txtPassword);

    lblInformation = new QLabel(this);
    lblInformation->setObjectName(QStringLiteral("lblInformation"));
    lblInformation->move(60 / 15, 3030 / 15);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->move(60 / 15, 3330 / 15);
    for (QLabel *l : {lblInformation, lblProgress}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0xFF, 0x80, 0x80));
        l->setPalette(p);
    }
    // Child widgets appear together with their window unless hidden explicitly, and this label
    // belongs on screen only during a run.
    lblProgress->hide();
    cmdSetup = new QPushButton(QStringLiteral("&Setup"), this);
    cmdSetup->setObjectName(QStringLiteral("cmdSetup"));
    cmdSetup->setGeometry(twips(810, 3630, 1275, 345));
    cmdExit = new QPushButton(QStringLiteral("&Exit"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setGeometry(twips(2160, 3630, 1275, 345));

    modPublic::ApplySetupTexts(this);
    // These labels were placed with move() and have no width of their own yet, so they are sized
    // once their captions are known. lblPassword has a fixed geometry and is left out.
    for (QLabel *l : {lblInformation, lblProgress, lblUserName, lblServer})
        l->adjustSize();
    // The handlers below listen to clicked, which setChecked does not emit, so the starting state
    // has to be applied by hand.
    useServerLogin(false);

    connect(optSQLServer, &QRadioButton::clicked, this, [this] {
        useServerLogin(true);
        txtUserName->setFocus();
        txtUserName->selectAll();
    });
    connect(optWindows, &QRadioButton::clicked, this, [this] { useServerLogin(false); });
    connect(txtUserName, &QLineEdit::returnPressed, this, [this] {
        txtPassword->setFocus();
        txtPassword->selectAll();
    });
    connect(txtPassword, &QLineEdit::returnPressed, this, [this] { cmdSetup->setFocus(); });
    connect(cmdSetup, &QPushButton::clicked, this, &frmSeedvale::SetupDatabase);
    connect(cmdExit, &QPushButton::clicked, this, [] { AppContext::exitProcess(0); });
}

// Disabling the group box disables every field inside it, while the typed text stays and comes
// back when server log-in is chosen again. The labels get the same background as the group so that
// they do not stand out from it.
void frmSeedvale::useServerLogin(bool on)
{
    fraUserInfo->setEnabled(on);
    const QColor back = on ? palette().color(QPalette::Button) : kGrey;
    for (QWidget *w : {static_cast<QWidget *>(fraUserInfo), static_cast<QWidget *>(lblUserName),
                       static_cast<QWidget *>(lblPassword)})
        setBack(w, back);
}

SetupInput frmSeedvale::input() const
{
    SetupInput in;
    in.serverName = txtServerName->text();
    // Reading one button is enough because the two exclude each other. The user name and password
    // are copied even when the operating-system log-in is chosen.
    in.serverLogin = optSQLServer->isChecked();
    in.userName = txtUserName->text();
    in.password = txtPassword->text();
    return in;
}

bool frmSeedvale::ValidateInput()
{
    const QString key = clsSeedvale::ValidateInput(input());
    if (key.isEmpty())
        return true;
    modPublic::ShowSetupMessage(key);
    // Any key other than the server's sends the focus to the user name, so a new validation key
    // for another field needs its own case here.
    QLineEdit *field = key == QLatin1String("ServerNameIsWrong") ? txtServerName : txtUserName;
    field->setFocus();
    return false;
}

void frmSeedvale::SetupDatabase()
{
    if (!ValidateInput())
        return;
    lblProgress->show();
    // The installation runs inside this call, before control returns to the event loop, so the
    // label must be painted at once or it might not appear in time.
    lblProgress->repaint();
    clsSeedvale::SetupDatabase(input());
    lblProgress->hide();
}
