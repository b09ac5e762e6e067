#pragma once
#include "DataWindow.h"

class clsQuestionLibrary;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
namespace Menlatch { class ctrlButtonTabMenu; }

// The question libraries: every library in the list; on the Detail page its parent (picked in the
// library picker or typed as a number or name and confirmed with Enter), name, builder (picked in
// the lookup dialog or typed as a log-in name or user number and confirmed with Enter), the
// question types it holds (a type that still has questions in the library cannot be unticked) and
// a remark. Number, level and top-level library are shown, never edited.
//
// ShowMe: "List"; "New" with the proposed parent's number in element 0 ("" for a top-level
// library); "Modify" with the library's number; "Delete" and "Query" on the list's current row.
class frmQuestionLibrary : public DataWindow {
    Q_OBJECT
public:
    explicit frmQuestionLibrary(QWidget *parent = nullptr);

    bool ShowMe(const QString &status, const QVariantList &params) override;

    // New library under the selected navigation node's library, else under the list's current
    // row; proposedParent replaces that proposal when given.
    bool NewLibrary(const QString *proposedParent = nullptr);
    // The parent box shows the record's parent by name, with its level and top-level library.
    void ShowParentLibrary();
    // The picker and the builder lookup, as their "..." buttons open them.
    void SelectParentLibrary();
    void SelectBuilder();

    clsQuestionLibrary *m_Library = nullptr;
    QLineEdit *txtParentNode = nullptr;
    QLineEdit *txtLibraryNo = nullptr;
    QLineEdit *txtLibraryName = nullptr;
    QLineEdit *txtBuilder = nullptr;
    QDateEdit *dtpBuildDate = nullptr;
    QLineEdit *txtLevel = nullptr;
    QLineEdit *txtRootNode = nullptr;
    QTreeWidget *lvwQuestionType = nullptr;
    QPlainTextEdit *txtRemark = nullptr;
    Menlatch::ctrlButtonTabMenu *cmdSelectLibrary = nullptr;
    Menlatch::ctrlButtonTabMenu *cmdSelectBuilder = nullptr;

protected:
    void BindGrid() override;
    void NewCommand() override { NewLibrary(); }
    void DeleteCommand() override;
    void ShowRecord() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillQuestionTypes();
    void typeTicked(QTreeWidgetItem *item);
    void showDerived();
    void confirmBuilder();

    bool m_columnsSet = false;
    bool m_settingParent = false;
    bool m_fillingTypes = false;
};
