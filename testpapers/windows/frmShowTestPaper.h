#pragma once
#include "FormRegistry.h"

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTextEdit;
class RecordSetModel;
class clsShowTestPaper;

// The paper list "试卷浏览": every saved paper, exams, homework and exercises alike, and the
// commands on a whole paper: compose a new one, edit, delete, preview, import and export (these
// two only once the Word exchange registers its windows), query and refresh. The menu and the
// navigation tree open it with ShowMe; "List" takes a kind filter such as "TestPaperType='Exam'".
class frmShowTestPaper : public QWidget, public ChildWindow {
    Q_OBJECT
    Q_PROPERTY(bool ButtonState READ ButtonState)
public:
    explicit frmShowTestPaper(QWidget *parent = nullptr);
    ~frmShowTestPaper() override;

    // "List", "New", "Modify", "Delete", "Query", "Preview", "Print", "Import", "Export" (without
    // regard to case). Always False.
    bool ShowMe(const QString &status, const QVariantList &params) override;

    // True while an export runs (started with the Export button or ShowMe "Export"). Meanwhile
    // the window does not close and the paper being exported is not deleted.
    bool ButtonState() const { return m_busy; }
    QString exportingPaperNo() const { return m_busy ? m_exportingNo : QString(); }

    clsShowTestPaper *testPaper() const { return m_TestPaper; }
    RecordSetModel *gridModel() const { return m_model; }

    QFrame *tdbctnMain = nullptr;
    QTableView *tdbGrid = nullptr;
    QFrame *tdbctnTip = nullptr;
    QLabel *lblQuestionCount = nullptr;
    QLineEdit *txtCount = nullptr;
    QProgressBar *Pb = nullptr;
    QLabel *lblProgressPer = nullptr;
    QFrame *tdbctnSta = nullptr;
    QFrame *tdbctnBtn = nullptr;
    QPushButton *cmdPreview = nullptr;
    QPushButton *cmdImport = nullptr;
    QPushButton *cmdExport = nullptr;
    QPushButton *cmdNew = nullptr;
    QPushButton *cmdModify = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdRefresh = nullptr;
    QPushButton *cmdQuery = nullptr;
    QPushButton *cmdExit = nullptr;
    // Scratch space of the paper export; never shown.
    QTextEdit *rtxtTest = nullptr;
    QTextEdit *rtf = nullptr;
    QTextEdit *RTFCE = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BindGrid();
    void NewRecord();
    void ModifyRecord();
    bool DeleteRecord();
    void Query();
    void Preview();
    void ImportPapers();
    void ExportPaper();
    void Refresh();
    void RecordCountChange(int count);
    void layoutControls();
    void showError(const QString &routine, const std::exception &e);

    clsShowTestPaper *m_TestPaper = nullptr;
    RecordSetModel *m_model = nullptr;
    int m_count = 0;
    bool m_busy = false;
    QString m_exportingNo;
    bool m_columnsSet = false;
};
