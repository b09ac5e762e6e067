#pragma once
#include "FormRegistry.h"
#include "UserExchange.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Imports the users of a Word document into the one ticked class or built-in group.
class frmImportUser : public QWidget, public ChildWindow {
    Q_OBJECT
public:
    explicit frmImportUser(QWidget *parent = nullptr);
    ~frmImportUser() override;

    // Shows the window and rebuilds its tree (status and parameters are not read); the file box
    // keeps its text.
    bool ShowMe(const QString &status, const QVariantList &params) override;
    void ImportUsers();
    void ChooseFile();

    QTreeWidget *trvGroup = nullptr;
    QLineEdit *txtImportFile = nullptr;
    QPushButton *cmdImportFile = nullptr;
    QPushButton *cmdImport = nullptr;
    QPushButton *cmdClose = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *lblProgressBar = nullptr;
    QLabel *lblRemark = nullptr;

private:
    void nodeTicked(QTreeWidgetItem *item);

    clsImport m_Import;
    bool m_ticking = false;
};
