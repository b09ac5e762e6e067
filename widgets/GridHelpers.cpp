/*
 * Gives a table view the standard list look, restores its column widths from the configuration
 * file and turns heading clicks into sort text for a callback. SetUpListGrid runs these steps in
 * that order; widths are restored only when the grid already has its model, so the model and the
 * object name come first. Named child objects of the grid hold what must outlast a call: the sort
 * flags, and the event filter that stores widths on hide.
 */
#include "GridHelpers.h"

#include "AppContext.h"
#include "DbError.h"
#include "IniFile.h"
#include "Prompt.h"
#include "TextHelpers.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QTableView>

namespace GridHelpers {
namespace {

// Widths above this many twips (about 33,000 pixels) are taken as unreadable.
constexpr double MaxColumnWidthTwips = 500000.0;

// Sort state of one grid, kept as a child object so it lives and dies with the grid.
class SortState : public QObject {
public:
    explicit SortState(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("quorinGridSortState")); }
    QString tag;
    QHash<int, int> flags;
    QMetaObject::Connection headingClicks;
};

// The child is looked up by its object name, because the class declares no Q_OBJECT and has no
// meta-object of its own to search by. With create false the answer is null for a grid that has no
// sort state yet.
SortState *sortState(const QTableView *grid, bool create)
{
    auto *s = grid->findChild<SortState *>(QStringLiteral("quorinGridSortState"), Qt::FindDirectChildrenOnly);
    if (!s && create)
        s = new SortState(const_cast<QTableView *>(grid));
    return s;
}

QString widthText(double twips)
{
    return QString::number(twips, 'g', 7);
}

// A stored width, or the default when the text holds no usable width.
double storedWidth(const QString &text)
{
    double v = Val(text);
    // The negated test also sends NaN to the default, which v <= 0.0 would let through. So 0, -20
    // and 600000 all give 1544.882, while 1200 is returned as it is.
    if (!(v > 0.0) || v > MaxColumnWidthTwips)
        return DefaultColumnWidthTwips;
    return v;
}

// Stores a grid's widths when it is hidden.
class WidthKeeper : public QObject {
public:
    WidthKeeper(const QString &section, QTableView *grid) : QObject(grid), m_section(section), m_grid(grid)
    {
        setObjectName(QStringLiteral("quorinGridWidthKeeper"));
        grid->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Hiding a parent also hides the grid, so closing the window or switching a page ends up
        // here while the header still has its sizes.
        if (watched == m_grid && event->type() == QEvent::Hide)
            SaveGridColumnWidths(m_section, m_grid);
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_section;
    QTableView *m_grid;
};

} // namespace

void KeepColumnWidths(const QString &section, QTableView *grid)
{
    LoadGridColumnWidths(section, grid);
    // An earlier keeper goes first, otherwise a second call would leave two filters and a hide
    // would save twice, perhaps under two sections. Deleting null is harmless on the first call.
    delete grid->findChild<WidthKeeper *>(QStringLiteral("quorinGridWidthKeeper"), Qt::FindDirectChildrenOnly);
    new WidthKeeper(section, grid);
}

void SetUpListGrid(QTableView *grid, const QString &section, SortCallback sort, const GridStyle &style)
{
    InitGridStyle(grid, style);
    KeepColumnWidths(section, grid);
    attachHeadingSort(grid, std::move(sort));
}

void InitGridStyle(QTableView *grid, const GridStyle &style)
{
    grid->setProperty("AllowAddNew", style.allowAddNew);
    grid->setProperty("AllowDelete", style.allowDelete);
    grid->setProperty("AllowUpdate", style.allowUpdate);
    grid->setProperty("ColumnFooters", style.columnFooters);
    grid->setProperty("GroupView", style.groupView);
    grid->setProperty("MarqueeStyle", style.markingStyle);

    QHeaderView *h = grid->horizontalHeader();
    QHeaderView *v = grid->verticalHeader();
    h->setStretchLastSection(style.extendLastColumn);
    v->setVisible(style.rowSelectors);
    grid->setAlternatingRowColors(style.alternateRows);
    grid->setWordWrap(style.wrapText);
    grid->setShowGrid(true);

    // Styles 2 and 6 select one cell, 5 selects nothing, and the rest, the default 3 among them,
    // select one whole row.
    switch (style.markingStyle) {
    case 2:
    case 6:
        grid->setSelectionBehavior(QAbstractItemView::SelectItems);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        break;
    case 5:
        grid->setSelectionMode(QAbstractItemView::NoSelection);
        break;
    default:
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        break;
    }
    grid->setEditTriggers(style.allowUpdate
                              ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                              : QAbstractItemView::NoEditTriggers);

    // Rows 300 twips high.
    v->setMinimumSectionSize(1);
    v->setDefaultSectionSize(TwipsToPixels(300));
    // Fixed mode keeps the user from dragging row heights.
    v->setSectionResizeMode(QHeaderView::Fixed);

    // Headings centred; sorting is done by the entity class, never by the view.
    grid->setSortingEnabled(false);
    h->setDefaultAlignment(Qt::AlignCenter);
    h->setSectionsClickable(true);
    h->setSortIndicatorShown(false);
    QFont headingFont = h->font();
    headingFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
    h->setFont(headingFont);

    // Window background, near-white alternate rows, lavender current row with black text.
    QPalette pal = grid->palette();
    pal.setColor(QPalette::AlternateBase, QColor(251, 251, 249));
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, QColor(215, 218, 251));
        pal.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    grid->setPalette(pal);

    grid->setFrameShape(QFrame::StyledPanel);
    grid->setFrameShadow(QFrame::Sunken);
}

QString columnWidthKey(const QTableView *grid, int column)
{
    // A grid named "grdList" stores column 2 under "grdListColWidth2". Unnamed grids of one
    // section would share the same keys.
    return grid->objectName().trimmed() + QStringLiteral("ColWidth") + QString::number(column);
}

void LoadGridColumnWidths(const QString &section, QTableView *grid, const std::function<int(int column)> &unstoredWidth)
{
    if (!grid->model())
        return;
    IniFile ini = IniFile::config();
    ini.load();
    const int count = grid->model()->columnCount();
    for (int c = 0; c < count; ++c) {
        const QString key = columnWidthKey(grid, c);
        // The window's own width counts only when the key is absent; a key holding bad text gets
        // the default instead. Zero or less from the callback falls through to the default as
        // well.
        const int own = unstoredWidth && !ini.contains(section, key) ? unstoredWidth(c) : 0;
        if (own > 0) {
            grid->horizontalHeader()->resizeSection(c, own);
            continue;
        }
        double twips = storedWidth(ini.value(section, key));
        grid->horizontalHeader()->resizeSection(c, qMax(1, TwipsToPixels(twips)));
    }
}

void SaveGridColumnWidths(const QString &section, QTableView *grid)
{
    if (!grid->model())
        return;
    // The file is read again right before the change, so widths that other grids stored meanwhile
    // are kept.
    IniFile ini = IniFile::config();
    if (!ini.load())
        return;   // never replace a file that could not be read
    bool changed = false;
    const int count = grid->model()->columnCount();
    QHeaderView *h = grid->horizontalHeader();
    for (int c = 0; c < count; ++c) {
        const QString key = columnWidthKey(grid, c);
        const QString old = ini.value(section, key);
        // A hidden section reports size 0, so its stored width is carried over; with none stored
        // the default is written.
        const double twips = h->isSectionHidden(c) ? storedWidth(old) : PixelsToTwips(h->sectionSize(c));
        const QString text = widthText(twips);
        if (!ini.contains(section, key) || old != text) {
            ini.setValue(section, key, text);
            changed = true;
        }
    }
    if (changed)
        ini.save();
}

bool SortGridByColumn(QTableView *grid, int column, const SortCallback &sort)
{
    QAbstractItemModel *model = grid->model();
    if (!model || column < 0 || column >= model->columnCount())
        return false;
    SortState *state = sortState(grid, true);
    QHeaderView *h = grid->horizontalHeader();

    // The heading mark moves from the column sorted last to the clicked one.
    h->setSortIndicatorShown(false);

    // Flipping all bits turns 0 into -1 and -1 into 0. Clicking column 1, then 2, then 1 again
    // gives ascending, ascending, descending, because each column has its own flag.
    int flag = ~state->flags.value(column, 0);   // 0 -> -1 -> 0 ...
    state->flags[column] = flag;

    QString field = model->headerData(column, Qt::Horizontal, FieldNameRole).toString();
    if (field.isEmpty())
        field = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();

    const bool ascending = flag == -1;
    // With sorting switched off in the view, this only draws the arrow and moves no rows.
    h->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    h->setSortIndicatorShown(true);

    if (sort)
        sort(field + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));

    // Set after the callback, so an exception from it leaves the column sorted before in place.
    state->tag = QString::number(column);
    return true;
}

void attachHeadingSort(QTableView *grid, SortCallback sort)
{
    SortState *state = sortState(grid, true);
    QObject::disconnect(state->headingClicks);   // one sort per grid
    state->headingClicks = QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, grid,
                     [grid, sort = std::move(sort)](int column) {
                         // Exceptions end here because Qt does not support throwing out of a slot
                         // into its event loop.
                         try {
                             SortGridByColumn(grid, column, sort);
                         } catch (const DbError &e) {
                             Prompt::critical(e.description(), g_AppTitle + grid->objectName() + "_HeadClick", grid);
                         } catch (const std::exception &e) {
                             Prompt::critical(QString::fromUtf8(e.what()), g_AppTitle + grid->objectName() + "_HeadClick", grid);
                         }
                     });
}

QString sortTag(const QTableView *grid)
{
    // Asking creates no state, so a grid that was never sorted simply answers with empty text.
    SortState *s = sortState(grid, false);
    return s ? s->tag : QString();
}

int columnSortFlag(const QTableView *grid, int column)
{
    SortState *s = sortState(grid, false);
    return s ? s->flags.value(column, 0) : 0;
}

} // namespace GridHelpers
