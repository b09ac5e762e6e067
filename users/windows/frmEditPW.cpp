/*
 * A modal dialog in which the logged-in user changes the password. Enter leads from box to box and
 * finally presses OK, where cmdOK_Click() checks the old password, then that both new entries
 * agree, then asks about an empty one, and only after that calls ChangePassword(). A failed check
 * leaves the dialog open with the focus in the box to correct. The user comes from the globals of
 * the log-in, not from a box.
 */
#include "frmEditPW.h"

#include "AppContext.h"
#include "DbError.h"
#include "FieldNavigation.h"
#include "Prompt.h"
#include "clsUser.h"
#include "modLanguage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kName = QStringLiteral("frmEditPW");

QString text(const char *key)
{
    return modLanguage::GetMessageText(kName, QLatin1String(key));
}

} // namespace

frmEditPW::frmEditPW(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(kName);
    setModal(true);

    auto *grid = new QGridLayout;
    // The edit is taken as a reference to the pointer, so the new box lands in the member passed
    // in. The label shows its object name until ApplyLabelTexts() runs, and keeps it if that
    // fails.
    const auto row = [&](const char *labelName, QLineEdit *&edit, const char *editName, int r) {
        auto *label = new QLabel(QString::fromLatin1(labelName), this);
        label->setObjectName(QString::fromLatin1(labelName));
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->setMinimumWidth(134);
        label->setBuddy(edit);
        grid->addWidget(label, r, 0, Qt::AlignRight);
        grid->addWidget(edit, r, 1);
    };
    row("lblUserNo", txtUserNo, "txtUserNo", 0);
    row("lblOldPassword", TxtOldPassword, "TxtOldPassword", 1);
    row("lblPassword1", txtPassword1, "txtPassword1", 2);
    row("lblPassword2", txtPassword2, "txtPassword2", 3);
    // Display only: cmdOK_Click() works with g_CurrentUserNo and does not read this box.
    txtUserNo->setEnabled(false);
    txtUserNo->setReadOnly(true);
    for (QLineEdit *box : {TxtOldPassword, txtPassword1, txtPassword2})
        box->setEchoMode(QLineEdit::Password);

    cmdOK = new QPushButton(QStringLiteral("cmdOK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("cmdCancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Enter in a password box moves on (see eventFilter); on a focused button it presses that one.
    FieldNavigation::PressButtonsOnEnter(this);
    // Qt calls the filter installed last first, so the dialog sees a key before a filter set on
    // these boxes earlier.
    for (QLineEdit *box : {TxtOldPassword, txtPassword1, txtPassword2})
        box->installEventFilter(this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addSpacing(30);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // Ties the dialog to the size its layout asks for, so it adapts when the labels get longer
    // texts and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, &frmEditPW::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);   // Esc rejects as well

    setWindowTitle(modLanguage::GetFormCaption(kName));
    try {
        modLanguage::ApplyLabelTexts(this);
    } catch (const std::exception &) {
    }
    Initialize(QString());
    TxtOldPassword->setFocus();
}

frmEditPW::~frmEditPW() = default;

void frmEditPW::Initialize(const QString &)
{
    txtUserNo->setText(g_CurrentLoginName);
    // Made once and reused, so calling Initialize() again just refreshes the name shown.
    if (!m_User)
        m_User = new clsUser(this);
}

void frmEditPW::done(int result)
{
    // accept() and reject() both end here. deleteLater() waits for the event loop, so the code
    // that opened the dialog can still take the result. The dialog therefore has to be created
    // with new and must not be used after it closes.
    QDialog::done(result);
    // Each use gets a new dialog.
    deleteLater();
}

bool frmEditPW::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the number pad carries KeypadModifier, which is masked out so that both keys
        // work. With Ctrl, Shift or Alt held the key is passed on unchanged.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Returning true consumes the key; otherwise it would travel on to the dialog, where
            // Enter can press the default button too early.
            if (watched == TxtOldPassword || watched == txtPassword1) {
                QLineEdit *next = watched == TxtOldPassword ? txtPassword1 : txtPassword2;
                next->setFocus(Qt::TabFocusReason);
                next->selectAll();
                return true;
            }
            if (watched == txtPassword2) {
                cmdOK->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmEditPW::cmdOK_Click()
{
    try {
        // The row is read again at each attempt, so the comparison uses the password stored now.
        // The row count is tested first, and an account that no longer exists gives the same
        // message as a wrong password.
        m_User->DataSourceForUser(g_CurrentUserNo);
        if (m_User->recordCount() == 0 || !m_User->PasswordMatches(TxtOldPassword->text())) {
            Prompt::critical(text("OldPasswordWrong"), text("OldPasswordCaption"), this);
            TxtOldPassword->setFocus();
            TxtOldPassword->selectAll();
            return;
        }
    } catch (const DbError &e) {
        Prompt::critical(e.description(), g_AppTitle, this);
        return;
    }
    if (txtPassword1->text() != txtPassword2->text()) {
        Prompt::critical(text("PasswordNotMatching"), windowTitle(), this);
        txtPassword1->setFocus();
        txtPassword1->selectAll();
        return;
    }
    // The entries are equal at this point, so an empty first box means both are empty. The
    // question appears just in that case, and an answer other than Yes returns to the first box.
    if (txtPassword1->text().isEmpty()
        && Prompt::message(text("EmptyPassword"), QString(), Prompt::Icon::Question, Prompt::Yes | Prompt::No, this)
            != Prompt::Yes) {
        txtPassword1->setFocus();
        return;
    }
    // A failed change says so itself; a change made is confirmed. The dialog closes either way.
    if (m_User->ChangePassword(g_CurrentUserNo, txtPassword1->text()))
        Prompt::information(modLanguage::GetMessageText(QString(), QStringLiteral("PasswordChanged")),
                            modLanguage::GetMessageText(QString(), QStringLiteral("InformationFormCaption")), this);
    accept();
}
