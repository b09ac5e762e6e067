// The paper preview through the database on both engines: questions of several types saved by the
// question record (rich parts with a formula and pictures among them), a paper over them, and the
// layout read from the question tables and the picture store.
#include "AppContext.h"
#include "BankSchemas.h"
#include "BankTestKit.h"
#include "Formula.h"
#include "PaperFixtures.h"
#include "PictureStore.h"
#include "Prompt.h"
#include "QuestionRecordKit.h"
#include "RtfWriter.h"
#include "TestDatabase.h"
#include "TextHelpers.h"
#include "clsQuestion.h"
#include "clsTestPaperPreview.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSqlQuery>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>

using namespace PaperFixtures;
using QuestionTables::Buffer;

namespace {

// Saves real questions through clsQuestion, puts five of them on paper P1 and compares the
// preview's layout with what the question and picture tables hold. Content travels from the global
// g_QuestionParts buffers through SaveRecord into the database; the fixture keeps the question
// numbers, by which tests look up the stored picture names. savePaper has to run before preview,
// which lays out P1. The column and picture helpers open and close the one shared connection
// themselves.
const QString kLibrary = QStringLiteral("0001");

// A rich part with words and a formula.
QString formulaRtf(const QString &words, const QString &formula)
{
    // The words go in first and the formula follows at the cursor, so both end up in one rich
    // part. Latin-1 maps each byte to one character, which suits RTF because it writes other
    // characters as escapes.
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(words);
    richtext::insertFormula(cursor, formula);
    return QString::fromLatin1(richtext::writeRtf(doc));
}

// Finds the built-in type by its number, which starts at 1 for single choice. An unknown number
// gives an empty string, the same text as a repeated heading, so a wrong number here would not
// announce itself.
QString typeName(int no)
{
    for (const BuiltInQuestionType &t : builtInQuestionTypes())
        if (t.no == no)
            return t.name;
    return {};
}

class PaperPreviewStoreTest : public EngineTest {
protected:
    void SetUp() override
    {
        startChineseTexts();
        registerBankSchemas();
        EngineTest::SetUp();
        // Taken before logInAs replaces the login, so that TearDown can restore it.
        m_savedUser = SavedLogin();
        logInAs(QStringLiteral("zhang"), QStringLiteral("000002"), 3);
        g_QuestionParts.clearAll();
        ASSERT_EQ(db().OpenConnection(), QString());
        // Number and login name match those given to logInAs above, so the logged-in teacher also
        // exists as a row.
        db().exec("INSERT INTO t_User (UserNo, LoginName, UserName) VALUES ('000002', 'zhang', '张老师')");
        db().CloseConnection();
        addAllTypesLibrary(database(), kLibrary);
    }
    void TearDown() override
    {
        // The buffers are global and outlive the fixture; parts left in them would be visible to
        // the next test.
        g_QuestionParts.clearAll();
        m_savedUser.restore();
        EngineTest::TearDown();
        endChineseTexts();
    }
    clsConnection &db() { return database().connection(); }

    // Saves a new question of the type (index 0 to 9) in the test library with the parts and
    // settings `fill` gives it; returns its number.
    QString save(int typeIndex, const std::function<void(clsQuestion &)> &fill)
    {
        // typeIndex counts from 0 while stored type numbers count from 1: save(7) creates the
        // calculation that savePaper lists under type "8".
        clsQuestion q;
        startNewQuestion(q, typeIndex, kLibrary);
        // Clearing has to come before fill. Without it, parts of the previously saved question,
        // such as its choices, could be stored with this one; after fill it would wipe the new
        // content.
        g_QuestionParts.clearAll();
        fill(q);
        Prompt::Recorder prompts;
        // A failed save is reported together with the prompts it raised, but the function still
        // returns a number, so later failures may only be consequences.
        EXPECT_TRUE(q.SaveRecord()) << prompts.texts().join('|').toStdString();
        return q.questionno();
    }

    // The stored row's column and the stored picture it names.
    QString column(const QString &table, const QString &no, const QString &name)
    {
        db().OpenConnection();
        // Placeholders bind values, not identifiers, so the column and table names are put into
        // the text and must be fixed names from the test. Only the question number is bound.
        QSqlQuery q = db().exec(QStringLiteral("SELECT %1 FROM %2 WHERE QuestionNo = ?").arg(name, table), {no});
        // The value is copied out before the connection closes. A missing row gives the same empty
        // string as an empty column, which is why callers assert on the picture names they need.
        const QString value = q.next() ? NzText(q.value(0)) : QString();
        db().CloseConnection();
        return value;
    }
    QImage storedPicture(const QString &name)
    {
        db().OpenConnection();
        QSqlQuery q = db().exec("SELECT PictureData FROM t_AllPicture WHERE PictureName = ?", {name});
        // No row, or data that cannot be decoded, gives a null image.
        const QImage image = q.next() ? QImage::fromData(q.value(0).toByteArray()) : QImage();
        db().CloseConnection();
        return image;
    }

    // Five questions saved through the record and a paper over them, in this order: single
    // choice (choice C a picture), true/false, calculation (its text a formula), answer question
    // (its answer a picture), multiple choice.
    void savePaper()
    {
        // Parts set through PlainText are laid out as text. Choice C gets only RtfText, and the
        // test later finds it as a picture name in ChoiceCPicture.
        m_single = save(0, [](clsQuestion &q) {
            g_QuestionParts.QuestionText().PlainText = QStringLiteral("一加一等于几？");
            g_QuestionParts[Buffer::SingleA].PlainText = QStringLiteral("1");
            g_QuestionParts[Buffer::SingleB].PlainText = QStringLiteral("2");
            g_QuestionParts[Buffer::SingleC].RtfText = pictureRtf(QString(), qRgb(200, 30, 30), 40, 30);
            g_QuestionParts[Buffer::SingleD].PlainText = QStringLiteral("4");
            q.setChoiceCount(4);
            q.setAnswer(QStringLiteral("B"));
        });
        // True/false takes its answer from YesNoAnswer and not from setAnswer; the preview shows
        // it as a word.
        m_yesNo = save(2, [](clsQuestion &q) {
            g_QuestionParts.QuestionText().PlainText = QStringLiteral("地球是圆的。");
            q.YesNoAnswer = true;
        });
        // Words and formula share one rich part, so the whole question text becomes a single
        // picture, words included.
        m_calculate = save(7, [](clsQuestion &) {
            g_QuestionParts.QuestionText().RtfText = formulaRtf(QStringLiteral("求值："), QStringLiteral("x^2 + \\frac{1}{2}"));
            g_QuestionParts[Buffer::Answer].PlainText = QStringLiteral("x = 3");
        });
        m_answer = save(5, [](clsQuestion &) {
            g_QuestionParts.QuestionText().PlainText = QStringLiteral("简述理由。");
            g_QuestionParts[Buffer::Answer].RtfText = pictureRtf(QStringLiteral("见图"), qRgb(30, 30, 200), 60, 20);
        });
        m_multi = save(1, [](clsQuestion &q) {
            g_QuestionParts.QuestionText().PlainText = QStringLiteral("哪些是质数？");
            const Buffer choices[] = {Buffer::MultiA, Buffer::MultiB, Buffer::MultiC,
                                      Buffer::MultiD, Buffer::MultiE, Buffer::MultiF};
            const char *texts[] = {"2", "3", "4", "5", "6", "7"};
            for (int i = 0; i < 6; ++i)
                g_QuestionParts[choices[i]].PlainText = QString::fromLatin1(texts[i]);
            q.setChoiceCount(6);
            // The commas are part of the stored answer, and the preview is expected to show them
            // unchanged.
            q.setAnswer(QStringLiteral("A,B,D,F"));
        });
        ASSERT_EQ(db().OpenConnection(), QString());
        addPaper(db(), {"P1", "期中考试"});
        // The number before the library is the order index, 0 to 4. It fixes the sequence of the
        // types on the paper, and with it all the row indexes used in the tests.
        addQuestion(db(), "P1", m_single, "1", 2.5, 0, kLibrary);
        addQuestion(db(), "P1", m_yesNo, "3", 1, 1, kLibrary);
        addQuestion(db(), "P1", m_calculate, "8", 5, 2, kLibrary);
        addQuestion(db(), "P1", m_answer, "6", 10, 3, kLibrary);
        addQuestion(db(), "P1", m_multi, "2", 3, 4, kLibrary);
        db().CloseConnection();
        // The save left drawn pictures in the cache folder: the preview reads them from the store.
        QDir(AppContext::path(QStringLiteral("SysImage/"))).removeRecursively();
    }

    bool preview()
    {
        // A new object for each call, so no rows of an earlier layout can remain. It also destroys
        // the previous preview: a reference taken from layout() must not be used after calling
        // this again.
        m_preview = std::make_unique<clsTestPaperPreview>();
        m_preview->setTestpaperNo(QStringLiteral("P1"));
        m_preview->DataSource();
        const bool laidOut = m_preview->PreviewTestPaper();
        // Checked whether or not the layout succeeded, so a preview that stops early may not leave
        // a transaction open either.
        EXPECT_FALSE(db().inTransaction());
        return laidOut;
    }

    // Filled by savePaper and empty until then.
    QString m_single, m_yesNo, m_calculate, m_answer, m_multi;
    std::unique_ptr<clsTestPaperPreview> m_preview;
    SavedLogin m_savedUser;
};

TEST_P(PaperPreviewStoreTest, SavedQuestionsAreLaidOutWithTheirStoredPictures)
{
    savePaper();
    // The names are read back from the rows because they are settled during saving; the test does
    // not assume a pattern for them.
    const QString choicePicture = column("t_WebSingletonQuestion", m_single, "ChoiceCPicture");
    const QString formulaPicture = column("t_WebCalculateQuestion", m_calculate, "QuestionPicture");
    const QString answerPicture = column("t_WebAnswerQuestion", m_answer, "AnswerPicture");
    ASSERT_FALSE(choicePicture.isEmpty());
    ASSERT_FALSE(formulaPicture.isEmpty());
    ASSERT_FALSE(answerPicture.isEmpty());
    // An answer stored as a picture leaves the text column empty.
    EXPECT_EQ(column("t_WebAnswerQuestion", m_answer, "Answer"), QString());

    Prompt::Recorder prompts;
    ASSERT_TRUE(preview());
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();

    using K = PaperPreviewRow;
    // Holds QString, since the question numbers in rowData are known only at run time.
    struct Expected {
        K::Kind kind;
        QString number;
        QString cell1;
        QString rowData;
    };
    const QString lib = kLibrary;
    // Choice types take five rows and the others four, as they have no choices row: 5 + 4 + 4 + 4
    // + 5 = 22. The questions therefore start at rows 0, 5, 9, 13 and 17. A question line shown as
    // a picture has a blank text without its score.
    const QList<Expected> expected = {
        {K::Heading, "", typeName(1), ""},
        {K::QuestionLine, "1", "一加一等于几？   (2.5)分", lib + "|1|" + m_single},
        {K::Choices, "", "", ""},
        {K::AnswerLabel, "", "答案：", ""},
        {K::Answer, "", "", ""},
        {K::Heading, "", typeName(3), ""},
        {K::QuestionLine, "2", "地球是圆的。   (1)分", lib + "|3|" + m_yesNo},
        {K::AnswerLabel, "", "答案：", ""},
        {K::Answer, "", "", ""},
        {K::Heading, "", typeName(8), ""},
        {K::QuestionLine, "3", " ", lib + "|8|" + m_calculate},
        {K::AnswerLabel, "", "答案：", ""},
        {K::Answer, "", "", ""},
        {K::Heading, "", typeName(6), ""},
        {K::QuestionLine, "4", "简述理由。   (10)分", lib + "|6|" + m_answer},
        {K::AnswerLabel, "", "答案：", ""},
        {K::Answer, "", " ", ""},
        {K::Heading, "", typeName(2), ""},
        {K::QuestionLine, "5", "哪些是质数？   (3)分", lib + "|2|" + m_multi},
        {K::Choices, "", "", ""},
        {K::AnswerLabel, "", "答案：", ""},
        {K::Answer, "", "", ""},
    };
    const QList<PaperPreviewRow> &rows = m_preview->layout();
    // Must stop the test on a mismatch, because the checks below index rows directly, up to row
    // 21.
    ASSERT_EQ(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].kind, expected[i].kind);
        EXPECT_EQ(rows[i].cells[0].text, expected[i].number);
        EXPECT_EQ(rows[i].cells[1].text, expected[i].cell1);
        EXPECT_EQ(rows[i].rowData, expected[i].rowData);
    }

    // The single choice: texts, and the stored picture of choice C in its column, the row as high
    // as the picture needs.
    const PaperPreviewRow &singleChoices = rows[2];
    // Each choice takes two columns, letter then content, from column 2 on: A's content is in 3,
    // B's in 5, C's in 7 and D's in 9.
    EXPECT_EQ(singleChoices.cells[3].text, "1");
    EXPECT_EQ(singleChoices.cells[5].text, "2");
    EXPECT_EQ(singleChoices.cells[9].text, "4");
    ASSERT_TRUE(singleChoices.cells[7].hasPicture());
    EXPECT_EQ(singleChoices.cells[7].picture, storedPicture(choicePicture));
    EXPECT_EQ(singleChoices.heightTwips, clsTestPaperPreview::pictureRowHeight(singleChoices.cells[7].picture));
    EXPECT_EQ(rows[4].cells[2].text, "B");
    EXPECT_EQ(rows[8].cells[2].text, "正确");

    // The calculation: the formula's stored picture fills the question line.
    const QImage formula = storedPicture(formulaPicture);
    // Two null images compare equal, so without this check the loop below would also pass if
    // neither side had a picture.
    ASSERT_FALSE(formula.isNull());
    for (int c = 1; c < 14; ++c)
        EXPECT_EQ(rows[10].cells[c].picture, formula) << c;
    EXPECT_EQ(rows[10].heightTwips, clsTestPaperPreview::pictureRowHeight(formula));
    EXPECT_EQ(rows[12].cells[2].text, "x = 3");

    // The answer question's answer is its stored picture.
    EXPECT_EQ(rows[16].cells[1].picture, storedPicture(answerPicture));
    // Rules out the case where both images in the line above are null and so equal.
    EXPECT_GT(rows[16].heightTwips, 0);

    QStringList multiChoices;
    // Columns 2 to 13 hold six pairs of letter and content, which is exactly A to F.
    for (int c = 2; c < 14; ++c)
        multiChoices << rows[19].cells[c].text;
    EXPECT_EQ(multiChoices.join(','), "A,2,B,3,C,4,D,5,E,6,F,7");
    EXPECT_EQ(rows[21].cells[2].text, "A,B,D,F");

    // The pictures read from the store are in the cache folder again.
    for (const QString &name : {choicePicture, formulaPicture, answerPicture})
        EXPECT_TRUE(QFile::exists(clsAllPicture::cachePath(name))) << name.toStdString();
}

TEST_P(PaperPreviewStoreTest, ALostPictureShowsItsPlaceholderAndAChangedTypeTableIsNeverRead)
{
    savePaper();
    // The name is read before the deletion. Only the stored picture goes; the question row still
    // names it, and savePaper has already emptied the cache folder, so no copy is left to fall
    // back on.
    const QString formulaPicture = column("t_WebCalculateQuestion", m_calculate, "QuestionPicture");
    ASSERT_EQ(db().OpenConnection(), QString());
    db().exec("DELETE FROM t_AllPicture WHERE PictureName = ?", {formulaPicture});
    db().CloseConnection();

    Prompt::Recorder prompts;
    ASSERT_TRUE(preview());
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
    const QList<PaperPreviewRow> &rows = m_preview->layout();
    ASSERT_EQ(rows.size(), 22) << "the preview goes on after the lost picture";
    EXPECT_FALSE(rows[10].cells[1].hasPicture());
    EXPECT_EQ(rows[10].cells[1].text, "〔图片缺失〕");
    // A placeholder is text, so no picture height is set for the row.
    EXPECT_EQ(rows[10].heightTwips, 0);
    EXPECT_TRUE(rows[16].cells[1].hasPicture()) << "the other pictures still show";

    // A type whose table was changed to a table that holds no questions stops the preview there,
    // with the rows before it kept.
    ASSERT_EQ(db().OpenConnection(), QString());
    // Type 3 belongs to the second question, so the single choice ahead of it can still be laid
    // out.
    db().exec("UPDATE t_QuestionType SET TableName = 't_User' WHERE QuestionTypeNo = '3'");
    db().CloseConnection();
    EXPECT_FALSE(preview());
    // The same recorder was empty after the first preview, so this one prompt comes from the
    // second.
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().first().icon, Prompt::Icon::Critical);
    // Just the five rows of the single choice: the layout stops before adding a heading for the
    // changed type.
    EXPECT_EQ(m_preview->layout().size(), 5);
}

} // namespace

QUORIN_BOTH_ENGINES(PaperPreviewStoreTest);
