// The question exchange document: type codes, column plans, values on reading, formulas as Word's
// math, stored rich parts as runs, the messages for documents that cannot be read, and the question
// export written, read back and opened by python-docx and LibreOffice.
#include "CodePage.h"
#include "DocxMessages.h"
#include "DocxReader.h"
#include "DocxTestKit.h"
#include "DocxWriter.h"
#include "ExchangeFormat.h"
#include "FormulaMath.h"
#include "QuestionExport.h"
#include "Formula.h"
#include "RichContent.h"
#include "RichPartRuns.h"
#include "RichTextObjects.h"
#include "RtfWriter.h"
#include "modLanguage.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace exchange;
using namespace docxtest;

// Status and code are checked as a pair: the code is 0 whenever the status is not Valid. A cell
// without a leading number, or with 0, is Missing, while 11 and 2.5 are numbers that match no type
// and so are OutOfRange.
TEST(ExchangeFormat, TypeCodeIsTheLeadingNumberOfTheFirstCell)
{
    struct Case {
        const char *text;
        TypeCode::Status status;
        int code;
    };
    const Case cases[] = {
        {"5多选题", TypeCode::Valid, 5},  {"10作图题", TypeCode::Valid, 10}, {" 3", TypeCode::Valid, 3},
        {"2是非题", TypeCode::Valid, 2},  {"单选题", TypeCode::Missing, 0},   {"", TypeCode::Missing, 0},
        {"0", TypeCode::Missing, 0},      {"11", TypeCode::OutOfRange, 0},   {"2.5", TypeCode::OutOfRange, 0},
    };
    for (const Case &c : cases) {
        const TypeCode tc = readTypeCode(QString::fromUtf8(c.text));
        EXPECT_EQ(tc.status, c.status) << c.text;
        EXPECT_EQ(tc.code, c.code) << c.text;
    }
    // Code 5 is checked through the question table and code 10 through the twin table, the one
    // under which the rich parts of a question are looked up further down.
    EXPECT_EQ(typeByCode(5)->questionTable, QStringLiteral("t_WebMultiQuestion"));
    EXPECT_EQ(typeByCode(10)->twinTable, QStringLiteral("t_ConstructQuestion"));
}

// A column's place in the plan is its place in the exchanged table, so these indexes fix the
// document layout. Option E sits at 5 and option G at 7, with the question text at 0. The two
// further options turn the 16 columns of single choice into the 18 of multiple choice.
TEST(ExchangeFormat, ColumnPlansPerType)
{
    const auto single = columnPlan(*typeByCode(1));
    // The size is asserted, not just expected, because the lines below index up to 15 and a
    // shorter plan would be read past its end.
    ASSERT_EQ(single.size(), 16u);
    EXPECT_EQ(single[0].pictureStem, QStringLiteral("Singleton_QestionText"));
    EXPECT_EQ(single[5].field, QStringLiteral("ChoiceEText"));
    EXPECT_EQ(single[5].pictureStem, QStringLiteral("SingleE"));
    EXPECT_FALSE(single[7].richCapable()) << "the single-choice answer is plain";
    EXPECT_EQ(single[15].field, QStringLiteral("Ability"));

    const auto multi = columnPlan(*typeByCode(5));
    ASSERT_EQ(multi.size(), 18u);
    EXPECT_EQ(multi[7].pictureStem, QStringLiteral("MultiG"));
    EXPECT_EQ(multi[11].pictureStem, QStringLiteral("Multi_ExplainText"));

    // The ten-column plan has no options, so the answer follows directly after the question text
    // at index 1.
    const auto yesNo = columnPlan(*typeByCode(2));
    ASSERT_EQ(yesNo.size(), 10u);
    EXPECT_EQ(yesNo[0].pictureStem, QStringLiteral("YesNo_QestionText"));
    EXPECT_FALSE(yesNo[1].richCapable()) << "the yes/no answer is plain";

    // Index 1 is the answer here as well, but unlike the yes/no answer it has a picture column and
    // can therefore hold a rich part.
    const auto fill = columnPlan(*typeByCode(3));
    EXPECT_EQ(fill[1].pictureColumn, QStringLiteral("AnswerPicture"));
    EXPECT_EQ(fill[1].pictureStem, QStringLiteral("FillEmpty_Answer"));
}

TEST(ExchangeFormat, ValuesOnReading)
{
    // The fourth option is empty while the fifth is filled. With no count given the result is 5,
    // not 4: the position of the last filled option counts, not how many are filled.
    const QStringList abcE = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QString(), QStringLiteral("e")};
    EXPECT_EQ(optionsCount(QString(), abcE), qint16(5));
    // A cell of blanks counts as no count at all, so the options decide: the last filled one is
    // second, giving 2.
    EXPECT_EQ(optionsCount(QStringLiteral("  "), {QStringLiteral("a"), QStringLiteral("b"), {}, {}, {}}), qint16(2));
    EXPECT_EQ(optionsCount(QString(), {{}, {}, {}, {}, {}}), qint16(0));
    // A given count wins over the options and is rounded to a whole number. Text that is no number
    // gives no value instead of falling back to the options.
    EXPECT_EQ(optionsCount(QStringLiteral("2.5"), abcE), qint16(2));
    EXPECT_EQ(optionsCount(QStringLiteral("x"), abcE), std::nullopt);

    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Rounding halves upwards
    // would give 3 for the first and change scores on import.
    EXPECT_EQ(scoreOf(QStringLiteral("2.5"), 9), qint16(2));
    EXPECT_EQ(scoreOf(QStringLiteral("3.5"), 9), qint16(4));
    // An empty cell takes the default, which is rounded in the same way. So does text that is no
    // number, unlike in optionsCount, where such text gives no value.
    EXPECT_EQ(scoreOf(QString(), 2.5), qint16(2));
    EXPECT_EQ(scoreOf(QStringLiteral("abc"), 3.5), qint16(4));
    // 99999 is above 32767, the largest qint16, so there is no value; the default is not used in
    // its place.
    EXPECT_EQ(scoreOf(QStringLiteral("99999"), 1), std::nullopt);

    // A second argument other than 0 decides the degree even when the cell is filled: 7 with 2
    // gives 2. Only with 0 is the cell used, and then text that is no number gives no value.
    EXPECT_EQ(degreeOf(QString(), 3), qint16(3));
    EXPECT_EQ(degreeOf(QStringLiteral("7"), 0), qint16(7));
    EXPECT_EQ(degreeOf(QStringLiteral("7"), 2), qint16(2));
    EXPECT_EQ(degreeOf(QStringLiteral("x"), 0), std::nullopt);
}

// ---- formulas

TEST(FormulaMath, SourcesBecomeWordMath)
{
    struct Case {
        const char *source;
        std::vector<const char *> contains;
    };
    // Each source is checked for fragments of the math XML, not for the full output. The second
    // row shows that both scripts on one base make a single sSubSup, with n+1 in the upper one.
    // The last row needs the < of its source escaped, or the XML would not be well formed.
    const Case cases[] = {
        {"a^2+b_1", {"<m:sSup><m:e><m:r><m:t xml:space=\"preserve\">a</m:t></m:r></m:e><m:sup>", "<m:sSub>"}},
        {"x^{n+1}_{i}", {"<m:sSubSup>", "<m:sup><m:r><m:t xml:space=\"preserve\">n</m:t>"}},
        {"\\frac{1}{x}", {"<m:f><m:num>", "</m:num><m:den>"}},
        {"\\sqrt{x}", {"<m:rad><m:radPr><m:degHide m:val=\"1\"/>"}},
        {"\\sqrt[3]{x}", {"<m:deg><m:r>"}},
        {"\\left( a \\right]", {"<m:begChr m:val=\"(\"/><m:endChr m:val=\"]\"/>"}},
        {"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}", {"<m:m><m:mr><m:e>", "</m:mr><m:mr>"}},
        {"\\alpha \\leq \\pi", {"α", "≤", "π"}},
        {"\\sin x", {"<m:sty m:val=\"p\"/></m:rPr><m:t xml:space=\"preserve\">sin</m:t>"}},
        {"\\text{面积} = a<b", {"面积", "&lt;"}},
    };
    for (const Case &c : cases) {
        const auto omml = formulaToOmml(QString::fromUtf8(c.source));
        // The value is dereferenced just below, so a refused source has to end the test here.
        ASSERT_TRUE(omml.has_value()) << c.source;
        EXPECT_TRUE(omml->startsWith(QStringLiteral("<m:oMath>"))) << c.source;
        for (const char *part : c.contains)
            EXPECT_TRUE(omml->contains(QString::fromUtf8(part))) << c.source << " lacks " << part << "\n"
                                                               << omml->toStdString();
    }
    // What cannot be expressed is refused, so the picture is written instead.
    for (const char *bad : {"", "\\unknowncommand{x}", "{a", "a}", "\\frac{1}", "\\left( a",
                            "\\begin{cases} a \\end{cases}"})
        EXPECT_FALSE(formulaToOmml(QString::fromUtf8(bad)).has_value()) << bad;
    // Deep nesting ends without exhausting the stack.
    EXPECT_FALSE(formulaToOmml(QString(5000, QLatin1Char('{')) + QString(5000, QLatin1Char('}'))).has_value());
}

// ---- rich parts

namespace {

// Property ids from UserProperty upwards are left to applications by Qt, so this one cannot clash
// with Qt's own. insertObject writes it and fixtureClassifier reads it; both must use the same id.
constexpr int FormulaProperty = QTextFormat::UserProperty + 1;

// Formula objects of the fixtures carry their source in a property.
EmbeddedObject fixtureClassifier(const QTextImageFormat &f)
{
    // An image without the property is returned with the default kind. The test below expects such
    // an object to become a picture run.
    EmbeddedObject o;
    if (f.hasProperty(FormulaProperty)) {
        o.kind = EmbeddedObject::Kind::Formula;
        o.formulaSource = f.stringProperty(FormulaProperty);
    }
    return o;
}

// Puts an image of one colour at the cursor, 12 by 6 pixels. The document finds the image by its
// name, so each call on one document needs a name of its own; a repeated name would replace the
// earlier image.
void insertObject(QTextCursor &cur, const QString &name, QRgb color, const QString &formula = {})
{
    QTextDocument *doc = cur.document();
    QImage img(12, 6, QImage::Format_RGB32);
    img.fill(color);
    // The resource is registered under the same name that the image format carries. Without this
    // the format would point to nothing and there would be no pixels to write.
    doc->addResource(QTextDocument::ImageResource, QUrl(name), img);
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(12);
    f.setHeight(6);
    if (!formula.isEmpty())
        f.setProperty(FormulaProperty, formula);
    cur.insertImage(f);
}

} // namespace

// Builds one paragraph with each kind of content and checks the run made from each, in order:
// text, line break, text, picture, math, picture. The objects are told apart by the classifier
// passed in, so this test does not depend on how the question editor marks its formulas.
TEST(RichContent, FormattingPicturesAndFormulas)
{
    QTextDocument doc;
    QTextCursor cur(&doc);
    QTextCharFormat f;
    f.setFontItalic(true);
    f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    cur.insertText(QStringLiteral("x"), f);
    // A line separator stays inside the paragraph, so it has to become a run of its own between x
    // and y and not start a new block. The empty format keeps y from taking over the italic
    // superscript of x.
    cur.insertText(QString(QChar::LineSeparator) + QStringLiteral("y"), QTextCharFormat());
    insertObject(cur, QStringLiteral("p"), qRgb(1, 2, 3));
    insertObject(cur, QStringLiteral("f1"), qRgb(1, 2, 3), QStringLiteral("\\frac{a}{b}"));
    // The command is unknown, so formulaToOmml refuses the source and the image inserted here has
    // to be written instead.
    insertObject(cur, QStringLiteral("f2"), qRgb(1, 2, 3), QStringLiteral("\\nosuchthing"));
    cur.insertBlock();
    cur.insertText(QStringLiteral("第二段"));

    const auto blocks = documentBlocks(doc, fixtureClassifier);
    ASSERT_EQ(blocks.size(), 2u);
    const auto &runs = blocks[0].paragraph.runs;
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[0].text, QStringLiteral("x"));
    EXPECT_TRUE(runs[0].format.italic);
    EXPECT_EQ(runs[0].format.verticalAlign, docx::RunFormat::VerticalAlign::Superscript);
    EXPECT_EQ(runs[1].kind, docx::Run::Kind::LineBreak);
    EXPECT_EQ(runs[2].text, QStringLiteral("y"));
    EXPECT_EQ(runs[3].kind, docx::Run::Kind::Picture);
    // A pixel at 96 dpi is 914400 / 96 = 9525 EMU, so 12 pixels are 114300.
    EXPECT_EQ(runs[3].picture.widthEmu, 12 * 9525);
    EXPECT_EQ(runs[4].kind, docx::Run::Kind::Math);
    EXPECT_TRUE(runs[4].mathXml.contains(QStringLiteral("<m:f>")));
    EXPECT_EQ(runs[5].kind, docx::Run::Kind::Picture) << "a formula that cannot be expressed is its picture";
    EXPECT_EQ(blocks[1].paragraph.text(), QStringLiteral("第二段"));
}

// ---- stored rich parts

namespace {

// JPEG loses detail each time it is encoded. The bytes made here can therefore be compared
// exactly, and a picture that was decoded and encoded again on its way would show up as a
// difference.
QByteArray jpegBytes(int w, int h, QRgb color)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 90);
    return out;
}

// A rich part as the question editor stores it: bold text, a PNG picture and, when given, a formula.
QByteArray richPartRtf(const QString &text, const QString &formula = {})
{
    QTextDocument doc;
    QTextCursor cur(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cur.insertText(text, bold);
    // Every part gets exactly one PNG. The picture count in the python-docx test rests on this.
    richtext::insertPicture(cur, pngBytes(12, 6, qRgb(255, 0, 0)));
    if (!formula.isEmpty())
        richtext::insertFormula(cur, formula);
    return richtext::writeRtf(doc);
}

// Joins the runs of all blocks in document order. Where one paragraph ends and the next begins is
// lost, so it suits only checks that do not depend on it.
std::vector<docx::Run> runsOf(const std::vector<docx::Block> &blocks)
{
    std::vector<docx::Run> runs;
    for (const docx::Block &b : blocks)
        runs.insert(runs.end(), b.paragraph.runs.begin(), b.paragraph.runs.end());
    return runs;
}

} // namespace

// Writes a document with the editor's own functions, adds an object of another program to the RTF
// by hand, and reads it all back with richPartBlocks. The first paragraph must give five runs in
// the order of insertion, the second its text and the foreign picture.
TEST(RichPartRuns, StoredPartsBecomeRunsWithWordMathAndTheirOwnPictures)
{
    const QByteArray png = pngBytes(10, 5, qRgb(0, 128, 255));
    const QByteArray jpeg = jpegBytes(16, 8, qRgb(0, 200, 0));
    QTextDocument doc;
    QTextCursor cur(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cur.insertText(QStringLiteral("粗体"), bold);
    // The insertions are asserted because the checks below go by run index; one that failed would
    // shift all the runs after it.
    ASSERT_TRUE(richtext::insertPicture(cur, png));
    ASSERT_TRUE(richtext::insertPicture(cur, jpeg));
    ASSERT_TRUE(richtext::insertFormula(cur, QStringLiteral("\\frac{a}{b}")));
    ASSERT_TRUE(richtext::insertFormula(cur, QStringLiteral("\\nosuchcommand{x}")));
    cur.insertBlock();
    cur.insertText(QStringLiteral("第二段"));
    // Another program's object, shown by its PNG result.
    const QByteArray foreignPng = pngBytes(6, 6, qRgb(9, 9, 9));
    QByteArray rtf = richtext::writeRtf(doc);
    // Cuts the closing brace of the document and whatever follows it, so that more content can be
    // added inside the outer group. With 100 bytes and the last brace at index 98, two bytes go
    // and 98 remain.
    rtf.chop(rtf.size() - rtf.lastIndexOf('}'));
    // The four braces at the end close the picture, the result, the object and finally the
    // document group opened by writeRtf. The object lands behind the last text and so belongs to
    // the second paragraph.
    rtf += "{\\object\\objemb{\\*\\objclass Paint.Picture}\\objw120\\objh120{\\*\\objdata 0105000002000000}"
           "{\\result{\\pict\\pngblip\\picw6\\pich6\\picwgoal120\\pichgoal120 " + foreignPng.toHex() + "}}}}";

    const std::vector<docx::Block> blocks = richPartBlocks(rtf);
    ASSERT_EQ(blocks.size(), 2u);
    const std::vector<docx::Run> first = blocks[0].paragraph.runs;
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0].text, QStringLiteral("粗体"));
    EXPECT_TRUE(first[0].format.bold);
    EXPECT_EQ(first[1].kind, docx::Run::Kind::Picture);
    EXPECT_EQ(first[1].picture.data, png) << "a PNG is kept byte for byte";
    EXPECT_EQ(first[1].picture.extension, QStringLiteral("png"));
    EXPECT_EQ(first[2].picture.data, jpeg) << "a JPEG is kept byte for byte";
    EXPECT_EQ(first[2].picture.extension, QStringLiteral("jpeg"));
    EXPECT_EQ(first[2].picture.widthEmu, 16 * 9525);
    EXPECT_EQ(first[3].kind, docx::Run::Kind::Math) << "our formula is Word's math built from its source";
    EXPECT_TRUE(first[3].mathXml.contains(QStringLiteral("<m:f><m:num>")));
    EXPECT_EQ(first[4].kind, docx::Run::Kind::Picture) << "a formula Word's math cannot express is its picture";
    // The picture is compared with a fresh rendering of the same source, so formulaPng has to give
    // identical bytes for identical input.
    EXPECT_EQ(first[4].picture.data, richtext::formulaPng(QStringLiteral("\\nosuchcommand{x}")));
    const std::vector<docx::Run> second = blocks[1].paragraph.runs;
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].text, QStringLiteral("第二段"));
    EXPECT_EQ(second[1].kind, docx::Run::Kind::Picture);
    EXPECT_EQ(second[1].picture.data, foreignPng) << "a foreign object is its result picture";

    // Nothing stored, or text that is no RTF: an empty paragraph, the text.
    const auto empty = richPartBlocks(QByteArray());
    // Empty input gives one paragraph without runs, not an empty list, so a caller may use front()
    // on the result, as the next check does.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].paragraph.runs.empty());
    EXPECT_EQ(richPartBlocks(QByteArray("纯文本")).front().paragraph.text(), QStringLiteral("纯文本"));
}

TEST(RichPartRuns, DecodedPicturesAreWrittenAsPng)
{
    // A device-independent bitmap has no file form Word takes: it is written as PNG of its pixels.
    QImage img(4, 2, QImage::Format_RGB32);
    img.fill(qRgb(255, 255, 0));
    QByteArray bmp;
    QBuffer buf(&bmp);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    // A BMP file begins with a 14-byte file header; the bitmap information and the pixels follow.
    // RTF holds only the latter, so the header has to go before the bytes are written as hex.
    const QByteArray dib = bmp.mid(14);   // the file without its header is the \dibitmap form
    const QByteArray rtf = "{\\rtf1\\ansi {\\pict\\dibitmap0\\picw4\\pich2 " + dib.toHex() + "}}";
    const auto runs = runsOf(richPartBlocks(rtf));
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].kind, docx::Run::Kind::Picture);
    EXPECT_EQ(runs[0].picture.extension, QStringLiteral("png"));
    QImage back;
    // PNG keeps pixels exactly, so the size and one pixel can be compared with the source.
    // Comparing bytes would not work, as the picture has been encoded anew.
    ASSERT_TRUE(back.loadFromData(runs[0].picture.data, "PNG"));
    EXPECT_EQ(back.size(), QSize(4, 2));
    EXPECT_EQ(back.pixel(1, 1), qRgb(255, 255, 0));
}

// ---- documents that cannot be read

TEST(DocxMessages, EachReadErrorNamesTheFileAndKeepsTheDetailInBothScripts)
{
    QTemporaryDir dir;
    struct Case {
        const char *file;
        QByteArray bytes;       // null: the file does not exist
        docx::ErrorCode code;
        const char *simplified;
        const char *traditional;
    };
    const QByteArray documentNs = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
    // Each row makes the reader fail at a different stage: no file, no zip, the older format, a
    // zip without the document part, XML that ends inside an open paragraph, and a part above the
    // size limit.
    const std::vector<Case> cases = {
        {"没有.docx", QByteArray(), docx::ErrorCode::CannotOpen, "无法打开文件", "無法開啟檔案"},
        {"文本.docx", QByteArray("not a zip"), docx::ErrorCode::NotAPackage, "不是Word文档(.docx)", "不是Word文檔(.docx)"},
        {"旧试题.doc", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, '\0'), docx::ErrorCode::LegacyDocument,
         "旧版的Word文档(.doc)", "舊版的Word文檔(.doc)"},
        {"缺.docx", docx::buildPackage({{QStringLiteral("a.txt"), "a"}}), docx::ErrorCode::MissingPart,
         "缺少Word文档必需的部分", "缺少Word文檔必需的部分"},
        {"坏.docx", packageWith(documentNs + "<w:body><w:p>"), docx::ErrorCode::BadXml, "已经损坏,无法读取", "已經損壞,無法讀取"},
        {"大.docx", packageWith(QByteArray(4 << 20, ' ')), docx::ErrorCode::TooLarge, "太大或结构太复杂", "太大或結構太複雜"},
    };
    docx::Limits small;
    // The limit of 1 MiB lets the last case, a part of 4 MiB, go over it without a huge fixture.
    // The parts of the other cases must stay below it, or TooLarge would hide the error they are
    // meant to cause.
    small.maxPartBytes = 1 << 20;
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.file);
        const QString path = dir.filePath(name);
        // Null and empty differ here: a null array means that no file is written, so that opening
        // it fails. An empty array would create a file of zero bytes.
        if (!c.bytes.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        try {
            docx::readFile(path, small);
            ADD_FAILURE() << c.file << " was read";
            continue;
        } catch (const docx::Error &e) {
            EXPECT_EQ(int(e.code()), int(c.code)) << c.file;
            // The detail has to be there for the checks of the detail line to mean anything: with
            // an empty one, looking for the heading plus the detail would no longer show that the
            // detail is kept.
            ASSERT_FALSE(e.detail().isEmpty()) << c.file;
            {
                // The pinned code page selects the script of the message, 936 for simplified and
                // 950 for traditional. The pin lasts as long as the object, so each sits in a
                // block of its own and the first has ended before the second begins.
                CodePage::Pin simplified(936);
                const QString m = docxErrorMessage(e, path);
                EXPECT_TRUE(m.contains(QString::fromUtf8(c.simplified))) << m.toStdString();
                EXPECT_TRUE(m.contains(QStringLiteral("“") + name + QStringLiteral("”"))) << m.toStdString();
                EXPECT_TRUE(m.contains(QStringLiteral("\r\n详细信息：") + e.detail())) << m.toStdString();
            }
            {
                CodePage::Pin traditional(950);
                const QString m = docxErrorMessage(e, path);
                EXPECT_TRUE(m.contains(QString::fromUtf8(c.traditional))) << m.toStdString();
                EXPECT_TRUE(m.contains(QStringLiteral("「") + name + QStringLiteral("」"))) << m.toStdString();
                EXPECT_TRUE(m.contains(QStringLiteral("\r\n詳細資訊：") + e.detail())) << m.toStdString();
                // The whole message is searched, the detail line included, so neither may bring
                // the simplified word into the traditional text.
                EXPECT_FALSE(m.contains(QStringLiteral("文档"))) << m.toStdString();
            }
        }
    }
    // Writing has its message too, and a detail that is empty adds no line.
    CodePage::Pin simplified(936);
    // The full text is compared, so a stray detail heading or a line break at the end would fail
    // here. Only the file name appears, not the folder it is in.
    EXPECT_EQ(docxErrorMessage(docx::ErrorCode::CannotWrite, QString(), QStringLiteral("/tmp/x/导出.docx")),
              QStringLiteral("无法写入文件“导出.docx”,请确认文件夹可以写入、磁盘有足够空间,并且该文件没有在其他程序中打开!"));
}

// ---- the question export

namespace {

// Question rows per question table, rich parts per twin table, question number and field.
class FixtureSource : public QuestionSource {
public:
    QHash<int, QString> tableNames;
    std::map<QString, std::vector<std::pair<QString, QuestionRow>>> rows;   // table → (library, row)
    QHash<QString, QByteArray> rich;                                        // twin|no|field → "RTF"
    // The library lists of the queries in the order they were made. They are noted before any row
    // is filtered, so queries that find nothing are recorded too.
    std::vector<QStringList> asked;

    QString tableNameOfType(int no) override { return tableNames.value(no); }
    // Returns the rows of the table whose library is among those asked for, in the order they were
    // added. The test that reads the export back compares row by row and depends on this order.
    std::vector<QuestionRow> questions(const QString &table, const QStringList &libraries) override
    {
        asked.push_back(libraries);
        std::vector<QuestionRow> out;
        for (const auto &[library, row] : rows[table])
            if (libraries.contains(library))
                out.push_back(row);
        return out;
    }
    QByteArray richPart(const QString &twin, const QString &no, const QString &field) override
    {
        // The key joins twin table, question number and field with bars. bankOfTenTypes and the
        // read-back test build it in the same way, so a change to its form has to be made in all
        // three places. An unknown key gives an empty array.
        return rich.value(twin + QLatin1Char('|') + no + QLatin1Char('|') + field);
    }
};

// The standard type rows and one or two questions of every type, some with rich parts.
FixtureSource bankOfTenTypes()
{
    FixtureSource s;
    for (const TableType &t : tableTypes())
        s.tableNames.insert(t.standardQuestionTypeNo, t.questionTable);
    for (const TableType &t : tableTypes()) {
        for (int i = 1; i <= 2; ++i) {
            // Only table types 1 and 2 get a second question, so the bank holds 10 + 2 = 12, the
            // number the export is expected to report.
            if (i == 2 && t.tableTypeNo > 2)
                break;
            QuestionRow r;
            const QString no = QStringLiteral("%1-%2").arg(t.kindWord).arg(i);
            r.set(QStringLiteral("QuestionNo"), no);
            // The angle brackets, the ampersand and the quotation mark are there to show that
            // plain text is escaped in the document XML.
            r.set(QStringLiteral("QuestionText"), QStringLiteral("题%1 <%2> & \"").arg(t.tableTypeNo).arg(i));
            // Types without options get an answer of two lines parted by \r. The read-back test
            // expects this \r unchanged, so the line break has to survive writing and reading.
            r.set(QStringLiteral("Answer"), t.plan == Plan::General ? QStringLiteral("答案\r第二行") : QStringLiteral("AC"));
            r.set(QStringLiteral("Degree"), QStringLiteral("3"));
            r.set(QStringLiteral("ExplainText"), QStringLiteral("解析"));
            r.set(QStringLiteral("ExplainAudio"), QStringLiteral("a.wav"));
            r.set(QStringLiteral("ContentKind"), QStringLiteral("知识点"));
            r.set(QStringLiteral("DefaultScore"), QStringLiteral("2.5"));
            r.set(QStringLiteral("Ability"), QStringLiteral("理解"));
            if (t.plan != Plan::General) {
                r.set(QStringLiteral("ChoiceAText"), QStringLiteral("甲"));
                r.set(QStringLiteral("ChoiceBText"), QStringLiteral("乙"));
                r.set(QStringLiteral("ChoiceCount"), QStringLiteral("2"));
            }
            if (i == 2) {
                // Stored rich: the twin is written even though the plain text is filled.
                r.set(QStringLiteral("QuestionPicture"), no + QStringLiteral(".png"));
                s.rich.insert(t.twinTable + QLatin1Char('|') + no + QStringLiteral("|QuestionText"),
                              richPartRtf(QStringLiteral("富文本"), QStringLiteral("\\frac{a}{b}")));
                // Set for yes/no questions as well, but their plan has no option columns. Only the
                // single-choice export shows this part.
                r.set(QStringLiteral("ChoiceBPicture"), QStringLiteral("b.png"));
                s.rich.insert(t.twinTable + QLatin1Char('|') + no + QStringLiteral("|ChoiceBText"),
                              richPartRtf(QStringLiteral("选项")));
                // No twin content is stored for this answer, and neither single choice nor yes/no
                // allows a rich answer. The name must have no effect: the plain answer is still
                // what gets exported.
                r.set(QStringLiteral("AnswerPicture"), QStringLiteral("ignored.png"));
            }
            // Every question belongs to L1. Asking for L2 as well therefore adds no rows, and
            // asking only for another library finds none.
            s.rows[t.questionTable].push_back({QStringLiteral("L1"), r});
        }
    }
    return s;
}

// Selects the same libraries for types 1 to 10. The keys say what is exported, not in which order:
// the tables come out as 1, 5, 2, 3, 6, 4, 7, 8, 9, 10.
ExportSelection allTypesOf(const QStringList &libraries)
{
    ExportSelection sel;
    for (int t = 1; t <= 10; ++t)
        sel[t] = libraries;
    return sel;
}

// The exporter gets its texts through a function. This one reads the program's message catalogue,
// so the tests cover the real table headers; another test wraps it to leave one text out.
QString catalogueText(const QString &key)
{
    return modLanguage::GetMessageText(QStringLiteral("frmExportQuestion"), key);
}

} // namespace

TEST(QuestionExport, TablesInTypeOrderWithHeadersAndEveryColumnOfThePlan)
{
    FixtureSource source = bankOfTenTypes();
    QuestionExport exporter(source, richPartBlocks, catalogueText);
    const ExportResult result = exporter.run(allTypesOf({QStringLiteral("L1"), QStringLiteral("L2")}));
    EXPECT_EQ(result.tableCount, 10);
    EXPECT_EQ(result.questionCount, 12);
    // Both libraries reach the source as values of one query per type.
    EXPECT_EQ(source.asked.front(), (QStringList{QStringLiteral("L1"), QStringLiteral("L2")}));

    const QByteArray bytes = docx::toBytes(result.document);
    const QByteArray xml = part(bytes, QStringLiteral("word/document.xml"));
    QXmlStreamReader r(xml);
    QStringList firstCells;
    std::vector<int> headerCells;
    int depth = 0, cellInRow = 0, rowInTable = 0;
    bool inFirst = false;
    QString text;
    // Walks the XML once with counters for the current row and cell. For every table it collects
    // the text of the top left cell and the number of cells in the first row.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("tbl")) {
            ++depth;
            rowInTable = 0;
        } else if (r.isStartElement() && r.name() == QLatin1String("tr")) {
            ++rowInTable;
            cellInRow = 0;
        } else if (r.isStartElement() && r.name() == QLatin1String("tc")) {
            ++cellInRow;
            // True only in the first cell of the first row, so text from other cells is never
            // added. rowInTable starts again at each table, cellInRow at each row.
            inFirst = rowInTable == 1 && cellInRow == 1;
            text.clear();
        } else if (r.isStartElement() && r.name() == QLatin1String("t") && inFirst) {
            // A cell's text may be split over several runs, so it is appended piece by piece.
            // readElementText also moves the reader on to the end of the element.
            text += r.readElementText();
        } else if (r.isEndElement() && r.name() == QLatin1String("tc") && inFirst) {
            firstCells << text;
            inFirst = false;
        } else if (r.isEndElement() && r.name() == QLatin1String("tr") && rowInTable == 1) {
            headerCells.push_back(cellInRow);
        }
    }
    // The loop ends on a parse error just as it does at the end of the document, so without this
    // check broken XML would look like missing tables.
    ASSERT_FALSE(r.hasError()) << r.errorString().toStdString();
    EXPECT_EQ(firstCells, (QStringList{QStringLiteral("1单选题"), QStringLiteral("5多选题"), QStringLiteral("2是非题"),
                                       QStringLiteral("3填空题"), QStringLiteral("6阅读题"), QStringLiteral("4问答题"),
                                       QStringLiteral("7作文题"), QStringLiteral("8计算题"), QStringLiteral("9实验题"),
                                       QStringLiteral("10作图题")}));
    // Every table carries the ability column, so the import reads what the export writes.
    EXPECT_EQ(headerCells, (std::vector<int>{16, 18, 10, 10, 10, 10, 10, 10, 10, 10}));
    EXPECT_TRUE(xml.contains("<m:oMath><m:f>")) << "formulas are Word's math";
    EXPECT_TRUE(xml.contains("<a:blip r:embed=")) << "pictures of rich parts";
    EXPECT_TRUE(xml.contains("&lt;1&gt; &amp; &quot;"));
}

TEST(QuestionExport, ReadBackThroughTheLayerGivesTheSameContent)
{
    FixtureSource source = bankOfTenTypes();
    QuestionExport exporter(source, richPartBlocks, catalogueText);
    const ExportResult result = exporter.run(allTypesOf({QStringLiteral("L1")}));
    // Goes through the bytes of a package in memory, so writing and reading are both covered
    // without a file.
    const docx::Document back = docx::readBytes(docx::toBytes(result.document));
    // Read back, the document is the one built.
    EXPECT_TRUE(back == result.document);
    EXPECT_EQ(docx::documentXml(back), docx::documentXml(result.document));

    const auto tables = readExchangeTables(back);
    ASSERT_EQ(tables.size(), 10u);
    for (const ExchangeTable &t : tables) {
        // The type is dereferenced for the plan and the row lookup below, so a table whose type
        // was not recognised has to stop the test here.
        ASSERT_NE(t.type, nullptr);
        EXPECT_TRUE(hasEnoughColumns(t));
        EXPECT_EQ(t.columnCount, requiredColumnCount(*t.type));
        const auto plan = columnPlan(*t.type);
        const auto &fixtureRows = source.rows[t.type->questionTable];
        ASSERT_EQ(t.rows.size(), fixtureRows.size());
        for (size_t r = 0; r < t.rows.size(); ++r) {
            const QuestionRow &q = fixtureRows[r].second;
            for (size_t c = 0; c < plan.size(); ++c) {
                const Column &col = plan[c];
                // Two things make a cell rich: the plan gives the column a picture column, and the
                // question has a value in it. The single-choice answer fails the first, so its
                // AnswerPicture value changes nothing.
                const bool rich = !col.pictureColumn.isEmpty() && !q.value(col.pictureColumn).isEmpty();
                const bool twinFilled = rich && source.rich.contains(t.type->twinTable + QLatin1Char('|')
                                                                     + q.value(QStringLiteral("QuestionNo"))
                                                                     + QLatin1Char('|') + col.field);
                EXPECT_EQ(t.rows[r][c].rich, twinFilled) << t.type->kind().toStdString() << " " << col.field.toStdString();
                // Plain cells must match the stored field exactly. Rich cells are left out, since
                // their text comes from the twin and not from the question row.
                if (!rich) {
                    EXPECT_EQ(t.rows[r][c].text, q.value(col.field))
                        << t.type->kind().toStdString() << " " << col.field.toStdString();
                }
            }
        }
    }
    // The yes/no answer is plain whatever its picture column holds.
    const ExchangeTable &yesNo = tables[2];
    EXPECT_EQ(yesNo.type->tableTypeNo, 2);
    // Rows are counted from 0 without the header, so this is the second yes/no question, the one
    // whose AnswerPicture is set.
    EXPECT_EQ(yesNo.text(1, 1), QStringLiteral("答案\r第二行"));
    // A rich question text holds the twin's content, not the plain text.
    EXPECT_EQ(tables[0].text(1, 0).left(3), QStringLiteral("富文本"));
}

TEST(QuestionExport, OnlyTypesWithQuestionsGetTablesAndOnlySingleChoiceMovesTheBar)
{
    FixtureSource source = bankOfTenTypes();
    source.rows.erase(QStringLiteral("t_WebYesNoQuestion"));
    // Standard number 4 belongs to table type 3. With it and the yes/no rows gone, 10 - 2 = 8
    // tables remain, and neither type 2 nor type 3 may be among them.
    source.tableNames.insert(4, QStringLiteral("t_SomethingElse"));   // not a question table: passed over
    QuestionExport exporter(source, richPartBlocks, catalogueText);
    std::vector<std::tuple<int, int, QString>> progress;
    exporter.setProgress([&](int v, int max, const QString &label) { progress.emplace_back(v, max, label); });
    const ExportResult result = exporter.run(allTypesOf({QStringLiteral("L1")}));
    EXPECT_EQ(result.tableCount, 8);
    for (const ExchangeTable &t : readExchangeTables(result.document))
        EXPECT_TRUE(t.type->tableTypeNo != 2 && t.type->tableTypeNo != 3);

    ASSERT_GE(progress.size(), 3u);
    // The first two calls come from the two single-choice questions: questions done, questions in
    // total, and a label with both. Types after that report no counts of their own, only the reset
    // to 0.
    EXPECT_EQ(progress[0], std::make_tuple(1, 2, QStringLiteral("1单选题总题数：2  已导出题数：1")));
    EXPECT_EQ(progress[1], std::make_tuple(2, 2, QStringLiteral("1单选题总题数：2  已导出题数：2")));
    for (size_t i = 2; i < progress.size(); ++i)
        EXPECT_EQ(progress[i], std::make_tuple(0, 0, QString())) << "after each type the bar is back at 0";

    // Libraries without questions, or nothing ticked: no table at all.
    EXPECT_EQ(exporter.run(allTypesOf({QStringLiteral("elsewhere")})).tableCount, 0);
    // This is the third run of the same exporter, so the counts in a result must start afresh and
    // not add to the 8 tables of the first run.
    EXPECT_EQ(exporter.run({}).tableCount, 0);
}

TEST(QuestionExport, MissingHeaderTextFailsTheExport)
{
    FixtureSource source = bankOfTenTypes();
    // Only the header of drawing questions is emptied. That type comes last, yet one missing
    // header fails the whole export: run throws and gives no result with the other tables.
    QuestionExport exporter(source, richPartBlocks, [](const QString &key) {
        return key == QLatin1String("ConstructQuestionTableHeader") ? QString() : catalogueText(key);
    });
    EXPECT_THROW(exporter.run(allTypesOf({QStringLiteral("L1")})), ExportFailed);
}

TEST(QuestionExport, PythonDocxAndLibreOfficeOpenTheExport)
{
    FixtureSource source = bankOfTenTypes();
    QuestionExport exporter(source, richPartBlocks, catalogueText);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.docx"));
    docx::writeFile(exporter.run(allTypesOf({QStringLiteral("L1")})).document, path);

    const QString py = pythonWithDocx();
    if (!py.isEmpty()) {
        QString err;
        // The script prints four lines: the number of tables, their first cells, the column count
        // of the second table with one of its cells, and the number of inline pictures.
        const QString out = runPython(py, QStringLiteral(
            "import sys, docx\n"
            "d = docx.Document(sys.argv[1])\n"
            "print(len(d.tables))\n"
            "print('|'.join(t.cell(0, 0).text for t in d.tables))\n"
            "print(len(d.tables[1].columns), d.tables[1].cell(1, 1).text)\n"
            "print(len(d.inline_shapes))\n"), path, &err);
        // Without four lines the script has failed. The test then stops before indexing them and
        // shows what Python wrote to its error output.
        const QStringList lines = out.split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 4) << err.toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("10"));
        EXPECT_EQ(lines[1], QStringLiteral("1单选题|5多选题|2是非题|3填空题|6阅读题|4问答题|7作文题|8计算题|9实验题|10作图题"));
        // The second table is multiple choice. Row 0 is its header, so cell (1, 1) is option A of
        // the first question.
        EXPECT_EQ(lines[2], QStringLiteral("18 甲"));
        EXPECT_EQ(lines[3], QStringLiteral("3")) << "the rich single-choice question and option, the rich yes/no question";
    }

    // A null result means that LibreOffice was not found, an empty one that it ran but produced no
    // file. The two are told apart so that the failure names the right cause; a missing Python, in
    // contrast, only skips its part above.
    const QString converted = convertWithLibreOffice(path, QStringLiteral("odt"), dir);
    if (converted.isNull())
        GTEST_FAIL() << "LibreOffice is not installed; ./test.sh installs it";
    ASSERT_FALSE(converted.isEmpty()) << "LibreOffice could not convert the export";
    docx::PackageReader odt;
    // An ODT file is a zip package too, so the reader for Word packages can open it.
    odt.openFile(converted);
    const QByteArray content = odt.read(QStringLiteral("content.xml"), 1 << 24);
    // Drawing questions are the last table, so finding their heading shows that the conversion
    // reached the end of the document.
    EXPECT_TRUE(content.contains(QStringLiteral("10作图题").toUtf8()));
    // Each formula arrives as an editable formula object. LibreOffice leaves Word's math out when
    // its formula module is not installed, so the objects are counted only where it is.
    const QByteArray manifest = odt.read(QStringLiteral("META-INF/manifest.xml"), 1 << 20);
    // Two questions carry a formula in their rich text: the second single-choice and the second
    // yes/no question. The closing quotation mark in the search text keeps longer media types with
    // the same beginning from being counted.
    if (libreOfficeHasMath()) {
        EXPECT_EQ(manifest.count("application/vnd.oasis.opendocument.formula\""), 2) << manifest.constData();
    }
}
