/*
 * Builds the updater's fixed-size dialog and ties it to an UpdateFlow, which holds the component
 * list and does the work. Signals from the flow refill the list, refresh single rows and drive the
 * status line, the progress bar and the enabled state; ticks and button presses go back as direct
 * calls. A list row and its component share the same index, and both directions depend on that.
 * Next, Cancel, Escape and closing the window can all lead to ended(), which leaves quitting to
 * whoever listens.
 */
#include "frmMain.h"
#include "UpdateFlow.h"
#include "UpdaterTexts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

using UpdaterTexts::text;

namespace {
// The layout is laid out in twips of the original design; 15 twips make a pixel at 96 dpi.
QRect twips(int left, int top, int width, int height)
{
    // The division is on integers and drops any remainder. The Next button's 3000, 3870, 1485, 435
    // become 200, 258, 99, 29 pixels.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}
// The order must match the header labels in the constructor and the strings given to each item in
// fillList().
enum Column { ColComponent, ColVersion, ColProgress, ColDescription, ColPackage };
} // namespace

// The child widgets belong to the dialog and go with it, but the flow is only borrowed and must
// outlive the window. Texts are read once here, so a later change of code page does not relabel
// the window.
frmMain::frmMain(UpdateFlow *flow, QWidget *parent) : QDialog(parent), m_flow(flow)
{
    setObjectName("frmMain");
    setWindowTitle(text("Caption"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(6210 / 15, 4365 / 15);

    auto *image = new QLabel(this);
    image->setObjectName("Image1");
    image->setGeometry(twips(120, 150, 1440, 3600));
    // A theme without this icon yields a null pixmap, and the area simply stays blank.
    image->setPixmap(QIcon::fromTheme("system-software-update").pixmap(64, 64));
    image->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto *label1 = new QLabel(text("ListHeading"), this);
    label1->setObjectName("Label1");
    label1->move(1710 / 15, 150 / 15);

    lstUpdateList = new QTreeWidget(this);
    lstUpdateList->setObjectName("lstUpdateList");
    lstUpdateList->setGeometry(twips(1710, 390, 4395, 1365));
    lstUpdateList->setRootIsDecorated(false);
    lstUpdateList->setColumnCount(5);
    lstUpdateList->setHeaderLabels({text("ColumnComponent"), text("ColumnVersion"), text("ColumnProgress"), QString(), QString()});
    // The three visible columns come to 166 + 76 + 43 = 285 pixels, which fits the tree's width of
    // 293.
    lstUpdateList->setColumnWidth(ColComponent, 2500 / 15);
    lstUpdateList->setColumnWidth(ColVersion, 1140 / 15);
    lstUpdateList->setColumnWidth(ColProgress, 650 / 15);
    // Hidden, but still filled: the selection handler below reads the description from here.
    lstUpdateList->setColumnHidden(ColDescription, true);
    lstUpdateList->setColumnHidden(ColPackage, true);
    lstUpdateList->headerItem()->setTextAlignment(ColVersion, Qt::AlignCenter);
    lstUpdateList->headerItem()->setTextAlignment(ColProgress, Qt::AlignRight | Qt::AlignVCenter);

    auto *label2 = new QLabel(text("DescHeading"), this);
    label2->setObjectName("Label2");
    label2->move(1710 / 15, 1770 / 15);

    txtDesc = new QPlainTextEdit(this);
    txtDesc->setObjectName("txtDesc");
    txtDesc->setReadOnly(true);
    txtDesc->setGeometry(twips(1710, 2010, 4395, 855));

    auto *rule1 = new QFrame(this);
    rule1->setFrameShape(QFrame::HLine);
    rule1->setGeometry(twips(1710, 2970, 4395, 45));

    lblInfo = new QLabel(text("Ready"), this);
    lblInfo->setObjectName("lblInfo");
    lblInfo->setGeometry(twips(1710, 3090, 4395, 255));

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(twips(1710, 3360, 4395, 285));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    auto *rule2 = new QFrame(this);
    rule2->setFrameShape(QFrame::HLine);
    rule2->setGeometry(twips(1710, 3720, 4395, 45));

    chkOpen = new QCheckBox(text("OpenAfter"), this);
    chkOpen->setObjectName("chkOpen");
    chkOpen->setGeometry(twips(120, 3930, 2085, 270));
    // Set before the signal is connected, so the flow is not told; it matches the flow's own
    // initial value of true.
    chkOpen->setChecked(true);

    cmdNext = new QPushButton(text("Next"), this);
    cmdNext->setObjectName("cmdNext");
    cmdNext->setGeometry(twips(3000, 3870, 1485, 435));
    cmdNext->setDefault(true);

    cmdCancel = new QPushButton(text("Cancel"), this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setGeometry(twips(4590, 3870, 1485, 435));

    connect(m_flow, &UpdateFlow::listChanged, this, &frmMain::fillList);
    connect(m_flow, &UpdateFlow::componentChanged, this, &frmMain::updateRow);
    connect(m_flow, &UpdateFlow::statusChanged, lblInfo, &QLabel::setText);
    // The range has to come first, because QProgressBar ignores a value outside its current range:
    // 150 of 300 would be lost while the maximum is still 100. A maximum of 0 shows the moving
    // busy bar.
    connect(m_flow, &UpdateFlow::progressChanged, this, [this](int value, int maximum) {
        ProgressBar1->setRange(0, maximum);
        ProgressBar1->setValue(value);
    });
    // Cancel stays enabled, since it is the way to stop a running download.
    connect(m_flow, &UpdateFlow::busyChanged, this, [this](bool busy) {
        lstUpdateList->setEnabled(!busy);
        cmdNext->setEnabled(!busy);
    });
    // The item is null when nothing is current, for instance once the list is emptied.
    connect(lstUpdateList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        txtDesc->setPlainText(item ? item->text(ColDescription) : QString());
    });
    // itemChanged fires for text changes as well as ticks, so progress updates are filtered out by
    // column and fillList()'s own changes by m_filling.
    connect(lstUpdateList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (!m_filling && column == ColComponent)
            m_flow->setTicked(lstUpdateList->indexOfTopLevelItem(item), item->checkState(ColComponent) == Qt::Checked);
    });
    connect(chkOpen, &QCheckBox::toggled, m_flow, &UpdateFlow::setOpenAfterUpdate);
    connect(cmdNext, &QPushButton::clicked, this, &frmMain::cmdNext_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmMain::cmdCancel_Click);
    // Shows whatever the flow already holds, as a listChanged emitted before the connection above
    // would have been missed.
    fillList();
}

// Rebuilds all rows from the flow's components. Ticks survive because they are read back from
// there, but the selection returns to the first row.
void frmMain::fillList()
{
    m_filling = true;
    lstUpdateList->clear();
    const auto &components = m_flow->components();
    for (const UpdateComponent &c : components) {
        // Passing the tree as parent appends the row and gives the tree ownership; the next
        // clear() deletes it, so item pointers must not be kept across a refill.
        auto *item = new QTreeWidgetItem(lstUpdateList, {c.name, c.version, c.progressText, c.description, c.package});
        item->setData(ColComponent, Qt::UserRole, c.key);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ColComponent, c.ticked ? Qt::Checked : Qt::Unchecked);
        item->setTextAlignment(ColVersion, Qt::AlignCenter);
        item->setTextAlignment(ColProgress, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Selecting the first row fills the description through the selection handler, which m_filling
    // does not block.
    if (lstUpdateList->topLevelItemCount() > 0)
        lstUpdateList->setCurrentItem(lstUpdateList->topLevelItem(0));
    else
        txtDesc->clear();
    m_filling = false;
}

// Copies only the progress text. A row that the list or the components lack, such as -1, is
// ignored.
void frmMain::updateRow(int row)
{
    QTreeWidgetItem *item = lstUpdateList->topLevelItem(row);
    if (item && row < m_flow->components().size())
        item->setText(ColProgress, m_flow->components().at(row).progressText);
}

// Returns only when the run is over; the flow's signals update the window meanwhile. Idle keeps
// the window open for another try. After a cancelled download ended() may be emitted twice, here
// and by the cancel handler, so listeners must accept repeats.
void frmMain::cmdNext_Click()
{
    const UpdateFlow::Outcome outcome = m_flow->next();
    if (outcome != UpdateFlow::Outcome::Idle)
        emit ended();
}

void frmMain::cmdCancel_Click()
{
    // The flow is stopped before ended() is announced, so a download is already told to end when
    // the listener reacts.
    m_flow->cancel();
    emit ended();
}

// Escape arrives here. QDialog's version would hide the dialog without emitting ended(), leaving
// the listener uninformed.
void frmMain::reject()
{
    cmdCancel_Click();
}

// Does not call the base handler: that would go through reject() and, finding the dialog still
// visible, refuse the close.
void frmMain::closeEvent(QCloseEvent *event)
{
    m_flow->cancel();
    emit ended();
    event->accept();
}
