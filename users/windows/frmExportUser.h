#pragma once
#include "UserExchange.h"
#include "UserExchangeWindow.h"

// Exports the members of the ticked classes and built-in groups into a Word document, which is
// then opened with the desktop's word processor. A ticked grade ticks its classes; a class ticks
// its grade while any of its siblings is ticked.
class frmExportUser : public UserExchangeWindow {
    Q_OBJECT
public:
    explicit frmExportUser(QWidget *parent = nullptr);
    ~frmExportUser() override;

    // The groups the ticks choose (classes and built-in groups), in tree order.
    QStringList chosenGroups() const;
    void ExportUsers();

    QPushButton *cmdExport = nullptr;

private:
    void nodeTicked(QTreeWidgetItem *item) override;

    clsExport m_Export;
};
