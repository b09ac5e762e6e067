// The question record on both engines: every type saved with plain and rich parts, read back
// exactly, modified, copied from a paper and deleted with its rich row and pictures; the library's
// type list, the numbering lock, the checks, the builder rule on deleting and failed saves that
// leave nothing behind.
#include "BankTestKit.h"
#include "FullServerDisk.h"
#include "MessageSource.h"
#include "Numbering.h"
#include "PictureStore.h"
#include "Prompt.h"
#include "QuestionBankFixture.h"
#include "QuestionBoxes.h"
#include "QuestionRecordKit.h"
#include "Formula.h"
#include "RichTextTestSupport.h"
#include "RtfWriter.h"
#include "ServerOutOfReach.h"
#include "TestDatabase.h"
#include "TextHelpers.h"
#include "clsQuestion.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSqlQuery>
#include <QTextCursor>
#include <QTextDocument>
#include <QTcpServer>

using QuestionTables::Buffer;

namespace {

// A part holding a picture, as the rich box writes it.
QString richPart(const QString &words, QRgb colour) { return pictureRtf(words, colour, 12, 8); }

class QuestionTest : public QuestionBankTest {
protected:
    QSqlQuery exec(const QString &sql, const QVariantList &params = {})
    {
        auto &c = database().connection();
        c.OpenConnection();
        QSqlQuery q = c.exec(sql, params);
        return q;
    }
    void done() { database().connection().CloseConnection(); }

    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q = exec(sql, params);
        QVariant v = q.next() ? q.value(0) : QVariant();
        done();
        return v;
    }
    int count(const QString &sql, const QVariantList &params = {}) { return scalar(sql, params).toInt(); }

    static QString cacheFile(const QString &name) { return clsAllPicture::cachePath(name); }

    // Lists the library's questions of the type and stands on the question of that number.
    static void listAndStandOn(clsQuestion &q, const QString &no)
    {
        q.DataSource(q.type().questionTable, QStringLiteral("*"), QString());
        RowSet *rs = q.rowSet();
        rs->moveFirst();
        for (int i = 0; i < rs->recordCount(); ++i, rs->moveNext())
            if (NzText(rs->value(QStringLiteral("QuestionNo"))) == no)
                return;
        ADD_FAILURE() << "question " << no.toStdString() << " not listed";
    }

    // A new question of the type in the test library, its parts from the buffers.
    static void startNew(clsQuestion &q, int typeIndex) { startNewQuestion(q, typeIndex, kLibrary); }
};

// The parts of a type as they are saved: the question text plain with blanks around it, the
// explanation and the type's last part rich, the parts between plain (one reading "Not Found").
struct SavedParts {
    QMap<Buffer, QuestionPartBuffer> parts;
};

SavedParts fillParts(const QuestionTables::TypeTables &t)
{
    SavedParts s;
    for (int i = 0; i < t.parts.size(); ++i) {
        const QuestionTables::Part &p = t.parts[i];
        QuestionPartBuffer b;
        if (i == 0)
            b.PlainText = QStringLiteral("  下列哪个数是质数？\r\n  ");
        else if (i == 1 || i == t.parts.size() - 1)
            b.RtfText = richPart(QStringLiteral("part %1 of type %2").arg(i).arg(t.typeNo), qRgb(20 * i, 100, 200));
        else if (i == 2)
            b.PlainText = QStringLiteral("Not Found");
        else
            b.PlainText = QStringLiteral("选项%1").arg(i);
        g_QuestionParts.of(p) = b;
        s.parts[p.buffer] = b;
    }
    return s;
}

TEST_P(QuestionTest, EveryTypeSavesReadsModifiesCopiesAndDeletesItsQuestions)
{
    Prompt::Recorder prompts;
    for (int typeIndex = 0; typeIndex < QuestionTables::TypeCount; ++typeIndex) {
        clsQuestion q;
        startNew(q, typeIndex);
        const QuestionTables::TypeTables &t = q.type();
        SCOPED_TRACE(t.questionTable.toStdString());

        // --- a new question ---
        const SavedParts saved = fillParts(t);
        q.setRemark(QStringLiteral("期中"));
        q.setDefaultScore(2.5);
        q.setDegree(3);
        q.setContentKind(QStringLiteral("质数"));
        if (t.typeNo == 1)
            q.setAnswer(QStringLiteral("C"));
        if (t.typeNo == 2)
            q.setAnswer(QStringLiteral("A,C,D"));
        q.YesNoAnswer = true;
        q.setChoiceCount(t.hasChoices ? 2 : 0);
        const QString guid = q.GUID();
        ASSERT_FALSE(guid.isEmpty());
        ASSERT_TRUE(q.SaveRecord()) << prompts.texts().join('|').toStdString();
        EXPECT_FALSE(q.g_blnNewRecord);
        const QString no = q.questionno();
        EXPECT_EQ(no, QStringLiteral("000001"));

        // Stored by the rules: plain parts as typed, rich parts as picture plus RTF.
        QSqlQuery row = exec(QStringLiteral("SELECT * FROM %1 WHERE QuestionNo=?").arg(t.questionTable), {no});
        ASSERT_TRUE(row.next());
        QSqlQuery rich = exec(QStringLiteral("SELECT * FROM %1 WHERE QuestionNo=?").arg(t.richTable), {no});
        ASSERT_TRUE(rich.next());
        EXPECT_EQ(rich.value(QStringLiteral("GuID")).toString(), guid);
        EXPECT_EQ(row.value(QStringLiteral("GuId")).toString(), guid);
        EXPECT_EQ(row.value(QStringLiteral("Builder")).toString(), QStringLiteral("000002"));
        QStringList pictures;
        for (const QuestionTables::Part &p : t.parts) {
            const QuestionPartBuffer &b = saved.parts[p.buffer];
            if (b.isRich()) {
                const QString picture = p.stem + no + QStringLiteral(".bmp");
                EXPECT_EQ(row.value(p.textColumn).toString(), QString()) << p.textColumn.toStdString();
                EXPECT_EQ(row.value(p.pictureColumn).toString(), picture);
                EXPECT_EQ(rich.value(p.textColumn).toString(), b.RtfText);
                EXPECT_FALSE(QImage(cacheFile(picture)).isNull()) << picture.toStdString();
                pictures << picture;
            } else {
                EXPECT_EQ(row.value(p.textColumn).toString(), b.PlainText);
                EXPECT_EQ(NzText(row.value(p.pictureColumn)), QString());
                EXPECT_EQ(NzText(rich.value(p.textColumn)), QString());
            }
        }
        const QString storedAnswer = t.typeNo == 1 ? "C" : t.typeNo == 2 ? "A,C,D" : t.typeNo == 3 ? "1" : "";
        EXPECT_EQ(NzText(row.value(QStringLiteral("Answer"))), storedAnswer);
        if (t.hasChoices) {
            EXPECT_EQ(row.value(QStringLiteral("ChoiceCount")).toInt(), 2);
        }
        done();
        for (const QString &picture : pictures)
            EXPECT_EQ(count("SELECT count(*) FROM t_AllPicture WHERE PictureName=?", {picture}), 1);

        // --- read back equal ---
        g_QuestionParts.clearAll();
        q.g_blnNewRecord = false;
        listAndStandOn(q, no);
        q.ReadRecord();
        for (const QuestionTables::Part &p : t.parts) {
            EXPECT_EQ(g_QuestionParts.of(p).PlainText, saved.parts[p.buffer].PlainText) << p.textColumn.toStdString();
            EXPECT_EQ(g_QuestionParts.of(p).RtfText, saved.parts[p.buffer].RtfText) << p.textColumn.toStdString();
        }
        EXPECT_EQ(q.GUID(), guid);
        EXPECT_EQ(q.BuilderName(), QStringLiteral("zhang"));
        EXPECT_EQ(q.Remark(), QStringLiteral("期中"));
        EXPECT_DOUBLE_EQ(q.DefaultScore(), 2.5);
        EXPECT_EQ(q.Degree(), 3);
        EXPECT_EQ(q.BuildDate(), QDate::currentDate());
        if (t.typeNo == 3) {
            EXPECT_TRUE(q.YesNoAnswer);
        }
        if (t.hasChoices) {
            EXPECT_EQ(q.Answer(), storedAnswer);
        }

        // --- modified: the explanation turns plain; its picture leaves the store and the cache ---
        // (a yes/no question, whose explanation is its last part, gets a rich question text)
        const QuestionTables::Part &explain = t.parts[1];
        g_QuestionParts.of(explain) = {QStringLiteral("因为它只有两个因数"), QString(), QString()};
        const QuestionTables::Part &last = t.parts.size() > 2 ? t.parts.last() : t.parts.first();
        if (t.parts.size() == 2) {
            g_QuestionParts.of(last) = {QString(), richPart(QStringLiteral("对吗"), qRgb(5, 5, 5)), QString()};
            pictures << last.stem + no + QStringLiteral(".bmp");
        }
        const QString lastRtf = g_QuestionParts.of(last).RtfText;
        q.setRemark(QStringLiteral("期末"));
        ASSERT_TRUE(q.SaveRecord()) << prompts.texts().join('|').toStdString();
        const QString explainPicture = explain.stem + no + QStringLiteral(".bmp");
        EXPECT_EQ(scalar(QStringLiteral("SELECT ExplainText FROM %1 WHERE QuestionNo=?").arg(t.questionTable), {no}).toString(),
                  QStringLiteral("因为它只有两个因数"));
        EXPECT_EQ(NzText(scalar(QStringLiteral("SELECT ExplainPicture FROM %1 WHERE QuestionNo=?").arg(t.questionTable), {no})),
                  QString());
        EXPECT_EQ(NzText(scalar(QStringLiteral("SELECT ExplainText FROM %1 WHERE QuestionNo=?").arg(t.richTable), {no})),
                  QString());
        EXPECT_EQ(count("SELECT count(*) FROM t_AllPicture WHERE PictureName=?", {explainPicture}), 0);
        EXPECT_FALSE(QFile::exists(cacheFile(explainPicture)));
        pictures.removeAll(explainPicture);
        // The rich part saved unchanged keeps its row, its GUID and its one stored picture.
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1").arg(t.richTable)), 1);
        EXPECT_EQ(scalar(QStringLiteral("SELECT GuID FROM %1").arg(t.richTable)).toString(), guid);
        EXPECT_EQ(count("SELECT count(*) FROM t_AllPicture"), pictures.size());

        // --- copied from a paper: a new number and GUID, the paper re-pointed, the original kept ---
        exec("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, ParentNode) VALUES ('P1', ?, ?, ?)",
             {no, QString::number(t.typeNo), kLibrary});
        done();
        q.copyFromPaper = {no, QStringLiteral("P1"), kLibrary, QString::number(t.typeNo)};
        listAndStandOn(q, no);
        q.ReadRecord();
        q.g_blnNewRecord = true;
        ASSERT_TRUE(q.SaveRecord()) << prompts.texts().join('|').toStdString();
        const QString copyNo = q.questionno();
        EXPECT_EQ(copyNo, QStringLiteral("000002"));
        EXPECT_NE(q.GUID(), guid);
        EXPECT_EQ(q.copyFromPaper.questionNo, copyNo);
        EXPECT_TRUE(q.copyFromPaper.testPaperNo.isEmpty());
        EXPECT_EQ(scalar("SELECT QuestionNo FROM t_TestPaperDetail WHERE TestPaperNo='P1'").toString(), copyNo);
        EXPECT_EQ(scalar(QStringLiteral("SELECT Remark FROM %1 WHERE QuestionNo=?").arg(t.questionTable), {no}).toString(),
                  QStringLiteral("期末"));
        const QString copyPicture = last.stem + copyNo + QStringLiteral(".bmp");
        EXPECT_EQ(scalar(QStringLiteral("SELECT %1 FROM %2 WHERE QuestionNo=?").arg(last.pictureColumn, t.questionTable),
                         {copyNo})
                      .toString(),
                  copyPicture);
        EXPECT_EQ(scalar(QStringLiteral("SELECT %1 FROM %2 WHERE QuestionNo=?").arg(last.textColumn, t.richTable), {copyNo})
                      .toString(),
                  lastRtf);
        EXPECT_EQ(count("SELECT count(*) FROM t_AllPicture WHERE PictureName=?", {copyPicture}), 1);

        // --- deleted: refused while a paper uses it, then gone with its rich row and pictures ---
        listAndStandOn(q, copyNo);
        prompts.clear();
        EXPECT_FALSE(q.DeleteRecord());
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("该试题已出过卷,删除后可能导致考试的分析不正确!")});
        exec("DELETE FROM t_TestPaperDetail");
        done();
        for (const QString &victim : {copyNo, no}) {
            listAndStandOn(q, victim);
            prompts.answer(Prompt::Yes);
            ASSERT_TRUE(q.DeleteRecord()) << prompts.texts().join('|').toStdString();
        }
        EXPECT_EQ(q.recordCount(), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1").arg(t.questionTable)), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1").arg(t.richTable)), 0);
        EXPECT_EQ(count("SELECT count(*) FROM t_AllPicture"), 0);
        for (const QString &picture : pictures + QStringList{copyPicture})
            EXPECT_FALSE(QFile::exists(cacheFile(picture))) << picture.toStdString();
        prompts.clear();
    }
}

TEST_P(QuestionTest, AllPlainAgainRemovesTheRichRowAndEveryPicture)
{
    Prompt::Recorder prompts;
    clsQuestion q;
    startNew(q, 7);   // calculation: its answer shares the buffer of the short-answer type
    g_QuestionParts.QuestionText().PlainText = QStringLiteral("计算 1+1");
    g_QuestionParts[Buffer::Answer].RtfText = richPart(QStringLiteral("2"), qRgb(1, 2, 3));
    ASSERT_TRUE(q.SaveRecord());
    EXPECT_EQ(scalar("SELECT AnswerPicture FROM t_WebCalculateQuestion").toString(), QStringLiteral("Calculate_Answer000001.bmp"));

    g_QuestionParts[Buffer::Answer] = {QStringLiteral("2"), QString(), QString()};
    ASSERT_TRUE(q.SaveRecord());
    EXPECT_EQ(count("SELECT count(*) FROM t_CalculateQuestion"), 0);
    EXPECT_EQ(NzText(scalar("SELECT AnswerPicture FROM t_WebCalculateQuestion")), QString());
    EXPECT_EQ(scalar("SELECT Answer FROM t_WebCalculateQuestion").toString(), QStringLiteral("2"));
    EXPECT_EQ(count("SELECT count(*) FROM t_AllPicture"), 0);
    EXPECT_FALSE(QFile::exists(cacheFile(QStringLiteral("Calculate_Answer000001.bmp"))));
}

TEST_P(QuestionTest, TheListShowsTheWordsAndFormulasOfARichStem)
{
    // A stem of text and a formula is stored rich (its text column empty): the list shows its
    // words and the formula's source all the same, and a plain stem its text.
    Prompt::Recorder prompts;
    const auto stem = [](const QString &before, const QString &formula, const QString &after) {
        QTextDocument doc;
        QTextCursor cursor(&doc);
        cursor.insertText(before);
        richtext::insertFormula(cursor, formula);
        cursor.insertText(after);
        return QString::fromLatin1(richtext::writeRtf(doc));
    };
    clsQuestion q;
    startNew(q, 7);
    g_QuestionParts.QuestionText().RtfText = stem(QStringLiteral("计算:"), QStringLiteral("x^{2}+1"), QStringLiteral("的值"));
    ASSERT_TRUE(q.SaveRecord()) << prompts.texts().join('|').toStdString();
    const QString rich = q.questionno();
    startNew(q, 7);
    g_QuestionParts.QuestionText().PlainText = QStringLiteral("计算 1+1");
    g_QuestionParts.QuestionText().RtfText.clear();
    ASSERT_TRUE(q.SaveRecord());
    EXPECT_EQ(NzText(scalar("SELECT QuestionText FROM t_WebCalculateQuestion WHERE QuestionNo=?", {rich})), QString())
        << "the stored rule holds: a rich stem's text column stays empty";

    const auto shown = [&](const QString &no) {
        listAndStandOn(q, no);
        return q.ListText(q.rowSet()->currentRow());
    };
    EXPECT_EQ(shown(rich), QStringLiteral("计算: x^{2}+1 的值"));
    EXPECT_EQ(shown(QStringLiteral("000002")), QStringLiteral("计算 1+1"));
    EXPECT_EQ(q.ListText(-1), QString());
    EXPECT_EQ(q.ListText(2), QString());

    // A changed stem shows its new words in the same list.
    q.g_blnNewRecord = false;
    listAndStandOn(q, rich);
    q.ReadRecord();
    g_QuestionParts.QuestionText().RtfText = stem(QStringLiteral("求"), QStringLiteral("\\sqrt{2}"), QString());
    ASSERT_TRUE(q.SaveRecord()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(q.ListText(q.rowSet()->currentRow()), QStringLiteral("求 \\sqrt{2}"));
}

TEST_P(QuestionTest, ALibraryWithoutTheTypeIsExtendedOnlyWhenTheUserAgrees)
{
    // ",10" holds type 10, not type 1.
    exec("UPDATE t_QuestionLibrary SET ContainQuestionType=',10'");
    done();
    Prompt::Recorder prompts;
    clsQuestion q;
    startNew(q, 0);
    g_QuestionParts.QuestionText().PlainText = QStringLiteral("题");

    prompts.answer(Prompt::No);
    EXPECT_FALSE(q.SaveRecord());
    EXPECT_TRUE(q.g_blnNewRecord);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.requests().at(0).text.startsWith(QStringLiteral("该题库不包含这种题型,想添加该题型吗?")));
    EXPECT_EQ(prompts.requests().at(0).title, QStringLiteral("系统警告"));
    EXPECT_EQ(scalar("SELECT ContainQuestionType FROM t_QuestionLibrary").toString(), QStringLiteral(",10"));
    EXPECT_EQ(count("SELECT count(*) FROM t_WebSingletonQuestion"), 0);

    prompts.answer(Prompt::Yes);
    EXPECT_TRUE(q.SaveRecord());
    EXPECT_EQ(scalar("SELECT ContainQuestionType FROM t_QuestionLibrary").toString(), QStringLiteral(",10,1"));
    EXPECT_EQ(count("SELECT count(*) FROM t_WebSingletonQuestion"), 1);

    // Now it holds the type: no question at the next save.
    prompts.clear();
    g_QuestionParts.QuestionText().PlainText = QStringLiteral("题二");
    EXPECT_TRUE(q.SaveRecord());
    EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_P(QuestionTest, RefusedLockSavesNothingAndTheRetryStillRepointsThePaper)
{
    Prompt::Recorder prompts;
    clsQuestion q;
    q.setLockWaitSeconds(1);
    startNew(q, 3);
    g_QuestionParts.QuestionText().PlainText = QStringLiteral("填空：___");
    g_QuestionParts[Buffer::FillEmpty].PlainText = QStringLiteral("答案");
    ASSERT_TRUE(q.SaveRecord());
    exec("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, ParentNode) VALUES ('P7', '000001', '4', ?)",
         {kLibrary});
    exec("UPDATE t_QuestionLibrary SET ContainQuestionType=',1'");
    done();

    q.copyFromPaper = {QStringLiteral("000001"), QStringLiteral("P7"), kLibrary, QStringLiteral("4")};
    listAndStandOn(q, QStringLiteral("000001"));
    q.ReadRecord();
    q.g_blnNewRecord = true;

    // Another workstation holds the numbering row.
    HeldNumberingRow held(database(), QStringLiteral("t_WebFillEmptyQuestion"));
    ASSERT_TRUE(held.held());

    prompts.clear();
    prompts.answer(Prompt::Yes);   // extend the library's types
    EXPECT_FALSE(q.SaveRecord());
    EXPECT_TRUE(q.g_blnNewRecord);
    EXPECT_EQ(q.copyFromPaper.testPaperNo, QStringLiteral("P7"));
    EXPECT_EQ(q.questionno(), QStringLiteral("000001"));
    EXPECT_EQ(prompts.texts().last(), Numbering::lockRecordFailText());

    held.release();
    EXPECT_EQ(scalar("SELECT ContainQuestionType FROM t_QuestionLibrary").toString(), QStringLiteral(",1"));
    EXPECT_EQ(count("SELECT count(*) FROM t_WebFillEmptyQuestion"), 1);
    EXPECT_EQ(q.recordCount(), 1);

    prompts.answer(Prompt::Yes);
    ASSERT_TRUE(q.SaveRecord()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(q.questionno(), QStringLiteral("000002"));
    EXPECT_EQ(scalar("SELECT QuestionNo FROM t_TestPaperDetail WHERE TestPaperNo='P7'").toString(), QStringLiteral("000002"));
    EXPECT_EQ(scalar("SELECT ContainQuestionType FROM t_QuestionLibrary").toString(), QStringLiteral(",1,4"));
    EXPECT_EQ(q.recordCount(), 2);
}

TEST_P(QuestionTest, AFailedSaveLeavesNoRowNoPictureAndReportsWhy)
{
    Prompt::Recorder prompts;
    clsQuestion q;
    startNew(q, 0);
    g_QuestionParts.QuestionText().RtfText = richPart(QStringLiteral("q"), qRgb(9, 9, 9));
    g_QuestionParts[Buffer::SingleA].PlainText = QString(4001, QChar(0x9898));   // wider than its column
    EXPECT_FALSE(q.SaveRecord());
    EXPECT_TRUE(q.g_blnNewRecord);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("题目内容太长,无法保存!")});
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_EQ(count("SELECT count(*) FROM t_WebSingletonQuestion"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM t_SingletonQuestion"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM t_AllPicture"), 0);
    EXPECT_EQ(scalar("SELECT MaximumCode FROM t_Sequence WHERE TableName='t_WebSingletonQuestion'").toInt(), 0);
    EXPECT_FALSE(QFile::exists(cacheFile(QStringLiteral("Singleton_QestionText000001.bmp"))));

    // The same record saves once the text fits; an update that fails says why as well.
    g_QuestionParts[Buffer::SingleA].PlainText = QStringLiteral("A");
    prompts.clear();
    ASSERT_TRUE(q.SaveRecord()) << prompts.texts().join('|').toStdString();
    const QByteArray picture = clsAllPicture::Image2Chunk(cacheFile(QStringLiteral("Singleton_QestionText000001.bmp")));
    ASSERT_FALSE(picture.isEmpty());
    g_QuestionParts.QuestionText().RtfText = richPart(QStringLiteral("changed"), qRgb(200, 9, 9));
    g_QuestionParts[Buffer::SingleB].PlainText = QString(4001, QChar(0x9898));
    EXPECT_FALSE(q.SaveRecord());
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("题目内容太长,无法保存!")});
    EXPECT_EQ(NzText(scalar("SELECT ChoiceBText FROM t_WebSingletonQuestion")), QString());
    // The picture drawn for the failed save is not left in the cache as if it were saved.
    const QString cached = cacheFile(QStringLiteral("Singleton_QestionText000001.bmp"));
    EXPECT_TRUE(!QFile::exists(cached) || clsAllPicture::Image2Chunk(cached) == picture);
    EXPECT_EQ(scalar("SELECT PictureData FROM t_AllPicture").toByteArray(), picture);
}

TEST_P(QuestionTest, ChecksStopTheSaveAtTheFirstFailureWithItsField)
{
    Prompt::Recorder prompts;
    clsQuestion q;
    startNew(q, 2);
    QDir().mkpath(AppContext::path(QStringLiteral("Audio")));
    QFile audio(AppContext::path(QStringLiteral("Audio/listen.wav")));
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write("RIFF");
    audio.close();

    struct Case {
        const char *library, *builder, *audio;
        const char *control;   // "" when every check passes
        const char *text;
    } cases[] = {
        {"", "zhang", "", "txtParentNode", "所属题库不能为空!"},
        {"初一数学", "  zhang ", "", "", ""},   // a library by its name; the builder trimmed
        {"0001", "", "", "txtBuilder", "建题者不能为空!"},
        {"0001", "wang", "", "txtBuilder", "建题者不存在!"},
        {"0001", "zhang", "nothere.wav", "txtAudio", "音频文件不存在!"},
        {"0001", "zhang", "C:\\Sounds\\listen.wav", "", ""},   // older data: found by its name
    };
    g_QuestionParts.QuestionText().PlainText = QStringLiteral("题目");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        prompts.clear();
        q.setParentNode(QString::fromUtf8(c.library));
        q.setBuilderName(QString::fromUtf8(c.builder));
        q.setAudioName(QString::fromUtf8(c.audio));
        const RecordBase::Validation v = q.ValidateData();
        EXPECT_EQ(v.ok, QByteArray(c.control).isEmpty());
        EXPECT_EQ(v.control, QString::fromUtf8(c.control));
        EXPECT_EQ(prompts.texts().join('|'), QString::fromUtf8(c.text));
        if (!v.ok) {
            EXPECT_EQ(prompts.requests().at(0).title, QStringLiteral("系统警告"));
        }
    }
    EXPECT_EQ(q.ParentNode(), kLibrary);
    EXPECT_EQ(q.builderNo(), QStringLiteral("000002"));

    // Last, the question text: blanks only are no text; a rich part (a formula, a picture) is one.
    for (const auto &[plain, rtf, refused] : {std::tuple{"", "", true}, std::tuple{" \t ", "", true},
                                              std::tuple{"", "{\\rtf1 {\\pict}}", false}, std::tuple{"x", "", false}}) {
        SCOPED_TRACE(plain);
        prompts.clear();
        g_QuestionParts.QuestionText().PlainText = QString::fromLatin1(plain);
        g_QuestionParts.QuestionText().RtfText = QString::fromLatin1(rtf);
        const RecordBase::Validation v = q.ValidateData();
        EXPECT_EQ(v.ok, !refused);
        EXPECT_EQ(v.control, refused ? QStringLiteral("rtxtQuestionText") : QString());
        EXPECT_EQ(prompts.texts().join('|'), refused ? QStringLiteral("题目内容不能为空,请输入文字、公式或图片!") : QString());
    }
    q.setParentNode(QStringLiteral("不存在的题库"));
    EXPECT_EQ(q.ParentNode(), QString());
}

TEST_P(QuestionTest, MediaFilesAreCopiedIntoTheProgramFolderAndAFailedSaveTakesItsCopyBack)
{
    Prompt::Recorder prompts;
    const QString outside = database().folder() + QStringLiteral("chosen/");
    QDir().mkpath(outside);
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(outside + QStringLiteral("song.wav"), "RIFF-song");
    write(outside + QStringLiteral("clip.avi"), "RIFF-clip");

    clsQuestion q;
    startNew(q, 6);
    g_QuestionParts.QuestionText().PlainText = QStringLiteral("听录音写作文");
    q.setAudioName(outside + QStringLiteral("song.wav"));
    ASSERT_TRUE(q.SaveRecord()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(scalar("SELECT ExplainAudio FROM t_WebCompositionQuestion").toString(), QStringLiteral("song.wav"));
    EXPECT_EQ(q.AudioName(), QStringLiteral("song.wav"));
    EXPECT_EQ(clsAllPicture::Image2Chunk(AppContext::path(QStringLiteral("Audio/song.wav"))), QByteArray("RIFF-song"));

    // Saved again: the copy is the file itself, nothing is copied or asked.
    prompts.clear();
    ASSERT_TRUE(q.SaveRecord());
    EXPECT_TRUE(prompts.requests().isEmpty());
    EXPECT_EQ(clsAllPicture::Image2Chunk(AppContext::path(QStringLiteral("Audio/song.wav"))), QByteArray("RIFF-song"));

    // A save that fails leaves no copy behind, and a file it replaced comes back.
    write(outside + QStringLiteral("song.wav"), "RIFF-other-song");
    startNew(q, 6);
    g_QuestionParts.QuestionText().PlainText = QString(4001, QChar(0x9898));
    q.setAudioName(outside + QStringLiteral("song.wav"));
    q.setVideoName(outside + QStringLiteral("clip.avi"));
    prompts.clear();
    prompts.answer(Prompt::Yes);   // replace the Audio folder's song.wav
    EXPECT_FALSE(q.SaveRecord());
    EXPECT_EQ(prompts.texts(), (QStringList{QStringLiteral("文件已经存在，是否要覆盖?"), QStringLiteral("题目内容太长,无法保存!")}));
    EXPECT_FALSE(QFile::exists(AppContext::path(QStringLiteral("Video/clip.avi"))));
    EXPECT_EQ(clsAllPicture::Image2Chunk(AppContext::path(QStringLiteral("Audio/song.wav"))), QByteArray("RIFF-song"));
    EXPECT_EQ(q.VideoName(), outside + QStringLiteral("clip.avi"));   // the retry copies again
    EXPECT_EQ(count("SELECT count(*) FROM t_WebCompositionQuestion"), 1);
}

TEST_P(QuestionTest, ATeacherDeletesOnlyHisOwnQuestions)
{
    Prompt::Recorder prompts;
    clsQuestion q;
    startNew(q, 5);
    g_QuestionParts.QuestionText().PlainText = QStringLiteral("张老师的题");
    ASSERT_TRUE(q.SaveRecord());

    logInAs(QStringLiteral("li"), QStringLiteral("000003"), 3);
    listAndStandOn(q, QStringLiteral("000001"));
    prompts.clear();
    EXPECT_FALSE(q.DeleteRecord());
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("只能删除自己建立的试题!")});
    EXPECT_EQ(count("SELECT count(*) FROM t_WebAnswerQuestion"), 1);

    // An administrator may; so may the builder himself (both are asked first).
    for (auto [name, no, level] : {std::tuple{"admin", "000009", 2}, std::tuple{"zhang", "000002", 3}}) {
        logInAs(QString::fromLatin1(name), QString::fromLatin1(no), level);
        prompts.clear();
        prompts.answer(Prompt::No);
        EXPECT_FALSE(q.DeleteRecord());
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("真的要删除该道题吗？")});
    }
    prompts.answer(Prompt::Yes);
    EXPECT_TRUE(q.DeleteRecord());
    EXPECT_EQ(count("SELECT count(*) FROM t_WebAnswerQuestion"), 0);
}

// Another workstation saves a paper holding the question while the delete asks the user: the delete
// looks at the papers again inside its own transaction and keeps the question.
TEST_P(QuestionTest, AQuestionPutInAPaperWhileTheDeleteAsksIsKept)
{
    Prompt::Recorder prompts;
    clsQuestion q;
    startNew(q, 5);
    g_QuestionParts.QuestionText().PlainText = QStringLiteral("要删的题");
    ASSERT_TRUE(q.SaveRecord());
    listAndStandOn(q, QStringLiteral("000001"));
    prompts.clear();
    prompts.answer(Prompt::Yes);
    const QString typeNo = QString::number(q.type().typeNo);
    prompts.onRequest = [this, typeNo](const Prompt::Request &r) {
        if (r.text == QStringLiteral("真的要删除该道题吗？"))
            execOnAnother(database(), "INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, ParentNode) "
                                      "VALUES ('P1', '000001', ?, ?)",
                          {typeNo, QString(kLibrary)});
    };
    EXPECT_FALSE(q.DeleteRecord());
    EXPECT_EQ(prompts.texts(), QStringList({QStringLiteral("真的要删除该道题吗？"),
                                            QStringLiteral("该试题已出过卷,删除后可能导致考试的分析不正确!")}));
    EXPECT_EQ(count("SELECT count(*) FROM t_WebAnswerQuestion WHERE QuestionNo = '000001'"), 1);
}

// A question saved while the server cannot be reached (a frozen or stopped server: the kept
// connection is found broken and a new one cannot be opened) stops there with the lost-connection
// text every writer uses, keeps what was typed, and saves on a new connection once the server is
// back.
TEST_P(QuestionTest, AQuestionSavedWithTheServerGoneSaysTheConnectionIsLostAndSavesLater)
{
    if (GetParam() != DbEngine::PostgreSQL)
        GTEST_SKIP() << "the embedded database has no server to lose";
    Prompt::Recorder prompts;
    clsQuestion q;
    startNew(q, 5);
    clsConnection &c = database().connection();
    ServerOutOfReach gone(c);
    ASSERT_TRUE(gone.elsewhere());
    g_QuestionParts.QuestionText().PlainText = QStringLiteral("服务器不在时写的题");
    EXPECT_FALSE(q.SaveRecord());
    EXPECT_EQ(prompts.texts(), QStringList{MessageSource::sharedText(QStringLiteral("ConnectionLost"))});
    EXPECT_EQ(g_QuestionParts.QuestionText().PlainText, QStringLiteral("服务器不在时写的题"));

    gone.restore();
    prompts.clear();
    EXPECT_TRUE(q.SaveRecord()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1").arg(q.type().questionTable)), 1);
}

// The server's disk full while a question is saved new and edited: the teacher reads the program's
// words for a full disk, never the server's own text, and nothing of either save is stored.
TEST_P(QuestionTest, AFullServerDiskIsToldInTheProgramsWords)
{
    if (GetParam() != DbEngine::PostgreSQL)
        GTEST_SKIP() << "a server's disk";
    Prompt::Recorder prompts;
    clsQuestion q;
    startNew(q, 5);
    g_QuestionParts.QuestionText().PlainText = QStringLiteral("第一题");
    ASSERT_TRUE(q.SaveRecord()) << prompts.texts().join('|').toStdString();
    const QString table = q.type().questionTable;
    clsConnection &c = database().connection();
    c.OpenConnection();
    FullServerDisk::grow(c, table, QStringLiteral("QuestionNo"), QStringLiteral("Answer"), 1800,
                         QStringLiteral(R"({"parentnode": "FILL"})"));
    if (const QString why = FullServerDisk::fill(c, table); !why.isEmpty()) {
        c.CloseConnection();
        GTEST_SKIP() << "the server's process may not be limited: " << why.toStdString();
    }
    c.CloseConnection();
    const QString diskFull = MessageSource::sharedText(QStringLiteral("DiskFullNotSaved"));

    prompts.clear();
    startNew(q, 5);
    g_QuestionParts.QuestionText().PlainText = QStringLiteral("第二题");
    EXPECT_FALSE(q.SaveRecord());
    EXPECT_EQ(prompts.texts(), QStringList{diskFull});

    listAndStandOn(q, QStringLiteral("000001"));
    q.ReadRecord();
    g_QuestionParts.QuestionText().PlainText = QStringLiteral("第一题改过");
    prompts.clear();
    EXPECT_FALSE(q.SaveRecord());
    EXPECT_EQ(prompts.texts(), QStringList{diskFull});

    c.releasePhysical();   // the limit goes with the server's process
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1 WHERE ParentNode <> 'FILL'").arg(table)), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT QuestionText FROM %1 WHERE QuestionNo = '000001'").arg(table)).toString().trimmed(),
              QStringLiteral("第一题"));
}

TEST_P(QuestionTest, PartsWithoutARichRowAndOldPlainTextsLoadAsStored)
{
    // Rows written by other programs: no rich row for an empty part, a plain part with a
    // picture column set, a text of blanks only.
    exec("INSERT INTO t_WebYesNoQuestion (QuestionNo, ParentNode, QuestionText, QuestionPicture, ExplainText, Answer, "
         "Builder) VALUES ('000007', ?, '   ', '', NULL, 'True', '000002')",
         {kLibrary});
    done();
    clsQuestion q;
    q.g_QuestionType = 2;
    q.setParentNode(kLibrary);
    g_QuestionParts.ExplainText().RtfText = QStringLiteral("{\\rtf1 left over}");
    listAndStandOn(q, QStringLiteral("000007"));
    q.ReadRecord();
    EXPECT_EQ(g_QuestionParts.QuestionText().PlainText, QStringLiteral("   "));
    EXPECT_EQ(g_QuestionParts.ExplainText().PlainText, QString());
    EXPECT_EQ(g_QuestionParts.ExplainText().RtfText, QString());
    EXPECT_TRUE(q.YesNoAnswer);
    EXPECT_EQ(q.BuildDate(), QDate::currentDate());   // no date stored: built today
}

// The change test without a window: boxes given as the editor would show them.
struct ShownBoxes : QuestionBoxes {
    QMap<Buffer, QuestionPartBuffer> shown;   // PlainText: the box's text; RtfText: its RTF when it holds an object
    int objectCount(Buffer b) const override { return shown.value(b).RtfText.isEmpty() ? 0 : 1; }
    QString text(Buffer b) const override { return shown.value(b).PlainText; }
    QString rtf(Buffer b) const override { return shown.value(b).RtfText; }
};

TEST_P(QuestionTest, ChangeTestComparesRowPropertiesAndBoxesAndIgnoresWhatCannotBeEdited)
{
    exec("INSERT INTO t_WebSingletonQuestion (QuestionNo, ParentNode, QuestionText, ChoiceAText, ChoiceBText, Answer, "
         "Builder, BuildDate, GuId) VALUES ('000001', ?, '题', ' 甲 ', '乙', 'B', '000002', NULL, NULL)",
         {kLibrary});
    done();
    clsQuestion q;
    ShownBoxes boxes;
    // No row and no new question: nothing to compare.
    q.g_QuestionType = 0;
    EXPECT_FALSE(q.DataIsChanged(boxes));
    q.setParentNode(kLibrary);
    listAndStandOn(q, QStringLiteral("000001"));
    q.ReadRecord();
    for (Buffer b : {Buffer::QuestionText, Buffer::SingleA, Buffer::SingleB})
        boxes.shown[b].PlainText = g_QuestionParts[b].PlainText;
    // A null GUID and a missing date compare equal to what the read made of them.
    EXPECT_FALSE(q.DataIsChanged(boxes));
    boxes.shown[Buffer::SingleA].PlainText = QStringLiteral("甲");   // blanks around a choice: no change
    EXPECT_FALSE(q.DataIsChanged(boxes));
    boxes.shown[Buffer::SingleC].PlainText = QStringLiteral("丙");
    EXPECT_TRUE(q.DataIsChanged(boxes));
    boxes.shown.remove(Buffer::SingleC);
    boxes.shown[Buffer::QuestionText].RtfText = richPart(QStringLiteral("题"), qRgb(1, 2, 3));   // a formula put in
    EXPECT_TRUE(q.DataIsChanged(boxes));
    boxes.shown[Buffer::QuestionText].RtfText.clear();
    q.setAnswer(QStringLiteral("C"));
    EXPECT_TRUE(q.DataIsChanged(boxes));
    q.setAnswer(QStringLiteral("B"));
    // A builder name that names no user leaves no number: a change against the stored builder.
    q.setBuilderName(QStringLiteral("nobody"));
    EXPECT_TRUE(q.DataIsChanged(boxes));
}

QUORIN_BOTH_ENGINES(QuestionTest);

} // namespace
