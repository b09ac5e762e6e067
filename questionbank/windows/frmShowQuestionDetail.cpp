/*
 * Shows one question in a read-only grid with a Close button below it. The constructor prepares
 * the columns and the heading row; g_ShowDetail then passes the three public keys to a
 * clsShowQuestionDetail, which fills the grid. Changing a key has no effect on the grid until
 * g_ShowDetail is called again.
 */
#include "frmShowQuestionDetail.h"

#include "QuestionDetailSource.h"
#include "TextHelpers.h"
#include "clsShowQuestionDetail.h"
#include "modLanguage.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

namespace {
constexpr int GridColumns = 14;
// Column widths in twips. A column added to GridColumns without a width here would get width 0.
const int DesignWidths[GridColumns] = {255, 675, 615, 2205, 900, 1185, 900, 900, 900, 900, 900, 900, 900, 900};
} // namespace

frmShowQuestionDetail::frmShowQuestionDetail(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmShowQuestionDetail"));
    resize(TwipsToPixels(9480), TwipsToPixels(7170));

    flxGrid = new QTableWidget(this);
    flxGrid->setObjectName(QStringLiteral("flxGrid"));
    flxGrid->setColumnCount(GridColumns);
    flxGrid->setRowCount(1);
    flxGrid->horizontalHeader()->hide();
    flxGrid->verticalHeader()->hide();
    flxGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flxGrid->setWordWrap(true);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    flxGrid->setFont(font);
    for (int col = 0; col < GridColumns; ++col)
        flxGrid->setColumnWidth(col, TwipsToPixels(DesignWidths[col]));
    // The top row and the left column are fixed: they look like headings.
    const QColor fixed = palette().color(QPalette::Button);
    for (int col = 0; col < GridColumns; ++col) {
        auto *item = new QTableWidgetItem;
        item->setBackground(fixed);
        // Enabled only: heading cells can be neither selected nor edited.
        item->setFlags(Qt::ItemIsEnabled);
        flxGrid->setItem(0, col, item);
    }

    cmdExit = new QPushButton(QStringLiteral("Close"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->resize(TwipsToPixels(1365), TwipsToPixels(435));
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);

    // The window's own load steps: caption, grid headings, button caption.
    setWindowTitle(modLanguage::GetFormCaption(objectName()));
    modLanguage::ApplyQuestionGridTexts(objectName(), flxGrid);
    modLanguage::ApplyButtonTexts(this);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    layoutControls();
}

// Defined here because the header only declares the classes behind the two unique_ptr members, and
// deleting them needs the full types.
frmShowQuestionDetail::~frmShowQuestionDetail() = default;

// The source is moved out when the first g_ShowDetail creates m_ShowDetail, so one set later is
// never used.
void frmShowQuestionDetail::setSource(std::unique_ptr<QuestionDetailSource> source)
{
    m_pendingSource = std::move(source);
}

void frmShowQuestionDetail::g_ShowDetail()
{
    // Created once and kept, so later calls fill the grid through the same object.
    if (!m_ShowDetail)
        m_ShowDetail = std::make_unique<clsShowQuestionDetail>(std::move(m_pendingSource));
    m_ShowDetail->setParentNo(g_ParentNode);
    m_ShowDetail->setQuestionno(g_QuestionNo);
    m_ShowDetail->setQuestionTypeNo(g_QuestionTypeNo);
    m_ShowDetail->FillGrid(flxGrid);
}

void frmShowQuestionDetail::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutControls();
}

void frmShowQuestionDetail::layoutControls()
{
    // With a window 600 high and a button 29 high, the grid gets 571 and the button starts at 571,
    // flush with the right edge.
    const int w = width(), h = height();
    const int bh = cmdExit->height(), bw = cmdExit->width();
    // The grid fills the width; it gets the height left above the button, and keeps its height
    // when there is none.
    if (h - bh > 0)
        flxGrid->setGeometry(0, 0, w, h - bh);
    else
        flxGrid->setGeometry(0, 0, w, flxGrid->height());
    cmdExit->move(w - bw, h - bh);
}
