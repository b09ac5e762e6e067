/*
 * Shows lookup rows in a grid and leaves the user's choice as text in g_strReturn. g_MultiSelect
 * must be set before the rows are loaded, because bind reads it to turn the first column into tick
 * boxes; exec comes last. Two search boxes move the current row during typing, and an optional
 * category box reloads the grid for one category. Choose and Cancel both end in done, which
 * empties the result unless accepted and resets g_MultiSelect, so the flag must be set again for
 * each use.
 */
#include "frmSelectObject.h"

#include "AppContext.h"
#include "CodePage.h"
#include "DbError.h"
#include "FieldNavigation.h"
#include "GridHelpers.h"
#include "Prompt.h"
#include "RecordSetModel.h"
#include "TextHelpers.h"
#include "clsSelectObject.h"
#include "modLanguage.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace {

// Dynamic property of cboKind that holds the table tag: setKindTable writes it and filterByKind
// reads it.
const char *const kTagProperty = "Tag";

void place(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

} // namespace

frmSelectObject::frmSelectObject(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectObject"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setModal(true);
    resize(TwipsToPixels(4065), TwipsToPixels(7380));
    buildControls();
}

// Members such as m_SelectObject are destroyed before the base class deletes the child model,
// which would otherwise still point to freed rows.
frmSelectObject::~frmSelectObject()
{
    // The model lets go of the rows before they go.
    if (m_model)
        m_model->setRowSet(nullptr);
}

void frmSelectObject::buildControls()
{
    tdbGrid = new QTableView(this);
    tdbGrid->setObjectName(QStringLiteral("tdbGrid"));
    place(tdbGrid, 0, 0, 4065, 6705);
    m_model = new RecordSetModel(nullptr, this);
    m_model->setReadOnly(true);
    m_model->attachView(tdbGrid);
    GridHelpers::InitGridStyle(tdbGrid);
    tdbGrid->installEventFilter(this);
    // A double click chooses only if the last click hit a cell. A click on a heading raises the
    // flag, and the first click on a cell lowers it before doubleClicked arrives.
    connect(tdbGrid, &QTableView::clicked, this, [this] { m_headerClicked = false; });
    connect(tdbGrid, &QTableView::doubleClicked, this, [this] {
        if (!m_headerClicked)
            Choose();
    });
    connect(tdbGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { m_headerClicked = true; });
    connect(tdbGrid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { alignSearchBoxes(); });

    Txt1 = new QLineEdit(this);
    Txt1->setObjectName(QStringLiteral("Txt1"));
    Txt1->setMaxLength(20);
    place(Txt1, 0, 6720, 1785, 285);
    Txt2 = new QLineEdit(this);
    Txt2->setObjectName(QStringLiteral("Txt2"));
    Txt2->setMaxLength(20);
    place(Txt2, 1770, 6720, 2295, 285);
    for (QLineEdit *box : {Txt1, Txt2})
        box->installEventFilter(this);
    connect(Txt1, &QLineEdit::textChanged, this, [this](const QString &t) { search(0, t); });
    connect(Txt2, &QLineEdit::textChanged, this, [this](const QString &t) { search(1, t); });

    cboKind = new QComboBox(this);
    cboKind->setObjectName(QStringLiteral("cboKind"));
    place(cboKind, 270, 6090, 3495, 300);
    cboKind->hide();
    // activated is emitted for the user's choice and not for setCurrentIndex, which is why
    // GetKindList calls filterByKind itself.
    connect(cboKind, &QComboBox::activated, this, &frmSelectObject::filterByKind);

    cmdSelect = new QPushButton(this);
    cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    // Enter in a search box presses this button. cmdExit gives up autoDefault, so it does not take
    // over the default role when it has the focus.
    cmdSelect->setDefault(true);
    place(cmdSelect, 570, 7020, 1635, 345);
    connect(cmdSelect, &QPushButton::clicked, this, &frmSelectObject::Choose);
    cmdExit = new QPushButton(this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setAutoDefault(false);
    place(cmdExit, 2190, 7020, 1635, 345);
    connect(cmdExit, &QPushButton::clicked, this, &frmSelectObject::Cancel);

    modLanguage::ApplyButtonTexts(this);
}

RowSet *frmSelectObject::rows() const
{
    return m_model->rowSet();
}

void frmSelectObject::g_DataSource(const LookupQuery &lookup)
{
    // Stored before loading because bind applies them. The overload below leaves them alone, so a
    // reload by category keeps the same headings.
    m_headings = lookup.headings;
    g_DataSource(lookup.sql, lookup.params);
}

void frmSelectObject::g_DataSource(const QString &strSql, const QVariantList &params)
{
    // Kept after the first statement because it owns the rows the grid shows.
    if (!m_SelectObject)
        m_SelectObject = std::make_unique<clsSelectObject>();
    bind(m_SelectObject->DataSource(strSql, params));
}

// The rows stay the caller's and must live as long as they are bound here.
void frmSelectObject::setRows(RowSet *rows)
{
    bind(rows);
}

void frmSelectObject::bind(RowSet *rows)
{
    m_model->setRowSet(rows);
    GridHelpers::GridStyle style;
    // The flag takes effect at binding; changing it later does not alter a grid already filled.
    style.allowUpdate = g_MultiSelect;
    GridHelpers::InitGridStyle(tdbGrid, style);
    m_model->setReadOnly(!g_MultiSelect);
    // A column the catalogue knows by its field name gets its heading in the workstation's script;
    // queries therefore name their columns in English (KnowledgeNo, LoginName, ...).
    if (rows) {
        for (int f = 0; f < rows->fieldCount(); ++f) {
            const QString heading = modLanguage::GetMessageText(objectName(), rows->field(f).name);
            if (!heading.isEmpty())
                m_model->setHeaderData(f, Qt::Horizontal, heading);
        }
    }
    if (rows && g_MultiSelect && rows->fieldCount() > 0) {
        // Only the tick column can be changed.
        for (int f = 0; f < rows->fieldCount(); ++f) {
            const QString name = rows->field(f).name;
            m_model->setCheckBox(name, f == 0);
            m_model->setLocked(name, f != 0);
        }
    }
    // Headings supplied with the lookup are applied after those found by field name.
    if (rows && !m_headings.isEmpty())
        modLanguage::ApplyGridColumnTexts(QStringLiteral("frmSelectObject"), m_headings, tdbGrid);
    // With a current row set from the start, Enter without any movement picks the first entry.
    if (rows && rows->recordCount() > 0)
        rows->moveFirst();
    alignSearchBoxes();
}

void frmSelectObject::setKindTable(const QString &tableTag)
{
    cboKind->setProperty(kTagProperty, tableTag);
    cboKind->show();
    // Makes room for the box although the window size is unchanged; the null event skips the base
    // class and only arranges the widgets.
    resizeEvent(nullptr);
}

// Call this while the full list is bound. Rows with "A|B" and "B|C" give A, B and C, and then A is
// selected and its rows replace the full list; a second call would find only the categories of
// those rows.
void frmSelectObject::GetKindList()
{
    cboKind->clear();
    if (RowSet *rs = rows())
        cboKind->addItems(clsSelectObject::categories(*rs));
    if (cboKind->count() > 0) {
        cboKind->setCurrentIndex(0);
        filterByKind(0);
    }
}

void frmSelectObject::filterByKind(int index)
{
    const QString category = cboKind->itemText(index).trimmed();
    if (category.isEmpty())
        return;
    QString sql;
    QVariantList params;
    if (!clsSelectObject::categoryQuery(cboKind->property(kTagProperty).toString(), category, sql, params))
        return;
    // A failed statement throws before bind, so after the message the former rows are still shown.
    try {
        g_DataSource(sql, params);
    } catch (const DbError &e) {
        showError(QStringLiteral(".cboKind_Click()"), e.description());
    }
}

void frmSelectObject::search(int column, const QString &text)
{
    RowSet *rs = rows();
    if (!rs || text.trimmed().isEmpty())
        return;
    // Nothing is filtered out; only the current row moves. Without a match it stays, so the last
    // hit remains while the user types on.
    const int found = clsSelectObject::findRow(*rs, column, text);
    if (found >= 0)
        rs->setCurrentRow(found);
}

// The value is taken from column 1: ticked rows "K01" and "K07" give "K01,K07", and without
// multiple choice the current row's text is returned. With nothing ticked, no current row or fewer
// than two columns the dialog is still accepted with "", which g_strReturn alone cannot tell from
// a cancel.
void frmSelectObject::Choose()
{
    g_strReturn.clear();
    try {
        if (RowSet *rs = rows(); rs && rs->fieldCount() > 1) {
            if (g_MultiSelect) {
                g_strReturn = clsSelectObject::tickedValues(*rs);
            } else if (const int row = rs->currentRow(); row >= 0) {
                const QVariant v = rs->valueAt(row, 1);
                g_strReturn = RowSetExpression::isNullValue(v) ? QString() : v.toString();
            }
        }
    } catch (const DbError &) {
        g_strReturn.clear();
    }
    done(Accepted);
}

void frmSelectObject::Cancel()
{
    done(Rejected);
}

int frmSelectObject::exec()
{
    // Removes the result of an earlier run of the same dialog.
    g_strReturn.clear();
    return QDialog::exec();
}

// Escape and the title bar's close button also arrive here, because QDialog turns both into
// reject. Choose has read g_MultiSelect by then, so it can be reset.
void frmSelectObject::done(int result)
{
    if (result != Accepted)
        g_strReturn.clear();
    g_MultiSelect = false;
    QDialog::done(result);
}

void frmSelectObject::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    tdbGrid->setFocus();
    alignSearchBoxes();
}

void frmSelectObject::alignSearchBoxes()
{
    // Txt1 spans the row header and the first column, and Txt2 takes the rest. With no row header,
    // a first column of 120, a frame of 1 and a window of 271, Txt1 is 121 wide and Txt2 starts at
    // 121 with 150.
    const int first = tdbGrid->verticalHeader()->isVisible() ? tdbGrid->verticalHeader()->width() : 0;
    const int column0 = m_model->columnCount() > 0 ? tdbGrid->columnWidth(0) : Txt1->width();
    Txt1->setGeometry(0, Txt1->y(), first + column0 + tdbGrid->frameWidth(), Txt1->height());
    Txt2->setGeometry(Txt1->geometry().right() + 1, Txt2->y(), std::max(0, width() - Txt1->width()), Txt2->height());
}

void frmSelectObject::resizeEvent(QResizeEvent *event)
{
    if (event)
        QDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    // isVisibleTo also holds before the dialog itself is shown, when isVisible would still be
    // false and no room would be kept.
    const bool kind = cboKind->isVisibleTo(this);
    // With a height of 500, search boxes of 20, buttons of 24 and a category box of 22, the grid
    // gets 434; the boxes start at 434, the category box at 454 and the buttons at 476.
    const int gridHeight = std::max(0, h - Txt1->height() - cmdSelect->height() - (kind ? cboKind->height() : 0));
    tdbGrid->setGeometry(0, 0, w, gridHeight);
    Txt1->move(Txt1->x(), gridHeight);
    Txt2->move(Txt2->x(), gridHeight);
    if (kind)
        cboKind->setGeometry(0, gridHeight + Txt1->height(), w, cboKind->height());
    cmdSelect->move(cmdSelect->x(), h - cmdSelect->height());
    cmdExit->move(cmdExit->x(), h - cmdExit->height());
    alignSearchBoxes();
}

bool frmSelectObject::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && (watched == Txt1 || watched == Txt2)) {
        auto *box = static_cast<QLineEdit *>(watched);
        // The zero timer lets the focus change and a mouse click finish first, since the click
        // would undo the selection. By then the focus may have moved on, hence the check.
        QTimer::singleShot(0, box, [box] {
            if (box->hasFocus())
                FieldNavigation::SelectTextToEnd(box);
        });
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();

    if (watched == tdbGrid) {
        // Returning true consumes the key, so Enter does not also reach the default button and
        // choose twice.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Choose();
            return true;
        }
        if (key == Qt::Key_Escape) {
            Cancel();
            return true;
        }
        RowSet *rs = rows();
        // Down on the last row goes on to the search boxes: with 10 rows that is row 9, as 9 + 1
        // equals 10.
        if (key == Qt::Key_Down && rs && rs->recordCount() > 0 && rs->currentRow() + 1 == rs->recordCount()) {
            Txt1->setFocus();
            return true;
        }
        return false;
    }
    if (watched == Txt1 || watched == Txt2) {
        auto *box = static_cast<QLineEdit *>(watched);
        QLineEdit *other = box == Txt1 ? Txt2 : Txt1;
        // The arrows leave the box only at the ends of its text. In an empty box both ends are
        // position 0, so either arrow switches.
        if ((key == Qt::Key_Left && box->cursorPosition() == 0)
            || (key == Qt::Key_Right && box->cursorPosition() == box->text().size())) {
            other->setFocus();
            return true;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            tdbGrid->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmSelectObject::showError(const QString &handler, const QString &description)
{
    if (description.isEmpty())
        return;
    Prompt::critical(description, g_AppTitle + handler, this);
}

QString frmSelectObject::Select(QWidget *parent, const QString &caption, const LookupQuery &lookup, bool multiSelect)
{
    frmSelectObject dialog(parent);
    dialog.setWindowTitle(caption);
    // Set before loading because bind reads it. A DbError while loading goes to the caller before
    // the dialog appears.
    dialog.g_MultiSelect = multiSelect;
    dialog.g_DataSource(lookup);
    dialog.exec();
    return dialog.g_strReturn;
}
