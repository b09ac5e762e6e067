/*
 * Lets the user change a stored test paper: its properties, its questions with their scores, and
 * the order of the question types. The record object m_EditTestPaper holds the paper and hands out
 * row sets, which three models show in the grids; edits go back through those rows or through the
 * record's setters. A paper number comes in through ShowMe, which loads the paper and then sets
 * the buttons. The third tab stays hidden until questions are to be added, and the buttons follow
 * the current tab. Unsaved work is found by comparing the fields with a snapshot taken at loading
 * and saving, and by asking the record about its list.
 */
#include "frmEditTestPaper.h"

#include "AppUtilities.h"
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
#include "clsEditTestPaper.h"
#include "modLanguage.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace PaperWindowParts;

namespace {

const QString kName = QStringLiteral("frmEditTestPaper");
// The position here is the index in cboTestPaperType: index 1 is stored as HomeWork, and HomeWork
// selects index 1 again. The list and the box's entries must keep the same order.
const QStringList kKinds = {QStringLiteral("Exam"), QStringLiteral("HomeWork"), QStringLiteral("Exercise")};

// The property checks' texts are the wizard's.
QString checkText(const QString &key)
{
    return MessageSource::text(QStringLiteral("frmNewTestPaper"), key);
}

QString text(const QString &key)
{
    return MessageSource::text(kName, key);
}

using MessageSource::sharedText;

QLineEdit *readOnlyBox(QWidget *parent, const char *name)
{
    auto *box = named<QLineEdit>(parent, name);
    box->setReadOnly(true);
    return box;
}

frmEditTestPaper::QuestionCopyEditor &copyEditor()
{
    // One editor serves every window of this class. Being local to the function, it is built at
    // the first call, so it can be set or asked for at any time during start-up.
    static frmEditTestPaper::QuestionCopyEditor editor;
    return editor;
}

// The end of validity of a paper that names none.
const QDate kNoEndDate(9999, 12, 31);
const QTime kNoEndTime(11, 59, 59);

} // namespace

void frmEditTestPaper::setQuestionCopyEditor(QuestionCopyEditor editor)
{
    // A window already open notices the new editor at its next SetControlStates, which is where
    // cmdModify is enabled.
    copyEditor() = std::move(editor);
}

bool frmEditTestPaper::hasQuestionCopyEditor()
{
    return bool(copyEditor());
}

frmEditTestPaper::frmEditTestPaper(QWidget *parent)
    : QWidget(parent), m_EditTestPaper(std::make_unique<clsEditTestPaper>())
{
    setObjectName(kName);
    // Qt deletes the window after an accepted close, so code that may run later must not keep a
    // plain pointer to it; ModifyQuestion uses a QPointer for that.
    setAttribute(Qt::WA_DeleteOnClose);
    // InitForm works on the controls, so they have to exist first.
    buildControls();
    InitForm();
}

// The models are children of the window and are deleted by the base class destructor, which runs
// after the member m_EditTestPaper is gone. Without this step they would outlive the rows they
// point to.
frmEditTestPaper::~frmEditTestPaper()
{
    // The models reach the record's row sets: unbind them before the record goes.
    unbindModels({m_questionModel, m_candidateModel, m_scoreModel});
}

void frmEditTestPaper::buildControls()
{
    // The tabs are added in the order 0 properties, 1 questions, 2 adding. The rest of the class
    // addresses them by these numbers, so a new tab in between would shift them all.
    auto *main = new QVBoxLayout(this);
    SSTab = named<QTabWidget>(this, "SSTab");
    main->addWidget(SSTab, 1);

    // --- page 0: properties and type order ---
    PropertiesPage properties(SSTab, *this);
    properties.addDegreeRow();
    properties.addValidityRows();
    // ShowPaperHeader puts 9999-12-31 in the end date when the paper has none that can be read, so
    // the range has to reach that day; a date field does not keep a date beyond its maximum.
    for (QDateEdit *d : {tdbdtValidate, tdbdtInvalidTime})
        d->setMaximumDate(kNoEndDate);
    properties.addScoreRows();
    properties.addRemarkRow();
    properties.addOrderColumn();
    SSTab->addTab(properties.page(), QString());

    // --- page 1: the questions ---
    auto *page1 = named<QWidget>(SSTab, "tdbctn2");
    auto *page1Layout = new QVBoxLayout(page1);
    tdbgQuestion = editGrid(page1, "tdbgQuestion");
    page1Layout->addWidget(tdbgQuestion, 1);
    fraTatol = named<QFrame>(page1, "fraTatol");
    fraTatol->setFrameShape(QFrame::StyledPanel);
    auto *totals = new QGridLayout(fraTatol);
    txtCount = readOnlyBox(fraTatol, "txtCount");
    txtDeleteCount = readOnlyBox(fraTatol, "txtDeleteCount");
    txtDeleteCount->setText(QStringLiteral("0"));
    txtTatolScore = readOnlyBox(fraTatol, "txtTatolScore");
    totals->addWidget(named<QLabel>(fraTatol, "lblQuestionCount"), 0, 0);
    totals->addWidget(txtCount, 0, 1);
    totals->addWidget(named<QLabel>(fraTatol, "lblDeleteCount"), 1, 0);
    totals->addWidget(txtDeleteCount, 1, 1);
    totals->addWidget(named<QLabel>(fraTatol, "lblScore"), 2, 0);
    totals->addWidget(txtTatolScore, 2, 1);
    tdbgScore = editGrid(fraTatol, "tdbgScore");
    tdbgScore->setMaximumHeight(140);
    // The score grid starts in row 0, column 2 and spans four rows, beside the three totals;
    // column 2 takes the spare width.
    totals->addWidget(tdbgScore, 0, 2, 4, 1);
    cmdSetScore = named<QPushButton>(fraTatol, "cmdSetScore");
    totals->addWidget(cmdSetScore, 0, 3);
    totals->setColumnStretch(2, 1);
    page1Layout->addWidget(fraTatol);
    SSTab->addTab(page1, QString());

    // --- page 2: adding questions ---
    auto *page2 = named<QWidget>(SSTab, "tdbctn3");
    auto *page2Layout = new QVBoxLayout(page2);
    auto *split = new QSplitter(page2);
    tvwQuestionLibrary = libraryTree(split);
    tdbgNewQuestion = editGrid(split, "tdbgNewQuestion");
    besideTree(split, tdbgNewQuestion);
    page2Layout->addWidget(split, 1);
    fraNewQuestionNum = named<QFrame>(page2, "fraNewQuestionNum");
    auto *getBox = new QHBoxLayout(fraNewQuestionNum);
    cmdGetQuestion = named<QPushButton>(fraNewQuestionNum, "cmdGetQuestion");
    getBox->addWidget(cmdGetQuestion);
    getBox->addStretch(1);
    page2Layout->addWidget(fraNewQuestionNum);
    SSTab->addTab(page2, QString());

    // --- the button bar ---
    auto *bar = named<QFrame>(this, "tdbctnButton");
    // The addresses of the member pointers are passed so that placeButtons can fill them in. They
    // are null until then, so this comes before the connections.
    placeButtons(bar, {{&cmdSaveTestPaper, "cmdSaveTestPaper"}, {&cmdSaveQuestion, "cmdSaveQuestion"},
                       {&cmdNew, "cmdNew"}, {&cmdModify, "cmdModify"}, {&cmdDelete, "cmdDelete"},
                       {&cmdDetail, "cmdDetail"}, {&cmdExit, "cmdExit"}});
    main->addWidget(bar);

    connect(cmdSaveTestPaper, &QPushButton::clicked, this, &frmEditTestPaper::SavePaper);
    connect(cmdSaveQuestion, &QPushButton::clicked, this, &frmEditTestPaper::TakeCandidates);
    connect(cmdNew, &QPushButton::clicked, this, &frmEditTestPaper::NewQuestions);
    connect(cmdGetQuestion, &QPushButton::clicked, this, &frmEditTestPaper::ListCandidates);
    connect(cmdModify, &QPushButton::clicked, this, &frmEditTestPaper::ModifyQuestion);
    connect(cmdDelete, &QPushButton::clicked, this, &frmEditTestPaper::DeleteQuestion);
    // The same button serves two grids: on page 2 it shows the candidate, elsewhere the paper's
    // own question.
    connect(cmdDetail, &QPushButton::clicked, this, [this] { ShowDetail(currentPage() == 2); });
    connect(cmdSetScore, &QPushButton::clicked, this, &frmEditTestPaper::SetScores);
    connect(cmdMovePrevious, &QPushButton::clicked, this, [this] { MoveType(-1); });
    connect(cmdMoveNext, &QPushButton::clicked, this, [this] { MoveType(1); });
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    // Connected after the tabs and buttons are made: adding the first tab already changes the
    // current index, and pageChanged would then reach buttons that do not exist yet.
    connect(SSTab, &QTabWidget::currentChanged, this, &frmEditTestPaper::pageChanged);
    connect(tvwQuestionLibrary, &QTreeWidget::itemChanged, this, &frmEditTestPaper::treeItemChanged);
    connect(tdbgQuestion, &QTableView::doubleClicked, this, [this] { ShowDetail(false); });
    connect(tdbgNewQuestion, &QTableView::doubleClicked, this, [this] { ShowDetail(true); });
    // The spin box also signals when the program sets it. During LoadPaper m_loading is true, so
    // filling the field does not write back to the record; a change by the user reaches it at
    // once.
    connect(tdbnbTatol, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_loading)
            m_EditTestPaper->setTatolScore(value);
    });

    // The grids' models.
    m_questionModel = new RecordSetModel(nullptr, this);
    m_candidateModel = new RecordSetModel(nullptr, this);
    m_scoreModel = new RecordSetModel(nullptr, this);
    // In the question list the tick and the score can be changed, in the candidate list just the
    // tick; the score grid is for reading.
    m_questionModel->setColumns({{.field = QStringLiteral("Valid"), .checkBox = true},
                                 {.field = QStringLiteral("MainLibraryName"), .locked = true},
                                 {.field = QStringLiteral("QuestionPath"), .locked = true},
                                 {.field = QStringLiteral("QuestionTypeName"), .locked = true},
                                 {.field = QStringLiteral("QuestionText"), .locked = true},
                                 {.field = QStringLiteral("Score")},
                                 {.field = QStringLiteral("remark"), .locked = true}});
    m_candidateModel->setColumns({{.field = QStringLiteral("MainLibraryName"), .locked = true, .grey = true},
                                  {.field = QStringLiteral("QuestionLibraryName"), .locked = true, .grey = true},
                                  {.field = QStringLiteral("QuestionTypeName"), .locked = true, .grey = true},
                                  {.field = QStringLiteral("Valid"), .checkBox = true, .grey = true},
                                  {.field = QStringLiteral("QuestionText"), .locked = true},
                                  {.field = QStringLiteral("Score"), .locked = true}});
    m_scoreModel->setColumns({{.field = QStringLiteral("QuestionTypeName"), .locked = true, .grey = true},
                              {.field = QStringLiteral("DefaultScore"), .locked = true}});
    m_questionModel->attachView(tdbgQuestion);
    m_candidateModel->attachView(tdbgNewQuestion);
    m_scoreModel->attachView(tdbgScore);
    // An examined question keeps its place in the paper: its tick stays.
    m_questionModel->beforeCellEdit = [this](int, int column, const QVariant &value) {
        // Returning false refuses the edit. A score has to be a number of zero or more: 2.5 is
        // accepted, -1 and abc are not. This test comes first, so the examined state decides about
        // the other columns alone.
        if (m_questionModel->columns().value(column).field == QLatin1String("Score"))
            return isNumeric(value.toString()) && Val(value.toString()) >= 0;
        return !m_examined;
    };
    // Both a tick and a score change the totals, so they are counted again after each committed
    // cell.
    m_questionModel->afterCellCommit = [this](int, int) { Recount(); };

    // The walk of the property fields: Enter and the arrows.
    const QList<QWidget *> walk = {cboTestPaperType, txtTestPaperName, cboDegree, tdbdtValidate, tdbtmValidate,
                                   tdbdtInvalidTime, tdbtmInvalidTime, tdbnbTatol, tdbnbPassNumeric, txtRemark,
                                   lstOrder, cmdMovePrevious};
    // The twelve fields get the indexes 0 to 11. The event filter passes the same bounds to
    // MoveFocusByKey, so a field added here needs the upper bound there raised too.
    for (int i = 0; i < walk.size(); ++i)
        FieldNavigation::setTabIndex(walk[i], i);
    for (QWidget *w : {static_cast<QWidget *>(txtTestPaperName), static_cast<QWidget *>(cboDegree),
                       static_cast<QWidget *>(tdbnbTatol), static_cast<QWidget *>(tdbdtValidate),
                       static_cast<QWidget *>(txtRemark)})
        w->installEventFilter(this);
    // The line edit inside an editable combo box is a widget of its own, so it gets the filter as
    // well. cboDegree has to be editable, since lineEdit() is null otherwise.
    cboDegree->lineEdit()->installEventFilter(this);
}

void frmEditTestPaper::InitForm()
{
    FieldNavigation::ApplyTextLimits(this);
    GridHelpers::LoadGridColumnWidths(kName, tdbgNewQuestion);
    GridHelpers::LoadGridColumnWidths(kName, tdbgQuestion);
    // The adding page stays hidden until NewQuestions opens it.
    SSTab->setTabVisible(2, false);
    SSTab->setCurrentIndex(0);
    applyTexts(this, kName, {tdbgQuestion, tdbgNewQuestion, tdbgScore}, SSTab);
    // Page 0 is already current here, so setCurrentIndex sends no signal and pageChanged does not
    // run; the buttons are therefore set directly.
    showListMode();
    SetControlStates();
}

int frmEditTestPaper::currentPage() const
{
    return SSTab->currentIndex();
}

bool frmEditTestPaper::ShowMe(const QString &status, const QVariantList &params)
{
    // The window is brought up before anything is loaded, so a question about unsaved changes
    // appears over it. The result is false on every path and does not tell whether a paper was
    // loaded.
    showWindow(this);
    setFocus();
    if (SameText(status, QStringLiteral("Modify")) && !params.isEmpty()) {
        // Another paper (or the same one read again) replaces what is shown: changes are asked about.
        if (!askToSave())
            return false;
        // The number changes after the question has been settled, because SavePaper would
        // otherwise run with the new paper's number while the fields still show the old one. After
        // Cancel the old paper stays as it was.
        m_EditTestPaper->setTestpaperNo(params.first().toString());
        LoadPaper();
        SetControlStates();
    }
    return false;
}

// ---------------------------------------------------------------- loading

void frmEditTestPaper::LoadPaper()
{
    // Holds back the handler of the total score while the fields are filled. Exceptions are caught
    // below, so the flag is cleared after a failed load too.
    m_loading = true;
    try {
        m_questionModel->setRowSet(m_EditTestPaper->GetTestPaperDetail());
        modLanguage::ApplyGridColumnTexts(kName, tdbgQuestion);
        txtCount->setText(QString::number(m_EditTestPaper->QuestionCount()));
        txtDeleteCount->setText(QStringLiteral("0"));
        txtTatolScore->setText(QString::number(double(m_EditTestPaper->QuestionTatolScore()), 'g', 7));
        ShowPaperHeader();
        QStringList order;
        // One call gives two results: the rows for the score grid and, in order, the type names
        // for lstOrder.
        m_scoreModel->setRowSet(m_EditTestPaper->GetDefaultScore(order));
        modLanguage::ApplyGridColumnTexts(kName, tdbgScore);
        lstOrder->clear();
        lstOrder->addItems(order);
    } catch (const std::exception &e) {
        showError(QStringLiteral("LoadPaper()"), e);
    }
    m_loading = false;
    // The snapshot is read from the controls, not from the record, so a value that a control
    // rounds or limits does not count as a change by the user. It comes last, when the fields are
    // filled.
    m_savedProperties = shownProperties();
}

void frmEditTestPaper::ShowPaperHeader()
{
    clsEditTestPaper &e = *m_EditTestPaper;
    // Called before the getters below, which hand over the header's values one by one.
    e.GetTestPaperMain();
    txtTestPaperName->setText(e.TestPaperName());
    cboDegree->setEditText(QString::number(e.Degree()));
    tdbnbTatol->setValue(e.TatolScore());
    tdbnbPassNumeric->setValue(e.PassScore());
    txtRemark->setText(e.Remark());
    for (int i = 0; i < kKinds.size(); ++i)
        if (SameText(kKinds.at(i), e.TestPaperType()))
            cboTestPaperType->setCurrentIndex(i);
    const QDateTime now = QDateTime::currentDateTime();
    // A start that cannot be read as a date becomes the present moment, and an end that cannot be
    // read becomes the far limit, so the four fields never depend on an invalid date.
    const QDateTime valid = DateTimeFromText(e.ValidTime());
    tdbdtValidate->setDate(valid.isValid() ? valid.date() : now.date());
    tdbtmValidate->setTime(valid.isValid() ? valid.time() : now.time());
    const QDateTime invalid = DateTimeFromText(e.InvalidTime());
    tdbdtInvalidTime->setDate(invalid.isValid() ? invalid.date() : kNoEndDate);
    tdbtmInvalidTime->setTime(invalid.isValid() ? invalid.time() : kNoEndTime);
}

void frmEditTestPaper::SetControlStates()
{
    try {
        // With no paper number the record is not asked and the paper counts as not examined. If
        // the query throws, m_examined keeps its earlier value and the controls follow that.
        m_examined = !m_EditTestPaper->TestpaperNo().isEmpty() && m_EditTestPaper->IsExamined();
    } catch (const std::exception &e) {
        showError(QStringLiteral("SetControlStates()"), e);
    }
    const bool open = !m_examined;
    // The four validity fields are not in this list, so the period can still be changed once the
    // paper has been examined.
    for (QWidget *w : {static_cast<QWidget *>(cboTestPaperType), static_cast<QWidget *>(txtTestPaperName),
                       static_cast<QWidget *>(cboDegree), static_cast<QWidget *>(tdbnbTatol),
                       static_cast<QWidget *>(tdbnbPassNumeric), static_cast<QWidget *>(txtRemark),
                       static_cast<QWidget *>(lstOrder), static_cast<QWidget *>(cmdMovePrevious),
                       static_cast<QWidget *>(cmdMoveNext)})
        w->setEnabled(open);
    const int page = currentPage();
    const bool list = page == 1;
    cmdNew->setEnabled(list && open);
    cmdDelete->setEnabled(list && open);
    cmdModify->setEnabled(list && open && hasQuestionCopyEditor());
    // Page 2 has no branch: cmdDetail stays as it was. NewQuestions comes from page 1, where it is
    // enabled.
    if (page == 0)
        cmdDetail->setEnabled(false);
    else if (page == 1)
        cmdDetail->setEnabled(true);
}

QStringList frmEditTestPaper::shownProperties() const
{
    // Eight texts in a fixed order, compared as a whole with m_savedProperties. The type order is
    // not among them, because MoveType passes it to the record at once.
    return {QString::number(cboTestPaperType->currentIndex()),
            txtTestPaperName->text(),
            cboDegree->currentText(),
            DateTimeText(QDateTime(tdbdtValidate->date(), tdbtmValidate->time())),
            DateTimeText(QDateTime(tdbdtInvalidTime->date(), tdbtmInvalidTime->time())),
            QString::number(tdbnbTatol->value()),
            QString::number(tdbnbPassNumeric->value()),
            txtRemark->text()};
}

QStringList frmEditTestPaper::shownOrder() const
{
    QStringList order;
    for (int i = 0; i < lstOrder->count(); ++i)
        order << lstOrder->item(i)->text();
    return order;
}

bool frmEditTestPaper::hasUnsavedChanges() const
{
    // Without a paper there is nothing to save, whatever the fields hold.
    if (m_EditTestPaper->TestpaperNo().isEmpty())
        return false;
    // The properties are compared as text, so a degree changed from 3 to 3.0 counts as a change
    // although the number is equal.
    return shownProperties() != m_savedProperties || m_EditTestPaper->listChanged();
}

// ---------------------------------------------------------------- saving

bool frmEditTestPaper::CheckProperties()
{
    // Shows the message, moves to the field at fault and returns false, so a check can end the
    // method in one statement. In an examined paper the field may be disabled and then gets no
    // focus.
    auto warn = [this](const QString &key, QWidget *focus) {
        Prompt::message(checkText(key), g_AppTitle, Prompt::Icon::Warning, Prompt::Ok, this);
        if (focus && focus->isEnabled()) {
            focus->setFocus();
            FieldNavigation::SelectTextToEnd(focus);
        }
        return false;
    };
    const QString name = TrimSpaces(txtTestPaperName->text());
    if (name.isEmpty())
        return warn(QStringLiteral("IsnullTestPaperName"), txtTestPaperName);
    // Stays false when the text is not a number, because CInt is then not called; the 0 is a
    // filler that the next check rejects. One test thus covers both text like abc and numbers that
    // do not fit.
    bool degreeFits = false;
    const int degree = isNumeric(cboDegree->currentText()) ? CInt(Val(cboDegree->currentText()), &degreeFits) : 0;
    if (!degreeFits)
        return warn(QStringLiteral("NotNumericDegree"), cboDegree);
    if (tdbnbTatol->value() <= 0)
        return warn(QStringLiteral("NullityTatolScore"), tdbnbTatol);
    if (tdbnbPassNumeric->value() <= 0)
        return warn(QStringLiteral("PassScoreIsZero"), tdbnbPassNumeric);
    // Equal scores are allowed: with a total of 100 a pass score of 100 is accepted and 101 is
    // refused.
    if (tdbnbPassNumeric->value() > tdbnbTatol->value())
        return warn(QStringLiteral("NullityPassScore"), tdbnbPassNumeric);
    const QDateTime valid(tdbdtValidate->date(), tdbtmValidate->time());
    const QDateTime invalid(tdbdtInvalidTime->date(), tdbtmInvalidTime->time());
    // The end must lie after the start; two equal moments are refused as well.
    if (!(valid < invalid)) {
        Prompt::message(checkText(QStringLiteral("InvalidTimeMustGreatValidTime")),
                        sharedText(QStringLiteral("InformationFormCaption")),
                        Prompt::Icon::Critical, Prompt::Ok, this);
        return false;
    }
    // The setters run after all checks have passed, so a refused name or date does not leave the
    // record half changed.
    clsEditTestPaper &e = *m_EditTestPaper;
    e.setTestPaperName(name);
    e.setDegree(degree);
    e.setPassScore(tdbnbPassNumeric->value());
    e.setTatolScore(tdbnbTatol->value());
    e.setValidTime(DateTimeText(valid));
    e.setInvalidTime(DateTimeText(invalid));
    e.setRemark(txtRemark->text());
    // With nothing chosen the index is -1, and the record keeps the kind it has.
    if (cboTestPaperType->currentIndex() >= 0 && cboTestPaperType->currentIndex() < kKinds.size())
        e.setTestPaperType(kKinds.at(cboTestPaperType->currentIndex()));
    return true;
}

bool frmEditTestPaper::SavePaper()
{
    // A score still being typed is not in the rows yet and would be missing from the save.
    commitPendingEdit(tdbgQuestion);
    if (!CheckProperties())
        return false;
    m_EditTestPaper->setTypeOrder(shownOrder());
    if (!m_EditTestPaper->Savetestpaper())
        return false;
    try {
        // The grid gets a fresh row set after the save. The paper is stored by then, so a failure
        // here is shown but the method still goes on to return true.
        m_questionModel->setRowSet(m_EditTestPaper->GetTestPaperDetail());
        modLanguage::ApplyGridColumnTexts(kName, tdbgQuestion);
    } catch (const std::exception &e) {
        showError(QStringLiteral("SaveRecord()"), e);
    }
    // From here on the stored state is the one to compare with; otherwise closing would ask about
    // changes just saved.
    m_savedProperties = shownProperties();
    Prompt::message(text(QStringLiteral("SaveSuccess")), g_AppTitle, Prompt::Icon::Information,
                    Prompt::Ok, this);
    return true;
}

// ---------------------------------------------------------------- adding questions

void frmEditTestPaper::NewQuestions()
{
    // The button's state holds the rule (question page, paper not examined), so a direct call
    // obeys it as a click does.
    if (!cmdNew->isEnabled())
        return;
    fillTree();
    SSTab->setTabVisible(2, true);
    // The change of tab runs pageChanged, which swaps the buttons for those of the adding page.
    SSTab->setCurrentIndex(2);
}

void frmEditTestPaper::fillTree()
{
    m_EditTestPaper->GetLibrary();
    // The namespace must be written out: inside the class, plain fillTree finds the member, which
    // hides the function of the same name.
    PaperWindowParts::fillTree(tvwQuestionLibrary, m_EditTestPaper->tree());
}

void frmEditTestPaper::treeItemChanged(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // The record's tree decides what is ticked. The item's new state is passed to it, and the
    // widget is then drawn again from the result, so the two cannot drift apart.
    m_EditTestPaper->checkNode(nodeOf(item), item->checkState(0) == Qt::Checked);
    // Every item shows the state the tree holds (a tick on the root is taken back).
    showTicks(tvwQuestionLibrary, m_EditTestPaper->tree());
}

void frmEditTestPaper::ListCandidates()
{
    // The old rows are released before new ones are fetched, so a failed query leaves an empty
    // grid instead of the earlier candidates.
    m_candidateModel->setRowSet(nullptr);
    try {
        m_candidateModel->setRowSet(m_EditTestPaper->GetQuestion());
        modLanguage::ApplyGridColumnTexts(kName, tdbgNewQuestion);
    } catch (const std::exception &e) {
        showError(QStringLiteral("cmdGetQuestion_Click()"), e);
    }
}

bool frmEditTestPaper::TakeCandidates()
{
    // The last tick may still be in the cell's editor; it has to be in the rows before
    // SaveQuestion reads them.
    commitPendingEdit(tdbgNewQuestion);
    bool taken = false;
    try {
        taken = m_EditTestPaper->SaveQuestion();
    } catch (const std::exception &e) {
        showError(QStringLiteral("cmdSaveQuestion_Click()"), e);
    }
    // When nothing was taken, or an error was shown, the adding page stays open with its list.
    if (!taken)
        return false;
    showListMode();
    // Page 1 becomes current before tab 2 is hidden, so Qt does not have to pick a new current tab
    // itself.
    SSTab->setCurrentIndex(1);
    SSTab->setTabVisible(2, false);
    Recount();
    return true;
}

// Pages 0 and 1 with the list-mode buttons.
void frmEditTestPaper::showListMode()
{
    cmdSaveTestPaper->show();
    cmdSaveQuestion->hide();
    cmdNew->show();
    cmdModify->show();
    cmdDelete->show();
}

void frmEditTestPaper::pageChanged(int page)
{
    if (page == 2) {
        cmdSaveQuestion->show();
        cmdSaveTestPaper->hide();
        cmdNew->hide();
        cmdModify->hide();
        cmdDelete->hide();
    } else {
        showListMode();
    }
    // What is enabled depends on the page as well as on the examined state, so each change of tab
    // works it out again.
    SetControlStates();
}

// ---------------------------------------------------------------- the question list

void frmEditTestPaper::ModifyQuestion()
{
    if (!cmdModify->isEnabled())
        return;
    clsEditTestPaper::QuestionRef ref;
    try {
        if (!m_EditTestPaper->ModifyQuestion(ref) || !hasQuestionCopyEditor())
            return;
    } catch (const std::exception &e) {
        showError(QStringLiteral("cmdModify_Click()"), e);
        return;
    }
    // The list follows the copy once the editor saved it, if this window still shows the paper.
    QPointer<frmEditTestPaper> self(this);
    const QString paper = ref.testPaperNo;
    // The function captures copies, since the editor may call it after this method has returned
    // and its locals are gone. The QPointer turns null once the window is deleted, and the paper
    // number shows whether another paper was loaded meanwhile.
    copyEditor()(this, ref, [self, paper, ref](const QString &copyNo) {
        if (!self || self->m_EditTestPaper->TestpaperNo() != paper)
            return;
        try {
            self->m_EditTestPaper->followCopy(ref.questionNo, copyNo, ref.parentNode, ref.typeNo);
        } catch (const std::exception &e) {
            self->showError(QStringLiteral("cmdModify_Click()"), e);
        }
    });
}

void frmEditTestPaper::DeleteQuestion()
{
    if (!cmdDelete->isEnabled())
        return;
    try {
        if (m_EditTestPaper->DeleteQuestion())
            Recount();
    } catch (const std::exception &e) {
        showError(QStringLiteral("cmdDelete_Click()"), e);
    }
}

void frmEditTestPaper::ShowDetail(bool candidate)
{
    clsEditTestPaper::QuestionRef ref;
    // The record fills ref with the question's library, number and type; when it returns false, no
    // viewer opens.
    if (!m_EditTestPaper->ShowQuestionDetail(candidate ? 2 : -1, ref))
        return;
    showQuestionDetail(this, ref.parentNode, ref.questionNo, ref.typeNo);
}

void frmEditTestPaper::SetScores()
{
    commitPendingEdit(tdbgQuestion);
    // The total shown is the one SetScore returns. GetQuestionInfo is asked for the two counts,
    // and its sum is not used.
    const double total = m_EditTestPaper->SetScore();
    qint64 count = 0, deleted = 0;
    float sum = 0;
    m_EditTestPaper->GetQuestionInfo(count, deleted, sum);
    showTotals(count, deleted, total);
}

void frmEditTestPaper::Recount()
{
    qint64 count = 0, deleted = 0;
    float total = 0;
    m_EditTestPaper->GetQuestionInfo(count, deleted, total);
    showTotals(count, deleted, double(total));
}

void frmEditTestPaper::showTotals(qint64 count, qint64 deleted, double total)
{
    txtCount->setText(QString::number(count));
    txtDeleteCount->setText(QString::number(deleted));
    // Seven significant digits hide the noise of a float widened to double: 33.3 held as a float
    // becomes 33.2999992, which is shown as 33.3.
    txtTatolScore->setText(QString::number(total, 'g', 7));
}

void frmEditTestPaper::MoveType(int step)
{
    // A move past either end returns false, and the record's order is then left alone.
    if (lstOrder->isEnabled() && moveCurrentItem(lstOrder, step))
        m_EditTestPaper->setTypeOrder(shownOrder());
}

// ---------------------------------------------------------------- keys, closing

bool frmEditTestPaper::eventFilter(QObject *watched, QEvent *event)
{
    // Runs for every watched event and does not consume it, so focus handling goes on as usual.
    PropertiesPage::selectOnFocusIn(this, watched, event, *this);
    if (event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent *>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Up || k == Qt::Key_Down) {
            // The keys are taken before the field sees them. Up and Down would otherwise step the
            // total score or the date instead of moving on.
            FieldNavigation::MoveFocusByKey(this, k, 0, 11, true);
            return true;   // in the degree list the key moves, it does not choose
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool frmEditTestPaper::askToSave()
{
    // A score still in its editor would not yet show as a change, and the question would be left
    // out.
    commitPendingEdit(tdbgQuestion);
    if (!hasUnsavedChanges())
        return true;
    const int answer = Prompt::message(modLanguage::GetMessageText(kName, QStringLiteral("DataIsChanged")),
                                       AppUtilities::promptTitle(this, sharedText(QStringLiteral("PromptCaption"))),
                                       Prompt::Icon::Question, Prompt::Yes | Prompt::No | Prompt::Cancel, this);
    // True means the caller may go on. Yes does so if the save succeeds, No does so without
    // saving, and Cancel or a failed save stops it.
    if (answer == Prompt::Yes)
        return SavePaper();
    return answer == Prompt::No;
}

bool frmEditTestPaper::TryClose()
{
    // On the adding page, closing means going back to the question list: the page is put away and
    // false keeps the window open. A second close then reaches the question about changes.
    if (currentPage() == 2) {
        showListMode();
        SSTab->setCurrentIndex(1);
        SSTab->setTabVisible(2, false);
        // The model lets go of the rows before the row set is closed, so the grid does not read
        // from a closed set.
        m_candidateModel->setRowSet(nullptr);
        if (RowSet *rs = m_EditTestPaper->candidateList())
            rs->close();
        return false;
    }
    if (!askToSave())
        return false;
    GridHelpers::SaveGridColumnWidths(kName, tdbgQuestion);
    GridHelpers::SaveGridColumnWidths(kName, tdbgNewQuestion);
    return true;
}

void frmEditTestPaper::closeEvent(QCloseEvent *event)
{
    // Closing the surrounding frame below makes Qt close this widget again; m_closed lets that
    // second event through without asking twice.
    if (!m_closed && !TryClose()) {
        event->ignore();
        return;
    }
    m_closed = true;
    event->accept();
    // Without this the empty frame would stay in the workspace after its content has closed.
    if (parentWidget() && parentWidget()->inherits("QMdiSubWindow"))
        parentWidget()->close();
}

void frmEditTestPaper::showError(const QString &routine, const std::exception &e)
{
    const QString description = describe(e);
    // An error with an empty description is passed over without a box.
    if (!description.isEmpty())
        Prompt::critical(description, g_AppTitle + QStringLiteral(".") + routine, this);
}
