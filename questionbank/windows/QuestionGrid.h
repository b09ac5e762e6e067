#pragma once
#include <Qt>

class QTableWidget;
class QTableWidgetItem;

// The grid questions are shown in, by the question viewer and the paper preview alike: column 0
// holds the row's number, cells 1 to 13 its content, and equal neighbouring cells of a merged row
// show as one cell.
namespace QuestionGrid {

constexpr int FirstCell = 1;
constexpr int LastCell = 13;
// What picture a cell shows (its name or key), so that cells showing one picture merge.
// Qt::UserRole and Qt::UserRole + 1 stay free for the callers' own row data.
constexpr int PictureKeyRole = Qt::UserRole + 2;

// The cell's item (enabled and selectable, not editable), made when the cell has none yet.
QTableWidgetItem *cell(QTableWidget *grid, int row, int col);

// Equal neighbouring cells of the row, by text and picture, show as one cell.
void mergeRow(QTableWidget *grid, int row);

} // namespace QuestionGrid
