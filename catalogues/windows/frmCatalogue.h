#pragma once
#include "DataWindow.h"

class clsCatalogueRecord;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The window of one catalogue: the list of entries and, on the Detail page, the number, the
// multi-line name and (knowledge points and abilities) the category editor. New, Modify and Delete
// act on the List page; Save on the Detail page.
//
// The category editor: txtKind holds the name to add or the new name of the selected row of
// lstKind; cmdNewKind adds it, cmdModifyKind renames the selected row, cmdDeleteKind removes it.
// After each change the rows become the record's Kind.
class frmCatalogue : public DataWindow {
    Q_OBJECT
public:
    // Takes the record class; windowName as the registry and the catalogue know the window.
    frmCatalogue(const QString &windowName, clsCatalogueRecord *record, QWidget *parent = nullptr);

    clsCatalogueRecord *catalogue() const { return m_catalogue; }

    QLineEdit *txtNo = nullptr;
    QPlainTextEdit *txtName = nullptr;
    QGroupBox *fraKind = nullptr;
    QLineEdit *txtKind = nullptr;
    QListWidget *lstKind = nullptr;
    QPushButton *cmdNewKind = nullptr;
    QPushButton *cmdDeleteKind = nullptr;
    QPushButton *cmdModifyKind = nullptr;

    // The category editor's actions ("NewKind", "ModifyKind", "DeleteKind"), as its buttons run
    // them; false when refused (the reason has been shown).
    bool ChangeKind(const QString &action);

protected:
    // The first category is selected after a read (the ability window).
    void setSelectFirstKind(bool on) { m_selectFirstKind = on; }

    void NewCommand() override;
    void DeleteCommand() override;
    void ShowRecord() override;
    void SetToolbarForPage(int page) override;

private:
    void SetKind();
    void fillKinds();

    clsCatalogueRecord *m_catalogue;
    bool m_selectFirstKind = false;
};
