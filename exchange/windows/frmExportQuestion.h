#pragma once
#include "TickTreeWindow.h"
#include "clsExportQuestion.h"

// 导出试题: the user ticks libraries and question types in the library tree, chooses the file, and
// gets one exchange table per type with every question of the ticked libraries; the document then
// opens in the desktop's word processor. A ticked node ticks its whole subtree; a parent is ticked
// while any of its children is (only the direct parent follows).
class frmExportQuestion : public TickTreeWindow {
    Q_OBJECT
public:
    explicit frmExportQuestion(QWidget *parent = nullptr);
    ~frmExportQuestion() override;

    // The ticked question-type nodes as the export's selection: type number → libraries, in tree
    // order.
    exchange::ExportSelection chosenSelection() const;
    void ExportQuestions();

    QPushButton *cmdExport = nullptr;

protected:
    // The window stays while an export runs (its progress lets events through).
    void closeEvent(QCloseEvent *event) override;

private:
    // The libraries with their question types.
    void buildTree() override;
    void nodeTicked(QTreeWidgetItem *item) override;

    clsExportQuestion m_Export;
};

void registerExportQuestionWindow();
