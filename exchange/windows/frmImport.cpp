/*
 * Guides the user through importing a Word document, either as a whole paper or as loose
 * questions, and leaves the import itself to m_import. ShowMe picks the mode by setting two radio
 * buttons on a page that is never shown, and Import reads them to choose the engine call. In paper
 * mode Next validates the properties and stores them in the engine before the library and file
 * page appears; question mode starts on that page. Import then passes on the ticked library, the
 * type order and the file. The flag m_ticking keeps the tree's change signal from reacting to
 * ticks set by the code.
 */
#include "frmImport.h"

#include "AppContext.h"
#include "FieldNavigation.h"
#include "NavigationTree.h"
#include "PaperWindowParts.h"
#include "Prompt.h"
#include "RecordSetModel.h"
#include "RowSet.h"
#include "TextHelpers.h"
#include "modLanguage.h"
#include "modNavigation.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>
#include <limits>

namespace {

const QString kName = QStringLiteral("frmImport");

using PaperWindowParts::named;

QLabel *label(QWidget *parent, const char *name)
{
    auto *l = named<QLabel>(parent, name);
    l->setText(QLatin1String(name));
    return l;
}

// Looks in the text group "clsImport", whereas the other messages of this window come from the
// groups named after forms.
QString windowText(const char *key)
{
    return modLanguage::GetMessageText(QStringLiteral("clsImport"), QLatin1String(key));
}

} // namespace

// The order matters: the engine must exist before InitGrids asks it for the score rows, and
// buildControls must have made the controls that the two Init methods fill.
frmImport::frmImport(QWidget *parent) : QWidget(parent), m_import(std::make_unique<exchange::clsQuestionImport>())
{
    setObjectName(kName);
    setAttribute(Qt::WA_DeleteOnClose);
    m_import->setShowWorkCopy([](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    buildControls();
    InitGrids();
    InitForm();
}

// Members are destroyed before child objects, so m_import goes while m_scoreModel, a child of this
// window, is still alive.
frmImport::~frmImport()
{
    // The score grid shows the engine's type list: unbind it before the engine goes.
    if (m_scoreModel)
        m_scoreModel->setRowSet(nullptr);
}

void frmImport::buildControls()
{
    SSTab = named<QTabWidget>(this, "SSTab");
    SSTab->tabBar()->hide();   // pages change only through the buttons

    // Page 0: the paper's properties, the type order and the scores.
    auto *page0 = named<QWidget>(nullptr, "tdbctn1");
    fraBaseData = named<QGroupBox>(page0, "fraBaseData");
    cboTestPaperType = named<QComboBox>(fraBaseData, "cboTestPaperType");
    txtTestPaperName = named<QLineEdit>(fraBaseData, "txtTestPaperName");
    txtTestPaperName->setMaxLength(50);
    cboGetQuestionType = named<QComboBox>(fraBaseData, "cboGetQuestionType");
    cboDegree = named<QComboBox>(fraBaseData, "cboDegree");
    // Degrees other than the listed 0 to 5 can be typed, which is why ValidateTestPaperProperties
    // checks the text.
    cboDegree->setEditable(true);
    for (int d = 0; d <= 5; ++d)
        cboDegree->addItem(QString::number(d));
    cboDegree->setCurrentText(QStringLiteral("0"));
    tdbdtValidate = named<QDateEdit>(fraBaseData, "tdbdtValidate");
    tdbtmValidate = named<QTimeEdit>(fraBaseData, "tdbtmValidate");
    tdbdtInvalidTime = named<QDateEdit>(fraBaseData, "tdbdtInvalidTime");
    tdbtmInvalidTime = named<QTimeEdit>(fraBaseData, "tdbtmInvalidTime");
    for (QDateEdit *d : {tdbdtValidate, tdbdtInvalidTime}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    for (QTimeEdit *t : {tdbtmValidate, tdbtmInvalidTime})
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // A paper is valid from now for a term.
    const QDateTime now = QDateTime::currentDateTime();
    tdbdtValidate->setDate(now.date());
    // Seconds are dropped, so 14:37:52 becomes 14:37:00 and the default start does not lie in the
    // future.
    tdbtmValidate->setTime(QTime(now.time().hour(), now.time().minute()));
    // addMonths stays within the target month: six months after 31 August is the last day of
    // February.
    tdbdtInvalidTime->setDate(now.date().addMonths(6));
    tdbtmInvalidTime->setTime(QTime(now.time().hour(), now.time().minute()));
    tdbnbTatol = named<QSpinBox>(fraBaseData, "tdbnbTatol");
    tdbnbPassNumeric = named<QSpinBox>(fraBaseData, "tdbnbPassNumeric");
    // The paper keeps its total and pass mark as 32-bit whole numbers: larger ones cannot be typed.
    for (QSpinBox *s : {tdbnbTatol, tdbnbPassNumeric})
        s->setRange(0, std::numeric_limits<int>::max());
    tdbnbTatol->setValue(100);
    tdbnbPassNumeric->setValue(60);
    txtBuilder = named<QLineEdit>(fraBaseData, "txtBuilder");
    txtBuilder->setReadOnly(true);
    txtRemark = named<QLineEdit>(fraBaseData, "txtRemark");
    txtRemark->setMaxLength(150);

    auto *form = new QGridLayout(fraBaseData);
    int row = 0;
    // A field on its own spans both columns; with a second one, as for date and time, each takes
    // one column. The row counter is shared by reference and moves on with each call.
    auto addRow = [&](const char *lbl, QWidget *a, QWidget *b = nullptr) {
        form->addWidget(label(fraBaseData, lbl), row, 0);
        form->addWidget(a, row, 1, 1, b ? 1 : 2);
        if (b)
            form->addWidget(b, row, 2);
        ++row;
    };
    addRow("lblTestPaperType", cboTestPaperType);
    addRow("lblTestPaperName", txtTestPaperName);
    addRow("lblGetQuestionType", cboGetQuestionType);
    addRow("lblDegree", cboDegree);
    addRow("lblValidateTime", tdbdtValidate, tdbtmValidate);
    addRow("lblInvalidTime", tdbdtInvalidTime, tdbtmInvalidTime);
    addRow("lblTatolScore", tdbnbTatol);
    addRow("lblPassScore", tdbnbPassNumeric);
    addRow("lblBuilder", txtBuilder);
    addRow("lblRemark", txtRemark);

    lstOrder = named<QListWidget>(page0, "lstOrder");
    cmdMovePrevious = named<QPushButton>(page0, "cmdMovePrevious");
    cmdMoveNext = named<QPushButton>(page0, "cmdMoveNext");
    tdbgScore = PaperWindowParts::editGrid(page0, "tdbgScore");
    auto *orderButtons = new QVBoxLayout;
    orderButtons->addWidget(cmdMovePrevious);
    orderButtons->addWidget(cmdMoveNext);
    orderButtons->addStretch();
    auto *order = new QGridLayout;
    order->addWidget(label(page0, "lblQuestionTypeSort"), 0, 0, 1, 2);
    order->addWidget(lstOrder, 1, 0);
    order->addLayout(orderButtons, 1, 1);
    order->addWidget(tdbgScore, 1, 2);
    auto *page0Layout = new QVBoxLayout(page0);
    page0Layout->addWidget(fraBaseData);
    page0Layout->addLayout(order, 1);

    // Page 1: the library, the document and the progress.
    auto *page1 = named<QWidget>(nullptr, "page1");
    tvwQuestionLibrary = named<QTreeWidget>(page1, "tvwQuestionLibrary");
    tvwQuestionLibrary->setHeaderHidden(true);
    fraRead = named<QGroupBox>(page1, "fraRead");
    PB = named<QProgressBar>(page1, "PB");
    PB->setValue(0);
    txtFileName = named<QLineEdit>(page1, "txtFileName");
    txtFileName->setReadOnly(true);
    cmdSelectFile = named<QPushButton>(page1, "cmdSelectFile");
    cmdSelectFile->setText(QStringLiteral("..."));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(txtFileName, 1);
    fileRow->addWidget(cmdSelectFile);
    auto *page1Layout = new QVBoxLayout(page1);
    page1Layout->addWidget(label(page1, "lblQuestionLibrary"));
    page1Layout->addWidget(tvwQuestionLibrary, 1);
    page1Layout->addWidget(fraRead);
    page1Layout->addWidget(label(page1, "lblImportPB"));
    page1Layout->addWidget(PB);
    page1Layout->addWidget(label(page1, "lblWord"));
    page1Layout->addLayout(fileRow);

    // Page 2: the mode, never shown.
    auto *page2 = named<QWidget>(nullptr, "page2");
    optImportTestPaper = named<QRadioButton>(page2, "optImportTestPaper");
    optImportQuestion = named<QRadioButton>(page2, "optImportQuestion");
    // Both buttons have the same parent and so exclude each other, even though their page stays
    // hidden.
    optImportTestPaper->setChecked(true);

    // Positions here must match the tab indexes, because ShowWizardTab uses one number for both.
    // The pages were made without a parent and get one from addTab.
    m_pages = {page0, page1, page2};
    SSTab->addTab(page0, QStringLiteral("Base Data"));
    SSTab->addTab(page1, QStringLiteral("Select Import ParentNode"));
    SSTab->addTab(page2, QStringLiteral("New Question"));

    auto *strip = named<QWidget>(this, "tdbctn2");
    cmdPrevious = named<QPushButton>(strip, "cmdPrevious");
    cmdNext = named<QPushButton>(strip, "cmdNext");
    cmdImport = named<QPushButton>(strip, "cmdImport");
    cmdExit = named<QPushButton>(strip, "cmdExit");
    auto *buttons = new QHBoxLayout(strip);
    buttons->addStretch();
    for (QPushButton *b : {cmdPrevious, cmdNext, cmdImport, cmdExit})
        buttons->addWidget(b);
    // These states belong to page 0: only Next leads on, and Import waits for the second page.
    cmdPrevious->setEnabled(false);
    cmdImport->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SSTab, 1);
    layout->addWidget(strip);

    connect(cmdNext, &QPushButton::clicked, this, &frmImport::Next);
    connect(cmdPrevious, &QPushButton::clicked, this, &frmImport::Previous);
    connect(cmdImport, &QPushButton::clicked, this, &frmImport::Import);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdSelectFile, &QPushButton::clicked, this, &frmImport::SelectFile);
    connect(cmdMovePrevious, &QPushButton::clicked, this, &frmImport::MoveTypeUp);
    connect(cmdMoveNext, &QPushButton::clicked, this, &frmImport::MoveTypeDown);
    // itemChanged is also emitted when code changes a check state, hence the m_ticking guard in
    // the slot.
    connect(tvwQuestionLibrary, &QTreeWidget::itemChanged, this, &frmImport::nodeTicked);
    connect(cboTestPaperType, &QComboBox::currentIndexChanged, this, &frmImport::kindChosen);

    // Enter and the arrows walk the property fields.
    const QList<QWidget *> walk = {cboTestPaperType, txtTestPaperName, cboDegree,  tdbdtValidate,    tdbtmValidate,
                                   tdbdtInvalidTime, tdbtmInvalidTime, tdbnbTatol, tdbnbPassNumeric, txtBuilder,
                                   txtRemark,        cboGetQuestionType};
    for (int i = 0; i < walk.size(); ++i) {
        FieldNavigation::setTabIndex(walk[i], i);
        walk[i]->installEventFilter(this);
        // In an editable combo box the inner line edit receives the keys, so it needs the filter
        // as well.
        if (auto *combo = qobject_cast<QComboBox *>(walk[i]); combo && combo->lineEdit())
            combo->lineEdit()->installEventFilter(this);
    }
}

bool frmImport::eventFilter(QObject *watched, QEvent *event)
{
    // Queued so that the selection is made after the focus event has been handled, which could
    // otherwise replace it.
    if (event->type() == QEvent::FocusIn && (watched == txtTestPaperName || watched == txtRemark))
        QMetaObject::invokeMethod(this, [w = static_cast<QWidget *>(watched)] { FieldNavigation::SelectTextToEnd(w); },
                                  Qt::QueuedConnection);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Up and Down are taken as well, so they do not step the numbers, dates and lists of the
        // property fields. Other keys go on to the field.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down || key == Qt::Key_Up) {
            FieldNavigation::MoveFocusByKey(this, key, 0, 11, true);
            return true;   // in the degree box the key moves, it does not choose
        }
    }
    return QWidget::eventFilter(watched, event);
}

// GetScore supplies the rows and the type names in one call, so the score grid and the order list
// start from the same types. If it throws, the error is shown and the model stays without rows.
void frmImport::InitGrids()
{
    m_scoreModel = new RecordSetModel(nullptr, this);
    QStringList names;
    try {
        m_scoreModel->setRowSet(m_import->GetScore(names));
    } catch (const std::exception &e) {
        Prompt::critical(QString::fromUtf8(e.what()), g_AppTitle, this);
    }
    tdbgScore->setModel(m_scoreModel);
    // Tested first because the model may have no such column when loading failed.
    if (m_scoreModel->columnCount() > 2)
        tdbgScore->setColumnHidden(2, true);   // the type number
    lstOrder->clear();
    lstOrder->addItems(names);
}

void frmImport::InitForm()
{
    ShowWizardTab(0);
    setWindowTitle(modLanguage::GetFormCaption(kName));
    modLanguage::ApplyGridColumnTexts(kName, tdbgScore);
    modLanguage::ApplyFrameTexts(this);
    modLanguage::ApplyLabelTexts(this);
    modLanguage::ApplyButtonTexts(this);
    modLanguage::FillComboTexts(this);
    // Set after the general passes, so that these texts are the ones that remain.
    fraRead->setTitle(windowText("FrameWarning"));
    optImportTestPaper->setText(windowText("OptionPaper"));
    optImportQuestion->setText(windowText("OptionQuestion"));
    fillTree();
    txtBuilder->setText(g_CurrentLoginName);
}

void frmImport::fillTree()
{
    // Building the tree and giving each node its state can emit itemChanged; nodeTicked ignores it
    // until the flag is cleared.
    m_ticking = true;
    modNavigation::BuildNavigationTree(tvwQuestionLibrary, modNavigation::TreeContent::Libraries);
    // Setting a state, even Unchecked, is what makes the check box appear on an item.
    for (QTreeWidgetItemIterator it(tvwQuestionLibrary); *it; ++it)
        (*it)->setCheckState(0, Qt::Unchecked);
    tvwQuestionLibrary->expandAll();
    m_ticking = false;
}

// Status words are compared without regard to case. An unknown one changes neither mode nor page,
// but the window is still shown and the result is true.
bool frmImport::ShowMe(const QString &status, const QVariantList &)
{
    if (status.compare(QLatin1String("ImportQuestion"), Qt::CaseInsensitive) == 0) {
        // Question mode goes straight to page 1 with Import enabled. The paper properties are not
        // validated on this path, since only Next does that.
        optImportTestPaper->setChecked(false);
        optImportQuestion->setChecked(true);
        ShowWizardTab(1);
        cmdNext->setEnabled(false);
        cmdImport->setEnabled(true);
        setWindowTitle(modLanguage::GetFormCaption(QStringLiteral("frmImportQuestion")));
    } else if (status.compare(QLatin1String("ImportTestPaper"), Qt::CaseInsensitive) == 0) {
        optImportTestPaper->setChecked(true);
        optImportQuestion->setChecked(false);
        ShowWizardTab(0);
        cmdNext->setEnabled(true);
        cmdImport->setEnabled(false);
        setWindowTitle(modLanguage::GetFormCaption(kName));
    }
    show();
    activateWindow();
    setFocus();
    return true;
}

// Hiding the current tab makes the tab widget select another one, so the wanted page is made
// current after the loop.
void frmImport::ShowWizardTab(int page)
{
    for (int i = 0; i < m_pages.size(); ++i)
        SSTab->setTabVisible(i, i == page);
    SSTab->setCurrentIndex(page);
}

// Index 0 is Exam, 1 is HomeWork, and everything else, -1 for no choice included, is Exercise.
void frmImport::kindChosen(int index)
{
    m_import->TestPaperType = index == 0 ? QStringLiteral("Exam") : index == 1 ? QStringLiteral("HomeWork") : QStringLiteral("Exercise");
}

// Stops at the first property that fails, with a message. The engine's fields are written only
// after all checks have passed, so a refusal leaves them unchanged.
bool frmImport::ValidateTestPaperProperties()
{
    const QString group = QStringLiteral("frmEditTestPaper");
    // Returns false so that a check can report and leave in one statement. A line edit also gets
    // its text selected, ready to be overtyped.
    const auto refuse = [&](const char *key, QWidget *focus) {
        Prompt::warning(modLanguage::GetMessageText(group, QLatin1String(key)), g_AppTitle, this);
        if (focus) {
            focus->setFocus();
            if (auto *edit = qobject_cast<QLineEdit *>(focus))
                edit->selectAll();
        }
        return false;
    };
    const QDateTime valid(tdbdtValidate->date(), tdbtmValidate->time());
    const QDateTime invalid(tdbdtInvalidTime->date(), tdbtmInvalidTime->time());
    const QString name = txtTestPaperName->text().trimmed();
    if (name.isEmpty())
        return refuse("IsnullTestPaperName", txtTestPaperName);
    const QString degreeText = cboDegree->currentText().trimmed();
    const bool numeric = PaperWindowParts::isNumeric(degreeText);
    bool fits = false;
    // CInt is called only for numeric text; otherwise fits keeps its false. A number that does not
    // fit is refused with the same message as a word.
    const int degree16 = numeric ? CInt(degreeText.toDouble(), &fits) : 0;
    if (!numeric || !fits)
        return refuse("NotNumericDegree", cboDegree);
    if (tdbnbTatol->value() <= 0)
        return refuse("NullityTatolScore", tdbnbTatol);
    if (tdbnbPassNumeric->value() <= 0)
        return refuse("PassScoreIsZero", tdbnbPassNumeric);
    // Together with the two checks above this keeps 0 < pass mark <= total: 100 of 100 is
    // accepted, 101 of 100 is refused.
    if (tdbnbPassNumeric->value() > tdbnbTatol->value())
        return refuse("NullityPassScore", tdbnbPassNumeric);
    // Equal moments are refused too, so the paper is valid for at least some time.
    if (valid >= invalid) {
        Prompt::critical(modLanguage::GetMessageText(QStringLiteral("frmImport"), QStringLiteral("InvalidTimeMustGreatValidTime")),
                         QStringLiteral("Error"), this);
        return false;
    }
    exchange::clsQuestionImport &e = *m_import;
    e.TestPaperName = name;
    // The narrowing loses nothing, because fits was tested above.
    e.Degree = qint16(degree16);
    e.PassScore = tdbnbPassNumeric->value();
    e.TatolScore = tdbnbTatol->value();
    e.ValidTime = DateTimeText(valid);
    e.InvalidTime = DateTimeText(invalid);
    e.Remark = txtRemark->text();
    // The signal fires only when the choice changes, so the kind is stored again here. With
    // nothing chosen the engine keeps its value, since kindChosen would turn -1 into Exercise.
    if (cboTestPaperType->currentIndex() >= 0)
        kindChosen(cboTestPaperType->currentIndex());
    return true;
}

// After a refusal the page and the buttons stay as they are, with the focus on the field in
// question where one was given.
void frmImport::Next()
{
    if (!ValidateTestPaperProperties())
        return;
    cmdPrevious->setEnabled(true);
    cmdNext->setEnabled(false);
    cmdImport->setEnabled(true);
    ShowWizardTab(1);
}

// Entries and engine values are kept. The next press of Next validates again and overwrites what
// the engine holds.
void frmImport::Previous()
{
    ShowWizardTab(0);
    cmdPrevious->setEnabled(false);
    cmdNext->setEnabled(true);
    cmdImport->setEnabled(false);
}

// Moves the row in the list only; the engine learns the order when Import reads the list.
void frmImport::MoveTypeUp()
{
    PaperWindowParts::moveCurrentItem(lstOrder, -1);
}

void frmImport::MoveTypeDown()
{
    PaperWindowParts::moveCurrentItem(lstOrder, 1);
}

// Unticking is let through without action, so the tree may have no ticked library at all.
void frmImport::nodeTicked(QTreeWidgetItem *item)
{
    if (m_ticking || item->checkState(0) != Qt::Checked)
        return;
    // One library at a time.
    m_ticking = true;
    // Each change made here calls this slot again, and m_ticking makes that call return at once.
    // With A ticked, ticking B clears A and leaves B.
    for (QTreeWidgetItemIterator it(tvwQuestionLibrary); *it; ++it)
        if (*it != item && (*it)->checkState(0) != Qt::Unchecked)
            (*it)->setCheckState(0, Qt::Unchecked);
    m_ticking = false;
}

void frmImport::SelectFile()
{
    const QString file = Prompt::openFile(QString(), QString(), windowText("FileFilter"), this);
    // Cancelling the file choice keeps the file chosen before.
    if (!file.isEmpty())
        txtFileName->setText(file);
}

void frmImport::Import()
{
    const QString file = txtFileName->text().trimmed();
    if (file.isEmpty()) {
        Prompt::critical(modLanguage::GetMessageText(kName, QStringLiteral("NotInputImportFilePath")),
                         modLanguage::GetMessageText(QString(), QStringLiteral("CriticalFormCaption")), this);
        return;
    }
    QString key;
    // Ends at the first ticked node. With none ticked the key stays empty, and it is GetParentText
    // that decides whether the import goes on.
    for (QTreeWidgetItemIterator it(tvwQuestionLibrary); *it && key.isEmpty(); ++it)
        if ((*it)->checkState(0) == Qt::Checked)
            key = NavigationTree::nodeKey(*it);
    if (!m_import->GetParentText(key))
        return;
    // Read at the moment of the import, so the last moves in the list count.
    QStringList order;
    for (int i = 0; i < lstOrder->count(); ++i)
        order << lstOrder->item(i)->text();
    m_import->setTypeOrder(order);
    cmdImport->setEnabled(false);
    // The value is capped because QProgressBar ignores one outside its range: 12 of 10 is drawn as
    // 10. A maximum of 0 is raised to 1, which keeps the bar from turning into a busy indicator.
    const auto progress = [this](int value, int maximum) {
        PB->setMaximum(qMax(1, maximum));
        PB->setValue(qMin(value, qMax(1, maximum)));
        PB->repaint();   // drawn at once: the import runs on this thread
    };
    if (optImportTestPaper->isChecked())
        m_import->ImportTestPaper(file, progress);
    else
        m_import->ImportQuestion(file, progress);
    // Enabled again whatever the engine did, so that another file can be imported from the same
    // window.
    cmdImport->setEnabled(true);
}

void registerImportWindow()
{
    // The window is made without a parent and deletes itself when closed, as its constructor sets.
    FormRegistry::instance().registerClass(kName, [] { return new frmImport(); });
}
