#pragma once
#include "FormRegistry.h"
#include "clsExportQuestion.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

// 导出试题: the user ticks libraries and question types in the library tree, chooses the file, and
// gets one exchange table per type with every question of the ticked libraries; the document then
// opens in the desktop's word processor. A ticked node ticks its whole subtree; a parent is ticked
// while any of its children is (only the direct parent follows).
class frmExportQuestion : public QWidget, public ChildWindow {
    Q_OBJECT
public:
    explicit frmExportQuestion(QWidget *parent = nullptr);
    ~frmExportQuestion() override;

    // Shows the window and rebuilds its tree (status and parameters are not read).
    bool ShowMe(const QString &status, const QVariantList &params) override;

    // The ticked question-type nodes as the export's selection: type number → libraries, in tree
    // order.
    exchange::ExportSelection chosenSelection() const;
    void ExportQuestions();

    QTreeWidget *trvQuestionLibrary = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *lblProgressBar = nullptr;
    QPushButton *cmdExport = nullptr;
    QPushButton *cmdClose = nullptr;

protected:
    // The window stays while an export runs (its progress lets events through).
    void closeEvent(QCloseEvent *event) override;

private:
    clsExportQuestion m_Export;
};

void registerExportQuestionWindow();
