/*
 * Builds the condition dialog's widgets and carries user input to its clsQuery. Toolbar buttons
 * and function keys end in RunCommand, which collects the four inputs, calls Command and turns the
 * outcome into a refresh, a focus change or closing. The grid shows the condition rows of clsQuery
 * itself, so a row added there needs no copying here. In the other direction, a change of the
 * current row fills the inputs, except while m_inCommand is set. The widgets must be built before
 * texts, lists and button states are applied.
 */
#include "frmQueryForm.h"

#include "CodePage.h"
#include "FieldNavigation.h"
#include "GridHelpers.h"
#include "RecordSetModel.h"
#include "TextHelpers.h"
#include "ToolbarState.h"
#include "clsQuery.h"
#include "modLanguage.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>

namespace {

const QString kSection = QStringLiteral("frmQueryForm");

// Positions and sizes are given in twips, 1440 to the inch, and become pixels here.
void place(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

// The labels share one row just above the inputs and differ in their left edge; they are created
// empty and loadTexts fills them.
QLabel *label(QWidget *parent, const QString &name, const QString &text, int left)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    place(l, left, 690, 1000, 210);
    return l;
}

// On a code page without a catalogue script the dialog shows the Simplified texts.
template <typename F>
void inChineseScript(F apply)
{
    const int page = CodePage::current();
    if (page == CodePage::Simplified || page == CodePage::Traditional) {
        apply();
        return;
    }
    // The pin is a local object, so it must stay in the same scope as apply() to cover it.
    CodePage::Pin pin(CodePage::Simplified);
    apply();
}

} // namespace

frmQueryForm::frmQueryForm(clsQuery *query, QWidget *parent) : QDialog(parent), m_query(query)
{
    setObjectName(QStringLiteral("frmQueryForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(TwipsToPixels(5685), TwipsToPixels(4410));
    buildControls();
    loadTexts();
    fillLists();
    InitToolbarButtons();
    UpdateToolbarButtons();
}

frmQueryForm::~frmQueryForm() = default;

void frmQueryForm::buildControls()
{
    auto *fraTop = new QFrame(this);
    fraTop->setObjectName(QStringLiteral("fraTop"));
    place(fraTop, 0, 0, 5685, 660);
    Toolbar = ToolbarState::CreateStandardToolbar(fraTop);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    place(Toolbar, 30, 30, 5625, 585);
    connect(Toolbar, &QToolBar::actionTriggered, this,
            [this](QAction *a) { RunCommand(ToolbarState::commandOf(a)); });

    label(this, QStringLiteral("lblQueryField"), QString(), 30);
    label(this, QStringLiteral("lblArithmeticCondition"), QString(), 1770);
    label(this, QStringLiteral("lblQueryValue"), QString(), 2760);
    label(this, QStringLiteral("lblLogicCondition"), QString(), 4800);

    cboQueryFieldList = new QComboBox(this);
    cboQueryFieldList->setObjectName(QStringLiteral("cboQueryFieldList"));
    cboQueryFieldList->setEditable(true);   // a column name may be typed in
    // Typed text serves as input only; without this policy Enter would add it to the drop-down
    // list.
    cboQueryFieldList->setInsertPolicy(QComboBox::NoInsert);
    place(cboQueryFieldList, 30, 900, 1755, 300);
    cboArithmeticCondition = new QComboBox(this);
    cboArithmeticCondition->setObjectName(QStringLiteral("cboArithmeticCondition"));
    place(cboArithmeticCondition, 1800, 900, 975, 300);
    txtQueryValue = new QLineEdit(this);
    txtQueryValue->setObjectName(QStringLiteral("txtQueryValue"));
    place(txtQueryValue, 2790, 900, 2025, 300);
    cboLogicCondition = new QComboBox(this);
    cboLogicCondition->setObjectName(QStringLiteral("cboLogicCondition"));
    place(cboLogicCondition, 4830, 900, 825, 300);

    TDBGrid = new QTableView(this);
    TDBGrid->setObjectName(QStringLiteral("TDBGrid"));
    place(TDBGrid, 30, 1230, 5625, 3165);
    // The row set belongs to clsQuery and the model uses it by pointer, so it must not be replaced
    // while this dialog exists.
    m_model = new RecordSetModel(m_query->conditions(), this);
    // Editing in the grid would bypass the checks Command makes when a row is added or changed.
    m_model->setReadOnly(true);
    m_model->attachView(TDBGrid);
    GridHelpers::GridStyle style;
    style.alternateRows = false;
    GridHelpers::InitGridStyle(TDBGrid, style);
    GridHelpers::KeepColumnWidths(kSection, TDBGrid);
    // Selecting another row loads it into the inputs, ready to be modified. A command can move the
    // current row itself, and refreshing then would change the inputs halfway through; RunCommand
    // refreshes afterwards instead.
    connect(m_query->conditions(), &RowSet::currentChanged, this, [this] {
        if (!m_inCommand)
            showCurrentRow();
    });

    // The list sets both the tab indexes 0 to 4 and Qt's focus chain. The navigator below is given
    // 0 and 4, so a new input here also means changing that number.
    const QList<QWidget *> order = {cboQueryFieldList, cboArithmeticCondition, txtQueryValue, cboLogicCondition,
                                    TDBGrid};
    for (int i = 0; i < order.size(); ++i) {
        FieldNavigation::setTabIndex(order.at(i), i);
        if (i > 0)
            setTabOrder(order.at(i - 1), order.at(i));
    }
    new FieldNavigation::FieldNavigator(this, 0, 4, false);

    // Function keys act whatever the buttons show; the commands themselves check the rows.
    auto *keys = new ToolbarState::FunctionKeys(this);
    connect(keys, &ToolbarState::FunctionKeys::command, this, &frmQueryForm::RunCommand);
}

void frmQueryForm::loadTexts()
{
    // All texts are fetched within one call, so caption, toolbar, headings and labels come from
    // the same script.
    inChineseScript([this] {
        setWindowTitle(modLanguage::GetFormCaption(QStringLiteral("frmQueryForm")));
        modLanguage::ApplyToolbarTexts(Toolbar, QString());
        modLanguage::ApplyGridColumnTexts(QStringLiteral("frmQueryForm"), TDBGrid);
        modLanguage::ApplyLabelTexts(this);
    });
}

void frmQueryForm::fillLists()
{
    cboQueryFieldList->addItems(m_query->fieldCaptions());
    if (cboQueryFieldList->count() > 0)
        cboQueryFieldList->setCurrentIndex(0);
    else
        cboQueryFieldList->setCurrentText(QString());
    cboArithmeticCondition->addItems(m_query->comparisonCaptions());
    // Starts on the second comparison when there is one. With a single entry that is index 0, and
    // on an empty list nothing is selected.
    cboArithmeticCondition->setCurrentIndex(cboArithmeticCondition->count() > 1 ? 1 : 0);
    cboLogicCondition->addItems(m_query->connectiveCaptions());
    cboLogicCondition->setCurrentIndex(0);
}

void frmQueryForm::InitToolbarButtons()
{
    // A key for which the toolbar has no button is skipped, here and in the loop below.
    for (const char *key : {"New", "Modify", "Delete", "Query", "Quit"})
        if (QAction *a = ToolbarState::ToolbarButton(Toolbar, QLatin1String(key)))
            a->setVisible(true);
    for (const char *key : {"Save", "Print", "Preview", "Refresh"})
        if (QAction *a = ToolbarState::ToolbarButton(Toolbar, QLatin1String(key)))
            a->setVisible(false);
}

void frmQueryForm::UpdateToolbarButtons()
{
    // Modify, Delete and Query need at least one condition. This runs again after each Done, since
    // a deletion can empty the list and an addition can fill it.
    const bool rows = m_query->conditions()->recordCount() > 0;
    for (const char *key : {"Modify", "Delete", "Query"})
        ToolbarState::SetToolbarButtonEnabled(Toolbar, QLatin1String(key), rows);
}

void frmQueryForm::showCurrentRow()
{
    RowSet *rows = m_query->conditions();
    const int row = rows->currentRow();
    // After the last row is deleted the inputs keep their contents, so the condition can be
    // entered again.
    if (row < 0 || rows->recordCount() == 0)
        return;
    const auto text = [&](int f) { return rows->valueAt(row, f).toString().trimmed(); };
    // The field box is editable and accepts any text, such as a typed column name. The two plain
    // lists can show only captions they contain; for others findText gives -1 and they keep their
    // choice.
    cboQueryFieldList->setCurrentText(text(0));
    if (const int i = cboArithmeticCondition->findText(text(1)); i >= 0)
        cboArithmeticCondition->setCurrentIndex(i);
    txtQueryValue->setText(text(2));
    if (const int i = cboLogicCondition->findText(text(3)); i >= 0)
        cboLogicCondition->setCurrentIndex(i);
}

void frmQueryForm::RunCommand(const QString &word)
{
    // The inputs are copied before the command runs. For New with "Score", ">" and "5", Command
    // adds the row, the handler of currentChanged stays quiet, and Done then enables the buttons
    // and reloads the inputs from the current row.
    const clsQuery::Input input{cboQueryFieldList->currentText(), cboArithmeticCondition->currentText(),
                                txtQueryValue->text(), cboLogicCondition->currentText()};
    m_inCommand = true;
    const clsQuery::Outcome outcome = m_query->Command(word, input);
    m_inCommand = false;
    switch (outcome) {
    case clsQuery::Outcome::Done:
        UpdateToolbarButtons();
        showCurrentRow();
        break;
    case clsQuery::Outcome::FieldRefused:
        cboQueryFieldList->setFocus();
        // With the whole text selected, the next keystroke replaces the refused entry.
        cboQueryFieldList->lineEdit()->selectAll();
        break;
    case clsQuery::Outcome::ValueRefused:
        txtQueryValue->setFocus();
        txtQueryValue->selectAll();
        break;
    case clsQuery::Outcome::Raised:
    case clsQuery::Outcome::Close:
        close();
        break;
    // The dialog stays open with inputs and rows unchanged here, so after QueryRefused the
    // conditions can be corrected.
    case clsQuery::Outcome::Nothing:
    case clsQuery::Outcome::QueryRefused:
    case clsQuery::Outcome::Help:
        break;
    }
}
