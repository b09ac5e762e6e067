// The test-paper document: the page set-up of the five paper formats as written into the package,
// the header block, the section headings and numerals, and the body of a fixture paper on both
// engines (headings by type numbered in Chinese, questions numbered through the paper, option
// lines, answers, rich parts), read back by python-docx and LibreOffice where installed.
#include "AppContext.h"
#include "BankSchemas.h"
#include "BankTestKit.h"
#include "CodePage.h"
#include "DocxTestKit.h"
#include "DocxReader.h"
#include "DocxWriter.h"
#include "MemoryPreviewSource.h"
#include "PaperDocumentLayout.h"
#include "TableWidths.h"
#include "PaperFixtures.h"
#include "Formula.h"
#include "RichTextObjects.h"
#include "RtfWriter.h"
#include "TestDatabase.h"
#include "clsTestPaperExport.h"
#include "modLanguage.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <QTemporaryDir>

using namespace PaperFixtures;

namespace {

// The document as lines: a table as "[table]", a paragraph as its text, a picture as "[picture]";
// a bold paragraph is marked "**", a ruled one "__".
QStringList lines(const docx::Document &document)
{
    // One entry is added for each body block, so an index in this list is also an index in
    // document.body. StoredRichPartsKeepTheirFormulasAndPictures depends on that when it goes from
    // a found line to its runs.
    QStringList out;
    for (const docx::Block &b : document.body) {
        if (b.isTable()) {
            out << QStringLiteral("[table]");
            continue;
        }
        QString text = b.paragraph.text();
        // U+FFFC is the Unicode object replacement character, which stands in the paragraph's text
        // where a picture sits; the tests spell it out so that expected lines stay readable.
        text.replace(QChar(0xFFFC), QStringLiteral("[picture]"));
        // Only the first run decides whether the paragraph counts as bold, and the empty check
        // must come first because front() on an empty vector is undefined. The rule's mark is put
        // on after this one, so a bold ruled paragraph would read "__**text", and an empty ruled
        // one is just "__".
        if (!b.paragraph.runs.empty() && b.paragraph.runs.front().format.bold)
            text = QStringLiteral("**") + text;
        if (b.paragraph.bottomBorder)
            text = QStringLiteral("__") + text;
        out << text;
    }
    return out;
}

// The section properties as "element(attribute=value ...)" in document order, attributes sorted.
QString sectionOf(const docx::Document &document)
{
    // The check goes through the generated XML and not through document.section, so it also covers
    // attributes that are left out, such as orient on a portrait page.
    QXmlStreamReader xml(docx::documentXml(document));
    QStringList parts;
    bool inSection = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // The tests on w:sectPr come before the one on inSection, so the section element itself is
        // not listed, only what lies inside it.
        if (xml.isStartElement() && xml.qualifiedName() == QLatin1String("w:sectPr")) {
            inSection = true;
        } else if (xml.isEndElement() && xml.qualifiedName() == QLatin1String("w:sectPr")) {
            inSection = false;
        } else if (inSection && xml.isStartElement()) {
            QStringList attrs;
            for (const QXmlStreamAttribute &a : xml.attributes())
                attrs << a.name().toString() + QLatin1Char('=') + a.value().toString();
            // Attribute order carries no meaning in XML, so sorting keeps the expected strings
            // independent of the order the writer uses. Names are taken without their prefix:
            // w:w="23811" becomes "w=23811".
            attrs.sort();
            parts << xml.name().toString() + QLatin1Char('(') + attrs.join(QLatin1Char(' ')) + QLatin1Char(')');
        }
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// ---------------------------------------------------------------- page set-up, header, headings

TEST(PaperDocumentLayout, EachFormatSetsUpItsPage)
{
    // A3 is 42 x 29.7 cm, A4 21 x 29.7, B4 25.7 x 36.4; the A3 formats have margins of 3.17 cm
    // top and bottom and 2.54 cm at the sides, A4 and B4 the other way round; header 1.5 cm,
    // footer 1.75 cm, no gutter, a line grid; two evenly spaced columns 0.75 cm apart on the
    // landscape A3 formats.
    const struct {
        // The measures are in twentieths of a point, 1440 to the inch: 42 cm / 2.54 * 1440 =
        // 23811, 29.7 cm gives 16838, a 3.17 cm margin 1797 and the 0.75 cm column gap 425.
        // Portrait pages carry no orient attribute and single-column pages no num.
        int index;
        QString code;
        QString section;
    } cases[] = {
        {0, "A3C2",
         "pgSz(h=16838 orient=landscape w=23811) pgMar(bottom=1797 footer=992 gutter=0 header=850 left=1440 "
         "right=1440 top=1797) cols(num=2 space=425) docGrid(linePitch=312 type=lines)"},
        {1, "A3C1",
         "pgSz(h=23811 w=16838) pgMar(bottom=1797 footer=992 gutter=0 header=850 left=1440 right=1440 top=1797) "
         "cols(space=425) docGrid(linePitch=312 type=lines)"},
        {2, "A3C3",
         "pgSz(h=16838 orient=landscape w=23811) pgMar(bottom=1797 footer=992 gutter=0 header=850 left=1440 "
         "right=1440 top=1797) cols(num=2 space=425) docGrid(linePitch=312 type=lines)"},
        {3, "A4",
         "pgSz(h=16838 w=11906) pgMar(bottom=1440 footer=992 gutter=0 header=850 left=1797 right=1797 top=1440) "
         "cols(space=425) docGrid(linePitch=312 type=lines)"},
        {4, "B4",
         "pgSz(h=20636 w=14570) pgMar(bottom=1440 footer=992 gutter=0 header=850 left=1797 right=1797 top=1440) "
         "cols(space=425) docGrid(linePitch=312 type=lines)"},
    };
    for (const auto &c : cases) {
        const PaperFormat *format = PaperDocumentLayout::formatAt(c.index);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->code, c.code);
        docx::Document doc;
        // The stray paragraph is there to show that InitDocumentFormat empties a document that
        // already has content.
        doc.addParagraph(QStringLiteral("left over"));
        // The code is handed over with a blank on each side and must still select the format. Only
        // surrounding blanks are forgiven; the last loop of this test shows that "a4" does not
        // count as "A4".
        PaperDocumentLayout::InitDocumentFormat(doc, QStringLiteral(" ") + format->code + QStringLiteral(" "),
                                                format->orientation);
        EXPECT_TRUE(doc.body.empty()) << "the document starts empty";
        EXPECT_EQ(sectionOf(doc), c.section) << c.code.toStdString();

        // The package carries the same, the base font in its styles, and reads back alike.
        const QByteArray bytes = docx::toBytes(doc);
        EXPECT_TRUE(docxtest::part(bytes, QStringLiteral("word/styles.xml")).contains("w:eastAsia=\"宋体\""));
        // Writing and reading back must give an equal section, so a property lost by either the
        // writer or the reader shows up here.
        EXPECT_TRUE(docx::readBytes(bytes).section == doc.section);
    }
    // Formats 0 and 2 have the same page set-up in the table above; the number of options on a
    // line is what these checks tell them apart by. Index 5 is one past the last format and yields
    // null, so callers have to check the pointer.
    EXPECT_EQ(PaperDocumentLayout::formatAt(0)->optionsPerLine, 4);
    EXPECT_EQ(PaperDocumentLayout::formatAt(2)->optionsPerLine, 2);
    EXPECT_EQ(PaperDocumentLayout::formatAt(5), nullptr);

    // A code that is none of the five sets nothing up; the code is compared exactly.
    for (const QString &code : {QStringLiteral("A5"), QStringLiteral("a4"), QString()}) {
        docx::Document doc;
        EXPECT_FALSE(PaperDocumentLayout::InitPaperSetup(doc, code, 0));
        EXPECT_TRUE(doc.section == docx::Section{});
    }
}

TEST(PaperDocumentLayout, HeadingsAndNumerals)
{
    // The type is matched as an exact string, not as a number: "03" and " 1" get no heading
    // although 3 and 1 are known types. An unknown type gives an empty text and no error.
    const struct {
        QString type;
        QString heading;
    } headings[] = {
        {"1", "单项选择题："}, {"2", "多项选择题："}, {"3", "是非题："}, {"4", "填空题："}, {"5", "阅读题："},
        {"6", "简答题："},     {"7", "作文题："},     {"8", "计算题："}, {"9", "实验题："}, {"10", "作图题："},
        {"03", ""},           {"11", ""},           {"", ""},         {" 1", ""},
    };
    for (const auto &h : headings)
        EXPECT_EQ(PaperDocumentLayout::GetQuestionTypeHeading(h.type), h.heading) << h.type.toStdString();

    // Numerals exist for 1 to 15. Outside that range, as for 16, 0 or -1, the result is empty and
    // does not fall back to digits.
    const struct {
        int counter;
        QString numeral;
    } numerals[] = {{1, "一、"}, {2, "二、"}, {9, "九、"}, {10, "十、"}, {11, "十一、"}, {15, "十五、"}, {16, ""}, {0, ""}, {-1, ""}};
    for (const auto &n : numerals)
        EXPECT_EQ(PaperDocumentLayout::GetSectionNumeral(n.counter), n.numeral) << n.counter;
}

TEST(PaperDocumentLayout, TheHeaderIsABorderlessTableAndARule)
{
    docx::Document doc;
    PaperDocumentLayout::InitTestPaperHeader(doc, false, QStringLiteral("期中考试"), QStringLiteral("王老师"),
                                             QStringLiteral("初二数学"));
    ASSERT_EQ(doc.body.size(), 2u);
    ASSERT_TRUE(doc.body[0].isTable());
    const docx::Table &t = doc.body[0].table.front();
    ASSERT_EQ(t.rows.size(), 2u);
    QStringList cells;
    // Cells are collected row by row, six to a row, with each label followed by its value. The
    // three empty values belong to the candidate's name, number and score, which the call does not
    // supply.
    for (const docx::Row &r : t.rows)
        for (const docx::Cell &c : r.cells) {
            cells << c.text();
            EXPECT_EQ(c.blocks.front().paragraph.alignment, docx::Paragraph::Alignment::Center);
        }
    EXPECT_EQ(cells, QStringList({"试卷名称：", "期中考试", "命题老师：", "王老师", "科目： ", "初二数学", "考生姓名：", "",
                                  "学生编号：", "", "得分：", ""}));
    // The rule is the bottom border of a paragraph without runs, so it takes up a block of its own
    // and the paper's content starts at body[2].
    EXPECT_TRUE(doc.body[1].paragraph.bottomBorder);
    EXPECT_TRUE(doc.body[1].paragraph.runs.empty());

    const QByteArray xml = docx::documentXml(doc);
    // The rule below the table is also written with w:val="single", so the search for table lines
    // includes the size as well, to keep the two apart.
    EXPECT_FALSE(xml.contains("w:val=\"single\" w:sz=\"4\"")) << "the table has no lines";
    EXPECT_TRUE(xml.contains("<w:insideV w:val=\"none\""));
    EXPECT_TRUE(xml.contains("<w:pBdr><w:bottom w:val=\"single\""));
    // Read back, the table is still without lines and the rule still under its paragraph.
    const docx::Document back = docx::readBytes(docx::toBytes(doc));
    EXPECT_FALSE(back.body[0].table.front().borders);
    EXPECT_TRUE(back.body[1].paragraph.bottomBorder);
}

TEST(PaperDocumentLayout, TheHeaderCellsFitTheirTextOnEveryFormat)
{
    // The paper's name stays on one line in its cell (it wrapped as 「初二数学单 / 元测验」 when the
    // six cells shared the width evenly), and the header spans its text column.
    using namespace docx::TableWidths;
    for (int format = 0; format < PaperDocumentLayout::paperFormats().size(); ++format) {
        const PaperFormat *f = PaperDocumentLayout::formatAt(format);
        docx::Document doc;
        PaperDocumentLayout::InitDocumentFormat(doc, f->code, f->orientation);
        PaperDocumentLayout::InitTestPaperHeader(doc, false, QStringLiteral("初二数学单元测验"),
                                                 QStringLiteral("王老师"), QStringLiteral("数学"));
        // The widths are checked after a round trip through the package, so they are the ones a
        // reader of the file gets and not just those held in memory.
        const docx::Document back = docx::readBytes(docx::toBytes(doc));
        ASSERT_FALSE(back.tables().empty());
        const docx::Table &t = *back.tables().front();
        ASSERT_EQ(t.columnWidths.size(), 6u) << f->code.toStdString();
        int sum = 0;
        for (size_t c = 0; c < 6; ++c) {
            EXPECT_GE(t.columnWidths[c], measureCell(t.rows[0].cells[c]).natural) << f->code.toStdString() << " " << c;
            sum += t.columnWidths[c];
        }
        // The six widths must add up to exactly one text column, with nothing lost to rounding. On
        // A4 the page numbers give 11906 - 2 * 1797 = 8312.
        EXPECT_EQ(sum, columnTextWidth(back.section)) << f->code.toStdString();
        // A lower bound that does not rely on measureCell: the name has 8 characters, and at 10.5
        // points, or 210 twentieths, each they need 1680 plus the cell's margins.
        EXPECT_GE(t.columnWidths[1], 8 * 210 + CellMargins);
    }
}

TEST(PaperDocumentLayout, YesNoAnswersInEveryStoredForm)
{
    // Code page 936 selects simplified Chinese and 950, further down, traditional. The expected
    // texts depend on this source, so it has to be set before the first lookup.
    CodePage::setSource([] { return 936; });
    modLanguage::InstallMessageSource();
    // Both scripts are understood as stored values while the shown word follows the current
    // language, so "對" comes out as "对" here. Blanks around a value are ignored, and a value that
    // is no known form, such as "也许", is passed through unchanged.
    const struct {
        QString stored;
        QString shown;
    } cases[] = {
        {"1", "对"}, {"0", "错"}, {"True", "对"}, {"false", "错"}, {"T", "对"}, {"f", "错"}, {"Y", "对"}, {"N", "错"},
        {"对", "对"}, {"错", "错"}, {"對", "对"}, {"錯", "错"}, {"是", "对"}, {"否", "错"}, {"正确", "对"}, {"错误", "错"},
        {"√", "对"},  {"×", "错"},  {" 1 ", "对"}, {"也许", "也许"}, {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(clsTestPaperExport::yesNoAnswerText(c.stored), c.shown) << c.stored.toStdString();
    // The same stored "1" now gives the traditional word, which shows that the text is looked up
    // on each call and not kept from the first one.
    CodePage::setSource([] { return 950; });
    EXPECT_EQ(clsTestPaperExport::yesNoAnswerText("1"), "對");
    EXPECT_EQ(PaperDocumentLayout::GetQuestionTypeHeading("2"), "多項選擇題：");
    // Clearing the source keeps code page 950 from staying in force for tests that run later in
    // the same process.
    CodePage::setSource({});
}

// ---------------------------------------------------------------- a paper from the database

namespace {

// Fixture with one paper, 000001, whose six questions cover plain text, a rich question, a rich
// answer and a type that returns after another. The tests call m_export on it directly, and those
// that need other rows change the tables first.
class PaperExportTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The Chinese texts are started before the engine's own set-up and ended after its
        // tear-down, so they are in place for the whole life of the test database.
        startChineseTexts();
        registerBankSchemas();
        EngineTest::SetUp();
        clsConnection &db = database().connection();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // half-filled database; TearDown still runs.
        ASSERT_EQ(db.OpenConnection(), QString());
        addPaper(db, {"000001", "期中考试", "Exam", "teacher1"});
        db.exec("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName) VALUES ('0001', '初二数学')");
        // The builder is found by his login name, compared as the database compares it.
        db.exec("INSERT INTO t_User (UserNo, UserName, LoginName) VALUES ('000002', '王老师', 'Teacher1')");

        // Types 1, 1, 3, 1, 6, 2 in paper order: the single choice comes back after the yes/no.
        single("000001", "1+1=?", {"1", "2", "3", "4"}, 4, "B");
        single("000002", "三个选项", {"甲", "乙", "丙"}, 3, "A");
        db.exec("INSERT INTO t_WebYesNoQuestion (QuestionNo, QuestionText, Answer) VALUES ('000001', '地球是圆的', '对')");
        single("000003", "", {"x", "y", "z", "w", "v"}, 5, "C");
        // The filled picture column marks this question's text as rich while its plain text is
        // empty. The rich text itself is in the row with the same number in t_SingletonQuestion,
        // so both rows are needed. The answer question below is built the same way for its answer.
        db.exec("UPDATE t_WebSingletonQuestion SET QuestionPicture = 'Singleton_QestionText000003' WHERE QuestionNo = '000003'");
        db.exec("INSERT INTO t_SingletonQuestion (QuestionNo, QuestionText) VALUES ('000003', '{\\rtf1 Q3}')");
        db.exec("INSERT INTO t_WebAnswerQuestion (QuestionNo, QuestionText, Answer, AnswerPicture) "
                "VALUES ('000001', '简述勾股定理', '', 'Answer_Answer000001')");
        db.exec("INSERT INTO t_AnswerQuestion (QuestionNo, Answer) VALUES ('000001', '{\\rtf1 A5}')");
        db.exec("INSERT INTO t_WebMultiQuestion (QuestionNo, QuestionText, ChoiceAText, ChoiceBText, ChoiceCText, "
                "ChoiceDText, ChoiceEText, ChoiceFText, ChoiceCount, Answer) "
                "VALUES ('000001', '选出偶数', '1', '2', '3', '4', '5', '6', 6, 'BDF')");
        // A question number is unique only within its type: 000001 appears here under types 1, 3,
        // 6 and 2, so a paper row needs both to name a question. The last argument grows from
        // group to group, with the first two single choices sharing 0.
        addQuestion(db, "000001", "000001", "1", 2, 0);
        addQuestion(db, "000001", "000002", "1", 2, 0);
        addQuestion(db, "000001", "000001", "3", 2, 1);
        addQuestion(db, "000001", "000003", "1", 2, 2);
        addQuestion(db, "000001", "000001", "6", 10, 3);
        addQuestion(db, "000001", "000001", "2", 3, 4);
        db.CloseConnection();

        // Rich parts show which stored text was used, in two paragraphs.
        m_export.setRichPartRenderer([](const QByteArray &rtf) {
            // The first paragraph repeats the RTF it was given, so an expected line such as
            // "4.R{\rtf1 Q3}" proves which stored text was used. The second shows that the first
            // paragraph joins the question number while the following ones stand on their own.
            docx::Paragraph first, second;
            first.runs.push_back(docx::Run::plain(QStringLiteral("R") + QString::fromLatin1(rtf)));
            second.runs.push_back(docx::Run::plain(QStringLiteral("R-end")));
            return std::vector<docx::Block>{docx::paragraphBlock(first), docx::paragraphBlock(second)};
        });
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        endChineseTexts();
    }

    void single(const QString &no, const QString &text, const QStringList &choices, int count, const QString &answer)
    {
        QStringList c = choices;
        // The statement below always binds c[0] to c[4], so shorter lists are filled up with null
        // strings to avoid reading past the end. The option count is passed separately and does
        // not follow from the list's length.
        while (c.size() < 5)
            c << QString();
        database().connection().exec(
            "INSERT INTO t_WebSingletonQuestion (QuestionNo, QuestionText, ChoiceAText, ChoiceBText, ChoiceCText, "
            "ChoiceDText, ChoiceEText, ChoiceCount, Answer) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {no, text, c[0], c[1], c[2], c[3], c[4], count, answer});
    }

    clsTestPaperExport::Choices choices(int paperType, bool answers)
    {
        clsTestPaperExport::Choices c;
        // The name differs from the stored one and has blanks around it, so the tests can tell
        // whether the header took this edited name and trimmed it.
        c.testPaperName = QStringLiteral(" 期中考试（改） ");
        c.builder = QStringLiteral("王老师");
        c.subject = QStringLiteral("初二数学");
        c.paperType = paperType;
        c.answers = answers;
        return c;
    }

    // GoogleTest builds a new fixture object for each test, so a source or renderer set on this
    // object by one test does not reach the next.
    clsTestPaperExport m_export;
};

} // namespace

TEST_P(PaperExportTest, TheHeaderValuesComeFromThePaper)
{
    // The number is accepted with blanks around it. A paper that does not exist is reported
    // through found and not by an exception, unlike in ExportTestPaper.
    const clsTestPaperExport::Header h = m_export.ReadHeader(" 000001 ");
    EXPECT_TRUE(h.found);
    EXPECT_EQ(h.testPaperName, "期中考试");
    EXPECT_EQ(h.builder, "王老师");
    EXPECT_EQ(h.subject, "初二数学");
    EXPECT_FALSE(m_export.ReadHeader("999999").found);
}

TEST_P(PaperExportTest, TheQuestionsInSectionsNumberedThroughThePaper)
{
    QList<QPair<int, int>> progress;
    const docx::Document doc =
        m_export.ExportTestPaper("000001", choices(0, false), [&](int v, int m) { progress << qMakePair(v, m); });
    // Question numbers run on through the paper while a heading is printed whenever the type
    // changes, so the single choices appear under both 一 and 三. With four options to a line, the
    // three-option question still gets a "D." label with nothing after it.
    EXPECT_EQ(lines(doc), QStringList({
                              "[table]",
                              "__",
                              "**一、单项选择题：",
                              "1.1+1=?",
                              "    A.1    B.2    C.3    D.4",
                              "2.三个选项",
                              "    A.甲    B.乙    C.丙    D.",
                              "**二、是非题：",
                              "3.地球是圆的",
                              "**三、单项选择题：",
                              "4.R{\\rtf1 Q3}",
                              "R-end",
                              "    A.x    B.y    C.z    D.w",
                              "    E.v",
                              "**四、简答题：",
                              "5.简述勾股定理",
                              "**五、多项选择题：",
                              "6.选出偶数",
                              "    A.1    B.2    C.3    D.4",
                              "    E.5    F.6",
                          }));
    // The header shows the edited name, trimmed; the document's title is the stored one.
    EXPECT_EQ(doc.body[0].table.front().rows[0].cells[1].text(), "期中考试（改）");
    EXPECT_EQ(doc.title, "期中考试");
    EXPECT_EQ(doc.author, "Quorin");
    EXPECT_EQ(doc.section.columns, 2);
    // Progress is reported once before the first question and once after each, so six questions
    // give seven calls and the last one reaches the maximum.
    EXPECT_EQ(progress, (QList<QPair<int, int>>{{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}}));
    // Labels and headings at 11 points.
    EXPECT_EQ(doc.body[2].paragraph.runs.front().format.pointSize, 11);
    EXPECT_EQ(doc.body[3].paragraph.runs.front().format.pointSize, 11);
    EXPECT_FALSE(doc.body[3].paragraph.runs.front().format.bold);
}

TEST_P(PaperExportTest, TwoOptionsALineOnTheNarrowColumns)
{
    // Paper type 2 is the format with two options to a line. The count of three now matters at the
    // end: the second line stops at C and no empty "D." follows, unlike with four to a line.
    const QStringList all = lines(m_export.ExportTestPaper("000001", choices(2, false)));
    const QStringList expected = {"2.三个选项", "    A.甲    B.乙", "    C.丙", "**二、是非题："};
    EXPECT_EQ(all.mid(all.indexOf("2.三个选项"), 4), expected);
    const QStringList multi = {"6.选出偶数", "    A.1    B.2", "    C.3    D.4", "    E.5    F.6"};
    // Without a length, mid runs to the end of the list, so this also checks that nothing comes
    // after the last question's options.
    EXPECT_EQ(all.mid(all.indexOf("6.选出偶数")), multi);
    const QStringList five = {"    A.x    B.y", "    C.z    D.w", "    E.v", "**四、简答题："};
    EXPECT_EQ(all.mid(all.indexOf("R-end") + 1, 4), five);
}

TEST_P(PaperExportTest, TheAnswersInNumberedBlocks)
{
    // With answers switched on, the question texts and options are left out and each question
    // becomes a label line followed by its answer. Sections and numbers match those of the
    // question paper, so the two can be laid side by side.
    const docx::Document doc = m_export.ExportTestPaper("000001", choices(3, true));
    EXPECT_EQ(lines(doc), QStringList({
                              "[table]",
                              "__",
                              "**一、单项选择题：",
                              "1.答案",
                              "B",
                              "2.答案",
                              "A",
                              "**二、是非题：",
                              "3.答案",
                              "对",
                              "**三、单项选择题：",
                              "4.答案",
                              "C",
                              "**四、简答题：",
                              "5.答案",
                              "R{\\rtf1 A5}",
                              "R-end",
                              "**五、多项选择题：",
                              "6.答案",
                              "BDF",
                          }));
    // Each block ends with space after it, and only the block's last paragraph.
    EXPECT_EQ(doc.body[4].paragraph.spaceAfter, 400);
    EXPECT_EQ(doc.body[3].paragraph.spaceAfter, 0);
    // The answer to question 5 is rich and takes two paragraphs, body[15] and body[16]; the space
    // belongs after the second one, so that the block stays together.
    EXPECT_EQ(doc.body[15].paragraph.spaceAfter, 0);
    EXPECT_EQ(doc.body[16].paragraph.spaceAfter, 400);
    EXPECT_EQ(doc.section.columns, 1);
    EXPECT_EQ(doc.section.pageWidth, 11906);
}

TEST_P(PaperExportTest, ARowThatCannotBeReadStopsTheExportNamingIt)
{
    clsConnection &db = database().connection();
    ASSERT_EQ(db.OpenConnection(), QString());
    // A question that is gone from its table.
    addQuestion(db, "000001", "000099", "1", 2, 5);
    db.CloseConnection();
    try {
        m_export.ExportTestPaper("000001", choices(0, false));
        // FAIL records the failure and returns from the test, so it is reached only if nothing was
        // thrown. Only TestPaperExportError is caught; an exception of another type would fail the
        // test as well.
        FAIL() << "a missing question was exported";
    } catch (const TestPaperExportError &e) {
        EXPECT_EQ(e.message(), "导出失败,可能某题型1中的题目000099有问题!");
    }

    // A type the database does not know.
    ASSERT_EQ(db.OpenConnection(), QString());
    // The earlier bad row has to go first, or the export could stop at 000099 again and the
    // unknown type would not be tested.
    db.exec("DELETE FROM t_TestPaperDetail WHERE QuestionNo = '000099'");
    addQuestion(db, "000001", "000007", "11", 2, 5);
    db.CloseConnection();
    try {
        m_export.ExportTestPaper("000001", choices(0, true));
        FAIL() << "a row of an unknown type was exported";
    } catch (const TestPaperExportError &e) {
        EXPECT_EQ(e.message(), "导出失败,可能某题型11中的题目000007有问题!");
    }

    // A paper that is gone.
    try {
        m_export.ExportTestPaper("000042", choices(0, true));
        FAIL() << "a missing paper was exported";
    } catch (const TestPaperExportError &e) {
        EXPECT_EQ(e.message(), "这张试卷已经不在了,请刷新列表。");
    }
}

TEST_P(PaperExportTest, OptionGPicturesAndStoredAnswersFromAnotherSource)
{
    // A question source of the test's own: a seven-option multiple choice, a rich part whose rich
    // text is missing (its picture stands in), yes/no answers stored as teachers type them.
    auto source = std::make_unique<MemoryPreviewSource>();
    source->add("t_WebMultiQuestion", "000001",
                {{"QuestionText", "七个选项"}, {"ChoiceAText", "a"}, {"ChoiceBText", "b"}, {"ChoiceCText", "c"},
                 {"ChoiceDText", "d"}, {"ChoiceEText", "e"}, {"ChoiceFText", "f"}, {"ChoiceGText", "g"},
                 {"ChoiceCount", "7"}, {"Answer", "ABCDEFG"}});
    // Two parts are marked as rich by a picture name, but addRich supplies text for option B
    // alone. Option B therefore prints its rich text in place of the plain "乙", and the question
    // text falls back to its picture. The empty ChoiceCount still gives the four labels A to D.
    source->add("t_WebSingletonQuestion", "000001",
                {{"QuestionText", ""}, {"QuestionPicture", "Singleton_QestionText000001"}, {"ChoiceCount", ""},
                 {"ChoiceAText", "甲"}, {"ChoiceBPicture", "SingleB000001"}, {"ChoiceBText", "乙"}, {"Answer", "A"}});
    source->addRich("t_WebSingletonQuestion", "000001", {{"ChoiceBText", "{\\rtf1 B}"}});
    QImage blue(30, 20, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // The key has to equal the name stored in QuestionPicture, because the export asks for the
    // picture by that name.
    source->pictures.insert("Singleton_QestionText000001", blue);
    source->add("t_WebYesNoQuestion", "000001", {{"QuestionText", "甲"}, {"Answer", "T"}});
    source->add("t_WebYesNoQuestion", "000002", {{"QuestionText", "乙"}, {"Answer", "×"}});
    source->add("t_WebYesNoQuestion", "000003", {{"QuestionText", "丙"}, {"Answer", "不一定"}});
    // The plain pointer is taken before the source is moved into m_export, which owns it from then
    // on. It is used only to read the counters and stays valid as long as m_export keeps this
    // source.
    MemoryPreviewSource *reads = source.get();
    m_export.setSource(std::move(source));

    clsConnection &db = database().connection();
    ASSERT_EQ(db.OpenConnection(), QString());
    // The fixture's rows are replaced by five that match the memory source. The paper and its list
    // of questions still come from the database; only the questions' contents come from the
    // source.
    db.exec("DELETE FROM t_TestPaperDetail");
    addQuestion(db, "000001", "000001", "2", 2, 0);
    addQuestion(db, "000001", "000001", "1", 2, 1);
    addQuestion(db, "000001", "000001", "3", 2, 2);
    addQuestion(db, "000001", "000002", "3", 2, 2);
    addQuestion(db, "000001", "000003", "3", 2, 2);
    db.CloseConnection();

    const docx::Document questions = m_export.ExportTestPaper("000001", choices(0, false));
    // The first two lines, table and rule, are skipped. Option B's rich text has two paragraphs
    // and so breaks the option line: C and D continue after "R-end", the last paragraph written.
    EXPECT_EQ(lines(questions).mid(2, 8), QStringList({
                                              "**一、多项选择题：",
                                              "1.七个选项",
                                              "    A.a    B.b    C.c    D.d",
                                              "    E.e    F.f    G.g",
                                              "**二、单项选择题：",
                                              "2.[picture]",
                                              "    A.甲    B.R{\\rtf1 B}",
                                              "R-end    C.    D.",
                                          }));
    // body[7] is the line "2.[picture]", where run 0 holds the number and run 1 the picture. At 96
    // dots per inch a pixel is 914400 / 96 = 9525 EMU, so 30 pixels give 285750.
    EXPECT_EQ(questions.body[7].paragraph.runs[1].picture.widthEmu, 30 * 9525);
    // Each type once, each question once, the rich-part row only for the question with rich parts
    // (once for both of them), the picture once.
    EXPECT_EQ(reads->typeReads, 3);
    EXPECT_EQ(reads->questionReads, 5);
    EXPECT_EQ(reads->richReads, 1);
    EXPECT_EQ(reads->pictureReads, QStringList({"Singleton_QestionText000001"}));

    const QStringList answers = lines(m_export.ExportTestPaper("000001", choices(0, true)));
    EXPECT_EQ(reads->richReads, 1) << "answers of choice and yes/no questions are never rich";
    EXPECT_EQ(answers.mid(answers.indexOf("**三、是非题：")),
              QStringList({"**三、是非题：", "3.答案", "对", "4.答案", "错", "5.答案", "不一定"}));
}

TEST_P(PaperExportTest, StoredRichPartsKeepTheirFormulasAndPictures)
{
    // A question typed in the rich box: text, a formula of ours and a picture.
    const QByteArray png = docxtest::pngBytes(12, 6, qRgb(0, 128, 255));
    QTextDocument part;
    QTextCursor cursor(&part);
    cursor.insertText(QStringLiteral("求值："));
    ASSERT_TRUE(richtext::insertFormula(cursor, QStringLiteral("\\frac{a}{b}")));
    ASSERT_TRUE(richtext::insertPicture(cursor, png));
    const QByteArray rtf = richtext::writeRtf(part);
    clsConnection &db = database().connection();
    ASSERT_EQ(db.OpenConnection(), QString());
    // Latin-1 maps each byte to one character, so the RTF passes through the string unchanged, and
    // binding it avoids quoting its backslashes and braces. Only the rich row needs changing,
    // since SetUp already marked this question as rich.
    db.exec("UPDATE t_SingletonQuestion SET QuestionText = ? WHERE QuestionNo = '000003'", {QString::fromLatin1(rtf)});
    db.CloseConnection();

    clsTestPaperExport plain;   // the program's own renderer: the rich-text reader
    const docx::Document doc = plain.ExportTestPaper("000001", choices(0, false));
    const QStringList all = lines(doc);
    // The formula adds the letters of its numerator and denominator to the paragraph's text, hence
    // "ab" between the typed text and the picture.
    const int at = all.indexOf(QStringLiteral("4.求值：ab[picture]"));
    // This has to be a fatal check, because the position is used as an index into doc.body just
    // below and -1 would point far outside it.
    ASSERT_GE(at, 0) << all.join('|').toStdString();
    const std::vector<docx::Run> &runs = doc.body[size_t(at)].paragraph.runs;
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].text, "4.");
    EXPECT_EQ(runs[1].text, "求值：");
    EXPECT_EQ(runs[2].kind, docx::Run::Kind::Math);
    // m:f is the fraction element of Office Math, so the formula arrived as a real fraction and
    // not as its source text.
    EXPECT_TRUE(runs[2].mathXml.contains("<m:f>"));
    EXPECT_EQ(runs[3].kind, docx::Run::Kind::Picture);
    EXPECT_EQ(runs[3].picture.data, png) << "the picture is written byte for byte";
    // The rich part prints at the paper's one size, as its plain text does (the editor's own
    // size would print it smaller).
    EXPECT_EQ(runs[0].format.pointSize, 11);
    EXPECT_EQ(runs[1].format.pointSize, 11);
    EXPECT_EQ(all[at + 1], "    A.x    B.y    C.z    D.w") << "the options follow on their own line";

    const QByteArray bytes = docx::toBytes(doc);
    EXPECT_TRUE(docxtest::part(bytes, "word/document.xml").contains("<m:oMath>"));
    EXPECT_EQ(docxtest::part(bytes, "word/media/image1.png"), png);
}

TEST_P(PaperExportTest, TheDocumentOpensInOtherReaders)
{
    const docx::Document doc = m_export.ExportTestPaper("000001", choices(0, false));
    QTemporaryDir dir;
    const QString path = dir.filePath("期中考试.docx");
    clsTestPaperExport::WriteDocument(doc, path);
    ASSERT_TRUE(QFile::exists(path));

    // A file that cannot be written is told, and nothing is left behind.
    try {
        clsTestPaperExport::WriteDocument(doc, dir.filePath("missing/folder/x.docx"));
        FAIL() << "a file was written into a missing folder";
    } catch (const TestPaperExportError &e) {
        // The message names the file alone and not the folder it was meant for.
        EXPECT_TRUE(e.message().startsWith("无法写入文件“x.docx”")) << e.message().toStdString();
    }

    const QString py = docxtest::pythonWithDocx();
    // The python-docx check is skipped where the module is not available, whereas a missing
    // LibreOffice makes the test fail further down.
    if (!py.isEmpty()) {
        QString err;
        // One twentieth of a point is 914400 / 1440 = 635 EMU, so the division brings
        // python-docx's lengths back to the units of the section: 23811 by 16838. Orientation 1
        // means landscape.
        const QString out = docxtest::runPython(py, QStringLiteral(
            "import sys, docx\n"
            "d = docx.Document(sys.argv[1])\n"
            "s = d.sections[0]\n"
            "print(s.page_width.emu // 635, s.page_height.emu // 635, int(s.orientation), s.top_margin.emu // 635,\n"
            "      s.left_margin.emu // 635)\n"
            "cols = s._sectPr.xpath('./w:cols')[0]\n"
            "print(cols.get('{http://schemas.openxmlformats.org/wordprocessingml/2006/main}num'))\n"
            "print('|'.join(c.text for c in d.tables[0].rows[0].cells))\n"
            "for p in d.paragraphs[:6]:\n"
            "    print(p.text)\n"
            "print(d.core_properties.title, d.core_properties.author)\n"), path, &err);
        // d.paragraphs leaves out text inside tables, so the first entry is the empty paragraph
        // that carries the rule. The final empty string comes from the line break after the last
        // print.
        EXPECT_EQ(out.split('\n'), QStringList({"23811 16838 1 1797 1440", "2", "试卷名称：|期中考试（改）|命题老师：|王老师|科目： |初二数学",
                                                "", "一、单项选择题：", "1.1+1=?", "    A.1    B.2    C.3    D.4", "2.三个选项",
                                                "    A.甲    B.乙    C.丙    D.", "期中考试 Quorin", ""}))
            << err.toStdString();
    }

    const QString converted = docxtest::convertWithLibreOffice(path, QStringLiteral("txt:Text (encoded):UTF8"), dir);
    // A null result means that LibreOffice is missing, an empty one that the conversion failed.
    // The null check has to come first, because a null QString is also empty.
    if (converted.isNull())
        GTEST_FAIL() << "LibreOffice is not installed; ./test.sh installs it";
    ASSERT_FALSE(converted.isEmpty()) << "LibreOffice could not convert the document";
    QFile f(converted);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("三、单项选择题：")) << text.toStdString();
    EXPECT_TRUE(text.contains("    E.5    F.6")) << text.toStdString();
}

// The TEST_P cases above get their parameter from this line; without it they would not be run on
// either engine.
QUORIN_BOTH_ENGINES(PaperExportTest);
