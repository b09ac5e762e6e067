#pragma once
#include "FormRegistry.h"
#include "QuestionImport.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
class RecordSetModel;

// The import wizard: questions of a Word exchange document into one ticked library ("ImportQuestion"),
// or, after a page of paper properties, into a library and a new test paper ("ImportTestPaper").
// The window holds widgets only; the import engine does the work and tells every outcome itself.
class frmImport : public QWidget, public ChildWindow {
    Q_OBJECT
public:
    explicit frmImport(QWidget *parent = nullptr);
    ~frmImport() override;

    bool ShowMe(const QString &status, const QVariantList &params) override;

    // The page-0 check; on success the values go into the engine's paper header.
    bool ValidateTestPaperProperties();
    void ShowWizardTab(int page);
    void Next();
    void Previous();
    void Import();
    void SelectFile();
    void MoveTypeUp();
    void MoveTypeDown();

    exchange::clsQuestionImport &engine() { return *m_import; }

    QTabWidget *SSTab = nullptr;
    QGroupBox *fraBaseData = nullptr;
    QComboBox *cboTestPaperType = nullptr;
    QLineEdit *txtTestPaperName = nullptr;
    QComboBox *cboGetQuestionType = nullptr;
    QComboBox *cboDegree = nullptr;
    QDateEdit *tdbdtValidate = nullptr;
    QTimeEdit *tdbtmValidate = nullptr;
    QDateEdit *tdbdtInvalidTime = nullptr;
    QTimeEdit *tdbtmInvalidTime = nullptr;
    QSpinBox *tdbnbTatol = nullptr;
    QSpinBox *tdbnbPassNumeric = nullptr;
    QLineEdit *txtBuilder = nullptr;
    QLineEdit *txtRemark = nullptr;
    QListWidget *lstOrder = nullptr;
    QPushButton *cmdMovePrevious = nullptr;
    QPushButton *cmdMoveNext = nullptr;
    QTableView *tdbgScore = nullptr;
    QTreeWidget *tvwQuestionLibrary = nullptr;
    QGroupBox *fraRead = nullptr;
    QProgressBar *PB = nullptr;
    QLineEdit *txtFileName = nullptr;
    QPushButton *cmdSelectFile = nullptr;
    QRadioButton *optImportTestPaper = nullptr;
    QRadioButton *optImportQuestion = nullptr;
    QPushButton *cmdPrevious = nullptr;
    QPushButton *cmdNext = nullptr;
    QPushButton *cmdImport = nullptr;
    QPushButton *cmdExit = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void InitGrids();
    void InitForm();
    void fillTree();
    void nodeTicked(QTreeWidgetItem *item);
    void kindChosen(int index);

    std::unique_ptr<exchange::clsQuestionImport> m_import;
    RecordSetModel *m_scoreModel = nullptr;
    QList<QWidget *> m_pages;
    bool m_ticking = false;
};

void registerImportWindow();
