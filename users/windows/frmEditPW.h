#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;
class clsUser;

// The logged-in user changes his own password: the old one is checked against his account, the
// new one typed twice (an empty one only after a question), and only the password is stored.
// Enter walks old password, new password and confirmation, and confirms (确定) in the last one; a
// focused button takes Enter itself. A new dialog each time; it deletes itself when it closes.
class frmEditPW : public QDialog {
    Q_OBJECT
public:
    explicit frmEditPW(QWidget *parent = nullptr);
    ~frmEditPW() override;

    // Shows the current log-in name (the argument is not used).
    void Initialize(const QString &text);

    QLineEdit *txtUserNo = nullptr;
    QLineEdit *TxtOldPassword = nullptr;
    QLineEdit *txtPassword1 = nullptr;
    QLineEdit *txtPassword2 = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cmdOK_Click();

    clsUser *m_User = nullptr;
};
