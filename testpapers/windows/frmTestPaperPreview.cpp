/*
 * Turns the laid-out rows of one paper into a read-only table and links its question lines to the
 * question viewer. OpenPaper stores the paper number, shows the window and calls g_FillGrid, which
 * lets clsTestPaperPreview read and lay out the paper before drawLayout copies the result into
 * cells. Layout row i is table row i + 1, because row 0 is kept empty and hidden. A question's key
 * travels as hidden data on column 0, and a double click brings it back through openRow.
 * g_TestPaperNo has to be set before g_FillGrid, which reads it at its start.
 */
#include "frmTestPaperPreview.h"

#include "AppContext.h"
#include "DbError.h"
#include "PaperWindowFrame.h"
#include "Prompt.h"
#include "QuestionGrid.h"
#include "TextHelpers.h"
#include "clsTestPaperPreview.h"
#include "frmShowQuestionDetail.h"
#include "modLanguage.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QPushButton>
#include <QTableWidget>
#include <functional>

namespace {

// drawLayout reads cells 0 to 13 of each layout row, so a row must supply at least this many.
constexpr int kColumns = 14;
constexpr int kRowDataRole = Qt::UserRole + 1;

} // namespace

frmTestPaperPreview::frmTestPaperPreview(QWidget *parent) : QWidget(parent)
{
    PaperWindowFrame::setUpWindow(this, QStringLiteral("frmTestPaperPreview"), QStringLiteral("Preview Testpaper"));

    vsflxGrid = new QTableWidget(this);
    vsflxGrid->setObjectName(QStringLiteral("vsflxGrid"));
    vsflxGrid->setColumnCount(kColumns);
    vsflxGrid->setRowCount(1);
    vsflxGrid->horizontalHeader()->hide();
    vsflxGrid->verticalHeader()->hide();
    vsflxGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vsflxGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    vsflxGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    vsflxGrid->setWordWrap(true);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    vsflxGrid->setFont(font);
    vsflxGrid->setColumnWidth(0, TwipsToPixels(500));
    for (int col = 1; col < kColumns; ++col)
        vsflxGrid->setColumnWidth(col, TwipsToPixels(900));
    connect(vsflxGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openRow(row); });

    // The bar and its label are children of the grid, so they float over the cells and their
    // positions are in grid coordinates.
    Pb = new QProgressBar(vsflxGrid);
    Pb->setObjectName(QStringLiteral("Pb"));
    Pb->hide();
    lblProgressPer = new QLabel(QStringLiteral("100%"), vsflxGrid);
    lblProgressPer->setObjectName(QStringLiteral("lblProgressPer"));
    lblProgressPer->hide();

    tdbctnSta = PaperWindowFrame::bottomBar(this, QStringLiteral("tdbctnSta"));
    Label1 = new QLabel(modLanguage::GetMessageText(QStringLiteral("frmTestPaperPreview"), QStringLiteral("DoubleClickHint")), tdbctnSta);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The row is given the addresses of the button members and fills them in, so the buttons can
    // be used only after this call.
    tdbctnButton = PaperWindowFrame::buttonRow(tdbctnSta, QStringLiteral("tdbctnButton"),
                                               {{&cmdPrevious, "cmdPrevious", "Previous"},
                                                {&cmdNext, "cmdNext", "Next"},
                                                {&cmdExit, "cmdExit", "Close"}},
                                               QSize(TwipsToPixels(1215), TwipsToPixels(375)), 6);
    cmdPrevious->hide();
    cmdNext->hide();
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);

    // Caption and button texts from the catalogue; the grid has no headings.
    setWindowTitle(modLanguage::GetFormCaption(objectName()));
    modLanguage::ApplyButtonTexts(this);
    // Comes last because it dereferences the grid, both bars, the hint and the progress controls
    // created above.
    layoutControls();
}

frmTestPaperPreview::~frmTestPaperPreview() = default;

bool frmTestPaperPreview::ShowMe(const QString &, const QVariantList &)
{
    show();
    setFocus();
    return false;
}

frmTestPaperPreview *frmTestPaperPreview::OpenPaper(const QString &paperNo)
{
    auto *preview = qobject_cast<frmTestPaperPreview *>(FormRegistry::instance().load(QStringLiteral("frmTestPaperPreview")));
    if (!preview)
        return nullptr;
    preview->g_TestPaperNo = paperNo;
    // The window is shown before the fill so that the progress bar is on screen while the layout
    // runs.
    preview->ShowMe(QStringLiteral("Preview"), {});
    preview->Pb->show();
    preview->lblProgressPer->setText(QStringLiteral("0%"));
    preview->lblProgressPer->show();
    // The destructor runs on a normal return and also when g_FillGrid throws, so the progress
    // controls cannot stay visible over the grid.
    struct HideProgress {
        frmTestPaperPreview *window;
        ~HideProgress()
        {
            window->Pb->hide();
            window->lblProgressPer->hide();
            window->lblProgressPer->setText(QStringLiteral("0%"));
        }
    } hide{preview};
    preview->g_FillGrid(preview->Pb, preview->lblProgressPer);
    return preview;
}

void frmTestPaperPreview::setSource(std::unique_ptr<PaperPreviewSource> source)
{
    // The layout object exists only from the first fill on. A source handed over earlier waits in
    // m_pendingSource until g_FillGrid creates the object.
    if (m_Preview)
        m_Preview->setSource(std::move(source));
    else
        m_pendingSource = std::move(source);
}

bool frmTestPaperPreview::g_FillGrid(QProgressBar *ctrlProgressBar, QLabel *ctrlLabel)
{
    // Created once and reused by later fills. The waiting source has to be passed on before
    // DataSource reads the paper.
    if (!m_Preview) {
        m_Preview = std::make_unique<clsTestPaperPreview>();
        if (m_pendingSource)
            m_Preview->setSource(std::move(m_pendingSource));
    }
    m_Preview->setTestpaperNo(g_TestPaperNo);
    m_Preview->DataSource();
    clsTestPaperPreview::Progress progress;
    if (ctrlProgressBar) {
        progress = [ctrlProgressBar, ctrlLabel](int value, int maximum) {
            ctrlProgressBar->setMinimum(0);
            ctrlProgressBar->setMaximum(maximum);
            ctrlProgressBar->setValue(value);
            if (ctrlLabel) {
                // The fraction is cut, not rounded: 3 of 8 gives 37.5 and shows as "37%".
                ctrlLabel->setText(QString::number(int(float(value) / float(maximum) * 100)) + QLatin1Char('%'));
                // setText only schedules a paint for the event loop, which gets no turn inside
                // this callback; repaint draws the new figure at once.
                ctrlLabel->repaint();
            }
        };
    }
    // A paper without questions leaves the grid as it was; a stop at a missing type shows the
    // questions laid out before it.
    if (m_Preview->rows()->recordCount() == 0)
        return false;
    m_Preview->PreviewTestPaper(progress);
    drawLayout();
    return false;
}

void frmTestPaperPreview::drawLayout()
{
    QTableWidget *grid = vsflxGrid;
    grid->setUpdatesEnabled(false);
    grid->clearSpans();
    // Shrinking to row 0 deletes the previous paper's items. Pictures and hidden keys are set
    // below only where the new layout has them, so old ones would otherwise stay behind.
    grid->setRowCount(1);
    const QList<PaperPreviewRow> &rows = m_Preview->layout();
    grid->setRowCount(1 + int(rows.size()));
    const QColor windowColour = palette().color(QPalette::Base);
    const QFont gridFont = grid->font();
    for (int i = 0; i < rows.size(); ++i) {
        const PaperPreviewRow &r = rows.at(i);
        const int row = i + 1;
        QFont font = gridFont;
        font.setBold(r.bold);
        // A size of 0 keeps the grid's own font size; column 0 keeps the plain grid font whatever
        // the row asks for.
        if (r.fontSize > 0)
            font.setPointSizeF(r.fontSize);
        int tallest = 0;
        for (int col = 0; col < kColumns; ++col) {
            const PaperPreviewCell &c = r.cells.at(col);
            QTableWidgetItem *item = QuestionGrid::cell(grid, row, col);
            item->setText(c.text);
            item->setFont(col == 0 ? gridFont : font);
            if (c.hasPicture()) {
                item->setData(Qt::DecorationRole, QPixmap::fromImage(c.picture));
                item->setData(QuestionGrid::PictureKeyRole, QString::number(c.picture.cacheKey()));
                tallest = qMax(tallest, c.picture.height());
            }
            if (r.windowBackground && col >= QuestionGrid::FirstCell)
                item->setBackground(windowColour);
        }
        if (!r.rowData.isEmpty())
            QuestionGrid::cell(grid, row, 0)->setData(kRowDataRole, r.rowData);
        if (r.merged)
            QuestionGrid::mergeRow(grid, row);
        if (r.kind == PaperPreviewRow::Choices) {
            // Columns 2, 4 up to 12 become narrow letter columns and 3, 5 up to 13 wide text
            // columns. A width belongs to the whole table, so one row of choices changes the
            // wrapping of the other rows too.
            for (int col = 2; col < kColumns; col += 2) {
                grid->setColumnWidth(col, TwipsToPixels(400));
                grid->setColumnWidth(col + 1, TwipsToPixels(2000));
            }
        }
        // A picture row is never lower than its picture, so the whole picture shows.
        if (r.heightTwips > 0)
            grid->setRowHeight(row, qMax(TwipsToPixels(r.heightTwips), tallest + 2));
    }
    // A question's line and its answer are as high as their text, wrapped over the cells they
    // span (the letter columns of the choices are narrow, so one cell's own wrapping is no measure).
    for (int i = 0; i < rows.size(); ++i) {
        // This needs a second pass: a row of choices further down may still change the column
        // widths, and with them the height of a question line above it.
        const PaperPreviewRow &r = rows.at(i);
        if (r.heightTwips == 0 && (r.kind == PaperPreviewRow::QuestionLine || r.kind == PaperPreviewRow::Answer))
            grid->setRowHeight(i + 1, textRowHeight(i + 1));
    }
    // The fixed row 0 stays empty and takes no room: the paper starts at the top of the grid.
    grid->setRowHidden(0, true);
    grid->setUpdatesEnabled(true);
}

int frmTestPaperPreview::textRowHeight(int row) const
{
    QTableWidget *grid = vsflxGrid;
    // The default row height is the lower limit, so a row with blank text keeps a normal height.
    const int lowest = grid->verticalHeader()->defaultSectionSize();
    int tallest = lowest;
    // The margin Qt's item delegate leaves on each side of a text, so the measured width matches
    // the drawn one.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    for (int col = QuestionGrid::FirstCell; col <= QuestionGrid::LastCell;) {
        // The loop steps by whole spans, so cells covered by a merge are not measured. The minimum
        // of 1 keeps it moving forward.
        const int span = qMax(1, grid->columnSpan(row, col));
        const QTableWidgetItem *item = grid->item(row, col);
        if (item && !item->text().trimmed().isEmpty()) {
            int width = 0;
            for (int c = col; c < col + span; ++c)
                width += grid->columnWidth(c);
            const QFontMetrics metrics(item->font());
            // The rectangle is 1048576 pixels high, so only its width limits the text. With a
            // width of 300 and a margin of 3, the text wraps at 294; if it is then 40 high, the
            // row needs 40 + 6 + 2 = 48.
            const QRect text = metrics.boundingRect(QRect(0, 0, qMax(1, width - 2 * margin), 1 << 20),
                                                    Qt::TextWordWrap, item->text());
            tallest = qMax(tallest, text.height() + 2 * margin + 2);
        }
        col += span;
    }
    return tallest;
}

QString frmTestPaperPreview::rowData(int row) const
{
    // Row 0 and rows outside the table have no item and give an empty string, which openRow
    // ignores.
    const QTableWidgetItem *item = vsflxGrid->item(row, 0);
    return item ? item->data(kRowDataRole).toString() : QString();
}

void frmTestPaperPreview::openRow(int row)
{
    const QString data = rowData(row);
    if (data.isEmpty())
        return;
    // "1|6|000012" gives parent node "1", type "6" and question "000012"; with fewer than three
    // parts nothing opens.
    const QStringList parts = data.split(QLatin1Char('|'));
    if (parts.size() < 3)
        return;
    frmShowQuestionDetail detail(this);
    detail.g_ParentNode = parts.at(0);
    detail.g_QuestionTypeNo = parts.at(1);
    detail.g_QuestionNo = parts.at(2);
    // The hook runs when the three keys are set but before the question is loaded, and exec then
    // blocks until the viewer closes.
    if (beforeDetailShown)
        beforeDetailShown(&detail);
    detail.g_ShowDetail();
    detail.exec();
}

void frmTestPaperPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void frmTestPaperPreview::layoutControls()
{
    // The grid and the bottom bar are placed first because the positions below are taken from
    // their sizes. In a grid of 800 by 600 the bar starts at 200, 290 and is 400 wide, and the
    // label follows at 605.
    PaperWindowFrame::place(this, vsflxGrid, tdbctnSta, tdbctnButton);
    Label1->setGeometry(6, 0, qMax(0, width() / 2), tdbctnSta->height());
    Pb->setGeometry(vsflxGrid->width() / 4, vsflxGrid->height() / 2 - 10, vsflxGrid->width() / 2, 20);
    lblProgressPer->adjustSize();
    lblProgressPer->move(Pb->geometry().right() + 6, Pb->y());
}
