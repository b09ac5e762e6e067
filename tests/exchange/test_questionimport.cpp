// The question import on both engines: documents built in the test with both column plans, codes
// missing or wrong, short columns, pictures, Word formulas and previews of other programs' formula
// objects; the rows, rich rows, pictures and the work copy after each import; a failed table,
// resuming and importing again; the library's types; the numbering lock; a round trip through the
// question export. Papers and Word 97-2003 documents have programs of their own.
#include "ImportTestSupport.h"
#include "ServerOutOfReach.h"

#include "CellContent.h"
#include "DocxReader.h"
#include "Formula.h"
#include "LegacyDocument.h"
#include "MessageSource.h"
#include "Numbering.h"
#include "OmmlFormula.h"
#include "QuestionExport.h"
#include "RichTextObjects.h"
#include "RowSet.h"
#include "RtfReader.h"
#include "clsConnection.h"
#include "clsExportQuestion.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <gtest/gtest.h>

using namespace importtest;
using exchange::clsQuestionImport;
using Outcome = clsQuestionImport::Outcome;


// ---------------------------------------------------------------- formulas, without a database

TEST(OmmlFormula, WordMathBecomesFormulaSourceThatWritesTheSameMath)
{
    // Sources the formula language writes as Word's math come back as sources that write the very
    // same math again, so a round trip keeps formulas editable and unchanged.
    const char *sources[] = {
        "x^2+y_1", "\\frac{a+b}{2c}", "\\sqrt{x}", "\\sqrt[3]{x+1}", "\\left(a+b\\right)", "\\left[x\\right)",
        "\\alpha \\leq \\beta", "\\sin x+\\cos y", "\\begin{pmatrix}1 & 2 \\\\ 3 & 4\\end{pmatrix}",
        "\\sum_{i=1}^{n}i^2", "a_{i}^{2}", "\\text{速度}=\\frac{s}{t}", "\\left\\{x\\right.", "x\\times y\\div z",
        "\\angle A=90\\degree",
    };
    for (const char *s : sources) {
        const QString source = QString::fromUtf8(s);
        // The converters return optionals, so each result is asserted before it is dereferenced; a
        // failed conversion ends the test there instead of reading an empty optional.
        const auto omml = exchange::formulaToOmml(source);
        ASSERT_TRUE(omml) << s;
        const auto back = exchange::ommlToFormula(*omml);
        ASSERT_TRUE(back) << s;
        // The two pieces of math markup are compared, not the two sources, because the reader may
        // spell a formula differently: "x^2+y_1" reads back as "x^{2}+y_{1}", which still has to
        // write identical markup.
        EXPECT_EQ(exchange::formulaToOmml(*back), omml) << s << " came back as " << back->toStdString();
    }
}

TEST(OmmlFormula, SourcesComeBackAsWritten)
{
    // Every construct the Word math writer emits, written the usual way, reads back letter for
    // letter: the first export and import changes no formula.
    const char *sources[] = {
        "x^{2}+y_{1}", "a_{1}", "\\sqrt{x^{2}+1}", "a_{i}^{2}", "{ab}^{2}", "\\pi r^{2}", "\\sin^{2}x",
        "\\frac{a+b}{2c}", "\\frac{\\sin x}{x}", "\\sqrt{x}", "\\sqrt[3]{x+1}", "\\left(a+b\\right)^{2}",
        "\\left[x\\right)", "\\left\\{x\\right.", "\\left\\langle x\\right\\rangle", "\\left|x\\right|",
        "\\begin{pmatrix}1 & 2 \\\\ 3 & 4\\end{pmatrix}", "\\begin{bmatrix}a & b\\end{bmatrix}",
        "\\begin{vmatrix}a & b \\\\ c & d\\end{vmatrix}", "\\begin{matrix}1 \\\\ 2\\end{matrix}",
        "\\sum_{i=1}^{n}i^{2}", "\\int_{0}^{1}x\\,dx", "\\lim_{x\\to 0}\\frac{\\sin x}{x}", "\\alpha\\le\\beta",
        "\\sin x+\\cos y", "x\\times y\\div z", "\\angle A=90\\degree", "\\text{速度}=\\frac{s}{t}",
        "2\\text{km}", "a\\quad b", "a\\qquad b", "\\{x\\}", "\\infty", "f(x)=\\log_{2}x",
    };
    for (const char *s : sources) {
        const QString source = QString::fromUtf8(s);
        const auto omml = exchange::formulaToOmml(source);
        ASSERT_TRUE(omml) << s;
        // Here the source text itself is compared, so the list above may hold only the spelling
        // the reader produces, with scripts in braces. A refused formula shows up as "(none)" in
        // the failure message instead of throwing.
        EXPECT_EQ(exchange::ommlToFormula(*omml).value_or(QStringLiteral("(none)")), source) << s;
    }
    // A source written another way is spelled the usual way once and then keeps that spelling.
    const QString once = exchange::ommlToFormula(*exchange::formulaToOmml(QStringLiteral("x^2 + \\frac 1 2"))).value();
    // The braces are added and the blanks around the plus sign go: "x^2 + \frac 1 2" becomes
    // "x^{2}+\frac{1}{2}".
    EXPECT_EQ(once, "x^{2}+\\frac{1}{2}");
    // Sending the normalised text round once more must change nothing, otherwise a formula would
    // drift with each export and import.
    EXPECT_EQ(exchange::ommlToFormula(*exchange::formulaToOmml(once)), once);
}

TEST(OmmlFormula, WordsOwnConstructsAndBadMarkup)
{
    const QString m = QStringLiteral("xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"");
    struct Case {
        QString xml;
        // An empty optional means that the reader has to refuse the markup; an empty string would
        // not count as a refusal.
        std::optional<QString> source;
    };
    // The fragments use the m: prefix without declaring its namespace, so the reader has to accept
    // bare math elements cut out of a document. The first three have a source, the last three must
    // be refused.
    const Case cases[] = {
        // A large operator with its limits and a function, as Word writes them.
        {QStringLiteral("<m:oMath><m:nary><m:naryPr><m:chr m:val=\"∑\"/></m:naryPr><m:sub><m:r><m:t>i=1</m:t></m:r></m:sub>"
                        "<m:sup><m:r><m:t>n</m:t></m:r></m:sup><m:e><m:r><m:t>i</m:t></m:r></m:e></m:nary></m:oMath>"),
         QStringLiteral("\\sum_{i=1}^{n}i")},
        {QStringLiteral("<m:oMath><m:func><m:fName><m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t>sin</m:t></m:r></m:fName>"
                        "<m:e><m:r><m:t>x</m:t></m:r></m:e></m:func></m:oMath>"),
         QStringLiteral("\\sin x")},
        // An accent keeps what it stands on.
        {QStringLiteral("<m:oMath><m:acc><m:e><m:r><m:t>v</m:t></m:r></m:e></m:acc></m:oMath>"), QStringLiteral("v")},
        {QStringLiteral("<m:oMath><m:r><m:t>a</m:t>"), std::nullopt},            // not well-formed
        {QStringLiteral("<m:oMath></m:oMath>"), std::nullopt},                    // nothing in it
        {QStringLiteral("<m:oMath><m:r><m:t>a\\b</m:t></m:r></m:oMath>"), std::nullopt},   // no way to say "\"
    };
    for (const Case &c : cases) {
        // The optionals are compared whole, so a refusal where a source was expected fails just as
        // a wrong source does.
        const auto got = exchange::ommlToFormula(c.xml);
        EXPECT_EQ(got, c.source) << c.xml.toStdString() << " gave " << got.value_or(QStringLiteral("(none)")).toStdString();
    }
    // Nesting beyond reason is refused, not followed.
    QString deep;
    for (int i = 0; i < 200; ++i)
        deep += QStringLiteral("<m:f><m:num>");
    EXPECT_FALSE(exchange::ommlToFormula(QStringLiteral("<m:oMath>") + deep + QStringLiteral("</m:oMath>")));
    Q_UNUSED(m);
}

TEST(CellContent, RunsBecomeRtfWithFormulaObjectsAndPreviews)
{
    const QByteArray png = docxtest::pngBytes(6, 4, qRgb(200, 10, 10));
    docx::RunFormat bold;
    bold.bold = true;
    // Four runs make up the cell: bold text, a formula, a bitmap and a metafile. The last three
    // become embedded objects, which is where the count of 3 further down comes from.
    docx::Cell cell = runsCell({docx::Run::plain(QStringLiteral("已知"), bold), mathRun(QStringLiteral("\\frac{1}{2}")),
                                pictureRun(png, QStringLiteral("png")), pictureRun(tinyWmf(), QStringLiteral("wmf"))});
    cell.blocks.push_back(docx::paragraphBlock(docx::Paragraph{}));   // a trailing empty paragraph
    const QByteArray rtf = exchange::cellToRtf(cell);
    // Comparing the whole list also proves that exactly one formula object was written, so neither
    // of the two pictures was taken for a formula.
    EXPECT_EQ(formulaMath(rtf), QStringList{*exchange::formulaToOmml(QStringLiteral("\\frac{1}{2}"))});
    EXPECT_TRUE(rtf.contains("\\b")) << "formatting is kept";
    EXPECT_TRUE(rtf.contains("\\pngblip"));
    // The preview keeps its metafile bytes (without the placeable header documents carry).
    EXPECT_TRUE(rtf.contains("\\wmetafile8"));
    // The first 22 bytes of the file are the placeable header, which must not reach the RTF. The
    // 24 hex digits compared are the first 12 bytes after it. The comparison is case-sensitive and
    // toHex gives lower case, so the RTF has to use lower-case digits.
    EXPECT_TRUE(rtf.contains(tinyWmf().mid(22).toHex().left(24)));
    QTextDocument doc;
    // The RTF is read back into a document because the text checks above cannot show whether it
    // parses into one paragraph with three objects in it.
    richtext::readRtf(rtf, &doc);
    EXPECT_EQ(richtext::embeddedObjectCount(doc), 3);
    EXPECT_EQ(doc.blockCount(), 1) << "trailing empty paragraphs are no content";
    // The plain text of a cell joins its paragraphs with "\r\n" and drops the last paragraph mark.
    EXPECT_EQ(exchange::cellPlainText(textCell(QStringLiteral("甲\n乙\n"))), QStringLiteral("甲\r\n乙"));
    // A cell without text gives an empty string, with no stray paragraph break.
    EXPECT_EQ(exchange::cellPlainText(textCell(QString())), QString());
}

// ---------------------------------------------------------------- importing questions

class QuestionImportTest : public ImportFixture {};

TEST_P(QuestionImportTest, BothColumnPlansBecomeNumberedQuestionsAndEmptyRowsAreSkipped)
{
    Prompt::Recorder prompts;
    // Single choice in the reader's plan (16 columns), multiple choice as the export writes it
    // (17 columns, no ability), fill-in in the reader's plan.
    std::vector<Row> single;
    // The cells in order are the question, options A to F, the answer, the difficulty, the
    // explanation, its audio, a blank, "PC", the content kind, the score and the ability. Option D
    // is left blank between C and E on purpose, to show how the options are counted.
    single.push_back({textCell("1+1=?"), textCell("1"), textCell("2"), textCell("3"), textCell(""), textCell("5"),
                      textCell(""), textCell("B"), textCell("3"), textCell("加法\n口算"), textCell("a.mp3"),
                      textCell(""), textCell("PC"), textCell("加法"), textCell("2.5"), textCell("计算")});
    single.push_back({});   // an empty row
    // This row stops after the score, one cell short of the 16 captions, and fills only options A
    // and B.
    single.push_back({textCell("2+2=?"), textCell("4"), textCell("5"), textCell(""), textCell(""), textCell(""),
                      textCell(""), textCell("A"), textCell(""), textCell(""), textCell(""), textCell(""), textCell(""),
                      textCell(""), textCell("3.5")});
    std::vector<Row> multi;
    // A multiple-choice row has a G option and then a column for the number of options before its
    // answer: the "4" is that number and "AB" the answer. The cells after the answer, the score
    // among them, are left out.
    multi.push_back({textCell("质数有"), textCell("2"), textCell("3"), textCell("4"), textCell(""), textCell(""),
                     textCell(""), textCell(""), textCell("4"), textCell("AB")});
    // The third and fourth arguments are the difficulty, left null here, and the score. "abc" is
    // no number, yet unlike a bad difficulty a bad score does not stop the import.
    std::vector<Row> fill{generalRow(QStringLiteral("__是偶数"), QStringLiteral("2"), QString(), QStringLiteral("abc"))};
    // The number at the start of the first caption chooses the question type: 1 single choice, 5
    // multiple choice, 3 fill-in. The blank before the 3 has to be tolerated.
    const QString path = write({table(captions("1单选题", 16), single), table(captions("5多选题", 17), multi),
                                table(captions(" 3填空题", 10), fill)});
    QFile source(path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The bytes are kept from before the import, so that the comparison at the end shows whether
    // the import wrote to the user's own document.
    const QByteArray sourceBytes = source.readAll();
    source.close();

    auto imp = importer();
    // Starting from -1 tells a progress callback that was never called from one that reported 0.
    int lastValue = -1, lastMaximum = -1;
    ASSERT_EQ(imp->ImportQuestion(path, [&](int v, int m) { lastValue = v, lastMaximum = m; }), Outcome::Imported)
        << prompts.texts().join('|').toStdString();
    EXPECT_EQ(prompts.texts(), QStringList{"导入成功!"});
    EXPECT_EQ(prompts.requests().last().title, "系统信息");
    // Progress counts the rows of the document, the empty one included: 3 single-choice, 1
    // multiple-choice and 1 fill-in row make 5, while only 4 questions are stored.
    EXPECT_EQ(lastMaximum, 5);
    EXPECT_EQ(lastValue, 5);
    EXPECT_EQ(imp->importedQuestions(), 4);

    EXPECT_EQ(questions("t_WebSingletonQuestion"), 2);
    // Question numbers are text of six digits padded with zeros and start at 000001 in each
    // question table.
    const QVariantList q1{QStringLiteral("000001")};
    EXPECT_EQ(text("SELECT QuestionText FROM t_WebSingletonQuestion WHERE QuestionNo = ?", q1), "1+1=?");
    EXPECT_EQ(text("SELECT ParentNode FROM t_WebSingletonQuestion WHERE QuestionNo = ?", q1), "0001");
    EXPECT_EQ(text("SELECT Builder FROM t_WebSingletonQuestion WHERE QuestionNo = ?", q1), "000002")
        << "the editor's rule: the builder's user number";
    // The count is the position of the last filled option, not the number of filled ones: A, B, C
    // and E are filled, which gives 5 and not 4. Counting only the filled cells would cut off
    // option E.
    EXPECT_EQ(count("SELECT ChoiceCount FROM t_WebSingletonQuestion WHERE QuestionNo = ?", q1), 5)
        << "the last filled option is E";
    EXPECT_EQ(text("SELECT Answer FROM t_WebSingletonQuestion WHERE QuestionNo = ?", q1), "B");
    EXPECT_EQ(count("SELECT Degree FROM t_WebSingletonQuestion WHERE QuestionNo = ?", q1), 3);
    // The two paragraphs of the cell are stored in one field, joined by a carriage return and a
    // line feed.
    EXPECT_EQ(text("SELECT ExplainText FROM t_WebSingletonQuestion WHERE QuestionNo = ?", q1), "加法\r\n口算");
    EXPECT_EQ(text("SELECT ExplainAudio FROM t_WebSingletonQuestion WHERE QuestionNo = ?", q1), "a.mp3");
    EXPECT_EQ(text("SELECT ContentKind FROM t_WebSingletonQuestion WHERE QuestionNo = ?", q1), "加法");
    EXPECT_EQ(text("SELECT Ability FROM t_WebSingletonQuestion WHERE QuestionNo = ?", q1), "计算");
    // Halves go to the even neighbour, so 2.5 becomes 2. Together with 3.5, which becomes 4 in the
    // second question, this rules out both rounding halves up, which would give 3 here, and
    // cutting the fraction off, which would give 3 there.
    EXPECT_EQ(count("SELECT DefaultScore FROM t_WebSingletonQuestion WHERE QuestionNo = ?", q1), 2) << "2.5 to even";
    EXPECT_EQ(text("SELECT QuestionPicture FROM t_WebSingletonQuestion WHERE QuestionNo = ?", q1), "");
    const QVariantList q2{QStringLiteral("000002")};
    EXPECT_EQ(text("SELECT QuestionText FROM t_WebSingletonQuestion WHERE QuestionNo = ?", q2), "2+2=?")
        << "the empty row took no number";
    EXPECT_EQ(count("SELECT ChoiceCount FROM t_WebSingletonQuestion WHERE QuestionNo = ?", q2), 2);
    EXPECT_EQ(count("SELECT DefaultScore FROM t_WebSingletonQuestion WHERE QuestionNo = ?", q2), 4) << "3.5 to even";
    // The counter in t_Sequence must end at the last number given out. If the empty row had used
    // one it would stand at 3, and later questions would leave a gap.
    EXPECT_EQ(count("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_WebSingletonQuestion'"), 2);

    EXPECT_EQ(text("SELECT Answer FROM t_WebMultiQuestion"), "AB");
    // This 4 comes from the row's own count column. Only options A to C are filled, so counting
    // the options the way single choice does would give 3.
    EXPECT_EQ(count("SELECT ChoiceCount FROM t_WebMultiQuestion"), 4);
    EXPECT_EQ(text("SELECT Ability FROM t_WebMultiQuestion"), "") << "the export's plan has no ability column";
    EXPECT_EQ(count("SELECT DefaultScore FROM t_WebMultiQuestion"), 3) << "blank: the type's default score";
    EXPECT_EQ(text("SELECT Answer FROM t_WebFillEmptyQuestion"), "2");
    EXPECT_EQ(count("SELECT DefaultScore FROM t_WebFillEmptyQuestion"), 2) << "not a number: the default";
    // Plain cells live in the t_Web table alone; its twin without "Web" gets a row only when a
    // cell holds a formula or a picture.
    EXPECT_EQ(count("SELECT count(*) FROM t_SingletonQuestion"), 0) << "no rich part, no rich row";

    // The user's file is untouched and no work copy remains.
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(source.readAll(), sourceBytes);
    // A finished import removes its work copy. One left behind would bring up the offer to resume
    // the next time the same document is imported.
    EXPECT_FALSE(QFileInfo::exists(imp->workCopyPath(path)));
    EXPECT_TRUE(m_shown.isEmpty());
}

TEST_P(QuestionImportTest, RichCellsArePicturesWithTheirRtfAndFormulasStayEditable)
{
    Prompt::Recorder prompts;
    const QByteArray png = docxtest::pngBytes(8, 6, qRgb(0, 120, 0));
    // Three kinds of cell are mixed in one question: text with a formula, a picture alone, and
    // plain text for option B. The explanation holds text with a metafile, so each kind can be
    // checked on its own columns.
    Row row{runsCell({docx::Run::plain(QStringLiteral("求")), mathRun(QStringLiteral("\\sqrt{x^2+1}"))}),
            runsCell({pictureRun(png, QStringLiteral("png"))}),
            textCell("B 选项"),
            textCell(""), textCell(""), textCell(""), textCell(""), textCell("A"), textCell(""),
            runsCell({docx::Run::plain(QStringLiteral("见图")), pictureRun(tinyWmf(), QStringLiteral("wmf"))})};
    const QString path = write({table(captions("1单选题", 16), {row})});
    auto imp = importer();
    ASSERT_EQ(imp->ImportQuestion(path), Outcome::Imported) << prompts.texts().join('|').toStdString();

    const QString no = QStringLiteral("000001");
    // A cell with rich content leaves its text column empty and names a picture instead; the
    // content itself goes to the twin table as RTF. Option B, which is plain, does the reverse
    // below.
    EXPECT_EQ(text("SELECT QuestionText FROM t_WebSingletonQuestion"), "");
    // The picture name is a fixed prefix for the column, the question number and ".bmp". The
    // spelling "Qestion" belongs to the name and has to stay as it is, since the column, the file
    // and the t_AllPicture row are all looked up by it.
    EXPECT_EQ(text("SELECT QuestionPicture FROM t_WebSingletonQuestion"), "Singleton_QestionText" + no + ".bmp");
    EXPECT_EQ(text("SELECT ChoiceAPicture FROM t_WebSingletonQuestion"), "SingleA" + no + ".bmp");
    EXPECT_EQ(text("SELECT ChoiceBText FROM t_WebSingletonQuestion"), "B 选项");
    EXPECT_EQ(text("SELECT ChoiceBPicture FROM t_WebSingletonQuestion"), "");
    EXPECT_EQ(text("SELECT ExplainPicture FROM t_WebSingletonQuestion"), "Singleton_ExplainText" + no + ".bmp");
    EXPECT_EQ(count("SELECT count(*) FROM t_SingletonQuestion"), 1) << "one rich row for all rich parts";
    EXPECT_FALSE(text("SELECT GuID FROM t_SingletonQuestion").isEmpty());

    // Latin-1 is enough because the RTF must carry Chinese characters as escapes. A raw one would
    // be lost in this conversion, and the check for the leading character below would fail.
    const QByteArray question = text("SELECT QuestionText FROM t_SingletonQuestion").toLatin1();
    EXPECT_EQ(formulaMath(question), QStringList{*exchange::formulaToOmml(QStringLiteral("\\sqrt{x^2+1}"))})
        << "an editable formula object";
    // Only the beginning is compared, because the formula object follows the text in the same
    // cell.
    EXPECT_TRUE(rtfText(question).startsWith(QStringLiteral("求")));
    EXPECT_TRUE(text("SELECT ChoiceAText FROM t_SingletonQuestion").contains("\\pngblip"));
    const QString explain = text("SELECT ExplainText FROM t_SingletonQuestion");
    EXPECT_TRUE(explain.contains("\\wmetafile8")) << "the foreign object keeps its preview";
    // The twin row is shared by the whole question, so the plain option B leaves its field there
    // empty.
    EXPECT_TRUE(text("SELECT ChoiceBText FROM t_SingletonQuestion").isEmpty());

    // The pictures: files in the picture folder and rows in the picture store.
    for (const QString &name : {"Singleton_QestionText" + no + ".bmp", "SingleA" + no + ".bmp", "Singleton_ExplainText" + no + ".bmp"}) {
        EXPECT_TRUE(QFileInfo::exists(AppContext::path("SysImage/") + name)) << name.toStdString();
        // The picture has to be in both places under the same name, exactly once in the store; a
        // second row would make the name ambiguous.
        EXPECT_EQ(count("SELECT count(*) FROM t_AllPicture WHERE PictureName = ?", {name}), 1) << name.toStdString();
    }
}

TEST_P(QuestionImportTest, AForeignFormulaObjectInAWordDocumentKeepsItsPreview)
{
    // A document as Word writes an embedded formula of another program: the object element with
    // its legacy shape, whose image data is the metafile preview, beside the object's own data.
    const QByteArray cell = "<w:tc><w:p><w:r><w:t>已知</w:t></w:r><w:r><w:object w:dxaOrig=\"1200\" w:dyaOrig=\"600\">"
                            "<v:shape id=\"_x0000_i1025\" style=\"width:60pt;height:30pt\"><v:imagedata r:id=\"rId9\" o:title=\"\"/></v:shape>"
                            "<o:OLEObject Type=\"Embed\" ProgID=\"Equation.DSMT4\" ShapeID=\"_x0000_i1025\" r:id=\"rId10\"/>"
                            "</w:object></w:r></w:p></w:tc>";
    QByteArray row = "<w:tr>" + cell;
    QByteArray header = "<w:tr><w:tc><w:p><w:r><w:t>4问答题</w:t></w:r></w:p></w:tc>";
    // Nine empty cells follow the first one in both rows, giving the ten columns this type needs.
    // The caption row begins with type 4, so the question ends up in t_WebAnswerQuestion.
    for (int i = 1; i < 10; ++i) {
        row += "<w:tc><w:p/></w:tc>";
        header += "<w:tc><w:p/></w:tc>";
    }
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" xmlns:v=\"urn:schemas-microsoft-com:vml\" "
        "xmlns:o=\"urn:schemas-microsoft-com:office:office\"><w:body><w:tbl>" + header + "</w:tr>" + row + "</w:tr></w:tbl><w:p/></w:body></w:document>";
    // The package has the parts the import follows: the content types, the root relationship to
    // the document, the document, its own relationships, the preview and the object's data. That
    // data is 64 identical filler bytes, so the import must get by with the preview alone.
    const QByteArray package = docx::buildPackage({
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"wmf\" ContentType=\"image/x-wmf\"/>"
         "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>"
         "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/></Relationships>"},
        {QStringLiteral("word/document.xml"), document},
        {QStringLiteral("word/_rels/document.xml.rels"),
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/image1.wmf\"/>"
         "<Relationship Id=\"rId10\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject\" "
         "Target=\"embeddings/oleObject1.bin\"/></Relationships>"},
        {QStringLiteral("word/media/image1.wmf"), tinyWmf()},
        {QStringLiteral("word/embeddings/oleObject1.bin"), QByteArray(64, '\x11')},
    });
    const QString path = m_dir.filePath("ole.docx");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(package);
    f.close();

    Prompt::Recorder prompts;
    ASSERT_EQ(importer()->ImportQuestion(path), Outcome::Imported) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(text("SELECT QuestionPicture FROM t_WebAnswerQuestion"), "Answer_QestionText000001.bmp");
    const QByteArray rtf = text("SELECT QuestionText FROM t_AnswerQuestion").toLatin1();
    EXPECT_TRUE(rtf.contains("\\wmetafile8")) << rtf.left(400).constData();
    // A point is 20 twips, so the shape's width of 60 points becomes 1200. The size is thus taken
    // from the document and not from the pixels of the metafile.
    EXPECT_TRUE(rtf.contains("\\picwgoal1200")) << "shown at the object's size (60 by 30 points)";
    // All of the metafile after its 22-byte header is compared here, so a preview that was cut
    // short or drawn anew would fail.
    EXPECT_TRUE(rtf.contains(tinyWmf().mid(22).toHex()));
    EXPECT_TRUE(rtfText(rtf).startsWith("已知"));
}

TEST_P(QuestionImportTest, FormatErrorsStoreNothingAndShowTheWorkCopy)
{
    const std::vector<Row> one{generalRow(QStringLiteral("问"), QStringLiteral("答"))};
    // A valid table stands before the faulty one in two of the cases. If the check went table by
    // table while storing, its question would already be in the database when the error is found.
    const docx::Table good = table(captions("4问答题", 10), one);
    struct Case {
        const char *name;
        std::vector<docx::Table> tables;
        QString message;
    };
    // Tables are counted from 1 in the messages. The texts are matched character for character,
    // odd wording included, so a change to them in the importer has to be repeated here.
    const Case cases[] = {
        {"no tables", {}, "选择导入的文件格式不正确，请参考范例文件后重新编排后再重试!"},
        {"second of three has no code", {good, table(captions("问答题", 10), one), good}, "第2个表格的题型编号没有输入。"},
        {"code outside 1 to 10", {good, table(captions("11", 10), one)}, "第2个表格的题型不正确，请参考范例后重新编排再重试!"},
        {"single choice one column short of the export",
         {table(captions("1单选题", 14), {})}, "第1表格单项选择题的格式不正确，请参考范例后重新编排再重度!"},
        {"yes/no of eight columns", {table(captions("2是非题", 8), {})}, "是非题  第1表格是非题的格式不正确，请参考范例后重新编排再重度!"},
        {"drawing of seven columns", {table(captions("10作图题", 7), {})}, "作图题  第1表格作图题的格式不正确，请参考范例后重新编排再重度!"},
    };
    int n = 0;
    for (const Case &c : cases) {
        Prompt::Recorder prompts;
        // The list of opened documents belongs to the fixture and outlives a single case, so it is
        // emptied before each one; otherwise the exact comparison below would see the earlier work
        // copies too.
        m_shown.clear();
        // Each case has a file name of its own. A format error leaves its work copy behind, and
        // importing the same name again would start with the offer to resume it.
        const QString path = write(c.tables, QStringLiteral("format%1.docx").arg(++n));
        auto imp = importer();
        EXPECT_EQ(imp->ImportQuestion(path), Outcome::FormatError) << c.name;
        // The list must hold something before last() is called on it, hence the assertion and not
        // a mere expectation.
        ASSERT_FALSE(prompts.texts().isEmpty()) << c.name;
        // Only the start is compared here, because the place of the work copy follows in the same
        // message and is checked separately below.
        EXPECT_TRUE(prompts.texts().last().startsWith(c.message)) << c.name << ": " << prompts.texts().last().toStdString();
        EXPECT_EQ(prompts.requests().last().icon, Prompt::Icon::Critical) << c.name;
        EXPECT_EQ(questions("t_WebAnswerQuestion"), 0) << c.name << ": the check runs before anything is stored";
        EXPECT_EQ(m_shown, QStringList{imp->workCopyPath(path)}) << c.name << ": the work copy is shown for mending";
        // Where it is is said, since the desktop may have nothing to open it with.
        EXPECT_TRUE(prompts.texts().last().endsWith("导入用的工作副本保存在“" + QDir::toNativeSeparators(imp->workCopyPath(path))
                                                     + "”:请用Word打开它,修改完成保存后,再重新导入。"))
            << c.name << ": " << prompts.texts().last().toStdString();
        EXPECT_FALSE(prompts.texts().last().contains("即将打开")) << c.name;
        EXPECT_TRUE(QFileInfo::exists(imp->workCopyPath(path))) << c.name;
    }
}

TEST_P(QuestionImportTest, MalformedDocumentsGetAClearMessageAndLeaveNothing)
{
    // A correct document is built in memory for the case that cuts it in half. A ZIP archive keeps
    // its directory at the end, so the first half has lost it although it still begins like a real
    // package.
    const QByteArray valid = docx::toBytes([] {
        docx::Document d;
        d.body.push_back(docx::tableBlock(table(captions("4问答题", 10), {generalRow("问", "答")})));
        return d;
    }());
    struct Case {
        const char *name;
        QByteArray bytes;
        QString message;
    };
    // Wraps the given bytes as the main part of an otherwise correct package, so that a case fails
    // because of the document's content and not because of a missing part or relationship.
    const auto withDocument = [](const QByteArray &xml) {
        return docx::buildPackage({{QStringLiteral("[Content_Types].xml"),
                                    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
                                   {QStringLiteral("_rels/.rels"),
                                    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                    "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                                    "Target=\"word/document.xml\"/></Relationships>"},
                                   {QStringLiteral("word/document.xml"), xml}});
    };
    // Each told by the document layer's message, with the user's file named.
    const Case cases[] = {
        {"text file", "just text, no document", "文件“bad1.docx”不是Word文档(.docx),或者已经损坏!"},
        {"cut short", valid.left(valid.size() / 2), "文件“bad2.docx”不是Word文档(.docx),或者已经损坏!"},
        {"no main part", docx::buildPackage({{QStringLiteral("[Content_Types].xml"), "<Types/>"}}),
         "文件“bad3.docx”缺少Word文档必需的部分,可能已经损坏!"},
        {"broken XML", withDocument("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:tbl>"),
         "文件“bad4.docx”的内容已经损坏,无法读取!"},
        {"absurd size", withDocument(QByteArray(200 << 20, ' ')), "文件“bad5.docx”太大或结构太复杂,无法读取!"},
    };
    // The counter gives the files their names, bad1.docx to bad5.docx, and the expected messages
    // quote them, so the order of the cases above matters. The last one is 200 << 20, or
    // 209715200, blanks as its main part.
    int n = 0;
    for (const Case &c : cases) {
        Prompt::Recorder prompts;
        const QString path = m_dir.filePath(QStringLiteral("bad%1.docx").arg(++n));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        auto imp = importer();
        // A document that cannot be read ends as Failed, not as FormatError, which is kept for
        // readable documents whose tables are wrong.
        EXPECT_EQ(imp->ImportQuestion(path), Outcome::Failed) << c.name;
        // value(0) gives an empty string when no message came, so a silent failure is reported as
        // a mismatch and does not stop the program.
        EXPECT_TRUE(prompts.texts().value(0).startsWith(c.message)) << c.name << ": " << prompts.texts().value(0).toStdString();
        EXPECT_FALSE(QFileInfo::exists(imp->workCopyPath(path))) << c.name << ": nothing to resume";
        EXPECT_EQ(questions("t_WebAnswerQuestion"), 0) << c.name;
    }
    // A file that is not there.
    Prompt::Recorder prompts;
    auto imp = importer();
    EXPECT_EQ(imp->ImportQuestion(m_dir.filePath("missing.docx")), Outcome::Failed);
    // The whole list is compared, so a missing file gets this one message and nothing after it.
    EXPECT_EQ(prompts.texts(), QStringList{"无法打开文件“missing.docx”,请确认文件存在并且可以读取!"});
}

TEST_P(QuestionImportTest, AFailedTableRollsBackAloneAndTheWorkCopyResumes)
{
    Prompt::Recorder prompts;
    const QByteArray png = docxtest::pngBytes(5, 5, qRgb(1, 2, 3));
    const docx::Table first = table(captions("4问答题", 10), {generalRow("问一", "答一")});
    // The second table's second row has a difficulty that is no number; its first row has a picture.
    std::vector<Row> rows{generalRow("问二", "答二"), generalRow("问三", "答三", "难")};
    // The picture sits in the row before the faulty one, so it has already been dealt with when
    // the table fails. That is what makes the later checks for a leftover file and picture row
    // meaningful.
    rows[0][0] = runsCell({pictureRun(png, "png")});
    const docx::Table second = table(captions("3填空题", 10), rows);
    const docx::Table third = table(captions("2是非题", 10), {generalRow("地球是圆的", "1")});
    const QString path = write({first, second, third});

    auto imp = importer();
    EXPECT_EQ(imp->ImportQuestion(path), Outcome::Failed);
    ASSERT_EQ(prompts.texts().size(), 1);
    // The position refers to the work copy, not to the source. The first table has already left
    // it, so the failed one, second in the source, is table 1. Row 3 is the caption row plus two
    // questions, and column 3 is the difficulty.
    EXPECT_EQ(prompts.texts().first(),
              "这一栏应当是一个整数。\r\n位置：第：　1个表格的第： 3行，第： 3列\r请检查文档的格式,修改好保存后，再重试一次（注意：不要关闭系统）"
              "\r导入用的工作副本保存在“" + QDir::toNativeSeparators(imp->workCopyPath(path)) + "”:请用Word打开它,修改完成保存后,再重新导入。");
    EXPECT_EQ(prompts.requests().first().title, "系统信息");
    EXPECT_EQ(questions("t_WebAnswerQuestion"), 1) << "the table before is committed";
    EXPECT_EQ(questions("t_WebFillEmptyQuestion"), 0) << "the failed table is rolled back whole";
    EXPECT_EQ(count("SELECT count(*) FROM t_AllPicture"), 0);
    EXPECT_FALSE(QFileInfo::exists(AppContext::path("SysImage/FillEmpty_QestionText000001.bmp"))) << "no orphan picture";
    // The numbers taken for the two fill-in questions are given back with the rollback, so the
    // counter is at 0 again and the mended table will start at 000001.
    EXPECT_EQ(count("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_WebFillEmptyQuestion'"), 0);
    const QString workCopy = imp->workCopyPath(path);
    EXPECT_EQ(m_shown, QStringList{workCopy});
    // Three tables less the stored one leaves the failed table and the one after it, which was not
    // tried.
    EXPECT_EQ(docx::readFile(workCopy).tables().size(), 2u) << "the work copy holds the tables still to import";

    // The user mends the work copy; importing again and answering Yes goes on from there.
    docx::Document mended = docx::readFile(workCopy);
    std::vector<const docx::Table *> left = mended.tables();
    // Indexes start at 0 here: rows[2] is the second question after the caption row and cells[2]
    // the difficulty, the very cell the message called row 3, column 3. tables() hands out const
    // pointers into the document, so the cast is what allows the cell to be changed in place.
    const_cast<docx::Table *>(left[0])->rows[2].cells[2] = textCell("4");
    docx::writeFile(mended, workCopy);
    prompts.clear();
    // The answer has to be queued before the import starts, because the question whether to resume
    // comes up inside it.
    prompts.answer(Prompt::Yes);
    EXPECT_EQ(imp->ImportQuestion(path), Outcome::Imported) << prompts.texts().join('|').toStdString();
    EXPECT_TRUE(prompts.texts().first().startsWith("系统发现有上次没有完成导入操作的数据!!"));
    // The count stays at 1 because the resumed import reads the work copy, which no longer holds
    // this table. Starting again from the source without regard to it would give 2.
    EXPECT_EQ(questions("t_WebAnswerQuestion"), 1) << "the committed table is not imported again";
    EXPECT_EQ(questions("t_WebFillEmptyQuestion"), 2);
    EXPECT_EQ(questions("t_WebYesNoQuestion"), 1);
    EXPECT_EQ(text("SELECT Answer FROM t_WebYesNoQuestion"), "1");
    EXPECT_FALSE(QFileInfo::exists(workCopy));
}

TEST_P(QuestionImportTest, MultipleChoiceKeepsOptionsAToFAndRefusesAGCell)
{
    // The exchange table has a G column, the question tables hold six options.
    Prompt::Recorder prompts;
    std::vector<Row> multi;
    // The cells after the question are options A to F, then "8" as option G, "7" as the number of
    // options and the answer.
    multi.push_back({textCell("选出偶数"), textCell("1"), textCell("2"), textCell("3"), textCell("4"), textCell("5"),
                     textCell("6"), textCell("8"), textCell("7"), textCell("BDF")});
    // The two documents in this test have different names, so the work copy left by this failure
    // does not turn the second import into a resume.
    EXPECT_EQ(importer()->ImportQuestion(write({table(captions("5多选题", 17), multi)}, "g.docx")), Outcome::Failed);
    EXPECT_TRUE(prompts.texts().join('|').contains("题库中的这种题目没有这一栏,请把它清空后再导入。"))
        << prompts.texts().join('|').toStdString();
    EXPECT_EQ(questions("t_WebMultiQuestion"), 0);

    // Emptying the G cell is not enough to describe six options, so the count column goes down
    // from 7 to 6 with it.
    multi[0][7] = textCell("");
    multi[0][8] = textCell("6");
    prompts.clear();
    EXPECT_EQ(importer()->ImportQuestion(write({table(captions("5多选题", 17), multi)}, "f.docx")), Outcome::Imported)
        << prompts.texts().join('|').toStdString();
    EXPECT_EQ(text("SELECT ChoiceFText FROM t_WebMultiQuestion"), "6");
    EXPECT_EQ(count("SELECT ChoiceCount FROM t_WebMultiQuestion"), 6);
}

// The work copy is not written again after every stored table: when an import stopped without
// writing it (the program was ended), the tables listed as stored since it was last written are
// left out when the user resumes.
TEST_P(QuestionImportTest, AResumeLeavesOutTheTablesStoredSinceTheWorkCopyWasWritten)
{
    Prompt::Recorder prompts;
    const docx::Table first = table(captions("4问答题", 10), {generalRow("问一", "答一")});
    const docx::Table second = table(captions("2是非题", 10), {generalRow("地球是圆的", "1")});
    const QString path = write({first, second});
    auto imp = importer();
    // This first import really stores both tables, so each type already has one question before
    // the resume. That is why one answer question and two yes/no questions are expected at the
    // end.
    ASSERT_EQ(imp->ImportQuestion(path), Outcome::Imported);
    ASSERT_EQ(questions("t_WebAnswerQuestion"), 1);

    // As the import left things after storing the first table: the work copy whole, the first
    // table listed once before a mark (written out of the copy) and once after it.
    const QString workCopy = imp->workCopyPath(path);
    // QFile::copy does not overwrite, so this also relies on the finished import having removed
    // its own work copy.
    ASSERT_TRUE(QFile::copy(path, workCopy));
    QFile done(workCopy + ".done");
    ASSERT_TRUE(done.open(QIODevice::WriteOnly));
    // The fingerprint is taken from the table as read back from the file, the form the importer
    // sees too. The pointer from tables() points into the temporary document, which lives only to
    // the end of this statement, so the expression must not be split up.
    const QByteArray fp = exchange::clsQuestionImport::tableFingerprint(*docx::readFile(path).tables().front());
    // The list lies beside the work copy under the same name plus ".done", with one entry to a
    // line: a line with "-" and then the fingerprint of the stored table. The resume has to drop
    // the table matching it, although the work copy still contains it.
    done.write("-\n" + fp + "\n");
    done.close();
    prompts.clear();
    prompts.answer(Prompt::Yes);
    EXPECT_EQ(imp->ImportQuestion(path), Outcome::Imported) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(questions("t_WebAnswerQuestion"), 1) << "the stored table is not imported twice";
    EXPECT_EQ(questions("t_WebYesNoQuestion"), 2);
    EXPECT_FALSE(QFileInfo::exists(workCopy));
    // The list has to go together with the work copy. If it stayed, its fingerprints could keep
    // the same tables out of a later import.
    EXPECT_FALSE(QFileInfo::exists(workCopy + ".done"));
}

TEST_P(QuestionImportTest, ImportingAgainFromTheStartSkipsTheTablesAlreadyStored)
{
    Prompt::Recorder prompts;
    const docx::Table first = table(captions("4问答题", 10), {generalRow("问一", "答一")});
    // The difficulty of this table is no number, so the import stops between a stored table and
    // one that was never tried.
    const docx::Table bad = table(captions("3填空题", 10), {generalRow("问二", "答二", "难")});
    const docx::Table third = table(captions("2是非题", 10), {generalRow("地球是圆的", "1")});
    const QString path = write({first, bad, third});
    auto imp = importer();
    EXPECT_EQ(imp->ImportQuestion(path), Outcome::Failed);
    EXPECT_EQ(questions("t_WebAnswerQuestion"), 1);

    // The user mends the source instead and answers No: a fresh copy, less the table stored.
    write({first, table(captions("3填空题", 10), {generalRow("问二", "答二", "2")}), third});
    prompts.clear();
    // No discards the work copy but not the knowledge of what was stored: the new copy is made
    // from the mended source, and the first table is still left out of it.
    prompts.answer(Prompt::No);
    EXPECT_EQ(imp->ImportQuestion(path), Outcome::Imported) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(questions("t_WebAnswerQuestion"), 1) << "No does not import the committed table again";
    EXPECT_EQ(questions("t_WebFillEmptyQuestion"), 1);
    EXPECT_EQ(questions("t_WebYesNoQuestion"), 1);

    // After a finished import the same file starts afresh, without the offer.
    prompts.clear();
    EXPECT_EQ(imp->ImportQuestion(path), Outcome::Imported);
    // The whole list is compared, so an offer to resume before the success message would fail
    // here.
    EXPECT_EQ(prompts.texts(), QStringList{"导入成功!"});
    // Skipping stored tables applies only to an unfinished import. Once one has finished,
    // importing the same document again stores its questions a second time, so the count goes from
    // 1 to 2.
    EXPECT_EQ(questions("t_WebAnswerQuestion"), 2);
}

TEST_P(QuestionImportTest, TextLimitsCountCodePageBytes)
{
    // The audio column holds 255 bytes: 127 Chinese characters fit, 128 do not.
    std::vector<Row> fits{generalRow("问", "答")};
    // The character takes two bytes in the Chinese code page, so 127 of them need 254 bytes and
    // fit into 255, while 128 need 256. A limit counted in characters would let both through.
    fits[0][4] = textCell(QString(127, QChar(0x97F3)));
    // The long text is in the second question, so the first one is good and must nevertheless be
    // rolled back. With the caption row it is row 3 of the table.
    std::vector<Row> tooLong{generalRow("问", "答"), generalRow("问", "答")};
    tooLong[1][4] = textCell(QString(128, QChar(0x97F3)));
    {
        Prompt::Recorder prompts;
        EXPECT_EQ(importer()->ImportQuestion(write({table(captions("4问答题", 10), fits)}, "fits.docx")), Outcome::Imported);
    }
    Prompt::Recorder prompts;
    EXPECT_EQ(importer()->ImportQuestion(write({table(captions("4问答题", 10), tooLong)}, "long.docx")), Outcome::Failed);
    EXPECT_TRUE(prompts.texts().value(0).startsWith("题目内容太长,无法保存!\r\n位置：第：　1个表格的第： 3行"))
        << prompts.texts().value(0).toStdString();
    // The one question left is from the first document; nothing of the second has been added.
    EXPECT_EQ(questions("t_WebAnswerQuestion"), 1) << "the table with the long text is rolled back whole";
}

// A table of many rows goes to the database in several statements: every stored row keeps its
// place in the numbering and gets a GUID of its own, and a row its column refuses is still named as
// itself, with nothing of the table kept.
TEST_P(QuestionImportTest, ALongTableIsNumberedInOrderWithAGuidPerQuestion)
{
    constexpr int kRows = 75;
    std::vector<Row> rows;
    QStringList expected;
    for (int i = 1; i <= kRows; ++i) {
        // The empty row goes in just before question 40, in the middle of the table, so a number
        // lost to it would shift all the questions after it.
        if (i == 40)
            rows.push_back({});   // an empty row takes no number
        rows.push_back(generalRow(QStringLiteral("问%1").arg(i), QStringLiteral("答")));
        // The expected line is the padded number and the text, for example "000040 问40". Both come
        // from the same i, so any shift or swap between the rows shows up.
        expected << QStringLiteral("%1 问%2").arg(i, 6, 10, QLatin1Char('0')).arg(i);
    }
    {
        Prompt::Recorder prompts;
        ASSERT_EQ(importer()->ImportQuestion(write({table(captions("4问答题", 10), rows)}, "long.docx")), Outcome::Imported)
            << prompts.texts().join('|').toStdString();
    }
    QStringList stored;
    // The rows are read through a second connection, so only what the import has committed can be
    // seen.
    auto other = database().openAnother();
    ASSERT_EQ(other->OpenConnection(), QString());
    QSqlQuery q = other->exec("SELECT QuestionNo, QuestionText FROM t_WebAnswerQuestion ORDER BY QuestionNo");
    while (q.next())
        stored << q.value(0).toString() + ' ' + q.value(1).toString();
    // The query is released before its connection is destroyed, because a Qt query must not
    // outlive the connection it was made on.
    q = QSqlQuery();
    other.reset();
    EXPECT_EQ(stored, expected);
    // Counting the distinct values finds both faults at once: a GUID used twice and one left empty
    // each bring the count below 75.
    EXPECT_EQ(count("SELECT count(DISTINCT GuId) FROM t_WebAnswerQuestion WHERE GuId IS NOT NULL AND GuId <> ''"), kRows);
    EXPECT_EQ(count("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_WebAnswerQuestion'"), kRows);

    // A text too long in the 70th row (the 71st of the table, after the header).
    rows.erase(rows.begin() + 39);
    // With the empty row removed, index 69 is question 70, and the caption row makes it row 71 of
    // the table. A row this far down shows that the position reported is that of the refused row
    // and not of the group of rows it was sent with.
    rows[69][4] = textCell(QString(128, QChar(0x97F3)));
    Prompt::Recorder prompts;
    EXPECT_EQ(importer()->ImportQuestion(write({table(captions("4问答题", 10), rows)}, "longer.docx")), Outcome::Failed);
    EXPECT_TRUE(prompts.texts().value(0).startsWith("题目内容太长,无法保存!\r\n位置：第：　1个表格的第： 71行"))
        << prompts.texts().value(0).toStdString();
    EXPECT_EQ(questions("t_WebAnswerQuestion"), kRows);
    // The counter stays at 75. The second document would have taken it to 150, and its rollback
    // must give those numbers back as well.
    EXPECT_EQ(count("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_WebAnswerQuestion'"), kRows);
}

TEST_P(QuestionImportTest, TheLibrarysTypesAreExtendedInsideTheTableOrTheTableIsDropped)
{
    // 语文 holds ",10": type 1 is not one of its types (whole items compared).
    {
        Prompt::Recorder prompts;
        prompts.answer(Prompt::Yes);
        // The library's list is ",10", so type 1 is missing although the character 1 occurs in it.
        // A plain text search would find it there, and the question would never be put to the
        // user.
        const QString path = write({table(captions("1单选题", 16), {{textCell("题"), textCell("甲")}})}, "a.docx");
        auto imp = importer(QStringLiteral("Library_0002_2"));
        EXPECT_EQ(imp->ImportQuestion(path), Outcome::Imported) << prompts.texts().join('|').toStdString();
        EXPECT_EQ(prompts.texts().first(),
                  "该题库不包含题型单选题\r\n如果想对该题库添加该题型则选则Yes,否则选No但这样会无法导入试题到该试卷!");
        EXPECT_EQ(prompts.requests().first().title, "系统警告");
        // The new type is appended after a comma and the existing entry stays in its place.
        EXPECT_EQ(text("SELECT ContainQuestionType FROM t_QuestionLibrary WHERE QuestionLibraryNo = '0002'"), ",10,1");
        EXPECT_EQ(questions("t_WebSingletonQuestion"), 1);
    }
    // A table that fails takes its extension with it.
    {
        Prompt::Recorder prompts;
        prompts.answer(Prompt::Yes);
        // The "x" stands in the column for the number of options, which has to be an integer, so
        // this table fails only after the user has agreed to add type 5.
        const QString path = write({table(captions("5多选题", 18), {{textCell("题"), textCell("甲"), textCell(""), textCell(""),
                                                                    textCell(""), textCell(""), textCell(""), textCell(""),
                                                                    textCell("x")}})},
                                   "b.docx");
        auto imp = importer(QStringLiteral("Library_0002_2"));
        EXPECT_EQ(imp->ImportQuestion(path), Outcome::Failed);
        // The list has no ",5": adding the type belongs to the same transaction as the table, and
        // the rollback takes back both.
        EXPECT_EQ(text("SELECT ContainQuestionType FROM t_QuestionLibrary WHERE QuestionLibraryNo = '0002'"), ",10,1");
        EXPECT_EQ(questions("t_WebMultiQuestion"), 0);
    }
    // Declined: the table leaves the work copy, the others go in, and the import succeeds.
    {
        Prompt::Recorder prompts;
        // One answer is enough. The second table is of type 10, which the library already has, so
        // nothing is asked about it.
        prompts.answer(Prompt::No);
        const QString path = write({table(captions("2是非题", 10), {generalRow("对吗", "0")}),
                                    table(captions("10作图题", 10), {generalRow("画图", "略")})},
                                   "c.docx");
        auto imp = importer(QStringLiteral("Library_0002_2"));
        EXPECT_EQ(imp->ImportQuestion(path), Outcome::Imported);
        EXPECT_EQ(prompts.texts().last(), "导入成功!");
        EXPECT_EQ(questions("t_WebYesNoQuestion"), 0);
        EXPECT_EQ(questions("t_WebConstructQuestion"), 1);
        EXPECT_EQ(text("SELECT ContainQuestionType FROM t_QuestionLibrary WHERE QuestionLibraryNo = '0002'"), ",10,1");
    }
}

TEST_P(QuestionImportTest, ARefusedNumberingLockRollsBackTheTableAndIsNoSuccess)
{
    const QString path = write({table(captions("4问答题", 10), {generalRow("问一", "答一"), generalRow("问二", "答二")})});
    // Another workstation holds the numbering row.
    HeldNumberingRow held(database(), QStringLiteral("t_WebAnswerQuestion"));
    // If the row could not be held, the import would simply succeed, so the test must not go on
    // without it.
    ASSERT_TRUE(held.held());

    Prompt::Recorder prompts;
    auto imp = importer();
    EXPECT_EQ(imp->ImportQuestion(path), Outcome::Failed);
    EXPECT_FALSE(prompts.texts().contains("导入成功!"));
    ASSERT_FALSE(prompts.texts().isEmpty());
    // Two messages are accepted, since the refusal may come from the numbering itself or from the
    // wait for the other writer running out.
    EXPECT_TRUE(prompts.texts().last().contains(Numbering::lockRecordFailText())
                || prompts.texts().last().startsWith("其他工作站正在保存数据,等候已超时"))
        << prompts.texts().last().toStdString();

    held.release();
    EXPECT_EQ(questions("t_WebAnswerQuestion"), 0);
    // The work copy stays, so that the user can try again once the other workstation has finished.
    EXPECT_TRUE(QFileInfo::exists(imp->workCopyPath(path)));
}

// The type scores the import window lists, read with the server gone: the read ends there with the
// connection's text (never a column looked for in an empty answer), and reads again once it is back.
TEST_P(QuestionImportTest, TheTypeScoresReadWithTheServerGoneEndWithTheConnectionsText)
{
    if (GetParam() != DbEngine::PostgreSQL)
        GTEST_SKIP() << "the embedded database has no server to lose";
    auto imp = importer();
    clsConnection &c = database().connection();
    ServerOutOfReach gone(c);
    // Asserts that the connection really has been led away from the server; otherwise the read
    // below would succeed for the wrong reason.
    ASSERT_TRUE(gone.elsewhere());
    QStringList names;
    try {
        imp->GetScore(names);
        // Reached only when GetScore returns normally, which must not happen here. The failure has
        // to arrive as a DbError with the text for a lost connection.
        ADD_FAILURE() << "the read went on without a connection";
    } catch (const DbError &e) {
        EXPECT_EQ(e.description(), MessageSource::sharedText("ConnectionLost"));
    }
    // The list is filled by the call, so a failed read must leave it empty and not half filled.
    EXPECT_TRUE(names.isEmpty());
    gone.restore();
    RowSet *rs = imp->GetScore(names);
    ASSERT_NE(rs, nullptr);
    // Each record gives one name, so the two counts agree after the connection is restored; the
    // next line makes sure that they are not both 0.
    EXPECT_EQ(rs->recordCount(), names.size());
    EXPECT_FALSE(names.isEmpty());
}

// A failure the document has no part in (another workstation's hold, the server gone) is told in
// the program's words for what happened: no place in the document, no advice to mend it, no work
// copy opened. The work copy stays, and importing again goes on from the table that failed.
TEST_P(QuestionImportTest, FailuresOfTheServerOrOfOtherUsersBlameNotTheDocument)
{
    const QString lockTexts[] = {Numbering::lockRecordFailText(), MessageSource::sharedText("WriterWaitGaveUp")};
    const QString path = write({table(captions("4问答题", 10), {generalRow("问一", "答一")}),
                                table(captions("2是非题", 10), {generalRow("对吗", "1")})});
    {
        // Another workstation holds the numbering row of the first table's questions.
        HeldNumberingRow held(database(), QStringLiteral("t_WebAnswerQuestion"));
        ASSERT_TRUE(held.held());
        Prompt::Recorder prompts;
        auto imp = importer();
        EXPECT_EQ(imp->ImportQuestion(path), Outcome::Failed);
        // Exactly one message is allowed, and the next check compares it as a whole. A place in
        // the document or advice to mend it, added to the text, would therefore fail the test.
        ASSERT_EQ(prompts.texts().size(), 1) << prompts.texts().join('|').toStdString();
        EXPECT_TRUE(prompts.texts().first() == lockTexts[0] || prompts.texts().first() == lockTexts[1])
            << prompts.texts().first().toStdString();
        EXPECT_TRUE(m_shown.isEmpty());
        EXPECT_EQ(questions("t_WebAnswerQuestion"), 0);
    }
    if (GetParam() == DbEngine::PostgreSQL) {
        // The server ends the session while the table is being stored.
        Prompt::Recorder prompts;
        // The attempt before left its work copy, so this import opens with the offer to resume.
        // That is the first of the two messages counted below.
        prompts.answer(Prompt::Yes);   // resume
        auto imp = importer();
        bool ended = false;
        // The progress callback serves as a hook into the middle of the import: the session is
        // ended on the first call that reports a finished row, and the flag keeps it from
        // happening twice. A failing ASSERT in here leaves only the lambda, and the import goes
        // on.
        const auto endSession = [&](int done, int) {
            if (ended || done == 0)   // (0: before the first table, with the connection closed)
                return;
            ended = true;
            // The process id is asked for on the import's own connection, so that exactly this
            // session is ended and not the one used to end it.
            QSqlQuery q = g_Connection->exec("SELECT pg_backend_pid()");
            ASSERT_TRUE(q.next());
            const qint64 pid = q.value(0).toLongLong();
            auto admin = database().openAnother();
            ASSERT_EQ(admin->OpenConnection(), QString());
            admin->exec("SELECT pg_terminate_backend(?)", {pid});
            // pg_terminate_backend only sends a signal, so the code waits until the session has
            // gone from pg_stat_activity. Returning earlier could let the import get more
            // statements through before the connection breaks.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                QSqlQuery s = admin->exec("SELECT count(*) FROM pg_stat_activity WHERE pid = ?", {pid});
                return s.next() && s.value(0).toInt() == 0;
            }));
        };
        EXPECT_EQ(imp->ImportQuestion(path, endSession), Outcome::Failed);
        ASSERT_EQ(prompts.texts().size(), 2) << prompts.texts().join('|').toStdString();
        EXPECT_EQ(prompts.texts().at(1), MessageSource::sharedText("ConnectionLost"));
        EXPECT_TRUE(m_shown.isEmpty());
        // The session ended with the table's transaction still open, so the server discards the
        // rows already sent.
        EXPECT_EQ(questions("t_WebAnswerQuestion"), 0);
    }
    // Nothing is lost: the next import goes on with the table that failed.
    Prompt::Recorder prompts;
    prompts.answer(Prompt::Yes);
    EXPECT_EQ(importer()->ImportQuestion(path), Outcome::Imported) << prompts.texts().join('|').toStdString();
    // One question of each type after two or three attempts shows that the failed ones left
    // nothing behind and that the resume did not store anything twice.
    EXPECT_EQ(questions("t_WebAnswerQuestion"), 1);
    EXPECT_EQ(questions("t_WebYesNoQuestion"), 1);
}

TEST_P(QuestionImportTest, TheChosenLibraryGivesTargetMainLibraryAndChapterPath)
{
    struct Case {
        const char *key;
        bool accepted;
        const char *target, *main, *path;
    };
    // The second part of the key is the library number. Libraries 0003 and 0004 both have 0001 as
    // their main library, though only 0004 adds a step to the path, and the last key shows that
    // the case of the prefix does not matter.
    const Case cases[] = {
        {"Library_0001_2", true, "0001", "0001", "数学"},
        {"Library_0003_3", true, "0003", "0001", "数学"},
        {"Library_0004_4", true, "0004", "0001", "数学→代数"},
        {"library_0002_2", true, "0002", "0002", "语文"},
    };
    for (const Case &c : cases) {
        Prompt::Recorder prompts;
        exchange::clsQuestionImport imp;
        // GetParentText has to come first: it works out the target library, the main library and
        // the path that the three getters then return.
        EXPECT_EQ(imp.GetParentText(QLatin1String(c.key)), c.accepted) << c.key;
        EXPECT_EQ(imp.TargetLibraryNo(), QLatin1String(c.target));
        EXPECT_EQ(imp.MainLibraryNo(), QLatin1String(c.main));
        EXPECT_EQ(imp.ChapterPath(), QString::fromUtf8(c.path));
        EXPECT_TRUE(prompts.texts().isEmpty());
    }
    // Three kinds of key are refused: blank ones with a request to choose a library, the root
    // nodes, and a number that no library has. The last two share one message.
    const struct {
        const char *key;
        const char *message;
    } refused[] = {
        {"", "请选择题库!"},
        {"  ", "请选择题库!"},
        {"Root_Root_0", "题库集和根节点是不可以导入资料的,请正确选择导入的题库!"},
        {"Root_Library_1", "题库集和根节点是不可以导入资料的,请正确选择导入的题库!"},
        {"Library_9999_2", "题库集和根节点是不可以导入资料的,请正确选择导入的题库!"},
    };
    for (const auto &r : refused) {
        Prompt::Recorder prompts;
        exchange::clsQuestionImport imp;
        EXPECT_FALSE(imp.GetParentText(QLatin1String(r.key))) << r.key;
        EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(r.message)}) << r.key;
        EXPECT_EQ(prompts.requests().value(0).title, "系统警告");
    }
}

TEST_P(QuestionImportTest, LegacyDocumentsNeedLibreOffice)
{
    Prompt::Recorder prompts;
    const QString path = m_dir.filePath("old.doc");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Eight signature bytes and 504 zeros make 512 bytes. This is enough to be recognised as the
    // old format, but there is no document in it, so the text imported later can only come from
    // the converter's output.
    f.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'));
    f.close();
    EXPECT_TRUE(docx::isLegacyWordDocument(path));
    // The variable names the converter to run. Pointing it at a program that does not exist gives
    // the same result whether or not LibreOffice is installed on the machine.
    qputenv("QUORIN_SOFFICE", m_dir.filePath("no-such-program").toUtf8());
    auto imp = importer();
    EXPECT_EQ(imp->ImportQuestion(path), Outcome::Failed);
    // The variable belongs to the whole process, so it is removed again to keep it from reaching
    // the tests that follow.
    qunsetenv("QUORIN_SOFFICE");
    EXPECT_EQ(prompts.texts(), QStringList{"这是Word 97-2003格式的文档(.doc)。本机没有安装LibreOffice,无法转换它;"
                                           "请在Word中将它另存为.docx文档后再导入。"});
    EXPECT_FALSE(QFileInfo::exists(imp->workCopyPath(path)));
    // A .docx without tables is still not a legacy document, so files of the new format do not
    // take the way through the converter.
    EXPECT_FALSE(docx::isLegacyWordDocument(write({})));

    // A converter that writes a .docx where LibreOffice would: the document is imported from it.
    const QString converted = write({table(captions("4问答题", 10), {generalRow("旧文档的题", "答")})}, "converted.docx");
    const QString fake = m_dir.filePath("soffice");
    auto script = [&](const QByteArray &body) {
        QFile s(fake);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly | QIODevice::Truncate));
        s.write("#!/bin/sh\n" + body);
        s.close();
        s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // The script notes the argument after --outdir and the last argument, which is the input, and
    // puts the prepared document where the converter's result is expected: an input named old.doc
    // gives old.docx in the output folder.
    script("out=\"\"; prev=\"\"; last=\"\"\n"
           "for a in \"$@\"; do if [ \"$prev\" = \"--outdir\" ]; then out=\"$a\"; fi; prev=\"$a\"; last=\"$a\"; done\n"
           "cp \"" + converted.toUtf8() + "\" \"$out/$(basename \"$last\" .doc).docx\"\n");
    qputenv("QUORIN_SOFFICE", fake.toUtf8());
    prompts.clear();
    EXPECT_EQ(imp->ImportQuestion(path), Outcome::Imported) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(text("SELECT QuestionText FROM t_WebAnswerQuestion"), "旧文档的题");
    // Both the .doc handed to the converter and the .docx it wrote have to be gone after the
    // import.
    EXPECT_TRUE(QDir(m_work + "/converted").entryList({"*.doc", "*.docx"}, QDir::Files).isEmpty()) << "the converter's files are gone";

    // One that does not finish in time is stopped, and nothing is imported.
    script("exec sleep 30\n");
    // The script sleeps for 30 seconds, far beyond these 300 milliseconds. Its exec makes the
    // sleep take the place of the shell, so stopping the one process leaves no child running.
    imp->setConversionTimeoutMs(300);
    prompts.clear();
    EXPECT_EQ(imp->ImportQuestion(path), Outcome::Failed);
    EXPECT_EQ(prompts.texts(), QStringList{"转换Word 97-2003格式的文档(.doc)超时,没有导入任何数据。"});
    qunsetenv("QUORIN_SOFFICE");
    // The one question comes from the successful conversion before; the one that timed out added
    // nothing.
    EXPECT_EQ(questions("t_WebAnswerQuestion"), 1);
}

// ---------------------------------------------------------------- the round trip

TEST_P(QuestionImportTest, ExportThenImportGivesEqualQuestions)
{
    Prompt::Recorder prompts;
    // Questions of three types in 数学, rich parts with formulas and a picture among them.
    const QByteArray png = docxtest::pngBytes(6, 6, qRgb(30, 60, 90));
    // The first question mixes a formula in the text, blank options and a picture in the
    // explanation, while the second stops after option B. The comparison thus covers rich, plain
    // and empty columns.
    std::vector<Row> single{{runsCell({docx::Run::plain("解方程"), mathRun("x^2-1=0")}), textCell("1"), textCell("-1"),
                             textCell("±1"), textCell(""), textCell(""), textCell("3"), textCell("C"), textCell("4"),
                             runsCell({mathRun("\\frac{a}{b}"), pictureRun(png, "png")}), textCell(""), textCell(""),
                             textCell("PC"), textCell("方程"), textCell("5"), textCell("推理")},
                            {textCell("1+2"), textCell("3"), textCell("4")}};
    std::vector<Row> answer{generalRow("证明", "略", "2", "8")};
    answer[0][1] = runsCell({docx::Run::plain("因为 "), mathRun("\\sqrt{2}"), docx::Run::plain(" 是无理数")});
    ASSERT_EQ(importer()->ImportQuestion(write({table(captions("1单选题", 16), single), table(captions("4问答题", 10), answer)})),
              Outcome::Imported);

    // Export 数学's questions through the question export, then import the document into 语文.
    const exchange::ExportResult exported = clsExportQuestion::BuildDocument({{1, {"0001"}}, {6, {"0001"}}});
    ASSERT_EQ(exported.questionCount, 3);
    const QString path = m_dir.filePath("exported.docx");
    docx::writeFile(exported.document, path);
    // Both types are entered for library 0002 beforehand, again by the library's numbers, so the
    // second import has no reason to ask about adding them.
    exec("UPDATE t_QuestionLibrary SET ContainQuestionType = ',1,6' WHERE QuestionLibraryNo = '0002'");
    ASSERT_EQ(importer(QStringLiteral("Library_0002_2"))->ImportQuestion(path), Outcome::Imported)
        << prompts.texts().join('|').toStdString();

    // Every column of every question equal, rich parts compared by their text and formula sources.
    for (const char *table : {"t_WebSingletonQuestion", "t_WebAnswerQuestion"}) {
        const exchange::TableType *type = exchange::typeByQuestionTable(QLatin1String(table));
        // Each table holds the originals first and the imported copies after them, in the same
        // order. With n = 2 question 000001 is compared with 000003 and 000002 with 000004.
        const int n = questions(table) / 2;
        // An odd number of questions would mean that one was lost or stored twice, and the pairs
        // would no longer match.
        ASSERT_EQ(n * 2, questions(table));
        for (int i = 1; i <= n; ++i) {
            const QString a = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            const QString b = QStringLiteral("%1").arg(i + n, 6, 10, QLatin1Char('0'));
            // The library is the one column that must differ, so it is checked by itself: the
            // copies belong to 0002.
            EXPECT_EQ(text(QStringLiteral("SELECT ParentNode FROM %1 WHERE QuestionNo = ?").arg(table), {b}), "0002");
            for (const exchange::Column &col : exchange::columnPlan(*type)) {
                // The column plan has an option G that the question tables do not, so selecting it
                // would be an error in the database.
                if (col.field == QLatin1String("ChoiceGText"))
                    continue;
                const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE QuestionNo = ?").arg(col.field, table);
                EXPECT_EQ(text(sql, {a}), text(sql, {b})) << table << " " << col.field.toStdString() << " of " << i;
                if (!col.pictureColumn.isEmpty()) {
                    const QString pic = QStringLiteral("SELECT %1 FROM %2 WHERE QuestionNo = ?").arg(col.pictureColumn, table);
                    // The picture names contain the question number and so differ between original
                    // and copy. What must agree is whether there is a picture at all.
                    EXPECT_EQ(text(pic, {a}).isEmpty(), text(pic, {b}).isEmpty()) << col.pictureColumn.toStdString();
                    const QString rich = QStringLiteral("SELECT %1 FROM %2 WHERE QuestionNo = ?").arg(col.field, type->twinTable);
                    const QByteArray ra = text(rich, {a}).toLatin1(), rb = text(rich, {b}).toLatin1();
                    EXPECT_EQ(rtfText(ra), rtfText(rb)) << col.field.toStdString();
                    // The sources of the formulas are compared as well, because the plain text
                    // alone would not show that a formula has changed or has turned into a
                    // picture.
                    EXPECT_EQ(formulaSources(ra), formulaSources(rb)) << col.field.toStdString();
                }
            }
        }
    }
    // Two empty lists would also pass as equal in the loop, so the copy of the answer question,
    // number 000002, is checked here against the formula it must contain.
    EXPECT_EQ(formulaMath(text("SELECT Answer FROM t_AnswerQuestion WHERE QuestionNo = '000002'").toLatin1()),
              QStringList{*exchange::formulaToOmml("\\sqrt{2}")});
}

// Tests written with TEST_P run only through an instantiation. This one gives each of them both
// database engines, which the tests read through GetParam where the engines differ.
QUORIN_BOTH_ENGINES(QuestionImportTest);
