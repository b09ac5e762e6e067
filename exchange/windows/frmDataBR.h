#pragma once
#include "clsDataBR.h"

#include <QDialog>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The database maintenance window: back up and restore the configured database, create a new
// database, load a database file and change the data source. Opened modally from the System menu;
// for the super user and system administrators only (it refuses to open for anyone else).
class frmDataBR : public QDialog {
    Q_OBJECT
public:
    explicit frmDataBR(QWidget *parent = nullptr);

    // Refuses to run for users below level 2.
    int exec() override;

    // What "修改数据源" opens: the connection settings dialog; tests install their own.
    static void setConnectionSettingHandler(std::function<void()> handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTexts();
    void updateButtons();
    void chooseBackupFile();
    void chooseRestoreFile();
    void chooseAttachFile();
    void startBackup();
    void startRestore();
    void changeDataSource();

    clsDataBR m_logic;
    QGroupBox *Frame1 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QLabel *m_labelBackup = nullptr;
    QLabel *m_labelRestore = nullptr;
    QLineEdit *txtBackup = nullptr;
    QLineEdit *txtRestore = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *CmdSelectBackup = nullptr;
    QPushButton *cmdSelectRestore = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *cmdBackup = nullptr;
    QPushButton *cmdRestore = nullptr;
    QPushButton *cmdsource = nullptr;
    QPushButton *cmdCreateDB = nullptr;
    QPushButton *cmdStart = nullptr;
    QLabel *lblBackup = nullptr;
    QLabel *lblRestore = nullptr;
    QPlainTextEdit *txtReadme = nullptr;
};

// Makes the exchange subsystem's windows known to the command router.
void registerExchangeWindows();
