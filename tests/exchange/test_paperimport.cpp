// The paper import on both engines: the paper header and one row per question, a failed or
// declined import leaving no header and no pictures, resuming a paper by its number.
#include "ImportTestSupport.h"
#include "CellContent.h"
#include "DocxReader.h"
#include "Formula.h"
#include "LegacyDocument.h"
#include "MessageSource.h"
#include "Numbering.h"
#include "OmmlFormula.h"
#include "QuestionExport.h"
#include "RichTextObjects.h"
#include "RtfReader.h"
#include "clsConnection.h"
#include "clsExportQuestion.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <gtest/gtest.h>

using namespace importtest;
using exchange::clsQuestionImport;
using Outcome = clsQuestionImport::Outcome;

// ---------------------------------------------------------------- papers

class PaperImportTest : public ImportFixture {
protected:
    // Fills the paper fields an import reads, and must run before ImportTestPaper. TestpaperNo is
    // left alone because the import sets it. Degree 0 is the default; the first test passes 3 and
    // finds it on the stored questions. The spaces around the remark are deliberate: they must
    // come back untrimmed.
    void header(exchange::clsQuestionImport &imp, qint16 degree = 0)
    {
        imp.TestPaperName = QStringLiteral("期中考试");
        imp.TatolScore = 100;
        imp.PassScore = 60;
        imp.Degree = degree;
        imp.TestPaperType = QStringLiteral("HomeWork");
        imp.ValidTime = QStringLiteral("2026-09-01 08:00:00");
        imp.InvalidTime = QStringLiteral("2027-01-31 18:00:00");
        imp.Remark = QStringLiteral(" 备注 ");
    }
};

TEST_P(PaperImportTest, APaperImportWritesTheHeaderAndOneRowPerQuestion)
{
    Prompt::Recorder prompts;
    // With the sequence at 41 the paper takes the next number, 42, padded to six digits as 000042.
    exec("UPDATE t_Sequence SET MaximumCode = 41 WHERE TableName = 't_TestPaper'");
    // One short-answer row and two yes/no rows, so three detail rows are expected. Of the figures
    // 9 and 7, the 7 comes back as the score, while the 9 gives way to the header's degree.
    const QString path = write({table(captions("4问答题", 10), {generalRow("问一", "答一", "9", "7")}),
                                table(captions("2是非题", 10), {generalRow("对吗", "1"), generalRow("错吗", "0")})});
    // The chosen node 0004 is stored as ParentNode of the question, while QuestionLibraryNo is
    // taken from the top of its branch, 0001.
    auto imp = importer(QStringLiteral("Library_0004_4"));
    header(*imp, 3);
    // The reverse of the document's order: yes/no comes first and gets OrderIndex 0, the short
    // answers get 1, though their table is written first.
    imp->setTypeOrder({QStringLiteral("是非题"), QStringLiteral("问答题")});
    ASSERT_EQ(imp->ImportTestPaper(path), Outcome::Imported) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(prompts.requests().last().title, g_AppTitle);
    EXPECT_EQ(imp->TestpaperNo, "000042");

    EXPECT_EQ(count("SELECT count(*) FROM t_TestPaper"), 1);
    EXPECT_EQ(text("SELECT TestPaperName FROM t_TestPaper"), "期中考试");
    EXPECT_EQ(text("SELECT Builder FROM t_TestPaper"), "wang") << "the wizard's rule: the login name";
    EXPECT_EQ(text("SELECT QuestionLibraryNo FROM t_TestPaper"), "0001") << "the top-level library";
    EXPECT_EQ(text("SELECT TestPaperType FROM t_TestPaper"), "HomeWork");
    EXPECT_EQ(count("SELECT TatolScore FROM t_TestPaper"), 100);
    EXPECT_EQ(text("SELECT Remark FROM t_TestPaper"), " 备注 ");
    EXPECT_FALSE(text("SELECT GUID FROM t_TestPaper").isEmpty());

    EXPECT_EQ(count("SELECT count(*) FROM t_TestPaperDetail WHERE TestPaperNo = '000042'"), 3);
    // %1 takes the column name. Only one stored row has type 6 (the caption's code 4 is stored as
    // 6), so each query yields a single value.
    const QString answer = "SELECT %1 FROM t_TestPaperDetail WHERE QuestionTypeNo = '6'";
    EXPECT_EQ(text(answer.arg("QuestionNo")), "000001");
    EXPECT_EQ(count(answer.arg("Degree")), 3) << "the paper's degree replaces the cell's";
    EXPECT_EQ(count(answer.arg("Score")), 7);
    EXPECT_EQ(count(answer.arg("OrderIndex")), 1);
    EXPECT_EQ(text(answer.arg("QuestionPath")), "数学→代数");
    EXPECT_EQ(text(answer.arg("ParentNode")), "0004");
    EXPECT_EQ(text(answer.arg("QuestionLibraryNo")), "0001");
    // The override reaches the question's own table too, not just the paper's detail row.
    EXPECT_EQ(count("SELECT Degree FROM t_WebAnswerQuestion"), 3);
    EXPECT_EQ(count("SELECT OrderIndex FROM t_TestPaperDetail WHERE QuestionTypeNo = '3' AND QuestionNo = '000002'"), 0);
    EXPECT_EQ(count("SELECT Score FROM t_TestPaperDetail WHERE QuestionTypeNo = '3' AND QuestionNo = '000002'"), 1)
        << "the yes/no default score";
}

TEST_P(PaperImportTest, AFailedOrDeclinedPaperImportLeavesNoHeaderAndNoPictures)
{
    const QByteArray png = docxtest::pngBytes(5, 5, qRgb(9, 9, 9));
    // The first row is good and carries a picture, the second fails on its "x". The failure thus
    // comes when there is already something to undo.
    std::vector<Row> rows{generalRow("问", "答"), generalRow("问", "答", "x")};
    rows[0][0] = runsCell({pictureRun(png, "png")});
    const QString path = write({table(captions("4问答题", 10), rows)});
    {
        Prompt::Recorder prompts;
        auto imp = importer();
        header(*imp);
        EXPECT_EQ(imp->ImportTestPaper(path), Outcome::Failed);
        EXPECT_EQ(prompts.requests().last().title, g_AppTitle);
        // The number is cleared as well, so a later run on this importer cannot take up a paper
        // that was never kept.
        EXPECT_TRUE(imp->TestpaperNo.isEmpty());
    }
    EXPECT_EQ(count("SELECT count(*) FROM t_TestPaper"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM t_TestPaperDetail"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM t_AllPicture"), 0);
    // The sequence is back at 0: the failed import uses up no paper number.
    EXPECT_EQ(count("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_TestPaper'"), 0);
    // Picture files lie outside the database, so undoing the rows alone would leave them behind.
    EXPECT_TRUE(QDir(AppContext::path("SysImage/")).entryList(QDir::Files).isEmpty());

    // Every table declined: no paper either.
    QFile::remove(exchange::clsQuestionImport().workCopyPath(path));
    Prompt::Recorder prompts;
    prompts.answer(Prompt::No);
    const QString other = write({table(captions("4问答题", 10), {generalRow("问", "答")})}, "declined.docx");
    auto imp = importer(QStringLiteral("Library_0002_2"));
    header(*imp);
    // Declining is not a failure: the outcome is Imported although no paper exists, so this value
    // alone does not prove that one was written.
    EXPECT_EQ(imp->ImportTestPaper(other), Outcome::Imported);
    EXPECT_EQ(count("SELECT count(*) FROM t_TestPaper"), 0);
}

TEST_P(PaperImportTest, ResumingAPaperFindsItsNumberOrAsksForIt)
{
    const docx::Table first = table(captions("4问答题", 10), {generalRow("问一", "答一")});
    // The "x" makes only this second table fail, after the first has been stored along with the
    // paper header.
    const docx::Table bad = table(captions("3填空题", 10), {generalRow("问二", "答二", "x")});
    const QString path = write({first, bad});
    QString paper;
    {
        Prompt::Recorder prompts;
        auto imp = importer();
        header(*imp);
        EXPECT_EQ(imp->ImportTestPaper(path), Outcome::Failed);
        paper = imp->TestpaperNo;
        ASSERT_EQ(paper, "000001") << "the header came with the first table";

        // The same window, answering No: a fresh copy (less the stored table), the same paper.
        write({first, table(captions("3填空题", 10), {generalRow("问二", "答二", "2")})});
        prompts.clear();
        prompts.answer(Prompt::No);
        EXPECT_EQ(imp->ImportTestPaper(path), Outcome::Imported) << prompts.texts().join('|').toStdString();
        // Still one paper with two rows, one from each run. Importing the first table again would
        // make it three.
        EXPECT_EQ(count("SELECT count(*) FROM t_TestPaper"), 1);
        EXPECT_EQ(count("SELECT count(*) FROM t_TestPaperDetail WHERE TestPaperNo = ?", {paper}), 2);
    }

    // A new window resuming a paper import asks for the number.
    const QString second = write({first, bad}, "second.docx");
    {
        Prompt::Recorder prompts;
        auto imp = importer();
        header(*imp);
        // This run stores the second document's first table under a new paper and leaves the work
        // copy that both blocks below resume.
        EXPECT_EQ(imp->ImportTestPaper(second), Outcome::Failed);
    }
    {
        Prompt::Recorder prompts;
        auto imp = importer();
        header(*imp);
        // Answers are used in the order the import asks, so their sequence here must follow its
        // dialogs.
        prompts.answer(Prompt::Yes);      // resume the work copy
        prompts.answer(Prompt::Yes);      // give a number
        prompts.answerValue("999999");    // that is not there
        prompts.answer(Prompt::Ok);
        prompts.answer(Prompt::Cancel);   // then give up
        EXPECT_EQ(imp->ImportTestPaper(second), Outcome::Cancelled);
        EXPECT_TRUE(prompts.texts().contains("输入的试卷编码，在试卷库中不存在，请确认输入无误！"));
        // The next block answers Yes to resuming, which needs this copy to be still there.
        EXPECT_TRUE(QFileInfo::exists(imp->workCopyPath(second))) << "a quiet end keeps the work copy";
    }
    {
        Prompt::Recorder prompts;
        auto imp = importer();
        header(*imp);
        prompts.answer(Prompt::Yes);
        prompts.answer(Prompt::Yes);
        // The number belongs to the first document's paper; it is accepted because that paper
        // exists.
        prompts.answerValue(paper);
        // The mended table still fails: the number is kept all the same.
        EXPECT_EQ(imp->ImportTestPaper(second), Outcome::Failed);
        EXPECT_EQ(imp->TestpaperNo, paper);
    }
    // One paper from each document; neither resumed run added another.
    EXPECT_EQ(count("SELECT count(*) FROM t_TestPaper"), 2) << "the second document's first table made one";
}

QUORIN_BOTH_ENGINES(PaperImportTest);
