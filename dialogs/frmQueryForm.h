#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QTableView;
class QToolBar;
class RecordSetModel;
class clsQuery;

// The query builder's dialog: a toolbar, the four inputs of a condition and the grid of the
// conditions entered so far. It holds widgets only; every command, key and row change goes to
// its clsQuery, which keeps the conditions and builds the text.
class frmQueryForm : public QDialog {
    Q_OBJECT
public:
    frmQueryForm(clsQuery *query, QWidget *parent = nullptr);
    ~frmQueryForm() override;

    // Runs a command as its toolbar button or function key does.
    void RunCommand(const QString &word);

    QToolBar *toolbar() const { return Toolbar; }
    QTableView *grid() const { return TDBGrid; }

private:
    void buildControls();
    void loadTexts();
    void fillLists();
    void InitToolbarButtons();
    void UpdateToolbarButtons();
    void showCurrentRow();

    clsQuery *m_query;
    QToolBar *Toolbar = nullptr;
    QComboBox *cboQueryFieldList = nullptr;
    QComboBox *cboArithmeticCondition = nullptr;
    QLineEdit *txtQueryValue = nullptr;
    QComboBox *cboLogicCondition = nullptr;
    QTableView *TDBGrid = nullptr;
    RecordSetModel *m_model = nullptr;
    bool m_inCommand = false;
};
