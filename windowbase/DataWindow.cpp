/*
 * Gives a data window its list page, its detail page and an optional third page, stacked in one
 * rectangle under a toolbar and a row of tab headers. Set-up has an order: the constructor builds
 * the widgets, setRecord supplies the record, bindField ties fields to its columns, and
 * finishSetUp loads the list, so it comes last. Toolbar buttons and function keys both end in
 * runCommand, and page changes go through selectPage, which may refuse them. The page in m_page
 * and the record's g_blnNewRecord decide what a command does. Edits flow from a field through
 * fieldEdited into the record's field model, and SaveData validates and writes them.
 */
#include "DataWindow.h"

#include "AppContext.h"
#include "AppUtilities.h"
#include "DbError.h"
#include "FieldNavigation.h"
#include "GridHelpers.h"
#include "Prompt.h"
#include "RecordSetModel.h"
#include "Schema.h"
#include "ToolbarState.h"
#include "clsQuery.h"
#include "ctrlButtonTabMenu.h"
#include "modLanguage.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCloseEvent>
#include <QDataWidgetMapper>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QGridLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The buttons SetToolbarForPage switches on or off. A key outside this list, such as "Quit", keeps
// the state it has on both pages.
const QStringList kPageKeys = {QStringLiteral("New"),     QStringLiteral("Modify"), QStringLiteral("Delete"),
                               QStringLiteral("Save"),    QStringLiteral("Query"),  QStringLiteral("Refresh"),
                               QStringLiteral("Print"),   QStringLiteral("Preview"), QStringLiteral("Help")};

bool containsKey(const QStringList &keys, const QString &key)
{
    return keys.contains(key, Qt::CaseInsensitive);
}

// An element missing from the catalogue says which; any other error as it says.
QString windowError(const std::exception &e)
{
    // The pointer form of dynamic_cast gives null for another type of error instead of throwing,
    // so other exceptions fall through to describe.
    if (const auto *missing = dynamic_cast<const modLanguage::ElementNotFound *>(&e))
        return missing->description();
    return describe(e);
}

} // namespace

DataWindow::DataWindow(const QString &windowName, QWidget *parent) : QWidget(parent), m_name(windowName)
{
    // The language catalogue finds a window and its parts by objectName, so this name and the ones
    // set below must match its entries.
    setObjectName(windowName);
    // An accepted close destroys the window, and with it the record that setRecord made its child.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *top = new QFrame(this);
    top->setObjectName(QStringLiteral("fraTop"));
    m_toolbar = ToolbarState::CreateStandardToolbar(top);
    m_toolbar->setObjectName(QStringLiteral("Toolbar"));
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(m_toolbar);

    auto *headers = new QHBoxLayout;
    m_headers = headers;
    headers->setContentsMargins(6, 0, 0, 0);
    headers->setSpacing(1);
    // The loop index is also the page number handed to selectPage: 0 is the list, 1 the detail
    // page. Header 2 exists after addHiddenPage has run.
    for (int i = 0; i < 2; ++i) {
        m_tabs[i] = new Menlatch::ctrlButtonTabMenu(this);
        m_tabs[i]->setObjectName(QStringLiteral("ctrlButtonTabMenu_%1").arg(i));
        m_tabs[i]->setFixedSize(110, 24);
        headers->addWidget(m_tabs[i]);
        connect(m_tabs[i], &Menlatch::ctrlButtonTabMenu::Click, this, [this, i] { selectPage(i); });
    }
    m_stateLabel = new QLabel(this);
    m_stateLabel->setObjectName(QStringLiteral("lblDataChangeState"));
    // Without this the label would not paint the Window colour given to its palette below.
    m_stateLabel->setAutoFillBackground(true);
    QPalette pal = m_stateLabel->palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0x80, 0x80));
    m_stateLabel->setPalette(pal);
    m_stateLabel->hide();
    headers->addSpacing(12);
    headers->addWidget(m_stateLabel);
    headers->addStretch();

    // The grid and the detail frame share one rectangle; the current page is the one shown.
    m_pages = new QStackedWidget(this);
    m_grid = new QTableView(m_pages);
    m_grid->setObjectName(QStringLiteral("TDBGrid"));
    // The detail frame scrolls where the work area is smaller than its fields need (a small
    // screen), so every field stays within reach.
    m_detailScroll = new QScrollArea(m_pages);
    m_detailScroll->setObjectName(QStringLiteral("DetailScroll"));
    // Lets the frame grow with the scroll area; scroll bars appear once the area is smaller than
    // the frame's minimum.
    m_detailScroll->setWidgetResizable(true);
    m_detailScroll->setFrameShape(QFrame::NoFrame);
    m_detailScroll->setFocusPolicy(Qt::NoFocus);
    m_frame = new QFrame;
    m_frame->setObjectName(QStringLiteral("Frame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFocusPolicy(Qt::StrongFocus);
    m_detailScroll->setWidget(m_frame);
    m_pages->addWidget(m_grid);
    m_pages->addWidget(m_detailScroll);
    // The field that takes the keyboard is scrolled into view, however it got there (Enter walks
    // the fields by setting the focus).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Focus on the frame itself is left out, since SetToolbarForPage puts it there and that
        // should not move the scroll position.
        if (now && now != m_frame && m_frame->isAncestorOf(now))
            m_detailScroll->ensureWidgetVisible(now, 8, 8);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(top);
    layout->addLayout(headers);
    layout->addWidget(m_pages, 1);

    // Starts without rows; setRecord supplies them. The grid is read-only because records are
    // edited on the detail page.
    m_gridModel = new RecordSetModel(nullptr, this);
    m_gridModel->setReadOnly(true);
    m_mapper = new QDataWidgetMapper(this);
    // The mapper does not write fields back on its own when they lose focus; fieldEdited copies
    // the changed field instead.
    m_mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);

    // The one command routine: toolbar buttons (only enabled ones trigger) and function keys
    // (whatever the buttons show; F1 and the Help button open the window's help page).
    connect(m_toolbar, &QToolBar::actionTriggered, this,
            [this](QAction *a) { runCommand(ToolbarState::commandOf(a)); });
    // Function keys are taken before any control of the window sees them (see eventFilter).
    qApp->installEventFilter(this);

    // A list of another database (or of one restored) is read again; a record open on the detail
    // page stays the user's.
    connect(&FormRegistry::instance(), &FormRegistry::databaseChanged, this, [this] {
        if (m_record && m_page == ListPage)
            RefreshList();
    });

    // Defaults for a window that does not call setPageButtons.
    m_listButtons = {QStringLiteral("Modify"), QStringLiteral("Refresh"), QStringLiteral("Help")};
    m_detailButtons = {QStringLiteral("Help")};
}

DataWindow::~DataWindow() = default;

QSize DataWindow::sizeHint() const
{
    // The detail page asks for the room its fields need, which a scroll area does not pass on.
    QSize hint = QWidget::sizeHint();
    const QSize page = m_frame->sizeHint();
    const QSize shown = m_pages->sizeHint();
    // Adds just the shortfall. If the frame wants 700 x 500 and the page stack asks for 640 x 520,
    // the width grows by 60 and the height by 0.
    hint += QSize(std::max(0, page.width() - shown.width()), std::max(0, page.height() - shown.height()));
    return hint;
}

// Null for an index outside 0 to 2, and for 2 as long as addHiddenPage has made no third header,
// so callers must check the result.
Menlatch::ctrlButtonTabMenu *DataWindow::tabHeader(int index) const
{
    return index >= 0 && index <= 2 ? m_tabs[index] : nullptr;
}

// ---------------------------------------------------------------- set-up

void DataWindow::setRecord(RecordBase *record)
{
    // Must run before bindField and finishSetUp, which both use the record. The window becomes its
    // parent and so its owner.
    m_record = record;
    record->setParent(this);
    m_gridModel->setRowSet(record->rowSet());
    m_mapper->setModel(record->fieldModel());
    // The field model holds the open record in row 0. The mapper shows nothing until it has a
    // current row.
    m_mapper->toFirst();
    // Keeps the count that selectPage and startNewRecord use to tell an empty list from a filled
    // one.
    connect(record, &RecordBase::RecordCountChange, this, [this](int count) { m_recordCount = count; });
    connect(record, &RecordBase::DataChangeState, this, [this](const QString &state) {
        m_stateLabel->setText(modLanguage::GetMessageText(QString(), state));
    });
    // Filling the fields fires the same change signals as typing. Between these two signals
    // m_populating makes fieldEdited ignore them, so loaded values are not taken for edits.
    connect(record, &RecordBase::valuesAboutToChange, this, [this] { m_populating = true; });
    connect(record, &RecordBase::valuesChanged, this, [this] { m_populating = false; });
}

// Call before finishSetUp: BindGrid hands the columns to the grid model on its first successful
// load and does not look at them again.
void DataWindow::setGridColumns(const QStringList &fields)
{
    m_gridColumns = fields;
}

// Shows a record column in a field and puts the field into the Enter walk. The record must be set
// already, as the column's position comes from it.
void DataWindow::bindField(QWidget *field, const QString &column, int tabIndex)
{
    const int section = m_record->columnIndex(column);
    // Thrown before the mapping is made, so a misspelt column leaves neither a mapping nor a walk
    // entry.
    if (section < 0)
        throw DbError(DbError::FieldNotFound, m_name, column);
    m_mapper->addMapping(field, section);
    addToWalk(field, tabIndex);
    // The column's width is the field's byte limit unless the window declared one.
    const int width = Schema::columnWidth(m_record->definition().table, column);
    if (width > 0) {
        // 32767 is the default limit of a QLineEdit, so that value means the window declared none.
        // With a column width of 20, an untouched line edit gets 20, while one already set to 10
        // keeps 10.
        if (auto *edit = qobject_cast<QLineEdit *>(field); edit && edit->maxLength() == 32767)
            edit->setMaxLength(width);
        else if ((qobject_cast<QPlainTextEdit *>(field) || qobject_cast<QTextEdit *>(field))
                 && field->property(FieldNavigation::MaxLengthProperty).toInt() <= 0)
            field->setProperty(FieldNavigation::MaxLengthProperty, width);
    }
    // Every edit goes into the record at once.
    const QMetaProperty user = field->metaObject()->userProperty();
    // The user property is the one Qt marks as a widget's main value, such as the text of a line
    // edit. The slot is looked up by its text signature at run time, so renaming fieldEdited
    // breaks this without a compile error.
    if (user.hasNotifySignal())
        connect(field, user.notifySignal(), this, metaObject()->method(metaObject()->indexOfSlot("fieldEdited()")));
}

// Keeps the lowest and highest index for the navigator made in finishSetUp; a negative
// m_firstIndex means no field yet. Fields added as 3, 1, 5 give a walk from 1 to 5.
void DataWindow::addToWalk(QWidget *field, int tabIndex)
{
    FieldNavigation::setTabIndex(field, tabIndex);
    m_firstIndex = m_firstIndex < 0 ? tabIndex : qMin(m_firstIndex, tabIndex);
    m_lastIndex = qMax(m_lastIndex, tabIndex);
}

// The object name is what the catalogue matches when applyTexts sets label captions. The design
// text, or failing that the name, stays visible if the catalogue has no entry.
QLabel *DataWindow::addNamedLabel(QGridLayout *grid, const QString &name, int row, int column,
                                  Qt::Alignment alignment, const QString &design)
{
    auto *label = new QLabel(design.isEmpty() ? name : design, m_frame);
    label->setObjectName(name);
    grid->addWidget(label, row, column, alignment);
    return label;
}

// Replaces both lists whole. The toolbar follows at the next SetToolbarForPage; letter case of the
// keys does not count.
void DataWindow::setPageButtons(const QStringList &listPage, const QStringList &detailPage)
{
    m_listButtons = listPage;
    m_detailButtons = detailPage;
}

// Last step of set-up. The order matters: the model is attached before the list is loaded, the
// columns exist before their widths are restored, and headings are set on the final columns.
void DataWindow::finishSetUp()
{
    // Runs after the bindField calls, which store the limits of multi-line fields as a property.
    FieldNavigation::ApplyTextLimits(this);
    if (m_firstIndex >= 0)
        new FieldNavigation::FieldNavigator(this, m_firstIndex, m_lastIndex, true);

    GridHelpers::GridStyle style;
    GridHelpers::InitGridStyle(m_grid, style);
    m_gridModel->attachView(m_grid);
    GridHelpers::attachHeadingSort(m_grid, [this](const QString &sort) { m_record->Sort(sort); });
    // A click on a cell clears the flag again, and the first click of a double click counts as
    // one, so the flag is down by the time a cell's double click arrives.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { m_headerClicked = true; });
    connect(m_grid, &QTableView::clicked, this, [this] { m_headerClicked = false; });
    connect(m_grid, &QTableView::doubleClicked, this, [this] {
        // The doubleClicked signal does not carry the mouse button; eventFilter notes it from the
        // viewport's press events.
        if (!m_rightButton && !m_headerClicked)
            EditCurrentRow();
    });
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // Widths set by the window itself must not count as the user's, or closeEvent would store
        // them.
        if (m_applyingWidths)
            return;
        if (column < m_widths.size())
            m_widths[column] = size;
        // Makes closeEvent save the widths.
        m_widthsChanged = true;
    });
    // A new load of the list rebuilds the heading: the widths come back.
    connect(m_gridModel, &QAbstractItemModel::modelReset, this, [this] { applyWidths(); });

    m_tabs[0]->setSelected(true);
    m_tabs[1]->setSelected(false);
    SetToolbarForPage(ListPage);
    try {
        // A list that cannot be loaded is reported, and set-up goes on with widths and texts so
        // that the window can still be used or closed.
        BindGrid();
    } catch (const std::exception &e) {
        showError(QStringLiteral("BindGrid"), windowError(e));
    }
    m_applyingWidths = true;
    GridHelpers::LoadGridColumnWidths(m_name, m_grid, [this](int column) { return unstoredColumnWidth(column); });
    m_applyingWidths = false;
    // Taken after the stored widths are in place; this copy is what applyWidths restores whenever
    // the model is reset.
    rememberWidths();
    applyTexts();
}

void DataWindow::applyTexts()
{
    // Texts the catalogue lacks leave the design names; the window still works.
    const auto attempt = [](const std::function<void()> &apply) {
        // A catalogue routine stops at the first element it cannot find. Separate attempts keep
        // one missing label from costing the window its toolbar or tab texts.
        try {
            apply();
        } catch (const std::exception &) {
        }
    };
    setWindowTitle(modLanguage::GetFormCaption(m_name));
    attempt([this] { modLanguage::ApplyTabHeaderTexts(this); });
    attempt([this] { modLanguage::ApplyToolbarTexts(m_toolbar, QString()); });
    attempt([this] { modLanguage::ApplyGridColumnTexts(m_name, m_grid); });
    attempt([this] { modLanguage::ApplyLabelTexts(this); });
}

void DataWindow::rememberWidths()
{
    m_widths.clear();
    for (int c = 0; c < m_gridModel->columnCount(); ++c)
        m_widths << m_grid->horizontalHeader()->sectionSize(c);
}

void DataWindow::applyWidths()
{
    m_applyingWidths = true;
    // Stops at the shorter of the two, so a changed column count leaves extra widths unused and
    // extra columns untouched.
    for (int c = 0; c < m_widths.size() && c < m_gridModel->columnCount(); ++c)
        m_grid->horizontalHeader()->resizeSection(c, m_widths.at(c));
    m_applyingWidths = false;
}

// The title names the place of the error: for window frmUser and routine BindGrid it is the
// application title followed by "frmUser.BindGrid".
void DataWindow::showError(const QString &routine, const QString &description)
{
    Prompt::critical(description, g_AppTitle + m_name + QLatin1Char('.') + routine, this);
}

// ---------------------------------------------------------------- the list

void DataWindow::BindGrid()
{
    m_record->DataSource(m_record->definition().table, QStringLiteral("*"), QString(), QString(), QString());
    // The columns are set after the first load and then left alone, so a refresh does not rebuild
    // them. Without a column list the model keeps its own.
    if (!m_gridColumns.isEmpty() && !m_columnsSet) {
        m_columnsSet = true;
        QList<RecordSetModel::Column> columns;
        for (const QString &f : m_gridColumns)
            columns.append({f, QString()});
        m_gridModel->setColumns(columns);
    }
}

void DataWindow::QueryList()
{
    if (m_page != ListPage)
        return;
    // The query builder offers the window's fields from the catalogue and checks the condition
    // against the list's rows before handing it over, so the filter always takes it.
    clsQuery::ShowQuery(
        this, m_name, m_record->rowSet(),
        [this](const QString &condition) {
            // Runs when the query builder hands over a condition. Setting the toolbar again also
            // brings the focus back to the grid.
            m_record->setFilter(condition);
            SetToolbarForPage(ListPage);
        },
        m_queryKinds);
}

// Read when QueryList opens the builder, so it takes effect from the next query. A second call for
// the same column replaces the first.
void DataWindow::setQueryFieldKind(const QString &column, clsQuery::FieldKind kind)
{
    m_queryKinds.insert(column, kind);
}

// Drops the current query's filter and reads the table again. The filter goes first, so it is gone
// even if the load then fails.
void DataWindow::RefreshList()
{
    if (m_page != ListPage)
        return;
    try {
        m_record->setFilter(QString());
        BindGrid();
    } catch (const std::exception &e) {
        showError(QStringLiteral("RefreshList"), windowError(e));
    }
    SetToolbarForPage(ListPage);
}

// ---------------------------------------------------------------- pages and commands

bool DataWindow::ShowMe(const QString &status, const QVariantList &)
{
    // Handles the status "list" in whatever letter case; for another one it returns false and does
    // not show the window.
    if (status.toLower() != QLatin1String("list"))
        return false;
    show();
    activateWindow();
    m_stateLabel->hide();
    if (m_page == ListPage)
        m_grid->setFocus();
    return true;
}

// Sets the buttons, the visible page and the focus, but leaves m_page alone; selectPage changes
// that once its checks have passed. A value other than ListPage shows the detail page.
void DataWindow::SetToolbarForPage(int page)
{
    const QStringList &on = page == ListPage ? m_listButtons : m_detailButtons;
    for (const QString &key : kPageKeys)
        ToolbarState::SetToolbarButtonEnabled(m_toolbar, key, containsKey(on, key));
    if (page == ListPage) {
        m_pages->setCurrentWidget(m_grid);
        // During finishSetUp the grid is normally not visible yet, so ShowMe gives it the focus
        // later.
        if (m_grid->isVisible())
            m_grid->setFocus();
    } else {
        m_pages->setCurrentWidget(m_detailScroll);
        m_frame->setFocus();
    }
}

// Turns a command word into a call, letter case not counting. An unknown or empty word does
// nothing. Commands that depend on the page check it themselves, since function keys arrive here
// even when the button is disabled.
void DataWindow::runCommand(const QString &word)
{
    const QString w = word.toLower();
    if (w == QLatin1String("new"))
        NewCommand();
    else if (w == QLatin1String("modify") || w == QLatin1String("edit"))
        EditCurrentRow();
    else if (w == QLatin1String("delete"))
        DeleteCommand();
    else if (w == QLatin1String("save"))
        SaveData();
    else if (w == QLatin1String("query"))
        QueryList();
    else if (w == QLatin1String("refresh"))
        RefreshList();
    else if (w == QLatin1String("print"))
        PrintCommand();
    else if (w == QLatin1String("preview"))
        PreviewCommand();
    else if (w == QLatin1String("help"))
        AppUtilities::ShowHelp(m_name);
    else if (w == QLatin1String("quit"))
        close();
    else if (w == QLatin1String("list"))
        selectPage(ListPage);
}

// Adds the third page with its header hidden; whoever wants to offer it shows tabHeader(2). A null
// page or a second call changes nothing. Call it before finishSetUp, so that the header gets its
// caption with the others.
void DataWindow::addHiddenPage(QWidget *page)
{
    if (m_hiddenPage || !page)
        return;
    m_hiddenPage = page;
    m_pages->addWidget(page);
    m_tabs[2] = new Menlatch::ctrlButtonTabMenu(this);
    m_tabs[2]->setObjectName(QStringLiteral("ctrlButtonTabMenu_2"));
    m_tabs[2]->setFixedSize(110, 24);
    m_tabs[2]->setVisible(false);
    // Position 2 is right after the two fixed headers and before the spacing and the state label.
    m_headers->insertWidget(2, m_tabs[2]);
    connect(m_tabs[2], &Menlatch::ctrlButtonTabMenu::Click, this, [this] { selectPage(HiddenPage); });
}

// Switches pages and keeps headers, toolbar and m_page in step. A refused change returns before
// m_page is set, so the old page stays current.
void DataWindow::selectPage(int index)
{
    if (index == HiddenPage) {
        if (!m_hiddenPage || m_page == HiddenPage)
            return;
        m_pages->setCurrentWidget(m_hiddenPage);
        m_hiddenPage->setFocus();
    } else if (index == DetailPage && m_page == HiddenPage) {
        // The detail page cannot be opened from the third page; the way back leads through the
        // list.
        return;
    } else if (index == DetailPage) {
        if (m_page == DetailPage) {
            m_tabs[1]->setSelected(true);
            return;
        }
        SetToolbarForPage(DetailPage);
        m_pages->setCurrentWidget(m_detailScroll);
        // An empty list has no row to open, so the detail page starts a new record.
        if (m_recordCount <= 0)
            m_record->g_blnNewRecord = true;
        // A new record prepared before (New) is not read again.
        if (m_recordCount <= 0 || !m_record->g_blnNewRecord) {
            // With 5 rows and the flag false, the current row is read here. With 5 rows and the
            // flag true, startNewRecord does the reading after this call. With 0 rows the new
            // record is read here.
            ShowRecord();
            // Asked after reading, so the decision can rest on the record's values. On refusal
            // m_page is still ListPage, and restoring toolbar, page and headers is enough.
            if (!m_record->g_blnNewRecord && !mayOpenRecord()) {
                SetToolbarForPage(ListPage);
                m_tabs[0]->setSelected(true);
                m_tabs[1]->setSelected(false);
                return;
            }
        }
    } else {
        if (m_page == ListPage) {
            m_tabs[0]->setSelected(true);
            m_tabs[1]->setSelected(false);
            return;
        }
        if (!leaveDetailPage()) {   // Cancel, or a failed save: the page stays
            for (Menlatch::ctrlButtonTabMenu *tab : m_tabs)
                if (tab)
                    tab->setSelected(tab == m_tabs[m_page]);
            return;
        }
        SetToolbarForPage(ListPage);
    }
    for (Menlatch::ctrlButtonTabMenu *tab : m_tabs)
        if (tab)
            tab->setSelected(tab == m_tabs[index]);
    // The third header disappears on each return to the list and has to be shown again for the
    // next record.
    if (index == ListPage && m_tabs[2])
        m_tabs[2]->setVisible(false);
    // Set this late because the calls above, leaveDetailPage and ShowRecord among them, must still
    // see the page being left.
    m_page = index;
    if (index == DetailPage) {
        if (m_firstField)
            m_firstField->setFocus();
    } else if (index == ListPage) {
        m_grid->setFocus();
    }
    m_stateLabel->setVisible(m_page != ListPage);
}

void DataWindow::EditCurrentRow()
{
    if (m_page != ListPage)
        return;
    // Cleared before the page change so that selectPage reads the current row. If the list is
    // empty, selectPage sets it again.
    m_record->g_blnNewRecord = false;
    selectPage(DetailPage);
}

void DataWindow::startNewRecord()
{
    // Remembered now, because selectPage changes m_page before the value is needed again.
    const bool onDetail = m_page == DetailPage;
    if (onDetail && !AskSaveChanges())
        return;
    // Must follow AskSaveChanges, which clears this flag whenever it returns true.
    m_record->g_blnNewRecord = true;
    if (!onDetail)
        selectPage(DetailPage);   // reads the new record itself only when the list is empty
    // From a list of 5 rows selectPage skipped the reading, so it happens here. From an empty list
    // selectPage has done it, and a second read is avoided.
    if (onDetail || m_recordCount > 0)
        ShowRecord();
    if (m_firstField)
        m_firstField->setFocus();
}

void DataWindow::ShowRecord()
{
    try {
        m_record->ReadRecord();
    } catch (const std::exception &e) {
        // An error during the read can leave out the signal that ends populating. Left set, the
        // flag would make fieldEdited ignore the user's typing.
        m_populating = false;
        showError(QStringLiteral("ShowRecord"), windowError(e));
    }
    m_populating = false;
    Modified();
}

// Writes one changed field into row 0 of the field model. The field is found through sender(), so
// this works as a slot and does nothing when called directly.
void DataWindow::fieldEdited()
{
    auto *field = qobject_cast<QWidget *>(sender());
    if (m_populating || !field || !m_record)
        return;
    const int section = m_mapper->mappedSection(field);
    if (section < 0)
        return;
    QAbstractItemModel *model = m_record->fieldModel();
    m_mapper->itemDelegate()->setModelData(field, model, model->index(0, section));
    Modified();
}

// Enables Save exactly when there is something to save. While selectPage is still opening a record
// from the list, m_page is ListPage and this returns at once, so Save keeps the state the page's
// button list gave it.
void DataWindow::Modified()
{
    if (m_page == ListPage || !m_record)
        return;
    ToolbarState::SetToolbarButtonEnabled(m_toolbar, QStringLiteral("save"), hasUnsavedChanges());
}

bool DataWindow::hasUnsavedChanges() const
{
    return m_record && m_record->DataIsChanged();
}

// Finds the control by object name at whatever depth in the window. An empty name, an unknown one
// or a disabled control leaves the focus where it is.
void DataWindow::focusField(const QString &control)
{
    if (control.isEmpty())
        return;
    auto *field = findChild<QWidget *>(control);
    if (!field || !field->isEnabled())
        return;
    field->setFocus();
    FieldNavigation::SelectTextToEnd(field);
}

// True when the record was written. A failed validation moves the focus to the field it names and
// saves nothing.
bool DataWindow::SaveData()
{
    if (m_page == ListPage)
        return false;
    const RecordBase::Validation v = m_record->ValidateData();
    if (!v.ok) {
        focusField(v.control);
        return false;
    }
    const bool saved = m_record->SaveRecord();
    // After a failed save the button stays enabled for another try.
    ToolbarState::SetToolbarButtonEnabled(m_toolbar, QStringLiteral("save"), !saved);
    return saved;
}

// True means the record may be left: nothing was changed, the save succeeded, or the user chose
// No. Cancel and a failed save give false and leave g_blnNewRecord as it was.
bool DataWindow::AskSaveChanges()
{
    if (hasUnsavedChanges()) {
        const int answer = Prompt::message(modLanguage::GetMessageText(m_name, QStringLiteral("DataIsChanged")),
                                           AppUtilities::promptTitle(this, modLanguage::GetMessageText(QString(), QStringLiteral("PromptCaption"))),
                                           Prompt::Icon::Question, Prompt::Yes | Prompt::No | Prompt::Cancel, this);
        if (answer == Prompt::Yes) {
            const bool saved = SaveData();
            if (saved)
                m_record->g_blnNewRecord = false;
            return saved;
        }
        if (answer != Prompt::No)
            return false;
    }
    m_record->g_blnNewRecord = false;
    return true;
}

// ---------------------------------------------------------------- events

void DataWindow::closeEvent(QCloseEvent *event)
{
    // Unsaved work can refuse the close here; ignoring the event keeps the window open.
    if (m_page == DetailPage && !leaveDetailPage()) {
        event->ignore();
        return;
    }
    // A further close event, such as one from the surrounding frame, then passes without asking a
    // second time.
    m_page = ListPage;
    if (m_widthsChanged) {
        GridHelpers::SaveGridColumnWidths(m_name, m_grid);
        m_widthsChanged = false;
    }
    event->accept();
    // Closed from inside (Quit, Esc) while in the main window's workspace: its frame goes too.
    if (QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        // Delayed until this event is finished, because closing the frame from here would send the
        // window another close event while it handles this one. The guarded pointer covers a frame
        // destroyed in the meantime.
        QTimer::singleShot(0, frame, [frame] {
            if (frame && frame->isVisible())
                frame->close();
        });
    }
}

bool DataWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The window's function keys, whichever of its controls has the focus: the control never
    // sees them (a text box keeps no Esc, a spin box no F-key), and neither do shortcuts of
    // other windows. The keys act whatever the buttons show; F1 opens the window's help page as its
    // button 帮助F1 does.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto *target = qobject_cast<QWidget *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        // The filter sits on the application and sees keys for its other windows too, so the
        // target must belong to this one. Keypad keys count as plain, while Ctrl, Shift or Alt
        // lets the key pass.
        if (target && (target == this || isAncestorOf(target))
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            const QString word = ToolbarState::commandForKey(key->key());
            if (!word.isEmpty()) {
                // Accepting a ShortcutOverride makes Qt deliver the key as a normal key press
                // instead of a shortcut. The command waits for that press, so one keystroke does
                // not run it twice.
                event->accept();
                if (event->type() == QEvent::KeyPress)
                    runCommand(word);
                return true;
            }
        }
    }
    if (watched == m_grid->viewport() && (event->type() == QEvent::MouseButtonPress
                                          || event->type() == QEvent::MouseButtonDblClick)) {
        // Remembered for the doubleClicked handler in finishSetUp.
        m_rightButton = static_cast<QMouseEvent *>(event)->button() == Qt::RightButton;
    } else if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_page == ListPage) {
            EditCurrentRow();
            // Reporting the key as handled keeps the table view from acting on it as well.
            return true;
        }
        if (key == Qt::Key_Delete) {
            DeleteCommand();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
