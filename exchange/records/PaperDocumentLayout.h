#pragma once
// The page and the opening of a test-paper document: the five paper formats of the export dialog,
// the page set-up of each, the header block, and the texts of the section headings.
#include "DocxModel.h"

#include <QList>
#include <QString>

struct PaperFormat {
    QString code;            // "A3C2", "A3C1", "A3C3", "A4", "B4"
    int orientation = 0;     // 0 portrait, 1 landscape
    int optionsPerLine = 4;  // choice options laid out on one line
};

namespace PaperDocumentLayout {

// The formats in the order of the dialog's list.
const QList<PaperFormat> &paperFormats();
// The format at a list index; null outside the list.
const PaperFormat *formatAt(int listIndex);

// A length in centimetres as twips, the document's unit.
int centimetres(double cm);

// Empties the document, gives it the base font "宋体" and sets up the page for the format code.
void InitDocumentFormat(docx::Document &document, const QString &paperType, int orientation);
// Sets up the page of the format code (compared exactly, after trimming by the caller): size,
// orientation, margins, header and footer distances, text columns and the line grid. False, and
// nothing set, for a code that is none of the five.
bool InitPaperSetup(docx::Document &document, const QString &paperSize, int orientation);
// Appends the header block: a table of two rows and six columns (paper name, builder, subject; and
// the student's name, number and score left empty), then a paragraph ruled underneath.
void InitTestPaperHeader(docx::Document &document, bool hasBorder, const QString &testPaperName,
                         const QString &builder, const QString &subject);

// "单项选择题：" ... "作图题：" for the type numbers "1" to "10" (exact text); "" for any other.
QString GetQuestionTypeHeading(const QString &questionTypeNo);
// "一、" to "十五、" for 1 to 15; "" for any other counter.
QString GetSectionNumeral(int counter);

} // namespace PaperDocumentLayout
