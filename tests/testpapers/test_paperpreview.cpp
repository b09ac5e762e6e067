// The paper preview's layout on both engines (the paper's rows from the database, the questions
// and pictures from a small source of the test's own): headings by type, numbering through the
// paper, scores, choice lines, answers, pictures, the placeholders that stand in for what cannot be
// shown, and each question, type and picture read once.
#include "AppContext.h"
#include "BankTestKit.h"
#include "FoundationSchema.h"
#include "MemoryPreviewSource.h"
#include "PaperFixtures.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "LibraryTypes.h"
#include "TestDatabase.h"
#include "TestPapersSchema.h"
#include "clsTestPaperPreview.h"
#include "modLanguage.h"

#include <QBuffer>
#include <QImage>

using namespace PaperFixtures;

namespace {

QByteArray pngOf(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage imageOf(int height)
{
    QImage image = QImage::fromData(pngOf(40, height, Qt::blue));
    return image;
}

class PaperPreviewTest : public EngineTest {
protected:
    void SetUp() override
    {
        startChineseTexts();
        registerFoundationSchema();
        registerQuestionBankSchema();
        registerTestPapersSchema();
        EngineTest::SetUp();
        ASSERT_EQ(db().OpenConnection(), QString());
        auto source = std::make_unique<MemoryPreviewSource>();
        m_source = source.get();
        m_preview.setSource(std::move(source));
    }
    void TearDown() override
    {
        db().CloseConnection();
        EngineTest::TearDown();
        endChineseTexts();
    }
    clsConnection &db() { return database().connection(); }

    void single(const QString &no, const QString &text, const QString &answer, const QString &pictureC = {})
    {
        m_source->add("t_WebSingletonQuestion", no,
                      {{"QuestionText", text}, {"ChoiceAText", "甲"}, {"ChoiceBText", "乙"},
                       {"ChoiceCText", pictureC.isEmpty() ? QStringLiteral("丙") : QString()},
                       {"ChoiceCPicture", pictureC}, {"ChoiceDText", "丁"}, {"Answer", answer}});
    }

    clsTestPaperPreview m_preview;
    MemoryPreviewSource *m_source = nullptr;
};

TEST_P(PaperPreviewTest, LaysOutTheQuestionsInPaperOrder)
{
    single("000001", "一加一等于几？", "B");
    single("000002", "哪个是偶数？", "C", "SingleC000002.png");
    single("000003", "三的倍数？", "A");
    m_source->pictures.insert("SingleC000002.png", imageOf(60));
    m_source->add("t_WebYesNoQuestion", "000001", {{"QuestionText", "地球是圆的。"}, {"Answer", "True"}});
    m_source->add("t_WebYesNoQuestion", "000003", {{"QuestionText", "今天星期几。"}, {"Answer", "也许"}});
    m_source->add("t_WebMultiQuestion", "000001",
                  {{"QuestionText", "哪些是质数？"}, {"ChoiceAText", "2"}, {"ChoiceBText", "3"}, {"ChoiceCText", "4"},
                   {"ChoiceDText", "5"}, {"ChoiceEText", "6"}, {"ChoiceFText", "7"}, {"Answer", "ABDF"}});
    // A rich question is its picture; its answer is a picture nobody holds.
    m_source->add("t_WebAnswerQuestion", "000001",
                  {{"QuestionPicture", "Answer_QestionText000001.png"}, {"AnswerPicture", "Answer_Answer000001.png"}});
    m_source->pictures.insert("Answer_QestionText000001.png", imageOf(80));

    // Stored out of order: single choice first (twice), then true/false, single choice again,
    // multiple choice, the answer question.
    addPaper(db(), {"P1", "期末考试"});
    addQuestion(db(), "P1", "000002", "1", 5, 0);
    addQuestion(db(), "P1", "000001", "1", 2.5, 0, "");
    addQuestion(db(), "P1", "000001", "3", 1, 1);
    addQuestion(db(), "P1", "000003", "3", 1, 1);
    addQuestion(db(), "P1", "000003", "1", 5, 2);
    addQuestion(db(), "P1", "000001", "2", 3, 3);
    addQuestion(db(), "P1", "000001", "6", 10, 4);
    db().CloseConnection();

    m_preview.setTestpaperNo("P1");
    m_preview.DataSource();
    QList<QPair<int, int>> steps;
    Prompt::Recorder prompts;
    ASSERT_TRUE(m_preview.PreviewTestPaper([&](int v, int max) { steps << qMakePair(v, max); }));
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(steps.size(), 7);
    // Each question once, each type and each picture once.
    EXPECT_EQ(m_source->questionReads, 7);
    EXPECT_EQ(m_source->typeReads, 4);
    EXPECT_EQ(m_source->pictureReads,
              QStringList({"SingleC000002.png", "Answer_QestionText000001.png", "Answer_Answer000001.png"}));
    EXPECT_EQ(steps.first(), qMakePair(0, 7));
    EXPECT_EQ(steps.last(), qMakePair(6, 7));

    using K = PaperPreviewRow;
    struct Expected {
        K::Kind kind;
        const char *number;   // column 0
        const char *cell1;    // column 1 (the heading, question line or label)
        const char *rowData;
    };
    const Expected expected[] = {
        {K::Heading, "", "单选题", ""},
        {K::QuestionLine, "1", "一加一等于几？   (2.5)分", "|1|000001"},
        {K::Choices, "", "", ""},
        {K::AnswerLabel, "", "答案：", ""},
        {K::Answer, "", "", ""},
        {K::Heading, "", "", ""},   // same type again: an empty heading row
        {K::QuestionLine, "2", "哪个是偶数？   (5)分", "0002|1|000002"},
        {K::Choices, "", "", ""},
        {K::AnswerLabel, "", "答案：", ""},
        {K::Answer, "", "", ""},
        {K::Heading, "", "是非题", ""},
        {K::QuestionLine, "3", "地球是圆的。   (1)分", "0002|3|000001"},
        {K::AnswerLabel, "", "答案：", ""},
        {K::Answer, "", "", ""},
        {K::Heading, "", "", ""},
        {K::QuestionLine, "4", "今天星期几。   (1)分", "0002|3|000003"},
        {K::AnswerLabel, "", "答案：", ""},
        {K::Answer, "", "", ""},
        {K::Heading, "", "单选题", ""},   // a type that comes back gets its heading again
        {K::QuestionLine, "5", "三的倍数？   (5)分", "0002|1|000003"},
        {K::Choices, "", "", ""},
        {K::AnswerLabel, "", "答案：", ""},
        {K::Answer, "", "", ""},
        {K::Heading, "", "多选题", ""},
        {K::QuestionLine, "6", "哪些是质数？   (3)分", "0002|2|000001"},
        {K::Choices, "", "", ""},
        {K::AnswerLabel, "", "答案：", ""},
        {K::Answer, "", "", ""},
        {K::Heading, "", "问答题", ""},
        {K::QuestionLine, "7", " ", "0002|6|000001"},
        {K::AnswerLabel, "", "答案：", ""},
        {K::Answer, "", "〔图片缺失〕", ""},
    };
    const QList<PaperPreviewRow> &rows = m_preview.layout();
    ASSERT_EQ(rows.size(), int(std::size(expected)));
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const PaperPreviewRow &r = rows.at(i);
        EXPECT_EQ(r.kind, expected[i].kind);
        EXPECT_EQ(r.cells[0].text, QString::fromUtf8(expected[i].number));
        EXPECT_EQ(r.cells[1].text, QString::fromUtf8(expected[i].cell1));
        EXPECT_EQ(r.rowData, QString::fromUtf8(expected[i].rowData));
        EXPECT_EQ(r.merged, r.kind != K::Choices);
        if (r.kind == K::Heading) {
            EXPECT_EQ(r.bold, !r.cells[1].text.isEmpty());
            EXPECT_EQ(r.cells[13].text, r.cells[1].text);
        }
    }

    // Choices: letters in the even columns, A to E for single choice, A to F for multiple choice;
    // a choice picture stands in the choice's column and sets the row's height.
    auto choiceTexts = [](const PaperPreviewRow &r) {
        QStringList out;
        for (int c = 2; c < 14; ++c)
            out << r.cells[c].text;
        return out.join(',');
    };
    EXPECT_EQ(choiceTexts(rows[2]), "A,甲,B,乙,C,丙,D,丁,E,,,");
    EXPECT_EQ(choiceTexts(rows[25]), "A,2,B,3,C,4,D,5,E,6,F,7");
    EXPECT_TRUE(rows[7].cells[7].hasPicture());
    EXPECT_EQ(rows[7].cells[7].picture.height(), 60);
    EXPECT_EQ(rows[7].heightTwips, clsTestPaperPreview::pictureRowHeight(rows[7].cells[7].picture));
    EXPECT_EQ(rows[2].heightTwips, 0);

    // Answers: the text from column 2 on; true/false as words; an answer that is no truth value
    // and a picture that is nowhere show placeholders.
    EXPECT_EQ(rows[4].cells[1].text, "");
    EXPECT_EQ(rows[4].cells[2].text, "B");
    EXPECT_EQ(rows[13].cells[2].text, "正确");
    EXPECT_EQ(rows[17].cells[13].text, "〔答案无法识别〕");
    EXPECT_EQ(rows[27].cells[2].text, "ABDF");
    EXPECT_FALSE(rows[31].cells[1].hasPicture());

    // A question picture fills columns 1 to 13 and sets the height: half its height in
    // hundredths of a millimetre (80 pixels at 96 dpi: 2117, so 1058 twips).
    const PaperPreviewRow &pictureLine = rows[29];
    for (int c = 1; c < 14; ++c)
        EXPECT_TRUE(pictureLine.cells[c].hasPicture()) << c;
    EXPECT_EQ(pictureLine.heightTwips, 1058);
    EXPECT_FALSE(pictureLine.bold);
    EXPECT_TRUE(rows[1].bold);
    EXPECT_TRUE(rows[1].windowBackground);
}

TEST_P(PaperPreviewTest, AMissingTypeStopsThereAndAnEmptyPaperChangesNothing)
{
    single("000001", "第一题", "A");
    addPaper(db(), {"P2", "单元测验"});
    addQuestion(db(), "P2", "000001", "1", 2, 0);
    addQuestion(db(), "P2", "000009", "11", 2, 1);   // a type that does not exist
    addQuestion(db(), "P2", "000002", "1", 2, 2);
    // A type whose table name was changed to something else than a question table: a rich-part
    // table is none either.
    m_source->types["4"].tableName = "t_User";
    m_source->types["5"].tableName = "t_ReadQuestion";
    addPaper(db(), {"P3", "被改过的题型"});
    addQuestion(db(), "P3", "000001", "4", 2, 0);
    addPaper(db(), {"P4", "阅读"});
    addQuestion(db(), "P4", "000001", "5", 2, 0);
    db().CloseConnection();

    Prompt::Recorder prompts;
    m_preview.setTestpaperNo("P2");
    m_preview.DataSource();
    EXPECT_FALSE(m_preview.PreviewTestPaper());
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().first().text, modLanguage::GetMessageText("frmTestPaperPreview", "SystemInfodeleted"));
    EXPECT_EQ(prompts.requests().first().icon, Prompt::Icon::Critical);
    ASSERT_EQ(m_preview.layout().size(), 5) << "the question before the missing type stays";
    EXPECT_EQ(m_preview.layout()[1].cells[1].text, "第一题   (2)分");

    prompts.clear();
    m_preview.setTestpaperNo("P3");
    m_preview.DataSource();
    EXPECT_FALSE(m_preview.PreviewTestPaper());
    EXPECT_EQ(prompts.requests().size(), 1) << "a table name outside the question tables is never read";
    EXPECT_TRUE(m_preview.layout().isEmpty());
    m_preview.setTestpaperNo("P4");
    m_preview.DataSource();
    EXPECT_FALSE(m_preview.PreviewTestPaper());
    EXPECT_EQ(prompts.requests().size(), 2);
    EXPECT_EQ(m_source->questionReads, 1) << "only the first paper's first question was read";

    m_preview.setTestpaperNo("P1");   // no such paper
    m_preview.DataSource();
    EXPECT_EQ(m_preview.rows()->recordCount(), 0);
    EXPECT_FALSE(m_preview.PreviewTestPaper());
}

TEST(PaperPreviewScore, ScoresAreWrittenInTheirShortestForm)
{
    const struct {
        QVariant stored;
        const char *shown;
    } cases[] = {{5.0, "5"}, {2.5, "2.5"}, {QStringLiteral("2.50"), "2.5"}, {QStringLiteral("7分"), "7"},
                 {QStringLiteral("分"), "0"}, {QVariant(), "0"}, {0.1, "0.1"}};
    for (const auto &c : cases)
        EXPECT_EQ(clsTestPaperPreview::scoreText(c.stored), QString::fromUtf8(c.shown)) << c.stored.toString().toStdString();
}

} // namespace

QUORIN_BOTH_ENGINES(PaperPreviewTest);
