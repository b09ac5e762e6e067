#pragma once
#include "UserExchange.h"
#include "UserExchangeWindow.h"

class QLineEdit;

// Imports the users of a Word document into the one ticked class or built-in group. Showing the
// window again rebuilds the tree; the file box keeps its text.
class frmImportUser : public UserExchangeWindow {
    Q_OBJECT
public:
    explicit frmImportUser(QWidget *parent = nullptr);
    ~frmImportUser() override;

    void ImportUsers();
    void ChooseFile();

    QLineEdit *txtImportFile = nullptr;
    QPushButton *cmdImportFile = nullptr;
    QPushButton *cmdImport = nullptr;
    QLabel *lblRemark = nullptr;

private:
    void nodeTicked(QTreeWidgetItem *item) override;

    clsImport m_Import;
};
