#pragma once
#include "DocxModel.h"

namespace docx {

// Column widths that fit what a table holds, measured without fonts: a wide (CJK) character is
// one em of its run's size, any other character a little over half an em, a picture its shown
// width, a formula its plain text. Cells keep Word's standard margins (108 twips a side).
namespace TableWidths {

// Size of text whose runs give none (Word's standard 10.5 points).
constexpr double DefaultPointSize = 10.5;
// Left and right cell margins together, in twips.
constexpr int CellMargins = 216;

struct Measure {
    int natural = 0;   // the widest line when nothing wraps, margins included
    int least = 0;     // the widest piece that cannot wrap (a picture, a word, one character)
};

// What one cell needs, in twips.
Measure measureCell(const Cell &cell, double defaultPointSize = DefaultPointSize);

// What each grid column needs: the widest of its cells that span one column.
std::vector<Measure> measureColumns(const Table &table, double defaultPointSize = DefaultPointSize);

// Widths for the columns within the available width, in twips:
//  - when every column gets what it needs, it gets that; with fill the room left over is shared
//    out in proportion to the needs, so the table spans the available width;
//  - otherwise the widest columns give way: each column keeps at least its least width, and the
//    columns that need more than a common level are held at that level (the narrow ones are
//    never squeezed for the sake of a long text);
//  - when even the least widths do not fit, the table is as wide as they are.
std::vector<int> fit(const std::vector<Measure> &columns, int available, bool fill);

// Sets the table's column widths by measureColumns and fit.
void fitTable(Table &table, int available, bool fill, double defaultPointSize = DefaultPointSize);

// Sets the table's column widths for a page of its own: a table that needs more than an upright
// page's text width turns the page on its side first (an upright page only; the section is
// changed then), and the widest columns give way to what is still missing.
void fitTableToPage(Table &table, Section &page, double defaultPointSize = DefaultPointSize);

// The sum of the needs (what the table takes when nothing wraps).
int naturalWidth(const std::vector<Measure> &columns);

// The width of one text column of the section's page: the text width shared by its text columns,
// less the spacing between them.
int columnTextWidth(const Section &section);

} // namespace TableWidths
} // namespace docx
