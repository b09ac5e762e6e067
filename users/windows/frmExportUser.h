#pragma once
#include "FormRegistry.h"
#include "UserExchange.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Exports the members of the ticked classes and built-in groups into a Word document, which is
// then opened with the desktop's word processor. A ticked grade ticks its classes; a class ticks
// its grade while any of its siblings is ticked.
class frmExportUser : public QWidget, public ChildWindow {
    Q_OBJECT
public:
    explicit frmExportUser(QWidget *parent = nullptr);
    ~frmExportUser() override;

    // Shows the window and rebuilds its tree (status and parameters are not read).
    bool ShowMe(const QString &status, const QVariantList &params) override;

    // The groups the ticks choose (classes and built-in groups), in tree order.
    QStringList chosenGroups() const;
    void ExportUsers();

    QTreeWidget *trvGroup = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *lblProgressBar = nullptr;
    QPushButton *cmdExport = nullptr;
    QPushButton *cmdClose = nullptr;

private:
    void nodeTicked(QTreeWidgetItem *item);

    clsExport m_Export;
    bool m_ticking = false;
};
