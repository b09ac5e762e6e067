/*
 * Builds the log-in dialog, fills in its texts and the remembered name, and passes what is typed
 * to clsUser::Login. The constructor creates the controls first, because the texts and the name
 * are put into them. The button and the Enter key in the password box both end in cmdLogin_Click.
 * The outcome stays in the public members, which the caller reads after exec() returns and before
 * the dialog is destroyed.
 */
#include "frmLogin.h"

#include "FieldNavigation.h"

#include "AppContext.h"
#include "IniFile.h"
#include "Prompt.h"
#include "TextHelpers.h"
#include "UsersSchema.h"
#include "clsUser.h"
#include "clsInitDataTier.h"
#include "modLanguage.h"

#include <QMessageBox>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
const QString kSection = QStringLiteral("SystemConfig");
const QString kKey = QStringLiteral("LoginName");
constexpr int kNameLimit = 255;   // characters kept of the stored name

// Places a widget in twips (left, top, width, height).
void place(QWidget *w, int left, int top, int width, int height)
{
    // A twip is 1/1440 inch, so at 96 dpi 15 twips make one pixel and a field 315 twips high is 21
    // pixels high. Positions count from the parent widget's corner, not from the dialog's.
    w->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

QFont songti(double points, bool bold = false)
{
    QFont f(QStringLiteral("SimSun"));
    // The families are tried in order, so a system without SimSun under either name falls back to
    // WenQuanYi Micro Hei.
    f.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Draws a rule as a filled frame, whose proportions alone make it vertical (15 by 435) or
// horizontal (5565 by 30).
QFrame *line(QWidget *parent, const QString &name, int left, int top, int width, int height)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setStyleSheet(QStringLiteral("background-color: #FF8000;"));
    place(f, left, top, width, height);
    return f;
}
} // namespace

frmLogin::frmLogin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Login"));
    // CustomizeWindowHint drops the default title-bar set, so the title and the close box have to
    // be asked for by name.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(TwipsToPixels(5505), TwipsToPixels(3780));
    buildControls();
    loadTexts();
    proposeLoginName();
}

frmLogin::~frmLogin() = default;

void frmLogin::buildControls()
{
    // Decoration: a picture band, a white band with two slogans and a vertical line, an orange
    // rule under it, and the product title.
    auto *picTop = new QLabel(this);
    picTop->setObjectName(QStringLiteral("picTop"));
    picTop->setStyleSheet(QStringLiteral(
        "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1F4E8C, stop:1 #5B8FD0);"));
    place(picTop, 0, 0, 5535, 900);

    auto *fraBand = new QFrame(this);
    fraBand->setObjectName(QStringLiteral("fraBand"));
    // The selector names this frame alone. A plain background rule would also reach the labels
    // inside it, since QLabel is a QFrame.
    fraBand->setStyleSheet(QStringLiteral("QFrame#fraBand { background-color: white; }"));
    place(fraBand, 0, 900, 5565, 615);
    auto *picBand0 = new QLabel(fraBand);
    picBand0->setObjectName(QStringLiteral("picBand_0"));
    picBand0->setStyleSheet(QStringLiteral("background-color: #FF8000; border-radius: 6px;"));
    // Relative to the band: 150 here lies at 900 + 150 = 1050 in the dialog.
    place(picBand0, 240, 150, 315, 315);
    auto *picBand1 = new QLabel(fraBand);
    picBand1->setObjectName(QStringLiteral("picBand_1"));
    picBand1->setStyleSheet(QStringLiteral("background-color: #5B8FD0; border-radius: 6px;"));
    place(picBand1, 2940, 150, 315, 315);
    auto *lblSlogan0 = new QLabel(fraBand);
    lblSlogan0->setObjectName(QStringLiteral("lblSlogan_0"));
    place(lblSlogan0, 660, 180, 2100, 300);
    auto *lblSlogan1 = new QLabel(fraBand);
    lblSlogan1->setObjectName(QStringLiteral("lblSlogan_1"));
    place(lblSlogan1, 3360, 180, 2000, 300);
    line(fraBand, QStringLiteral("linBand"), 2820, 90, 15, 435);
    line(this, QStringLiteral("linRule"), 0, 1515, 5565, 30);

    // Created after picTop, so it is stacked above the picture band it overlaps; the transparent
    // background lets the picture show through.
    auto *lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setFont(songti(15, true));
    lblTitle->setStyleSheet(QStringLiteral("color: #FF8000; background: transparent;"));
    place(lblTitle, 2175, 210, 3300, 450);

    // The fields.
    auto *lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblLabels_0"));
    place(lblName, 495, 1995, 1095, 255);
    auto *lblPassword = new QLabel(this);
    lblPassword->setObjectName(QStringLiteral("lblLabels_1"));
    place(lblPassword, 495, 2475, 1095, 255);

    txtLoginName = new QLineEdit(this);
    txtLoginName->setObjectName(QStringLiteral("txtLoginName"));
    txtLoginName->setFont(songti(10.5));
    place(txtLoginName, 1590, 1920, 3570, 315);
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    place(txtPassword, 1590, 2400, 3570, 315);
    // With a buddy set, a mnemonic in the label's text moves the focus to its box.
    lblName->setBuddy(txtLoginName);
    lblPassword->setBuddy(txtPassword);

    cmdLogin = new QPushButton(QStringLiteral("&Login"), this);
    cmdLogin->setObjectName(QStringLiteral("cmdLogin"));
    place(cmdLogin, 660, 3150, 1305, 345);
    cmdClose = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    place(cmdClose, 2010, 3150, 1305, 345);
    cmdConfig = new QPushButton(QStringLiteral("Config..."), this);
    cmdConfig->setObjectName(QStringLiteral("cmdConfig"));
    place(cmdConfig, 3360, 3150, 1605, 345);
    // Enter in the name box moves to the password box, Enter in the password box logs in, and a
    // focused button takes Enter; no button is the default behind the user's back.
    FieldNavigation::PressButtonsOnEnter(this);

    setTabOrder(txtLoginName, txtPassword);
    setTabOrder(txtPassword, cmdLogin);
    setTabOrder(cmdLogin, cmdClose);
    setTabOrder(cmdClose, cmdConfig);
    // The filter lets the dialog see Enter and focus changes before the boxes handle them.
    txtLoginName->installEventFilter(this);
    txtPassword->installEventFilter(this);

    connect(cmdLogin, &QPushButton::clicked, this, &frmLogin::cmdLogin_Click);
    // Connected to the override below, so Cancel and Esc take the same path and neither stores the
    // name.
    connect(cmdClose, &QPushButton::clicked, this, &frmLogin::reject);
    connect(cmdConfig, &QPushButton::clicked, this, &frmLogin::cmdConfig_Click);
    txtLoginName->setFocus();
}

void frmLogin::loadTexts()
{
    // A missing text is reported but does not stop the log-in. If the button texts throw, the
    // label texts are not applied either.
    try {
        modLanguage::ApplyButtonTexts(this);
        modLanguage::ApplyLabelTexts(this);
    } catch (const modLanguage::ElementNotFound &e) {
        Prompt::critical(e.description(), g_AppTitle + QStringLiteral("Form_Load"), this);
    }
    // The object name is the key for the caption, so renaming the dialog object loses its text. An
    // empty result keeps "Login".
    const QString caption = modLanguage::GetFormCaption(objectName());
    if (!caption.isEmpty())
        setWindowTitle(caption);
}

void frmLogin::proposeLoginName()
{
    // The cut to 255 characters comes before the trimming, so leading spaces count towards the
    // limit.
    QString name = IniFile::read(AppContext::path(QStringLiteral("Config.ini")), kSection, kKey).left(kNameLimit);
    // Only a name typed here before is proposed; the machine's name is no user's name.
    name = TrimSpaces(name);
    txtLoginName->setText(name);
    // Selected, so that typing replaces the proposed name at once.
    txtLoginName->selectAll();
}

void frmLogin::saveLoginName()
{
    // Stored as typed, under the same section and key that proposeLoginName reads; spaces are
    // trimmed only on reading.
    IniFile::write(AppContext::path(QStringLiteral("Config.ini")), kSection, kKey, txtLoginName->text());
}

void frmLogin::cmdLogin_Click()
{
    // One clsUser serves all attempts made in this dialog.
    if (!m_User)
        m_User = std::make_unique<clsUser>();
    if (m_User->Login(txtLoginName->text(), txtPassword->text())) {
        OK = true;
        // Evaluated only after Login has accepted the user, and both conditions must hold: another
        // user with the same password is not asked to change it, nor is the super user with a
        // different one.
        UsesInitialPassword = g_CurrentUserNo == UsersSchema::SuperUserNo
            && txtPassword->text() == UsersSchema::BuiltInPassword;
        // Otherwise a null string, which modPublic::Main tells apart with isNull().
        InitialPassword = UsesInitialPassword ? txtPassword->text() : QString();
        // The dialog is not kept after the log-in, so the name is kept now.
        saveLoginName();
        QDialog::accept();
        return;
    }
    Prompt::message(modLanguage::GetMessageText(QStringLiteral("frmLogin"), QStringLiteral("LoginIsFail")),
                    modLanguage::GetMessageText(QString(), QStringLiteral("CriticalFormCaption")),
                    Prompt::Icon::Critical, QMessageBox::Ok, this);
    // The name stays; the refused password goes, and the password box waits for the next one.
    txtPassword->clear();
    // The message box had the activation; the dialog takes it back so that the focus set next
    // receives the keyboard.
    activateWindow();
    txtPassword->setFocus(Qt::OtherFocusReason);
}

void frmLogin::cmdConfig_Click()
{
    clsInitDataTier::ShowConnectionSettingVia();
}

// Clears OK before the base class hides the dialog and ends exec(), so the caller reads a refusal.
void frmLogin::reject()
{
    OK = false;
    QDialog::reject();
}

void frmLogin::closeEvent(QCloseEvent *event)
{
    // Saved before the base handler, which calls reject() on a visible dialog and thereby sets OK
    // to false.
    saveLoginName();
    QDialog::closeEvent(event);
}

bool frmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtLoginName || watched == txtPassword) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Key_Return is the main key, Key_Enter the one on the numeric pad.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (watched == txtLoginName) {
                    txtPassword->setFocus(Qt::TabFocusReason);
                    txtPassword->selectAll();
                } else {
                    cmdLogin_Click();
                }
                // The key is used up here; passed on, it would reach the dialog's own Enter
                // handling as well.
                return true;
            }
        } else if (event->type() == QEvent::FocusIn) {
            // After the click that brought the focus, so the click does not undo the selection.
            auto *box = static_cast<QLineEdit *>(watched);
            // A zero timer runs once the events now being handled are done. With the box as its
            // context, the call is dropped if the box is destroyed first.
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
        }
    }
    // Focus events go on to the box, which needs them for its cursor.
    return QDialog::eventFilter(watched, event);
}
