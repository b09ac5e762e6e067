#pragma once
#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class clsUser;

// The modal log-in window shown by the start-up procedure before the main window exists. It
// proposes the last log-in name (none on a first start), checks name and password through
// clsUser::Login and leaves OK true only when the check accepted them. Cancel (cmdClose, Esc)
// hides it with OK false and writes nothing; the close box hides it with OK false as well and
// keeps the typed name in Config.ini, as a successful log-in does.
class frmLogin : public QDialog {
    Q_OBJECT
public:
    explicit frmLogin(QWidget *parent = nullptr);
    ~frmLogin() override;

    bool OK = false;
    // After a confirmed log-in: the super user logged in with the built-in password of a new
    // database, which he is to change before he goes on. (A set-up that named another initial
    // password chose it; it is not asked about.)
    bool UsesInitialPassword = false;
    // The password typed at that log-in, for the change that follows; cleared otherwise.
    QString InitialPassword;

    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void loadTexts();
    void proposeLoginName();
    void saveLoginName();
    void cmdLogin_Click();
    void cmdConfig_Click();

    QLineEdit *txtLoginName = nullptr;
    QLineEdit *txtPassword = nullptr;
    QPushButton *cmdLogin = nullptr;
    QPushButton *cmdClose = nullptr;
    QPushButton *cmdConfig = nullptr;
    std::unique_ptr<clsUser> m_User;   // made at the first log-in attempt
};
