/*
 * Builds the opening of a test-paper document: page geometry for a paper code, the bordered or
 * plain header table with a rule below it, and the texts that head the sections. The dialog's list
 * index leads through formatAt to a PaperFormat, whose code and orientation go to
 * InitDocumentFormat and from there to InitPaperSetup. The header table is fitted to the text
 * column of document.section, so the page must be set up before InitTestPaperHeader is called.
 * Captions come from the message catalogue under one window name, while the section numerals are
 * fixed here.
 */
#include "PaperDocumentLayout.h"

#include "MessageSource.h"
#include "TableWidths.h"

#include <cmath>

namespace PaperDocumentLayout {

namespace {

const QString kWindow = QStringLiteral("frmExport");

QString text(const char *key)
{
    return MessageSource::text(kWindow, QString::fromLatin1(key));
}

// Word's standard line grid for a body text of 10.5 points: 15.6 points a line.
constexpr int kLinePitch = 312;

docx::Cell cellWith(const QString &content)
{
    docx::Paragraph p;
    p.alignment = docx::Paragraph::Alignment::Center;
    // Empty content adds no run, but the paragraph still goes in, because a Word table cell must
    // hold at least one.
    if (!content.isEmpty())
        p.runs.push_back(docx::Run::plain(content));
    docx::Cell cell;
    cell.blocks.push_back(docx::paragraphBlock(std::move(p)));
    return cell;
}

} // namespace

const QList<PaperFormat> &paperFormats()
{
    // The position in this list is the dialog's index: formatAt(2) gives A3C3 with two options a
    // line. Reordering the entries changes what a selection means.
    static const QList<PaperFormat> formats = {
        {QStringLiteral("A3C2"), 1, 4},
        {QStringLiteral("A3C1"), 0, 4},
        {QStringLiteral("A3C3"), 1, 2},
        {QStringLiteral("A4"), 0, 4},
        {QStringLiteral("B4"), 0, 4},
    };
    return formats;
}

const PaperFormat *formatAt(int listIndex)
{
    const QList<PaperFormat> &formats = paperFormats();
    // The pointer goes into the static list, so it stays valid between calls and the caller must
    // not delete it.
    return listIndex >= 0 && listIndex < formats.size() ? &formats[listIndex] : nullptr;
}

int centimetres(double cm)
{
    // An inch is 2.54 cm or 1440 twips, so 2.54 gives 1440 and 0.75 gives 425.2, rounded to 425.
    return int(std::lround(cm * 1440.0 / 2.54));
}

void InitDocumentFormat(docx::Document &document, const QString &paperType, int orientation)
{
    document.body.clear();
    document.defaultFont = QStringLiteral("宋体");
    // The result is not passed on: with an unknown code the body is already emptied and the font
    // set, while the page stays as it was.
    InitPaperSetup(document, paperType.trimmed(), orientation);
}

bool InitPaperSetup(docx::Document &document, const QString &paperSize, int orientation)
{
    // Work is done on a copy stored only at the end, so an unknown code changes nothing and
    // settings not assigned below keep their present values.
    docx::Section s = document.section;
    const bool landscape = orientation == 1;
    if (paperSize == QLatin1String("A3C2") || paperSize == QLatin1String("A3C1") || paperSize == QLatin1String("A3C3")) {
        // Two evenly spaced columns 0.75 cm apart on the A3 formats that have them; their width
        // follows from the page.
        if (paperSize != QLatin1String("A3C1")) {
            s.columns = 2;
            s.columnSpacing = centimetres(0.75);
            s.columnSeparator = false;
        }
        s.marginTop = s.marginBottom = centimetres(3.17);
        s.marginLeft = s.marginRight = centimetres(2.54);
        s.pageWidth = centimetres(landscape ? 42 : 29.7);
        s.pageHeight = centimetres(landscape ? 29.7 : 42);
    } else if (paperSize == QLatin1String("A4") || paperSize == QLatin1String("B4")) {
        const bool a4 = paperSize == QLatin1String("A4");
        s.marginTop = s.marginBottom = centimetres(2.54);
        s.marginLeft = s.marginRight = centimetres(3.17);
        s.pageWidth = centimetres(a4 ? 21 : 25.7);
        s.pageHeight = centimetres(a4 ? 29.7 : 36.4);
    } else {
        return false;
    }
    s.landscape = landscape;
    s.gutter = 0;
    s.headerDistance = centimetres(1.5);
    s.footerDistance = centimetres(1.75);
    s.linePitch = kLinePitch;
    document.section = s;
    return true;
}

void InitTestPaperHeader(docx::Document &document, bool hasBorder, const QString &testPaperName,
                         const QString &builder, const QString &subject)
{
    docx::Table table;
    table.borders = hasBorder;
    docx::Row first;
    first.cells = {cellWith(text("HeaderTestPaperName")), cellWith(testPaperName),
                   cellWith(text("HeaderBuilder")), cellWith(builder),
                   cellWith(text("HeaderSubject")), cellWith(subject)};
    docx::Row second;
    second.cells = {cellWith(text("HeaderStudentName")), cellWith(QString()),
                    cellWith(text("HeaderStudentNo")), cellWith(QString()),
                    cellWith(text("HeaderScore")), cellWith(QString())};
    table.rows = {std::move(first), std::move(second)};
    // The header spans the text column; each cell is as wide as its text needs, so the paper's
    // name stays on one line wherever the column holds it.
    docx::TableWidths::fitTable(table, docx::TableWidths::columnTextWidth(document.section), true);
    document.body.push_back(docx::tableBlock(std::move(table)));

    // The rule under the header.
    docx::Paragraph rule;
    rule.bottomBorder = true;
    document.body.push_back(docx::paragraphBlock(std::move(rule)));
}

QString GetQuestionTypeHeading(const QString &questionTypeNo)
{
    for (int i = 1; i <= 10; ++i) {
        // The comparison is with the plain decimal form, so "3" finds QuestionTypeHeading3 while
        // "03" or " 3" finds nothing.
        if (questionTypeNo == QString::number(i))
            return MessageSource::text(kWindow, QStringLiteral("QuestionTypeHeading%1").arg(i));
    }
    return QString();
}

QString GetSectionNumeral(int counter)
{
    static const char16_t *const numerals[] = {u"一、",   u"二、",   u"三、",   u"四、",   u"五、",
                                               u"六、",   u"七、",   u"八、",   u"九、",   u"十、",
                                               u"十一、", u"十二、", u"十三、", u"十四、", u"十五、"};
    // The upper bound must match the length of the array; counter 11 reads numerals[10], "十一、".
    if (counter < 1 || counter > 15)
        return QString();
    return QString::fromUtf16(numerals[counter - 1]);
}

} // namespace PaperDocumentLayout
