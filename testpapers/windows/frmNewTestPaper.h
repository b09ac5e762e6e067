#pragma once
#include "FormRegistry.h"
#include "PaperWindowParts.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class RecordSetModel;
class clsNewTestPaper;

// The new-paper wizard "新建试卷": page 0 takes the paper's properties, page 1 the selection of its
// questions (by hand, or drawn by chapter, by difficulty, by knowledge point, or by knowledge point
// and ability) with the default scores, the totals, the save and the preview of the saved paper. The
// window holds widgets only; the composing engine keeps the paper and the selection, and the
// wizard binds its grids to the engine's row sets and shows what it answers. The fields of page 0
// are the PropertyFields every paper window has, with the wizard's own among them.
class frmNewTestPaper : public QWidget, public ChildWindow, private PaperWindowParts::PropertyFields {
    Q_OBJECT
public:
    explicit frmNewTestPaper(QWidget *parent = nullptr);
    ~frmNewTestPaper() override;

    // "New" with a kind word ("TestPaper", "Homework", "Exercise") opens the wizard for that kind;
    // any other status only shows it.
    bool ShowMe(const QString &status, const QVariantList &params) override;

    clsNewTestPaper *engine() const { return m_engine.get(); }
    int currentPage() const;

    // The wizard's steps, as its buttons run them.
    void ShowWizardPage(int page);
    bool CheckProperties();
    void NextPage();
    void PreviousPage();
    void AddToPaper();
    void SetScores();
    void Done();
    void NewPaper();
    void PreviewPaper();
    void MoveType(int step);
    // Shows the totals of the current selection for the method word.
    void RefreshTotals(const QString &method);
    // The section grid's check of its current row (with a value about to be stored in a column).
    bool ValidateSectionGrid(int row, int column = -1, const QVariant &value = QVariant()) const;
    // The rate grid's check of a cell of its current row: the value typed (when given) or the one
    // stored. A refused value is told and the cell keeps its stored value.
    bool ValidateRateGrid(int column, const QVariant *typed = nullptr);
    // Lays the rate grid out for the set bound to it: locked, grey, merged and hidden columns.
    void SetupRateGrid();
    // The selection method (0 chapter, 1 difficulty, 2 knowledge point, 3 knowledge and ability).
    int selectionMethod() const { return m_method; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void InitForm();
    void fillTree();
    void treeItemChanged(QTreeWidgetItem *item);
    void modeChanged(int index);
    void kindChanged(int index);
    void methodClicked(int method);
    void bindSelection();
    void sectionCommitted(int row, int column);
    void bindRate(int method);
    void rateCommitted(int row, int column);
    void rateCellMoved(int row, int column);
    void showQuestionDetail();
    void pickBuilder();
    QString methodWord() const;
    void saveWidths();

    std::unique_ptr<clsNewTestPaper> m_engine;

    QStackedWidget *SSTab = nullptr;
    // page 0: the wizard's own fields
    QComboBox *cboGetQuestionType = nullptr;
    QLineEdit *txtBuilder = nullptr;
    QPushButton *ctrlSelectBuilder = nullptr;
    // page 1
    QSplitter *picQuestionLibrary = nullptr;
    QTreeWidget *tvwQuestionLibrary = nullptr;
    QStackedWidget *m_gridStack = nullptr;
    QTableView *tdbgAutoSelect = nullptr;
    QTableView *tdbgCheckSelect = nullptr;
    QTableView *TDBGridRate = nullptr;
    QTableView *tdbgScore = nullptr;
    RecordSetModel *m_sectionModel = nullptr;
    RecordSetModel *m_manualModel = nullptr;
    RecordSetModel *m_scoreModel = nullptr;
    RecordSetModel *m_rateModel = nullptr;
    QLabel *lblRateCaption = nullptr;
    QGroupBox *fraQuestionNum = nullptr;
    QRadioButton *optSelectQuestionMethod[4] = {};
    QLabel *lblQuestionTotalCount = nullptr;
    QLabel *lblTotalMark = nullptr;
    // buttons
    QPushButton *cmdPrevious = nullptr;
    QPushButton *cmdNext = nullptr;
    QPushButton *cmdDone = nullptr;
    QPushButton *cmdExit = nullptr;
    QPushButton *cmdNew = nullptr;
    QPushButton *cmdPreview = nullptr;
    QPushButton *cmdExport = nullptr;
    QPushButton *cmdAnalysis = nullptr;

    int m_method = 0;
    bool m_paperSaved = false;   // the paper on the pages is the one saved last
    // Whether the last accepted edit of the difficulty or knowledge grid was a percentage.
    bool m_ratePercent = false;
    bool m_rateRefused = false;
    bool m_closing = false;
};

// Registers the wizard with the window registry (the command router opens it by name).
void registerNewTestPaperWindow(FormRegistry &registry);
void registerNewTestPaperWindow();
