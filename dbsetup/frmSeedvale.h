#pragma once
#include "clsSeedvale.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The installer's one window: server, log-in kind, user name and password, and the buttons that
// install the database or end the program.
class frmSeedvale : public QWidget {
    Q_OBJECT
public:
    explicit frmSeedvale(QWidget *parent = nullptr);

    // The input as typed.
    SetupInput input() const;
    // Tells the user about the first input that cannot be used and puts the focus there.
    bool ValidateInput();
    // One installation run, with the progress label shown meanwhile.
    void SetupDatabase();

private:
    void useServerLogin(bool on);

    QGroupBox *fraConnection = nullptr;
    QGroupBox *fraUserInfo = nullptr;
    QLineEdit *txtServerName = nullptr;
    QRadioButton *optWindows = nullptr;
    QRadioButton *optSQLServer = nullptr;
    QLabel *lblUserName = nullptr;
    QLabel *lblPassword = nullptr;
    QLineEdit *txtUserName = nullptr;
    QLineEdit *txtPassword = nullptr;
    QLabel *lblInformation = nullptr;
    QLabel *lblProgress = nullptr;
    QPushButton *cmdSetup = nullptr;
    QPushButton *cmdExit = nullptr;
};
