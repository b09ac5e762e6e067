#pragma once
#include "LookupQuery.h"

#include <QDialog>
#include <QVariantList>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class RecordSetModel;
class RowSet;
class clsSelectObject;

// The lookup dialog: the rows of a query in a grid, two incremental search boxes under its first
// two columns, an optional category box, and the buttons to choose and to cancel. The value
// handed back is column 1 of the chosen row, or with g_MultiSelect the column-1 values of the
// ticked rows (column 0 holds the tick) joined by commas.
//
// Each caller makes its own dialog, so a result belongs to the call that opened it; every
// showing starts with an empty result, and g_MultiSelect holds for one showing:
//     frmSelectObject dlg(this);
//     dlg.setWindowTitle(...);
//     dlg.g_DataSource(UserLookups::nonStudents());
//     dlg.exec();
//     if (!dlg.g_strReturn.isEmpty()) ...
// Columns are named by their fields; the catalogue gives each known field its heading (window name
// "frmSelectObject", key the field name). A category picker calls setKindTable("t_Knowledge" or "t_Ability") first and GetKindList()
// after binding the rows.
class frmSelectObject : public QDialog {
    Q_OBJECT
public:
    explicit frmSelectObject(QWidget *parent = nullptr);
    ~frmSelectObject() override;

    // The result: "" when the user cancelled or nothing could be read.
    QString g_strReturn;
    // Set before g_DataSource: rows can be ticked and the result is a comma list.
    bool g_MultiSelect = false;

    // Runs the lookup and shows its rows under the catalogue's headings for it in the
    // workstation's script. Errors raise DbError to the caller.
    void g_DataSource(const LookupQuery &lookup);
    // Runs a statement (values bound to its "?" placeholders) and shows its rows under the
    // headings of the lookup shown last (the column names when there was none).
    void g_DataSource(const QString &strSql, const QVariantList &params = {});
    // Shows rows the caller holds (they must outlive the dialog's showing).
    void setRows(RowSet *rows);
    RowSet *rows() const;

    // Makes the category box visible for a category picker of that table.
    void setKindTable(const QString &tableTag);
    // Lists the categories of the bound rows and selects the first, which filters the rows.
    void GetKindList();

    // Shows the dialog modally; the result starts empty.
    int exec() override;

    // The pieces a caller or test may reach.
    QTableView *grid() const { return tdbGrid; }
    QLineEdit *searchBox(int index) const { return index == 0 ? Txt1 : Txt2; }
    QComboBox *kindBox() const { return cboKind; }

    // Choose and cancel, as the buttons do.
    void Choose();
    void Cancel();

    // A one-call picker: shows the rows of the lookup and returns the chosen value ("" when none).
    static QString Select(QWidget *parent, const QString &caption, const LookupQuery &lookup,
                          bool multiSelect = false);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void buildControls();
    void bind(RowSet *rows);
    void alignSearchBoxes();
    void search(int column, const QString &text);
    void filterByKind(int index);
    void showError(const QString &handler, const QString &description);

    QTableView *tdbGrid = nullptr;
    QLineEdit *Txt1 = nullptr;
    QLineEdit *Txt2 = nullptr;
    QComboBox *cboKind = nullptr;
    QPushButton *cmdSelect = nullptr;
    QPushButton *cmdExit = nullptr;
    RecordSetModel *m_model = nullptr;
    std::unique_ptr<clsSelectObject> m_SelectObject;
    QString m_headings;   // the catalogue's name for the headings of the lookup shown
    bool m_headerClicked = false;
};
