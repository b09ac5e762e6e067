#pragma once
#include "FormRegistry.h"

#include <QString>
#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class clsTestPaperPreview;
class PaperPreviewSource;
class frmShowQuestionDetail;

// The paper preview: one saved paper laid out question by question in the grid vsflxGrid, as it
// will be printed. The caller sets g_TestPaperNo and calls g_FillGrid, with a progress bar and
// label when the paper is long; a double click on a question's line opens the question viewer.
class frmTestPaperPreview : public QWidget, public ChildWindow {
    Q_OBJECT
public:
    explicit frmTestPaperPreview(QWidget *parent = nullptr);
    ~frmTestPaperPreview() override;

    // Shows the window (any status); always False.
    bool ShowMe(const QString &status, const QVariantList &params) override;

    // Opens the one preview window (through the window registry) on the paper and lays the paper
    // out with its progress showing; null when no preview window is registered. What the layout
    // raises reaches the caller, with the progress hidden again.
    static frmTestPaperPreview *OpenPaper(const QString &paperNo);

    QString g_TestPaperNo;

    // Reads the paper and fills the grid; either control may be null (no progress shown). A
    // paper without questions leaves the grid as it was. Always False.
    bool g_FillGrid(QProgressBar *ctrlProgressBar, QLabel *ctrlLabel);

    // The hidden text of a grid row: "ParentNode|QuestionTypeNo|QuestionNo" on a question's line.
    QString rowData(int row) const;
    // Opens the question viewer for the row, as a double click on it does.
    void openRow(int row);

    // Tests hand in their own source before the first fill, and see the viewer before it shows.
    void setSource(std::unique_ptr<PaperPreviewSource> source);
    std::function<void(frmShowQuestionDetail *)> beforeDetailShown;

    QTableWidget *vsflxGrid = nullptr;
    QProgressBar *Pb = nullptr;
    QLabel *lblProgressPer = nullptr;
    QFrame *tdbctnSta = nullptr;
    QLabel *Label1 = nullptr;
    QFrame *tdbctnButton = nullptr;
    QPushButton *cmdPrevious = nullptr;
    QPushButton *cmdNext = nullptr;
    QPushButton *cmdExit = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutControls();
    void drawLayout();
    // The height a row of merged text needs: its text wrapped over the width of its cells.
    int textRowHeight(int row) const;

    std::unique_ptr<clsTestPaperPreview> m_Preview;
    std::unique_ptr<PaperPreviewSource> m_pendingSource;
};
