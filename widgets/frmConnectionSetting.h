#pragma once
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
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
    // For the embedded database: refuses a name that cannot name a file and asks before a database
    // that does not exist yet is created. False keeps the dialog open.
    bool confirmEmbeddedDatabase();

    // A busy cursor and "正在连接…" while a connection attempt blocks.
    class BusyState {
    public:
        explicit BusyState(frmConnectionSetting *dialog);
        ~BusyState();
    private:
        frmConnectionSetting *m_dialog;
    };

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
    QLabel *lblHint;
    QLabel *lblStatus;
    bool m_exiting = false;
};
