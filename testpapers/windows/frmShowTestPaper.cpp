/*
 * Lists the test papers in a read-only grid and starts the work on the current one, such as
 * editing, deleting, previewing or exporting it. The record class holds the rows and knows the
 * current paper; a model carries its row set to the grid, and the count it signals decides which
 * buttons are enabled. Buttons, grid keys and the status words of ShowMe lead to the same methods,
 * so those methods check their own preconditions. Other windows are mostly opened by name through
 * the registry. During an export a busy flag and the paper's number keep that paper from deletion
 * and this window from closing.
 */
#include "frmShowTestPaper.h"

#include "AppContext.h"
#include "DbError.h"
#include "GridHelpers.h"
#include "MessageSource.h"
#include "PaperWindowFrame.h"
#include "Prompt.h"
#include "RecordSetModel.h"
#include "TextHelpers.h"
#include "clsQuery.h"
#include "clsShowTestPaper.h"
#include "frmTestPaperPreview.h"
#include "modLanguage.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextEdit>
#include <functional>

namespace {

// One key serves the caption, the grid's column texts, the messages, the query and the error
// titles, so a change here must be matched wherever those are stored.
const QString kWindow = QStringLiteral("frmShowTestPaper");

// The list's dates in one form, the long date form: the build date without its time of day, the
// valid and invalid times with theirs when they have one.
class LongDateDelegate : public QStyledItemDelegate {
public:
    LongDateDelegate(bool withTime, QObject *parent) : QStyledItemDelegate(parent), m_withTime(withTime) {}
    // Only the displayed text is changed here; the model's value stays as it is. Text that gives
    // no valid date is shown unchanged.
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        const QDateTime when = DateTimeFromText(NzText(value));
        if (!when.isValid())
            return NzText(value);
        QString shown = when.date().toString(QStringLiteral("yyyy年M月d日"));
        // Midnight counts as having no time: 2024-03-05 08:30 is shown as "2024年3月5日 08:30", while
        // 2024-03-05 00:00 ends after the day.
        if (m_withTime && when.time() != QTime(0, 0))
            shown += when.time().toString(QStringLiteral(" HH:mm"));
        return shown;
    }

private:
    bool m_withTime;
};

FormRegistry &registry()
{
    return FormRegistry::instance();
}

} // namespace

frmShowTestPaper::frmShowTestPaper(QWidget *parent) : QWidget(parent)
{
    PaperWindowFrame::setUpWindow(this, kWindow, modLanguage::GetFormCaption(kWindow));

    tdbctnMain = new QFrame(this);
    tdbctnMain->setObjectName(QStringLiteral("tdbctnMain"));
    // The export's scratch boxes lie behind the grid.
    rtxtTest = new QTextEdit(tdbctnMain);
    rtxtTest->setObjectName(QStringLiteral("rtxtTest"));
    rtf = new QTextEdit(tdbctnMain);
    rtf->setObjectName(QStringLiteral("rtf"));
    RTFCE = new QTextEdit(tdbctnMain);
    RTFCE->setObjectName(QStringLiteral("RTFCE"));
    for (QTextEdit *scratch : {rtxtTest, rtf, RTFCE})
        scratch->hide();
    tdbGrid = new QTableView(tdbctnMain);
    tdbGrid->setObjectName(QStringLiteral("tdbGrid"));
    tdbGrid->setItemDelegateForColumn(2, new LongDateDelegate(true, tdbGrid));   // ValidTime
    tdbGrid->setItemDelegateForColumn(3, new LongDateDelegate(true, tdbGrid));   // InvalidTime
    tdbGrid->setItemDelegateForColumn(7, new LongDateDelegate(false, tdbGrid));  // BuildDate

    tdbctnTip = new QFrame(tdbctnMain);
    tdbctnTip->setObjectName(QStringLiteral("tdbctnTip"));
    tdbctnTip->setFrameShape(QFrame::StyledPanel);
    tdbctnTip->setFixedHeight(TwipsToPixels(420));
    lblQuestionCount = new QLabel(QStringLiteral("Count:"), tdbctnTip);
    lblQuestionCount->setObjectName(QStringLiteral("lblQuestionCount"));
    txtCount = new QLineEdit(tdbctnTip);
    txtCount->setObjectName(QStringLiteral("txtCount"));
    txtCount->setEnabled(false);
    txtCount->setStyleSheet(QStringLiteral("background-color: #E0E0E0;"));
    Pb = new QProgressBar(tdbctnTip);
    Pb->setObjectName(QStringLiteral("Pb"));
    Pb->hide();
    lblProgressPer = new QLabel(QStringLiteral("100%"), tdbctnTip);
    lblProgressPer->setObjectName(QStringLiteral("lblProgressPer"));
    lblProgressPer->hide();

    tdbctnSta = PaperWindowFrame::bottomBar(this, QStringLiteral("tdbctnSta"));
    // The row receives the addresses of the button members and sets them, so it has to run before
    // the connects below and before RecordCountChange, which use those pointers.
    tdbctnBtn = PaperWindowFrame::buttonRow(
        tdbctnSta, QStringLiteral("tdbctnBtn"),
        {{&cmdPreview, "cmdPreview", "Preview"},
         {&cmdImport, "cmdImport", "Import"},
         {&cmdExport, "cmdExport", "Export"},
         {&cmdNew, "cmdNew", "AddNew"},
         {&cmdModify, "cmdModify", "Modify", false},
         {&cmdDelete, "cmdDelete", "Delete"},
         {&cmdRefresh, "cmdRefresh", "Refresh"},
         {&cmdQuery, "cmdQuery", "Query"},
         {&cmdExit, "cmdExit", "Close"}},
        QSize(TwipsToPixels(1095), TwipsToPixels(375)), 4);

    // Load: the record class, the grid's look and kept widths, the texts of the catalogue.
    m_TestPaper = new clsShowTestPaper(this);
    // Connected before any rows are asked for, so that count changes from later filters and
    // deletions reach the buttons and the count box.
    connect(m_TestPaper, &clsShowTestPaper::RecordCountChange, this, &frmShowTestPaper::RecordCountChange);
    m_model = new RecordSetModel(m_TestPaper->rowSet(), this);
    m_model->setReadOnly(true);
    // The order here fixes the column numbers, counted from 0. The date delegates above are set on
    // 2, 3 and 7, so a column inserted or moved before them means changing those numbers too.
    m_model->setColumns({{QStringLiteral("TestPaperNo")}, {QStringLiteral("TestPaperName")}, {QStringLiteral("ValidTime")},
                         {QStringLiteral("InvalidTime")}, {QStringLiteral("TT")}, {QStringLiteral("TatolScore")},
                         {QStringLiteral("PassScore")}, {QStringLiteral("BuildDate")}, {QStringLiteral("Builder")},
                         {QStringLiteral("Remark")}});
    m_model->attachView(tdbGrid);
    GridHelpers::GridStyle style;
    style.allowAddNew = style.allowDelete = style.allowUpdate = style.emptyRows = false;
    style.rowSelectors = style.alternateRows = style.wrapText = true;
    style.markingStyle = 3;
    // A sort chosen in the grid is passed to the record class, which owns the rows; the view does
    // not reorder them by itself.
    GridHelpers::SetUpListGrid(tdbGrid, kWindow, [this](const QString &sort) { m_TestPaper->Sort(sort); }, style);
    tdbGrid->installEventFilter(this);

    setWindowTitle(modLanguage::GetFormCaption(kWindow));
    // Each group of texts is applied in its own try, so a failure in one neither skips the others
    // nor ends the constructor; the controls concerned then keep the texts they already have.
    const auto attempt = [](const std::function<void()> &apply) {
        try {
            apply();
        } catch (const std::exception &) {
        }
    };
    attempt([this] { modLanguage::ApplyGridColumnTexts(kWindow, tdbGrid); });
    attempt([this] { modLanguage::ApplyLabelTexts(this); });
    attempt([this] { modLanguage::ApplyButtonTexts(this); });

    // The handlers that test m_busy do nothing during an export. Delete and export are connected
    // without the test because DeleteRecord and ExportPaper look at the flag themselves.
    connect(cmdNew, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            NewRecord();
    });
    connect(cmdModify, &QPushButton::clicked, this, [this] { ModifyRecord(); });
    // A double click opens the paper for editing, as Enter does.
    connect(tdbGrid, &QTableView::doubleClicked, this, [this] { ModifyRecord(); });
    // A deleted paper leaves the list in memory: the list keeps its place, its order and its query.
    connect(cmdDelete, &QPushButton::clicked, this, [this] { DeleteRecord(); });
    connect(cmdQuery, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            Query();
    });
    connect(cmdPreview, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            Preview();
    });
    connect(cmdImport, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            ImportPapers();
    });
    connect(cmdExport, &QPushButton::clicked, this, [this] { ExportPaper(); });
    connect(cmdRefresh, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            Refresh();
    });
    connect(cmdExit, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            close();
    });
    // The papers of another database (or of one restored) are read again.
    connect(&registry(), &FormRegistry::databaseChanged, this, [this] {
        if (!m_busy)
            Refresh();
    });
    // Called by hand because no count has been signalled to this window yet: with 0 rows, modify,
    // delete, preview and export start disabled and the box shows 0.
    RecordCountChange(0);
    layoutControls();
}

frmShowTestPaper::~frmShowTestPaper() = default;

// An exception whose description comes out empty is passed over without a message. Otherwise the
// title names the window and the routine, as in "frmShowTestPaper.Refresh" after the application
// title.
void frmShowTestPaper::showError(const QString &routine, const std::exception &e)
{
    const QString description = describe(e);
    if (!description.isEmpty())
        Prompt::critical(description, g_AppTitle + kWindow + QLatin1Char('.') + routine, this);
}

// The status word is matched without regard to case, and an unknown one only brings the count up
// to date. Only "list" shows this window and reads params; the other words act on the current
// paper or open another window. Standard exceptions end here as a message, and the result is false
// in every case, so a caller cannot read success from it.
bool frmShowTestPaper::ShowMe(const QString &status, const QVariantList &params)
{
    const QString word = status.toLower();
    try {
        if (word == QLatin1String("list")) {
            show();
            activateWindow();
            tdbGrid->setFocus();
            BindGrid();
            // The first parameter is a filter condition; without parameters the condition is
            // empty, the same one Refresh passes.
            m_TestPaper->Filter(params.isEmpty() ? QString() : params.first().toString().trimmed());
        } else if (word == QLatin1String("new")) {
            NewRecord();
        } else if (word == QLatin1String("modify")) {
            ModifyRecord();
        } else if (word == QLatin1String("delete")) {
            DeleteRecord();
        } else if (word == QLatin1String("query")) {
            Query();
        } else if (word == QLatin1String("preview")) {
            Preview();
        } else if (word == QLatin1String("import")) {
            ImportPapers();
        } else if (word == QLatin1String("export")) {
            ExportPaper();
        }
    } catch (const std::exception &e) {
        showError(QStringLiteral("ShowMe"), e);
    }
    // Read again after every word, also after a failed one, so that the buttons and m_count agree
    // with the rows really held.
    RecordCountChange(m_TestPaper->RecordCount());
    return false;
}

// Serves as the slot for the record class's signal and is also called directly. The count kept
// here is what ModifyRecord, DeleteRecord, Preview and ExportPaper test before they touch the
// current paper. A negative count, say -1, disables the row buttons and is shown as 0.
void frmShowTestPaper::RecordCountChange(int count)
{
    m_count = count;
    const bool rows = count > 0;
    cmdModify->setEnabled(rows);
    cmdDelete->setEnabled(rows);
    cmdPreview->setEnabled(rows);
    // Import and export belong to the Word exchange: they stay off until it registers its windows.
    cmdExport->setEnabled(rows && registry().hasClass(QStringLiteral("frmExport")));
    cmdImport->setEnabled(registry().hasClass(QStringLiteral("frmImport")));
    // Independent of the rows, so a first paper can be started from an empty list.
    cmdNew->setEnabled(registry().hasClass(QStringLiteral("frmNewTestPaper")));
    txtCount->setText(QString::number(qMax(0, count)));
}

void frmShowTestPaper::BindGrid()
{
    m_TestPaper->DataSource();
    // The row set is fetched after DataSource has run, so the model gets the one the record class
    // holds by then.
    m_model->setRowSet(m_TestPaper->rowSet());
}

void frmShowTestPaper::NewRecord()
{
    // The wizard starts from its own defaults: it is loaded and shown, not asked to open a mode.
    if (QWidget *wizard = registry().load(QStringLiteral("frmNewTestPaper"))) {
        wizard->show();
        wizard->activateWindow();
        wizard->setFocus();
    }
}

// Enter and a double click arrive here even when the button is disabled, hence the test of the
// count and of the paper number.
void frmShowTestPaper::ModifyRecord()
{
    if (m_count <= 0)
        return;
    const QString no = m_TestPaper->currentPaperNo();
    if (!no.isEmpty() && registry().hasClass(QStringLiteral("frmEditTestPaper")))
        registry().ShowMe(QStringLiteral("frmEditTestPaper"), QStringLiteral("Modify"), {no});
}

// During an export only the paper being exported is held back: with "12" exporting, "15" can still
// be deleted. Returns the record class's own answer, or false when nothing was tried.
bool frmShowTestPaper::DeleteRecord()
{
    if (m_count <= 0)
        return false;
    // The paper being exported stays until its document is written.
    if (m_busy && m_TestPaper->currentPaperNo() == m_exportingNo) {
        Prompt::information(modLanguage::GetMessageText(kWindow, QStringLiteral("TestPaperExporting")),
                            MessageSource::sharedText(QStringLiteral("InformationFormCaption")),
                            this);
        return false;
    }
    return m_TestPaper->Delete();
}

// The dialog hands its finished condition to the callback, which filters the list with it. The
// three fields named here are queried as dates.
void frmShowTestPaper::Query()
{
    clsQuery::ShowQuery(this, kWindow, m_TestPaper->rowSet(),
                        [this](const QString &condition) { m_TestPaper->Filter(condition); },
                        {{QStringLiteral("BuildDate"), clsQuery::FieldKind::Date},
                         {QStringLiteral("ValidTime"), clsQuery::FieldKind::Date},
                         {QStringLiteral("InvalidTime"), clsQuery::FieldKind::Date}});
}

void frmShowTestPaper::Preview()
{
    if (m_count <= 0)
        return;
    // Caught here because a click on the button does not pass through the try in ShowMe.
    try {
        frmTestPaperPreview::OpenPaper(m_TestPaper->currentPaperNo());
    } catch (const std::exception &e) {
        showError(QStringLiteral("Preview"), e);
    }
}

void frmShowTestPaper::ImportPapers()
{
    if (registry().hasClass(QStringLiteral("frmImport")))
        registry().ShowMe(QStringLiteral("frmImport"), QStringLiteral("ImportTestPaper"), {});
}

void frmShowTestPaper::ExportPaper()
{
    if (m_busy || m_count <= 0 || !registry().hasClass(QStringLiteral("frmExport")))
        return;
    const QString no = m_TestPaper->currentPaperNo();
    if (no.isEmpty())
        return;
    // Set before the export window is called, because events handled during that call can reach
    // this window's buttons, keys and close box.
    m_busy = true;
    m_exportingNo = no;
    // The destructor resets the flag, the number and the progress display on every way out, an
    // exception included; otherwise the window would stay busy and refuse to close. It holds a
    // plain pointer to the window, which must therefore outlive the call.
    struct Done {
        frmShowTestPaper *list;
        ~Done()
        {
            list->m_busy = false;
            list->m_exportingNo.clear();
            list->Pb->setValue(0);
            list->lblProgressPer->setText(QStringLiteral("0%"));
            list->Pb->hide();
            list->lblProgressPer->hide();
        }
    } done{this};
    Pb->setValue(0);
    Pb->show();
    lblProgressPer->setText(QStringLiteral("0%"));
    lblProgressPer->show();
    // The bar and the label travel as QObject pointers, so the receiver has to cast them back.
    // They still belong to this window and are hidden again once the call returns.
    registry().ShowMe(QStringLiteral("frmExport"), QStringLiteral("Export"),
                      {no, QVariant::fromValue<QObject *>(Pb), QVariant::fromValue<QObject *>(lblProgressPer)});
}

// Closing is refused while an export runs, since the export has been given this window's progress
// bar and label, and ExportPaper still resets its members afterwards.
void frmShowTestPaper::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        event->ignore();
        Prompt::information(modLanguage::GetMessageText(kWindow, QStringLiteral("ExportRunning")),
                            MessageSource::sharedText(QStringLiteral("InformationFormCaption")),
                            this);
        return;
    }
    QWidget::closeEvent(event);
}

void frmShowTestPaper::Refresh()
{
    try {
        // An empty condition takes the place of whatever the query or "list" had set, and the grid
        // is then bound to the resulting rows.
        m_TestPaper->Filter(QString());
        BindGrid();
    } catch (const std::exception &e) {
        showError(QStringLiteral("Refresh"), e);
    }
}

bool frmShowTestPaper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tdbGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ModifyRecord();
            // Returning true keeps the key from the grid's own handling. Return and the keypad's
            // Enter are separate key codes, so both are tested.
            return true;
        }
        if (key == Qt::Key_Delete) {
            DeleteRecord();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmShowTestPaper::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The key filter watches the grid alone, so Enter and Delete work at once only if the grid has
    // the focus.
    tdbGrid->setFocus();
}

void frmShowTestPaper::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

// The frame is placed first because the rest is computed from its height. With a frame 500 high
// and a strip of 28, the grid gets 472 and the strip starts at 472. If the frame is no higher than
// the strip, the grid keeps its last geometry and the strip starts at 0.
void frmShowTestPaper::layoutControls()
{
    PaperWindowFrame::place(this, tdbctnMain, tdbctnSta, tdbctnBtn);
    const int width = this->width();
    const int tip = tdbctnTip->height();
    if (tdbctnMain->height() - tip > 0)
        tdbGrid->setGeometry(0, 0, tdbctnMain->width(), tdbctnMain->height() - tip);
    tdbctnTip->setGeometry(0, qMax(0, tdbctnMain->height() - tip), width, tip);
    lblQuestionCount->setGeometry(6, 0, TwipsToPixels(1200), tip);
    txtCount->setGeometry(lblQuestionCount->geometry().right() + 4, (tip - 20) / 2, TwipsToPixels(900), 20);
    // Each control in the strip starts from the right edge of the one before, so this order must
    // stay. The bar takes a third of the window but at least 60 pixels: 900 gives 300, 120 gives
    // 60.
    Pb->setGeometry(txtCount->geometry().right() + 12, (tip - 16) / 2, qMax(60, width / 3), 16);
    lblProgressPer->setGeometry(Pb->geometry().right() + 6, 0, 60, tip);
}
