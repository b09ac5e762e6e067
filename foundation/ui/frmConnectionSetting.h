#pragma once
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The connection dialog. It closes only when the shared connection opens (or is open already);
// otherwise the user corrects the values or ends the program.
class frmConnectionSetting : public QDialog {
    Q_OBJECT
public:
    explicit frmConnectionSetting(QWidget *parent = nullptr);

    // Shows the dialog modally unless one is already visible.
    static void ShowMe();
    // True while any connection dialog is on screen.
    static bool isShowing();

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load();
    void onOk();
    void applyLoginMode();
    bool closingCheck();

    QGroupBox *fraStep3;
    QGroupBox *fraUserInfo;
    QLineEdit *txtServerName;
    QLineEdit *txtDatabaseName;
    QLineEdit *txtUserName;
    QLineEdit *txtPassword;
    QRadioButton *optWindows;
    QRadioButton *optSQLServer;
    QCheckBox *chkVisible;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    bool m_exiting = false;
};
