#pragma once
#include <QString>
#include <Qt>
#include <functional>

class QTableView;

// The shared look and behaviour of every list grid: the standard style, column widths kept in
// Config.ini per window and grid, and sorting by a heading click through the entity class.
// Works with any QTableView over any item model; the entity's sort comes in as a callback.
namespace GridHelpers {

// Width a column gets when none is stored, in twips.
constexpr double DefaultColumnWidthTwips = 1544.882;

// Header data role (horizontal header) that names the field a column shows. The sort text is
// built from it; a model that does not answer it is sorted by the heading text.
constexpr int FieldNameRole = Qt::UserRole + 0x4644;

// The switches a window hands to InitGridStyle, with the values most list windows use.
struct GridStyle {
    bool columnFooters = false;   // no footer row exists in these grids; kept for the callers
    bool extendLastColumn = false; // last column fills the rest of the width (catalogue windows)
    bool allowAddNew = false;
    bool allowDelete = false;
    bool allowUpdate = false;     // cells can be edited in place
    bool emptyRows = true;        // the area below the last row is painted like rows
    bool rowSelectors = true;     // the row-selector column at the left
    bool alternateRows = true;    // every other row on a near-white background (query form: off)
    bool wrapText = false;
    int markingStyle = 3;         // 3 marks the whole current row, 6 edits the current cell, 2 marks the cell
    bool groupView = false;       // no grouping; every window passes false
};

using SortCallback = std::function<void(const QString &sortText)>;

// The standard look, applied once while the window loads.
void InitGridStyle(QTableView *grid, const GridStyle &style = GridStyle());

// Column widths: section = window name, key = grid name + "ColWidth" + column index, value in
// twips. A missing, zero, negative or unreadable width gives the default width.
// A window may give its own width (pixels, above 0) to a column for which no width is stored
// at all, so that a list shows what its columns hold before the user has sized them.
void LoadGridColumnWidths(const QString &section, QTableView *grid,
                          const std::function<int(int column)> &unstoredWidth = {});
// Writes every column's width (hidden columns keep the width stored for them). The file is only
// rewritten when a value differs from what it holds.
void SaveGridColumnWidths(const QString &section, QTableView *grid);

// Restores the grid's widths now and stores them whenever the grid is hidden (its window closing,
// a page switch), writing the file only when a width changed.
void KeepColumnWidths(const QString &section, QTableView *grid);

// Everything a list grid needs in one call: the style, the kept column widths and heading sort.
void SetUpListGrid(QTableView *grid, const QString &section, SortCallback sort,
                   const GridStyle &style = GridStyle());

// Sorts by the clicked column: each column keeps its own direction (first click ascending, then
// alternating), the heading shows the direction, and the callback gets "<field> ASC" or
// "<field> DESC". Errors thrown by the callback reach the caller; the heading mark and the
// column's direction are already changed then, the last-sorted column is not.
// Returns false (and does nothing) for a column outside the grid.
bool SortGridByColumn(QTableView *grid, int column, const SortCallback &sort);

// Connects heading clicks to SortGridByColumn. An error raised by the sort is shown in an error
// box titled with the application title and the grid's handler name.
void attachHeadingSort(QTableView *grid, SortCallback sort);

// Sort state kept in the grid: the index of the column sorted last ("" before the first sort)
// and a column's direction flag (0 or -1; -1 after an ascending sort; 0 for a column never sorted).
QString sortTag(const QTableView *grid);
int columnSortFlag(const QTableView *grid, int column);

// Key under which a column's width is stored.
QString columnWidthKey(const QTableView *grid, int column);

} // namespace GridHelpers
