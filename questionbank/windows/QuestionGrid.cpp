/*
 * Creates missing grid cells on demand and joins runs of equal cells in a row into spans.
 */
#include "QuestionGrid.h"

#include <QTableWidget>

namespace QuestionGrid {

QTableWidgetItem *cell(QTableWidget *grid, int row, int col)
{
    QTableWidgetItem *item = grid->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(row, col, item);
    }
    return item;
}

void mergeRow(QTableWidget *grid, int row)
{
    auto key = [&](int col) {
        const QTableWidgetItem *item = grid->item(row, col);
        return item ? item->text() + QChar(0x1F) + item->data(PictureKeyRole).toString() : QString(QChar(0x1F));
    };
    int start = FirstCell;
    // The loop runs one past LastCell so that the last run is closed too: with cells 1 to 3 equal
    // and 4 to 13 equal, the spans are set at col 4 and col 14.
    for (int col = FirstCell + 1; col <= LastCell + 1; ++col) {
        if (col <= LastCell && key(col) == key(start))
            continue;
        if (col - start > 1)
            grid->setSpan(row, start, 1, col - start);
        start = col;
    }
}

} // namespace QuestionGrid
