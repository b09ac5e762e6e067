/*
 * Runs a two-page wizard that takes a paper's properties, lets the user choose its questions and
 * stores the result through one clsNewTestPaper engine. The engine owns the row sets and the
 * paper's values; the window binds grids to those sets through RecordSetModel objects and passes
 * edits back. Leaving page 0 goes through CheckProperties, which copies the controls into the
 * engine, so Done relies on that step having run. On page 1 the mode (by hand or automatic) and
 * m_method decide which grid is shown and edited. Edits are checked before they are committed, and
 * the totals are recomputed afterwards, because Done compares the shown total with the paper's.
 */
#include "frmNewTestPaper.h"

#include "AppContext.h"
#include "DbError.h"
#include "FieldNavigation.h"
#include "GridHelpers.h"
#include "MessageSource.h"
#include "PaperWindowParts.h"
#include "Prompt.h"
#include "RecordSetModel.h"
#include "RowSet.h"
#include "TextHelpers.h"
#include "UserLookups.h"
#include "clsNewTestPaper.h"
#include "frmSelectObject.h"
#include "frmTestPaperPreview.h"
#include "modLanguage.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <limits>

using namespace PaperWindowParts;

namespace {

// One name serves as object name, key of the texts, key of the stored column widths and name in
// the form registry, so changing it cuts the window off from its texts and saved widths.
const QString kName = QStringLiteral("frmNewTestPaper");

QString text(const QString &key)
{
    return MessageSource::text(kName, key);
}

using MessageSource::sharedText;

QString informationTitle()
{
    return sharedText(QStringLiteral("InformationFormCaption"));
}

// Seven significant digits hide the noise of widening a float: 0.1f would otherwise read
// 0.100000001. Done reads this text back as the shown total, so the format also decides what
// counts as equal there.
QString scoreText(float score)
{
    return QString::number(double(score), 'g', 7);
}

QLabel *label(QWidget *parent, const char *name)
{
    return named<QLabel>(parent, name);
}

} // namespace

// The order matters: InitForm loads widths, binds models and sets buttons, all of which
// buildControls has to create first. With WA_DeleteOnClose the window deletes itself once a close
// is accepted, so nobody may keep a pointer to it past that.
frmNewTestPaper::frmNewTestPaper(QWidget *parent)
    : QWidget(parent), m_engine(std::make_unique<clsNewTestPaper>())
{
    setObjectName(kName);
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    InitForm();
}

// The models are children of the window and are deleted by the QWidget destructor, which runs
// after the members, the engine among them, are gone. Without the unbinding they would outlive the
// row sets they point to.
frmNewTestPaper::~frmNewTestPaper()
{
    // The models reach the engine's row sets: unbind them before the engine goes.
    unbindModels({m_sectionModel, m_manualModel, m_scoreModel, m_rateModel});
}

void frmNewTestPaper::buildControls()
{
    auto *main = new QVBoxLayout(this);
    SSTab = named<QStackedWidget>(this, "SSTab");
    main->addWidget(SSTab, 1);

    // --- page 0: properties ---
    PropertiesPage properties(SSTab, *this);
    // The rows appear in the order of these calls, and the walk list further down follows the same
    // order, so a row moved here should be moved there too.
    cboGetQuestionType = named<QComboBox>(fraBaseData, "cboGetQuestionType");
    properties.addRow("lblGetQuestionType", cboGetQuestionType);
    properties.addDegreeRow();
    cboDegree->setEditText(QStringLiteral("0"));
    properties.addValidityRows();
    // A paper is valid from now for a week unless the teacher says otherwise.
    const QDateTime now = QDateTime::currentDateTime();
    tdbdtValidate->setDate(now.date());
    // Seconds are cut off: opened at 14:35:50, the paper is valid from 14:35:00. Start and end get
    // the same time of day seven days apart, so the untouched defaults pass the time check in
    // CheckProperties.
    tdbtmValidate->setTime(QTime(now.time().hour(), now.time().minute()));
    tdbdtInvalidTime->setDate(now.date().addDays(7));
    tdbtmInvalidTime->setTime(QTime(now.time().hour(), now.time().minute()));
    properties.addScoreRows();
    // The same defaults, 100 and 60, are set again by NewPaper; change them in both places.
    tdbnbTatol->setValue(100);
    tdbnbPassNumeric->setValue(60);
    txtBuilder = named<QLineEdit>(fraBaseData, "txtBuilder");
    txtBuilder->setMaxLength(50);
    ctrlSelectBuilder = named<QPushButton>(fraBaseData, "ctrlSelectBuilder");
    ctrlSelectBuilder->setText(QStringLiteral("..."));
    ctrlSelectBuilder->setFixedWidth(32);
    properties.addRow("lblBuilder", txtBuilder, ctrlSelectBuilder);
    properties.addRemarkRow();
    properties.addOrderColumn();
    connect(cmdMovePrevious, &QPushButton::clicked, this, [this] { MoveType(-1); });
    connect(cmdMoveNext, &QPushButton::clicked, this, [this] { MoveType(1); });
    SSTab->addWidget(properties.page());

    // --- page 1: selection ---
    auto *page1 = named<QWidget>(SSTab, "tdbctn2");
    auto *page1Layout = new QVBoxLayout(page1);
    picQuestionLibrary = named<QSplitter>(page1, "picQuestionLibrary");
    tvwQuestionLibrary = libraryTree(picQuestionLibrary);
    m_gridStack = new QStackedWidget(picQuestionLibrary);
    m_gridStack->setMinimumWidth(80);
    tdbgCheckSelect = editGrid(m_gridStack, "tdbgCheckSelect");
    tdbgAutoSelect = editGrid(m_gridStack, "tdbgAutoSelect");
    // The rate grid with its caption line above it.
    auto *ratePage = new QWidget(m_gridStack);
    // The rate grid shares its stack page with the caption, so the stack is switched to
    // TDBGridRate->parentWidget() and not to the grid itself, unlike the other two.
    auto *rateLayout = new QVBoxLayout(ratePage);
    rateLayout->setContentsMargins(0, 0, 0, 0);
    lblRateCaption = label(ratePage, "lblRateCaption");
    rateLayout->addWidget(lblRateCaption);
    TDBGridRate = editGrid(ratePage, "TDBGridRate");
    rateLayout->addWidget(TDBGridRate, 1);
    m_gridStack->addWidget(tdbgCheckSelect);
    m_gridStack->addWidget(tdbgAutoSelect);
    m_gridStack->addWidget(ratePage);
    besideTree(picQuestionLibrary, m_gridStack);
    page1Layout->addWidget(picQuestionLibrary, 1);

    fraQuestionNum = named<QGroupBox>(page1, "fraQuestionNum");
    auto *bottom = new QGridLayout(fraQuestionNum);
    // The button's index is the selection method kept in m_method: 0 works by section, 1 to 3 by
    // one of the rate sets.
    for (int i = 0; i < 4; ++i) {
        optSelectQuestionMethod[i] = new QRadioButton(fraQuestionNum);
        optSelectQuestionMethod[i]->setObjectName(QStringLiteral("optSelectQuestionMethod_%1").arg(i));
        optSelectQuestionMethod[i]->setStyleSheet(QStringLiteral("color: red"));
        bottom->addWidget(optSelectQuestionMethod[i], i, 0);
        connect(optSelectQuestionMethod[i], &QRadioButton::clicked, this, [this, i] { methodClicked(i); });
    }
    // setChecked does not emit clicked, so methodClicked does not run here and no rate set is
    // asked of the engine while the window is being built.
    optSelectQuestionMethod[0]->setChecked(true);
    auto *get = named<QPushButton>(fraQuestionNum, "cmdGetQuestion");
    bottom->addWidget(get, 4, 0);
    tdbgScore = editGrid(fraQuestionNum, "tdbgScore");
    tdbgScore->setMaximumHeight(150);
    bottom->addWidget(tdbgScore, 0, 1, 5, 1);
    auto *setScore = named<QPushButton>(fraQuestionNum, "cmdSetScore");
    bottom->addWidget(setScore, 0, 2);
    auto *totals = new QGridLayout;
    totals->addWidget(label(fraQuestionNum, "lblQuestionCount"), 0, 0);
    lblQuestionTotalCount = label(fraQuestionNum, "lblQuestionTotalCount");
    lblQuestionTotalCount->setText(QStringLiteral("0"));
    totals->addWidget(lblQuestionTotalCount, 0, 1);
    totals->addWidget(label(fraQuestionNum, "lblScoreTotal"), 1, 0);
    lblTotalMark = label(fraQuestionNum, "lblTotalMark");
    lblTotalMark->setText(QStringLiteral("0"));
    lblQuestionTotalCount->setMinimumWidth(80);
    lblTotalMark->setMinimumWidth(80);
    totals->addWidget(lblTotalMark, 1, 1);
    bottom->addLayout(totals, 1, 2, 2, 1);
    auto *note = label(fraQuestionNum, "Label3");
    note->setWordWrap(true);
    bottom->addWidget(note, 5, 0, 1, 3);
    page1Layout->addWidget(fraQuestionNum);
    SSTab->addWidget(page1);
    connect(get, &QPushButton::clicked, this, &frmNewTestPaper::AddToPaper);
    connect(setScore, &QPushButton::clicked, this, &frmNewTestPaper::SetScores);

    // --- the button strip ---
    auto *strip = named<QWidget>(this, "tdbctnButton");
    // placeButtons gets the addresses of the member pointers to fill them, so the connections and
    // any other use of these buttons have to come after it.
    placeButtons(strip, {{&cmdPrevious, "cmdPrevious"}, {&cmdNext, "cmdNext"}, {&cmdPreview, "cmdPreview"},
                         {&cmdDone, "cmdDone"}, {&cmdNew, "cmdNew"}, {&cmdExport, "cmdExport"},
                         {&cmdAnalysis, "cmdAnalysis"}, {&cmdExit, "cmdExit"}});
    main->addWidget(strip);
    connect(cmdPrevious, &QPushButton::clicked, this, &frmNewTestPaper::PreviousPage);
    connect(cmdNext, &QPushButton::clicked, this, &frmNewTestPaper::NextPage);
    connect(cmdDone, &QPushButton::clicked, this, &frmNewTestPaper::Done);
    connect(cmdNew, &QPushButton::clicked, this, &frmNewTestPaper::NewPaper);
    connect(cmdPreview, &QPushButton::clicked, this, &frmNewTestPaper::PreviewPaper);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    connect(ctrlSelectBuilder, &QPushButton::clicked, this, &frmNewTestPaper::pickBuilder);
    // Both lists report their current index, so kindChanged and modeChanged keep the engine in
    // step at once, without waiting for CheckProperties.
    connect(cboTestPaperType, &QComboBox::currentIndexChanged, this, &frmNewTestPaper::kindChanged);
    connect(cboGetQuestionType, &QComboBox::currentIndexChanged, this, &frmNewTestPaper::modeChanged);
    connect(tvwQuestionLibrary, &QTreeWidget::itemChanged, this, &frmNewTestPaper::treeItemChanged);

    // The models of the grids.
    m_sectionModel = new RecordSetModel(nullptr, this);
    m_manualModel = new RecordSetModel(nullptr, this);
    m_scoreModel = new RecordSetModel(nullptr, this);
    // Quantity, percentage and score can be typed. Quantity and percentage describe the same
    // choice, and sectionCommitted recalculates one when the other is committed.
    m_sectionModel->setColumns({{.field = QStringLiteral("MainLibraryName"), .locked = true, .grey = true},
                                {.field = QStringLiteral("QuestionLibraryName"), .locked = true, .grey = true},
                                {.field = QStringLiteral("QuestionTypeName"), .locked = true, .grey = true},
                                {.field = QStringLiteral("Count"), .locked = true, .grey = true},
                                {.field = QStringLiteral("ChoiceQuantity")},
                                {.field = QStringLiteral("ChoicePercent")},
                                {.field = QStringLiteral("Score")}});
    // Each row is a single question here: ticking Valid takes it into the paper, and only the tick
    // and the score can be changed.
    m_manualModel->setColumns({{.field = QStringLiteral("MainLibraryName"), .locked = true},
                               {.field = QStringLiteral("QuestionLibraryName"), .locked = true},
                               {.field = QStringLiteral("QuestionTypeName"), .locked = true},
                               {.field = QStringLiteral("Valid"), .checkBox = true},
                               {.field = QStringLiteral("QuestionText"), .locked = true},
                               {.field = QStringLiteral("Score")}});
    m_scoreModel->setColumns({{.field = QStringLiteral("QuestionTypeName"), .locked = true, .grey = true},
                              {.field = QStringLiteral("DefaultScore")}});
    m_rateModel = new RecordSetModel(nullptr, this);
    m_rateModel->attachView(TDBGridRate);
    m_rateModel->beforeCellEdit = [this](int r, int c, const QVariant &v) {
        // The cell being edited is on the current row.
        if (RowSet *rs = m_rateModel->rowSet(); rs && rs->currentRow() != r)
            rs->setCurrentRow(r);
        // ValidateRateGrid gets a column but no row and works on the row set's current row, which
        // is why the row is moved first. A refusal stays noted in m_rateRefused until Done clears
        // the flag, so Done can tell that the edit it has just committed was turned down.
        const bool ok = ValidateRateGrid(c, &v);
        m_rateRefused = m_rateRefused || !ok;
        return ok;
    };
    m_rateModel->afterCellCommit = [this](int r, int c) { rateCommitted(r, c); };
    m_rateModel->currentCellChanged = [this](int r, int c) { rateCellMoved(r, c); };
    m_sectionModel->attachView(tdbgAutoSelect);
    m_manualModel->attachView(tdbgCheckSelect);
    m_scoreModel->attachView(tdbgScore);
    m_sectionModel->beforeCellEdit = [this](int r, int c, const QVariant &v) { return ValidateSectionGrid(r, c, v); };
    m_sectionModel->afterCellCommit = [this](int r, int c) { sectionCommitted(r, c); };
    m_manualModel->afterCellCommit = [this](int, int) { RefreshTotals(QStringLiteral("Section")); };
    connect(tdbgCheckSelect, &QTableView::doubleClicked, this, &frmNewTestPaper::showQuestionDetail);

    // The walk of the property fields: Enter and the arrows.
    const QList<QWidget *> walk = {cboTestPaperType, txtTestPaperName, cboGetQuestionType, cboDegree, tdbdtValidate,
                                   tdbtmValidate, tdbdtInvalidTime, tdbtmInvalidTime, tdbnbTatol, tdbnbPassNumeric,
                                   txtBuilder, ctrlSelectBuilder, txtRemark};
    for (int i = 0; i < walk.size(); ++i) {
        FieldNavigation::setTabIndex(walk[i], i);
        walk[i]->installEventFilter(this);
    }
    cboDegree->lineEdit()->installEventFilter(this);
    tdbnbTatol->installEventFilter(this);
}

// Brings a freshly built window to its starting state. A database error while reading the scores
// is reported and the window still opens, with the score grid and the type list unfilled.
void frmNewTestPaper::InitForm()
{
    FieldNavigation::ApplyTextLimits(this);
    GridHelpers::LoadGridColumnWidths(kName, tdbgAutoSelect);
    GridHelpers::LoadGridColumnWidths(kName, tdbgCheckSelect);
    fillTree();
    try {
        QStringList order;
        // One call delivers two things: the default scores as a row set for the grid, and through
        // order the question types for lstOrder. The list is read back in Done as the paper's type
        // order.
        m_scoreModel->setRowSet(m_engine->GetScore(order));
        lstOrder->clear();
        lstOrder->addItems(order);
    } catch (const DbError &e) {
        Prompt::critical(e.description(), g_AppTitle + QStringLiteral(".InitForm()"), this);
    }
    ShowWizardPage(0);

    applyTexts(this, kName, {tdbgAutoSelect, tdbgCheckSelect, tdbgScore});
    // Filling the lists ran their handlers: mode "Auto", kind "Exam".
    modeChanged(cboGetQuestionType->currentIndex());
    kindChanged(cboTestPaperType->currentIndex());

    // The current user is the suggested builder; CheckProperties still looks the name up, whether
    // it was typed, picked or left as it is.
    txtBuilder->setText(g_CurrentLoginName);
    // A teacher's papers are his own: only administrators name another builder.
    const bool mayChoose = g_CurrentUserLevel == 1 || g_CurrentUserLevel == 2;
    txtBuilder->setReadOnly(!mayChoose);
    ctrlSelectBuilder->setEnabled(mayChoose);

    cmdNew->hide();
    cmdPreview->hide();
    cmdExport->hide();
    cmdAnalysis->setEnabled(false);
}

int frmNewTestPaper::currentPage() const
{
    return SSTab->currentIndex();
}

// Only "New" looks at the parameters: the first names the kind of paper, and none or an empty one
// means an exam. An unknown kind leaves the list as it was, and any other status merely shows the
// window. The index set here reaches the engine through kindChanged.
bool frmNewTestPaper::ShowMe(const QString &status, const QVariantList &params)
{
    showWindow(this);
    if (SameText(status, QStringLiteral("New"))) {
        const QString kind = params.isEmpty() ? QString() : TrimSpaces(params.first().toString());
        if (kind.isEmpty() || SameText(kind, QStringLiteral("TestPaper")))
            cboTestPaperType->setCurrentIndex(0);
        else if (SameText(kind, QStringLiteral("Homework")))
            cboTestPaperType->setCurrentIndex(1);
        else if (SameText(kind, QStringLiteral("Exercise")))
            cboTestPaperType->setCurrentIndex(2);
        txtTestPaperName->setFocus();
    }
    return true;
}

// --- pages ---

void frmNewTestPaper::ShowWizardPage(int page)
{
    SSTab->setCurrentIndex(page);
    const bool first = page == 0;
    cmdNext->setVisible(first);
    // A disabled preview button stays hidden on page 1 at this point; NextPage enables and shows
    // it right afterwards.
    cmdPreview->setVisible(!first && cmdPreview->isEnabled());
    if (first) {
        cmdPrevious->setEnabled(false);
        cmdDone->setEnabled(false);
    }
}

// The only way to page 1, and it leads through CheckProperties. Done does not check the properties
// again, so a second way in would have to call that check too.
void frmNewTestPaper::NextPage()
{
    if (currentPage() != 0)
        return;
    if (!CheckProperties())
        return;
    ShowWizardPage(1);
    cmdNext->hide();
    // Before the paper is saved the button stays and says what to do first.
    cmdPreview->setEnabled(true);
    cmdPreview->show();
    cmdPrevious->setEnabled(true);
    cmdDone->setEnabled(true);
}

// Changes only the page and the buttons. The selection and the bound grids stay, so going forward
// again finds the chosen questions still there unless the mode was changed in between.
void frmNewTestPaper::PreviousPage()
{
    if (currentPage() == 0)
        return;
    ShowWizardPage(currentPage() - 1);
    cmdNext->show();
    cmdPreview->hide();
    cmdPrevious->setEnabled(false);
    cmdDone->setEnabled(false);
}

// Tests the fields from top to bottom and stops at the first that fails. The engine's properties
// are written only after every test has passed, so a failed check leaves those values as they
// were.
bool frmNewTestPaper::CheckProperties()
{
    auto warn = [this](const QString &key, QWidget *focus, const QString &title) {
        Prompt::message(text(key), title, Prompt::Icon::Warning, Prompt::Ok, this);
        if (focus)
            focus->setFocus();
    };
    const QString name = TrimSpaces(txtTestPaperName->text());
    if (name.isEmpty()) {
        warn(QStringLiteral("IsnullTestPaperName"), txtTestPaperName, g_AppTitle);
        return false;
    }
    const QString degreeText = cboDegree->currentText();
    bool degreeFits = false;
    // Text that is not numeric leaves degreeFits false, just as a number outside the integer range
    // does, so both cases end in the same message.
    const int degree = isNumeric(degreeText) ? CInt(Val(degreeText), &degreeFits) : 0;
    if (!degreeFits) {
        warn(QStringLiteral("NotNumericDegree"), cboDegree, g_AppTitle);
        return false;
    }
    if (tdbnbTatol->value() <= 0) {
        warn(QStringLiteral("NullityTatolScore"), tdbnbTatol, g_AppTitle);
        return false;
    }
    if (tdbnbPassNumeric->value() <= 0) {
        warn(QStringLiteral("PassScoreIsZero"), tdbnbPassNumeric, g_AppTitle);
        return false;
    }
    // Equal values pass: a paper of 100 points may require all 100.
    if (tdbnbPassNumeric->value() > tdbnbTatol->value()) {
        warn(QStringLiteral("NullityPassScore"), tdbnbPassNumeric, g_AppTitle);
        return false;
    }
    const QString builder = TrimSpaces(txtBuilder->text());
    bool builderKnown = false;
    // A failed lookup counts as a failed check, since the builder could be neither confirmed nor
    // ruled out, and the wizard stays on page 0.
    try {
        builderKnown = m_engine->BuilderExists(builder);
    } catch (const DbError &e) {
        Prompt::critical(e.description(), g_AppTitle + QStringLiteral(".CheckProperties()"), this);
        return false;
    }
    if (!builderKnown) {
        warn(QStringLiteral("UserIsNotExist"), txtBuilder,
             sharedText(QStringLiteral("CriticalFormCaption")));
        txtBuilder->selectAll();
        return false;
    }
    const QDateTime valid(tdbdtValidate->date(), tdbtmValidate->time());
    const QDateTime invalid(tdbdtInvalidTime->date(), tdbtmInvalidTime->time());
    // The comparison is strict, so identical start and end times are refused too. Date and time
    // come from separate controls and only count when combined.
    if (!(valid < invalid)) {
        Prompt::message(text(QStringLiteral("InvalidTimeMustGreatValidTime")),
                        informationTitle(), Prompt::Icon::Critical, Prompt::Ok, this);
        return false;
    }
    clsNewTestPaper &e = *m_engine;
    e.TestPaperName = name;
    e.Degree = degree;
    e.PassScore = tdbnbPassNumeric->value();
    e.TatolScore = tdbnbTatol->value();
    e.ValidTime = DateTimeText(valid);
    e.InvalidTime = DateTimeText(invalid);
    e.Builder = builder;
    e.Remark = txtRemark->text();
    // The position in the list decides, not its text: the first entry is the automatic mode, any
    // other selection by hand. The rest of the window tests these two words.
    e.GetQuestionType = cboGetQuestionType->currentIndex() != 0 ? QStringLiteral("Check") : QStringLiteral("Auto");
    if (cboTestPaperType->currentIndex() >= 0)
        kindChanged(cboTestPaperType->currentIndex());
    return true;
}

// Maps the list position to the word the engine works with, so the entries must stay in the order
// exam, homework, exercise. Index -1, which a combo box reports when nothing is current, keeps the
// last kind.
void frmNewTestPaper::kindChanged(int index)
{
    if (index < 0)
        return;
    m_engine->TestPaperType = index == 0 ? QStringLiteral("Exam")
                              : index == 1 ? QStringLiteral("HomeWork")
                                           : QStringLiteral("Exercise");
}

// --- the tree ---

void frmNewTestPaper::fillTree()
{
    // The engine's tree is loaded first because the widget is filled from it, and treeItemChanged
    // later finds the nodes of the same tree through the items.
    m_engine->GetLibrary();
    PaperWindowParts::fillTree(tvwQuestionLibrary, m_engine->tree());
}

// The engine's tree holds the ticks, not the widget. The user's tick is entered there first and
// then all ticks are shown again from it, so whatever the tree changes on other nodes becomes
// visible as well.
void frmNewTestPaper::treeItemChanged(QTreeWidgetItem *item)
{
    if (!item)
        return;
    m_engine->tree().userCheck(nodeOf(item), item->checkState(0) == Qt::Checked);
    showTicks(tvwQuestionLibrary, m_engine->tree());
}

// --- mode and method ---

void frmNewTestPaper::modeChanged(int index)
{
    if (index < 0)
        return;
    const bool manual = index != 0;
    m_engine->GetQuestionType = manual ? QStringLiteral("Check") : QStringLiteral("Auto");
    // Selection by hand has no method, so the four buttons disappear. m_method keeps its value,
    // and switching back to automatic returns to the method chosen before.
    for (QRadioButton *o : optSelectQuestionMethod)
        o->setVisible(!manual);
    if (manual) {
        m_gridStack->setCurrentWidget(tdbgCheckSelect);
    } else if (m_method == 0) {
        m_gridStack->setCurrentWidget(tdbgAutoSelect);
    } else {
        // After a selection by hand the rate grid starts empty until the next "添加到试卷".
        if (!m_engine->IsAutoDataSource())
            bindRate(m_method);
        // Under a rate method the user steers the selection through the rate grid, so the section
        // grid is locked. An automatic selection keeps the rate set bound earlier, because only
        // the other case rebuilds it above.
        tdbgAutoSelect->setEnabled(false);
        TDBGridRate->setEnabled(true);
        m_gridStack->setCurrentWidget(TDBGridRate->parentWidget());
    }
    RefreshTotals(methodWord());
}

// The range test protects more than this call: m_method is used as an index into the word tables
// of methodWord and Done. Clicking the method that is already chosen fires as well and builds its
// rate set again.
void frmNewTestPaper::methodClicked(int method)
{
    if (method < 0 || method > 3)
        return;
    m_method = method;
    optSelectQuestionMethod[method]->setChecked(true);
    if (method == 0) {
        tdbgAutoSelect->setEnabled(true);
        TDBGridRate->setEnabled(false);
        m_gridStack->setCurrentWidget(tdbgAutoSelect);
    } else {
        bindRate(method);
        tdbgAutoSelect->setEnabled(false);
        TDBGridRate->setEnabled(true);
        m_gridStack->setCurrentWidget(TDBGridRate->parentWidget());
    }
    RefreshTotals(methodWord());
}

// Builds the rate set of the method afresh and binds the rate grid to it.
void frmNewTestPaper::bindRate(int method)
{
    // The grid lets go of the old set before the engine rebuilds it, so the view never reads rows
    // while they are being replaced.
    m_rateModel->setRowSet(nullptr);
    lblRateCaption->clear();
    RowSet *rs = nullptr;
    try {
        rs = method == 1 ? m_engine->GetDegreeRateDataSource()
             : method == 2 ? m_engine->GetKnowledgeRateDataSource()
                           : m_engine->GetKnowledgeAbilityDataSource();
    } catch (const DbError &e) {
        Prompt::critical(e.description(), g_AppTitle + QStringLiteral(".optSelectQuestionMethod_Click()"), this);
        // After a database error the grid falls back to the set the engine holds for this method.
        // If there is none, the model stays empty and SetupRateGrid does nothing.
        rs = method == 1 ? m_engine->degreeRates() : method == 2 ? m_engine->knowledgeRates() : m_engine->knowledgeAbilityRates();
    }
    // The three rate sets have different fields. Dropping the column list before binding makes the
    // model take its columns from the new set, and SetupRateGrid then sets them up by position.
    m_rateModel->setColumns({});
    m_rateModel->setRowSet(rs);
    SetupRateGrid();
}

// Lays out the rate grid from the columns of the bound set, so it has to run after each binding.
// Done runs it once more after the engine has worked on the sets. The rules go by column position
// and depend on the field order the engine delivers.
void frmNewTestPaper::SetupRateGrid()
{
    const RowSet *rs = m_rateModel->rowSet();
    if (!rs)
        return;
    const bool abilities = m_method == 3;
    QStringList hidden;
    // The engine names the fields to hide in one text separated by "|"; blanks around a name are
    // trimmed, and the comparison below ignores case.
    if (abilities)
        for (const QString &h : m_engine->KnowledgeAbilityHiddenFields().split(QLatin1Char('|'), Qt::SkipEmptyParts))
            hidden << h.trimmed();
    const int columns = m_rateModel->columnCount();
    for (int c = 0; c < columns; ++c) {
        const QString field = m_rateModel->columns().at(c).field;
        // Difficulty and knowledge: the count and the percentage are edited, the group and the
        // group's totals merge; knowledge and ability: the ability cells are edited.
        const bool hide = hidden.contains(field, Qt::CaseInsensitive);
        const bool editable = abilities ? c >= 2 && !hide : (c == 3 || c == 4);
        // The last three columns hold a group's totals for difficulty and knowledge: in a set of
        // eight columns, 0, 5, 6 and 7 are merged while 3 and 4 stay editable.
        const bool merged = c == 0 || (!abilities && c >= columns - 3);
        m_rateModel->setLocked(field, !editable);
        m_rateModel->setGrey(field, !editable);
        m_rateModel->setMerged(field, merged);
        m_rateModel->setHidden(field, hide);
    }
    // Methods 2 and 3 have the knowledge point in the first column and give it a fixed width; 1300
    // twips are about 87 pixels at 96 dpi.
    if (columns > 0 && m_method >= 2)
        TDBGridRate->setColumnWidth(0, TwipsToPixels(1300));
}

// Tells the engine which set the totals are counted from, for example "Knowledge" for method 2.
// Selection by hand gives an empty word. The table has one entry per method, in the order of the
// option buttons.
QString frmNewTestPaper::methodWord() const
{
    if (m_engine->GetQuestionType != QLatin1String("Auto"))
        return QString();
    static const char *words[] = {"Section", "Degree", "Knowledge", "KnowledgeAbility"};
    return QLatin1String(words[m_method]);
}

// The engine returns count and score through the first two arguments. Run this after every change
// to the selection: Done takes the shown total from lblTotalMark, so a stale label would lead to a
// wrong comparison there.
void frmNewTestPaper::RefreshTotals(const QString &method)
{
    qint64 count = 0;
    float score = 0;
    m_engine->GetQuestionCountAndScore(count, score, method);
    lblQuestionTotalCount->setText(QString::number(count));
    lblTotalMark->setText(scoreText(score));
}

// --- selection ---

void frmNewTestPaper::bindSelection()
{
    RowSet *rs = m_engine->selectionGrid();
    // The set has one of two shapes, rows of sections or rows of single questions, and the engine
    // knows which one its last selection produced. The mode shown in the window may already have
    // moved on, so it is not used here.
    const bool automatic = m_engine->IsAutoDataSource();
    // Only the grid of the set's shape shows it; the other lets it go.
    (automatic ? m_manualModel : m_sectionModel)->setRowSet(nullptr);
    RecordSetModel *model = automatic ? m_sectionModel : m_manualModel;
    model->setRowSet(rs);
    try {
        // The headings belong to the columns just bound, so they are applied after the binding. A
        // text that cannot be found does not stop the work, as the selection is already in place.
        modLanguage::ApplyGridColumnTexts(kName, automatic ? tdbgAutoSelect : tdbgCheckSelect);
    } catch (const modLanguage::ElementNotFound &) {
    }
}

// Has the engine build the selection from the ticked libraries, then rebinds the grids to it.
// After a database error the grids are bound all the same and show whatever set the engine holds
// at that point.
void frmNewTestPaper::AddToPaper()
{
    const bool manual = m_engine->GetQuestionType != QLatin1String("Auto");
    if (!manual) {
        // A pending cell edit is committed first.
        commitPendingEdit(tdbgAutoSelect);
    }
    try {
        m_engine->GetQuestion();
    } catch (const DbError &e) {
        Prompt::critical(e.description(), g_AppTitle + QStringLiteral(".cmdGetQuestion_Click()"), this);
    }
    bindSelection();
    if (!manual && m_method != 0) {
        // Runs after GetQuestion, so that the rate set is built with the new selection in place
        // and not with the one before it.
        bindRate(m_method);
        tdbgAutoSelect->setEnabled(false);
        TDBGridRate->setEnabled(true);
        m_gridStack->setCurrentWidget(TDBGridRate->parentWidget());
    } else if (!manual) {
        tdbgAutoSelect->setEnabled(true);
        TDBGridRate->setEnabled(false);
        m_gridStack->setCurrentWidget(tdbgAutoSelect);
    } else {
        m_gridStack->setCurrentWidget(tdbgCheckSelect);
    }
    RefreshTotals(methodWord());
}

// Checks a whole section row, not just the edited cell: a new score is refused while the row's
// stored quantity is out of range. For an edit, column and value describe the pending cell; Done
// passes the row alone and tests what is stored. A closed set, a row outside it or a set of single
// questions also counts as invalid.
bool frmNewTestPaper::ValidateSectionGrid(int row, int column, const QVariant &value) const
{
    const RowSet *rs = m_engine->selectionGrid();
    if (!rs || !rs->isOpen() || row < 0 || row >= rs->recordCount() || !m_engine->IsAutoDataSource())
        return false;
    // Takes the text being typed for the edited column and the stored text for the others, so the
    // row is judged as it would be after the commit.
    auto cell = [&](const QString &field) {
        if (column >= 0 && m_sectionModel->columns().value(column).field == field)
            return TrimSpaces(value.toString());
        return TrimSpaces(NzText(rs->valueAt(row, rs->requireField(field))));
    };
    const QString percent = cell(QStringLiteral("ChoicePercent"));
    const QString quantity = cell(QStringLiteral("ChoiceQuantity"));
    const QString score = cell(QStringLiteral("Score"));
    const double available = Val(cell(QStringLiteral("Count")));
    // Zero questions of a section are allowed, more than it offers are not. The score has to be
    // above zero even when the quantity is zero.
    if (!isNumeric(quantity) || Val(quantity) > available || Val(quantity) < 0)
        return false;
    if (!isNumeric(score) || Val(score) <= 0)
        return false;
    if (percent.isEmpty())
        return false;
    // The percentage may be written with or without its sign: "25%" and "25" both pass as 25,
    // "120%" fails the upper limit, and text ending in any other character is refused here.
    const QChar last = percent.back();
    if (last != QLatin1Char('%') && !last.isDigit())
        return false;
    const QString number = last == QLatin1Char('%') ? percent.chopped(1) : percent;
    if (percent.size() > 1 && last == QLatin1Char('%') && !isNumeric(number))
        return false;
    if (!isNumeric(number) || Val(number) > 100 || Val(number) < 0)
        return false;
    return true;
}

// Keeps quantity and percentage of a section in step after either was edited; the edited one leads
// and the other is derived from the section's available count. The values were already accepted by
// ValidateSectionGrid. A new score changes only the totals.
void frmNewTestPaper::sectionCommitted(int row, int column)
{
    RowSet *rs = m_engine->selectionGrid();
    const QString field = m_sectionModel->columns().value(column).field;
    const int percentField = rs->requireField(QStringLiteral("ChoicePercent"));
    const int quantityField = rs->requireField(QStringLiteral("ChoiceQuantity"));
    const double available = Val(NzText(rs->valueAt(row, rs->requireField(QStringLiteral("Count")))));
    if (field == QLatin1String("ChoiceQuantity")) {
        const double q = Val(NzText(rs->valueAt(row, quantityField)));
        // With 40 available, a quantity of 10 gives 25%. The percentage is kept as a whole number,
        // so 1 of 3 is stored as 33% while the quantity stays 1. A section without questions gets
        // 0, which avoids dividing by zero.
        const int percent = available > 0 ? CLng(q / available * 100) : 0;
        rs->setValueAt(row, percentField, QString::number(percent) + QLatin1Char('%'));
    } else if (field == QLatin1String("ChoicePercent")) {
        QString percent = TrimSpaces(NzText(rs->valueAt(row, percentField)));
        if (!percent.endsWith(QLatin1Char('%'))) {
            percent += QLatin1Char('%');
            rs->setValueAt(row, percentField, percent);
        }
        // The sign is certain to be there by now, so cutting one character leaves the number: 30%
        // of 40 available questions gives a quantity of 12.
        const int quantity = CLng(available * Val(percent.chopped(1)) / 100);
        rs->setValueAt(row, quantityField, QString::number(quantity));
    }
    RefreshTotals(QStringLiteral("Section"));
}

// Checks one cell of the current row: the typed text while it is being edited, or the stored value
// when Done passes none. Having no set, row or valid column means there is nothing to object to,
// so the answer is true. A refusal shows its message here, and callers need not show another.
bool frmNewTestPaper::ValidateRateGrid(int column, const QVariant *typed)
{
    RowSet *rs = m_rateModel->rowSet();
    if (!rs || !rs->isOpen() || rs->currentRow() < 0 || column < 0 || column >= m_rateModel->columnCount())
        return true;
    const int row = rs->currentRow();
    const QString field = m_rateModel->columns().at(column).field;
    const QString value = TrimSpaces(typed ? typed->toString() : NzText(rs->valueAt(row, rs->requireField(field))));
    // Always returns false, so that a failed test can show its message, put the focus back on the
    // grid and leave in a single statement.
    auto refuse = [this](const QString &message) {
        Prompt::message(message, MessageSource::sharedText(QStringLiteral("InformationFormCaption")), Prompt::Icon::Critical, Prompt::Ok, this);
        TDBGridRate->setFocus();
        return false;
    };
    if (m_method == 3) {
        // The knowledge point and the type are not typed in: they pass.
        if (column < 2)
            return true;
        if (!isNumeric(value))
            return refuse(text(QStringLiteral("RateAbilityNotNumeric")));
        // An ability field has a companion of the same name with "2" appended, which holds the
        // largest number allowed.
        const QVariant most = m_engine->GetRateFieldValue(QStringLiteral("KnowledgeAbility"), 0, field + QLatin1Char('2'));
        const int maximum = CLng(Val(most.toString()));
        const double n = Val(value);
        // With a maximum of 5, entering 6 is refused and the message names the 5. With a maximum
        // of 0 only 0 passes, and the message names the ability instead, since there is no range
        // to offer.
        if (n < 0 || n > maximum) {
            if (maximum != 0)
                return refuse(text(QStringLiteral("RateAbilityOutOfRange"))
                                  .arg(maximum));
            return refuse(text(QStringLiteral("RateAbilityNone")).arg(field));
        }
        return true;
    }
    const QString wrong = text(QStringLiteral("RateIsWrong"));
    // Column 3 is a number of questions, limited by the row's available count; column 4 is a
    // percentage from 0 to 100, with or without its sign. The other columns are locked and pass.
    if (column == 3) {
        const double available = Val(NzText(rs->valueAt(row, rs->requireField(QStringLiteral("可选题数")))));
        if (!isNumeric(value) || Val(value) < 0 || Val(value) > available)
            return refuse(wrong);
        m_ratePercent = false;
    } else if (column == 4) {
        const QString number = value.endsWith(QLatin1Char('%')) ? value.chopped(1) : value;
        if (!isNumeric(number) || Val(number) < 0 || Val(number) > 100)
            return refuse(wrong);
        m_ratePercent = true;
    }
    return true;
}

// For difficulty and knowledge a new count or percentage makes the engine recalculate the related
// values before the totals are read. Ability cells need only the new totals.
void frmNewTestPaper::rateCommitted(int row, int column)
{
    RowSet *rs = m_rateModel->rowSet();
    if (!rs)
        return;
    if (m_method == 1 || m_method == 2) {
        if (column != 3 && column != 4)
            return;
        if (column == 4) {
            // The percentage is kept without its "%".
            const int f = rs->requireField(QStringLiteral("选择百分比"));
            QString value = TrimSpaces(NzText(rs->valueAt(row, f)));
            // "30%" is stored as "30" here, the reverse of the section grid, where the sign is
            // added when it is missing.
            if (value.endsWith(QLatin1Char('%')))
                rs->setValueAt(row, f, TrimSpaces(value.chopped(1)));
        }
        // CalculatePercent is told the kind of rate and whether the percentage was the edited
        // value, but not the row, so the committed row is made current first.
        rs->setCurrentRow(row);
        m_engine->CalculatePercent(m_method == 1 ? QStringLiteral("Degree") : QStringLiteral("Knowledge"), column == 4);
    }
    RefreshTotals(methodWord());
}

// Describes the current ability cell in the line above the grid. The other methods and the two
// leading columns leave the caption as it is.
void frmNewTestPaper::rateCellMoved(int row, int column)
{
    if (m_method != 3 || column < 2 || row < 0)
        return;
    RowSet *rs = m_rateModel->rowSet();
    if (!rs || row >= rs->recordCount() || column >= m_rateModel->columnCount())
        return;
    const QString ability = m_rateModel->columns().at(column).field;
    const int most = rs->fieldIndex(ability + QLatin1Char('2'));
    // All four values go into one arg call, which replaces the markers in a single pass; chained
    // calls could take a "%1" inside a knowledge point's name for a marker. A missing companion
    // field gives an empty maximum.
    lblRateCaption->setText(
        text(QStringLiteral("RateCellCaption"))
            .arg(NzText(rs->valueAt(row, 0)), ability, NzText(rs->valueAt(row, 1)),
                 most < 0 ? QString() : NzText(rs->valueAt(row, most))));
}

// On -1 the totals are left as shown; any other result means they have to be read again.
void frmNewTestPaper::SetScores()
{
    if (m_engine->SetScore() == -1)
        return;
    RefreshTotals(methodWord());
}

// Moves the type in the list only. The engine learns the order when Done reads the list, just
// before the paper is stored.
void frmNewTestPaper::MoveType(int step)
{
    moveCurrentItem(lstOrder, step);
}

// Only a selection by hand has single questions as its rows, so there is nothing to show in
// automatic mode. The same happens when the engine reports no current question.
void frmNewTestPaper::showQuestionDetail()
{
    if (m_engine->GetQuestionType != QLatin1String("Check"))
        return;
    clsNewTestPaper::QuestionRef ref;
    try {
        if (!m_engine->currentQuestion(ref))
            return;
    } catch (const DbError &e) {
        Prompt::critical(e.description(), g_AppTitle + QStringLiteral(".ShowQuestionDetail()"), this);
        return;
    }
    PaperWindowParts::showQuestionDetail(this, ref.libraryNo, ref.questionNo, ref.typeNo);
}

// --- saving ---

void frmNewTestPaper::Done()
{
    const bool manual = m_engine->GetQuestionType != QLatin1String("Auto");
    const RowSet *rs = m_engine->selectionGrid();
    // The mode may have been changed after the last selection. Questions picked by hand do not
    // count in automatic mode, nor sections in the other, so such a mismatch is answered like an
    // empty selection.
    const bool shapeMatches = manual != m_engine->IsAutoDataSource();
    if (!rs->isOpen() || rs->recordCount() == 0 || !shapeMatches) {
        Prompt::message(text(QStringLiteral("HaveNotQuestion")), informationTitle(),
                        Prompt::Icon::Information, Prompt::Ok, this);
        return;
    }
    if (!manual && m_method != 0) {
        // A value still being typed is checked as it is committed; a refused one stops the save.
        m_rateRefused = false;
        commitPendingEdit(TDBGridRate);
        // The flag is tested first: when the commit was refused its message has already been
        // shown, and the second check, which could show another, is skipped. Without a current
        // cell the column is -1 and the check passes.
        if (m_rateRefused || !ValidateRateGrid(TDBGridRate->currentIndex().column()))
            return;
    } else if (!manual) {
        commitPendingEdit(tdbgAutoSelect);
        // With no current row the first one is checked. The other rows are not visited, as their
        // edits went through the same check when they were made.
        const int row = rs->currentRow() < 0 ? 0 : rs->currentRow();
        if (!ValidateSectionGrid(row)) {
            Prompt::message(text(QStringLiteral("SectionGridIsWrong")),
                            QString(), Prompt::Icon::None, Prompt::Ok, this);
            tdbgAutoSelect->setFocus();
            return;
        }
    }

    // The shown total against the paper's total.
    const double shown = Val(lblTotalMark->text());
    // The exact comparison works because the label was rounded to seven digits: a float sum of
    // 100.000008 reads "100" and matches a total of 100.
    if (shown != double(m_engine->TatolScore)) {
        const QString question = text(QStringLiteral("TotalMarkRequest"))
            + QString::number(m_engine->TatolScore) + QLatin1Char('\r')
            + text(QStringLiteral("InputMark")) + scoreText(float(shown))
            + QLatin1Char('\r')
            + text(QStringLiteral("InputMarkIsTestPaperTotalMark"))
            + QStringLiteral("\r\n")
            + text(QStringLiteral("ChoiceNoIsNotNewTestPaper"));
        // Yes makes the shown total the paper's total; any other answer returns to the selection
        // with nothing stored.
        if (Prompt::message(question, informationTitle(), Prompt::Icon::Question, Prompt::Yes | Prompt::No, this)
            != Prompt::Yes)
            return;
        bool fits = false;
        const int total = CLng(shown, &fits);
        // The pass score is set again to 60 percent of the new total, replacing the one entered on
        // page 0: a total of 85 gives 51.
        const int pass = CLng(shown * 60 / 100);
        if (!fits) {
            // The paper keeps its total as a 32-bit whole number: a larger one is named as such.
            const QString message = shown > 0
                ? text(QStringLiteral("TatolScoreTooLarge"))
                      .arg(QString::number(shown, 'g', 12))
                      .arg(std::numeric_limits<int>::max())
                : text(QStringLiteral("NullityTatolScore"));
            Prompt::message(message, g_AppTitle, Prompt::Icon::Warning, Prompt::Ok, this);
            return;
        }
        // Both the controls and the engine are set, because CheckProperties, which normally
        // carries the controls over, does not run again before the paper is stored.
        tdbnbTatol->setValue(total);
        tdbnbPassNumeric->setValue(pass);
        m_engine->TatolScore = total;
        m_engine->PassScore = pass;
    }

    QStringList order;
    for (int i = 0; i < lstOrder->count(); ++i)
        order << lstOrder->item(i)->text();
    // The order has to reach the engine before NewTestPaper, which stores the paper.
    m_engine->setTypeOrder(order);
    // These words differ from those of methodWord, although both tables are indexed by the method.
    // Entry 0 is only a placeholder: selection by section and by hand pass an empty text.
    static const char *rateWords[] = {"", "DegreeRate", "KnowledgeRate", "KnowledgeAbilityRate"};
    const bool byRates = !manual && m_method != 0;
    const bool stored = m_engine->NewTestPaper(byRates ? QLatin1String(rateWords[m_method]) : QString());
    // The rate grid is laid out again, saved or not.
    if (byRates)
        SetupRateGrid();
    // When nothing was stored the buttons stay as they are, so the user can change the selection
    // and finish again.
    if (!stored)
        return;
    m_paperSaved = true;

    // A paper with fewer questions than asked for is still a stored paper, so the numbers are
    // reported in addition to the success message and not in place of it.
    if (m_engine->lastWrittenCount() < m_engine->lastWantedCount())
        Prompt::message(text(QStringLiteral("FewerQuestionsWritten"))
                            .arg(m_engine->lastWrittenCount())
                            .arg(m_engine->lastWantedCount())
                            .arg(m_engine->lastWrittenScore()),
                        informationTitle(), Prompt::Icon::Information, Prompt::Ok, this);
    // The text is kept under the paper editor's name, so removing it there would take it from this
    // window too.
    Prompt::message(MessageSource::text(QStringLiteral("frmEditTestPaper"), QStringLiteral("SaveSuccess")),
                    MessageSource::sharedText(QStringLiteral("InformationFormCaption")), Prompt::Icon::Information, Prompt::Ok, this);

    // Once stored, the paper can be previewed or a new one begun. Going back and finishing are
    // hidden, so the same selection cannot be stored a second time; NewPaper brings both buttons
    // back.
    cmdPrevious->hide();
    cmdPreview->setEnabled(true);
    cmdPreview->show();
    cmdNew->show();
    cmdNew->setEnabled(true);
    cmdDone->setEnabled(false);
    cmdDone->hide();
    cmdExport->hide();
    cmdAnalysis->setEnabled(false);
}

// Starts the next paper in the same window. Kind, validity times, builder, type order and
// selection method are kept from the last one; name, mode, degree, scores, remark and the
// selection are reset.
void frmNewTestPaper::NewPaper()
{
    m_paperSaved = false;
    txtTestPaperName->clear();
    cboGetQuestionType->setCurrentIndex(0);
    cboDegree->setEditText(QStringLiteral("0"));
    tdbnbTatol->setValue(100);
    tdbnbPassNumeric->setValue(60);
    txtRemark->clear();
    ShowWizardPage(0);
    // Done has hidden these buttons, and ShowWizardPage only disables them, so they have to be
    // shown again here.
    cmdPrevious->show();
    cmdPrevious->setEnabled(false);
    cmdNext->show();
    cmdNext->setEnabled(true);
    cmdNew->hide();
    cmdDone->show();
    cmdDone->setEnabled(false);
    cmdPreview->hide();
    cmdPreview->setEnabled(false);
    cmdAnalysis->setEnabled(false);
    fillTree();
    // The selection starts again empty.
    m_sectionModel->setRowSet(nullptr);
    m_manualModel->setRowSet(nullptr);
    m_rateModel->setRowSet(nullptr);
    lblRateCaption->clear();
    // The set is closed only after the models have let go of it. Done treats a closed set as
    // having no questions, so nothing of the last paper can be stored again by mistake.
    if (RowSet *rs = m_engine->selectionGrid())
        rs->close();
    lblQuestionTotalCount->setText(QStringLiteral("0"));
    lblTotalMark->setText(QStringLiteral("0"));
    txtTestPaperName->setFocus();
}

void frmNewTestPaper::PreviewPaper()
{
    const QString paper = m_engine->lastTestPaperNo();
    if (!cmdPreview->isEnabled())
        return;
    // The preview shows a stored paper: one not saved yet is saved first, with 完成.
    if (!m_paperSaved || paper.isEmpty()) {
        // Both conditions are needed: NewPaper clears m_paperSaved, so the number of an earlier
        // paper alone does not open the preview while a new one is being put together.
        Prompt::message(text(QStringLiteral("PreviewBeforeSave")), informationTitle(), Prompt::Icon::Information,
                        Prompt::Ok, this);
        return;
    }
    // The one preview window shows the paper saved last, with its progress while it is laid out.
    try {
        frmTestPaperPreview::OpenPaper(paper);
    } catch (const DbError &e) {
        Prompt::critical(e.description(), g_AppTitle + QStringLiteral(".cmdPreview_Click()"), this);
    }
}

void frmNewTestPaper::pickBuilder()
{
    if (!ctrlSelectBuilder->isEnabled())
        return;
    try {
        // An empty answer means that nobody was chosen and keeps the name already in the field.
        // The list offers users who are not students.
        const QString chosen = frmSelectObject::Select(
            this, text(QStringLiteral("SelectBuilderCaption")), UserLookups::nonStudents());
        if (!chosen.isEmpty())
            txtBuilder->setText(chosen);
    } catch (const DbError &e) {
        Prompt::critical(e.description(), g_AppTitle + QStringLiteral(".ctrlSelectBuilder_Click()"), this);
    }
}

// --- keys, closing ---

bool frmNewTestPaper::eventFilter(QObject *watched, QEvent *event)
{
    // Runs for every event, ahead of the key handling and whatever the page. The walk with Enter
    // and the arrows below applies to page 0 only, so the grids of page 1 keep their usual keys.
    PropertiesPage::selectOnFocusIn(this, watched, event, *this);
    if (event->type() == QEvent::KeyPress && currentPage() == 0) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int k = key->key();
        if (watched == cboTestPaperType) {
            // Up and Down are left to the list, where they change the paper type, while Enter,
            // Left and Right move the focus. Returning true keeps the key from also acting on the
            // list.
            if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Right || k == Qt::Key_Left) {
                FieldNavigation::MoveFocusByKey(this, k, 0, 12, false);
                return true;
            }
        } else if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Up || k == Qt::Key_Down) {
            // Enter stays with the button instead of moving on; Up and Down still leave it. In the
            // other fields Left and Right remain with the text cursor, and Up and Down change the
            // field and do not step a date or number.
            if (qobject_cast<QPushButton *>(watched) && (k == Qt::Key_Return || k == Qt::Key_Enter))
                return QWidget::eventFilter(watched, event);
            FieldNavigation::MoveFocusByKey(this, k, 0, 12, true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The counterpart of the loading in InitForm: the same two grids under the same name, so a grid
// added to one belongs in the other.
void frmNewTestPaper::saveWidths()
{
    GridHelpers::SaveGridColumnWidths(kName, tdbgAutoSelect);
    GridHelpers::SaveGridColumnWidths(kName, tdbgCheckSelect);
}

void frmNewTestPaper::closeEvent(QCloseEvent *event)
{
    // Closing the frame below makes Qt close this window again, so the method can be entered
    // twice; the flag keeps the widths from being saved a second time. The close is accepted in
    // every case, without asking about a selection not yet stored.
    if (!m_closing) {
        m_closing = true;
        saveWidths();
    }
    event->accept();
    // Closing the wizard closes its workspace frame as well.
    if (parentWidget() && parentWidget()->inherits("QMdiSubWindow"))
        parentWidget()->close();
}

// Registers a factory under the window's name. Each window it makes has no parent at first and
// deletes itself when closed.
void registerNewTestPaperWindow(FormRegistry &registry)
{
    registry.registerClass(kName, [] { return new frmNewTestPaper(); });
}

// Does the same for the application's shared registry; the overload above serves callers that
// bring their own.
void registerNewTestPaperWindow()
{
    registerNewTestPaperWindow(FormRegistry::instance());
}
