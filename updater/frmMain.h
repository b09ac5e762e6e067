#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class UpdateFlow;

// The updater's one window: the offered components with tick boxes, the description of the
// selected one, the status line and progress bar, "open after the update", Next and Cancel.
class frmMain : public QDialog {
    Q_OBJECT
public:
    explicit frmMain(UpdateFlow *flow, QWidget *parent = nullptr);

    QTreeWidget *lstUpdateList = nullptr;
    QPlainTextEdit *txtDesc = nullptr;
    QLabel *lblInfo = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QCheckBox *chkOpen = nullptr;
    QPushButton *cmdNext = nullptr;
    QPushButton *cmdCancel = nullptr;

signals:
    // The update finished (the program ends) or Cancel was pressed.
    void ended();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void fillList();
    void updateRow(int row);
    void cmdNext_Click();
    void cmdCancel_Click();

    UpdateFlow *m_flow;
    bool m_filling = false;
};
