#pragma once
// The content of an exchange table's cell as the question bank stores it: the plain text of a
// cell, and for a cell holding pictures or formulas its rich text (RTF through the rich-text
// layer's writer). Word's formulas become the program's formula objects, so they stay editable
// after a round trip; a formula the formula language cannot express keeps its text. Pictures keep
// their bytes: PNG and JPEG as they are, metafiles (the previews of other programs' formula
// objects) as metafile pictures, other bitmaps as PNG.
#include "DocxModel.h"

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace exchange {

// The cell's text as the plain part of a question stores it: paragraphs joined by "\r\n".
QString cellPlainText(const docx::Cell &cell);
// The same from the cell's text as docx::Cell::text() gives it.
QString cellPlainText(QString cellText);

// Fills the document with the cell's paragraphs, runs, pictures and formulas.
void cellToDocument(const docx::Cell &cell, QTextDocument *document);

// The cell as RTF.
QByteArray cellToRtf(const docx::Cell &cell);

} // namespace exchange
