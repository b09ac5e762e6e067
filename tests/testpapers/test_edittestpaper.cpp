// Editing a saved paper through its record on both engines: loading header, questions and type
// order; removing and adding questions and saving them; questions added twice; a question edited
// as a copy and then removed; the examined paper's locks; and saves that meet another connection.
#include "ComposerFixture.h"
#include "Clock.h"
#include "Prompt.h"
#include "RowSet.h"
#include "clsEditTestPaper.h"
#include "clsQuestion.h"

namespace {

// Looks the column up by name, so the tests do not depend on the order of the columns in a query.
int field(RowSet *rs, const char *name) { return rs->requireField(QString::fromLatin1(name)); }

// Values are compared as text, so a score of 2 reads "2" and a tick reads "1".
QString cell(RowSet *rs, int row, const char *name) { return NzText(rs->valueAt(row, field(rs, name))); }

// The view row holding the question, -1 when none.
int rowOf(RowSet *rs, const QString &questionNo)
{
    for (int r = 0; r < rs->recordCount(); ++r)
        if (cell(rs, r, "QuestionNo") == questionNo)
            return r;
    return -1;
}

// These tests work on the record without a window. The usual path is open(), then offer() with
// SaveQuestion() or standOn() with DeleteQuestion(), and at last Savetestpaper(), which alone
// brings the changes of the list into the tables.
class EditPaperTest : public ComposerBankTest {
protected:
    void SetUp() override
    {
        ComposerBankTest::SetUp();
        // P1 (exam, degree 0): S001 and S002 (single choice, 方程) and M001 (multiple choice, 方程);
        // multiple choice stands first in its type order.
        exec("INSERT INTO t_TestPaper (TestPaperNo, TestPaperName, ValidTime, InvalidTime, PassScore, TatolScore, "
             "Degree, BuildDate, Builder, Remark, TestPaperType, QuestionLibraryNo) VALUES ('P1', '期中考试', "
             "'2026-09-01 08:05:09', NULL, 60, 100, 0, '2026-08-20 00:00:00', 'teacher', '第一次', 'HomeWork', '0001')");
        detail("P1", "S001", "1", 10, 1);
        detail("P1", "S002", "1", 12, 1);
        detail("P1", "M001", "2", 8, 0);
        database().connection().setConnectionTimeOut(1);
    }

    // The default parent 0003 is the node 方程. The order index comes before the parent in the
    // arguments but after it in the statement, so the bound list below swaps the two.
    void detail(const QString &paper, const QString &no, const QString &type, double score, int order,
                const QString &parent = QStringLiteral("0003"))
    {
        exec("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, Degree, QuestionLibraryNo, Score, "
             "QuestionPath, ParentNode, OrderIndex) VALUES (?, ?, ?, 0, '0001', ?, '代数→方程', ?, ?)",
             {paper, no, type, score, parent, order});
    }

    // Opens the paper as the editor window does.
    void open(clsEditTestPaper &e, const QString &no = QStringLiteral("P1"))
    {
        // The number goes first, since both reads look the paper up by it.
        e.setTestpaperNo(no);
        // With one second of waiting, the test that saves against a held row gets its refusal
        // soon.
        e.setLockWaitSeconds(1);
        e.GetTestPaperDetail();
        e.GetTestPaperMain();
        QStringList order;
        // The list handed back is dropped here; tests that need the order ask typeOrder()
        // afterwards.
        e.GetDefaultScore(order);
    }

    // Ticks one question-type leaf and lists its questions, ticking only the wanted ones.
    RowSet *offer(clsEditTestPaper &e, const QString &leafKey, const QStringList &wanted)
    {
        EXPECT_TRUE(e.GetLibrary());
        // The leaf is found by its key in the tree that GetLibrary has just built, so an index
        // from an earlier call should not be kept.
        const int leaf = e.tree().indexOfKey(leafKey);
        EXPECT_GE(leaf, 0);
        e.checkNode(leaf, true);
        RowSet *rs = e.GetQuestion();
        // The tick is written in every row, to 1 or 0, so the result does not hang on how the rows
        // arrive. SaveQuestion then takes the ticked ones from this same row set.
        for (int r = 0; r < rs->recordCount(); ++r)
            rs->setValueAt(r, field(rs, "Valid"), wanted.contains(cell(rs, r, "QuestionNo")) ? 1 : 0);
        return rs;
    }

    // DeleteQuestion and ModifyQuestion act on the current row of the list, so this must come
    // before them. The ASSERT ends only this helper; after a failure the caller goes on with the
    // old current row.
    void standOn(clsEditTestPaper &e, const QString &questionNo)
    {
        RowSet *rs = e.detailList();
        const int r = rowOf(rs, questionNo);
        ASSERT_GE(r, 0) << questionNo.toStdString();
        rs->setCurrentRow(r);
    }

    // Puts the rows of a paper into one text, commas between the fields and a blank between the
    // rows, sorted by question number. One comparison thus covers all these columns and the number
    // of rows, and a kept copy serves to show that nothing changed.
    QString stored(const QString &paper = QStringLiteral("P1"))
    {
        QStringList out;
        for (const QStringList &r : rows("SELECT QuestionNo, QuestionTypeNo, ParentNode, QuestionLibraryNo, Score, "
                                         "OrderIndex, Degree, QuestionPath FROM t_TestPaperDetail WHERE TestPaperNo = ? "
                                         "ORDER BY QuestionNo",
                                         {paper}))
            out << r.join(',');
        return out.join(' ');
    }
};

TEST_P(EditPaperTest, OpensThePaperWithItsQuestionsAndTypeOrder)
{
    // With a picture set, the list has to show the mark 〔含图片〕 for S002, while S001 without one
    // shows its text.
    exec("UPDATE t_WebSingletonQuestion SET QuestionPicture = 'p.png' WHERE QuestionNo = 'S002'");
    clsEditTestPaper e;
    open(e);
    EXPECT_EQ(e.TestPaperName(), "期中考试");
    EXPECT_EQ(e.TestPaperType(), "HomeWork");
    EXPECT_EQ(e.ValidTime(), "2026-09-01 08:05:09");
    EXPECT_EQ(e.InvalidTime(), "") << "a paper without an end of validity";
    EXPECT_EQ(e.TatolScore(), 100);
    EXPECT_EQ(e.PassScore(), 60);
    EXPECT_EQ(e.Remark(), "第一次");
    EXPECT_FALSE(e.IsExamined());

    RowSet *rs = e.detailList();
    ASSERT_EQ(rs->recordCount(), 3);
    EXPECT_EQ(e.QuestionCount(), 3);
    // 10 + 12 + 8, the scores stored with the paper and not the defaults of the types.
    EXPECT_FLOAT_EQ(e.QuestionTatolScore(), 30);
    EXPECT_EQ(cell(rs, 0, "QuestionNo"), "M001") << "type order first";
    // S001 and S002 share one type order, so the row is looked up and not assumed.
    const int s2 = rowOf(rs, "S002");
    EXPECT_EQ(cell(rs, s2, "QuestionText"), "〔含图片〕");
    EXPECT_EQ(cell(rs, s2, "MainLibraryName"), "数学");
    EXPECT_EQ(cell(rs, s2, "QuestionTypeName"), "单选题");
    EXPECT_EQ(cell(rs, rowOf(rs, "S001"), "QuestionText"), "题目S001");

    QStringList order;
    e.GetDefaultScore(order);
    ASSERT_EQ(order.size(), 10);
    // The types used in the paper come first by their stored index, the unused ones follow.
    EXPECT_EQ(order.mid(0, 3), QStringList({"多选题", "单选题", "是非题"}));
    EXPECT_EQ(e.scoreTable()->recordCount(), 10);

    qint64 kept = 0, deleted = 0;
    float total = 0;
    e.GetQuestionInfo(kept, deleted, total);
    EXPECT_EQ(kept, 3);
    EXPECT_EQ(deleted, 0);
    EXPECT_FLOAT_EQ(total, 30);
    // SetScore replaces the stored scores by the defaults of the types and returns the new sum:
    // two single choice questions at 2 and one multiple choice at 3 make 7 instead of 30. The list
    // counts as changed from then on.
    EXPECT_DOUBLE_EQ(e.SetScore(), 2 + 2 + 3) << "type defaults";
    EXPECT_TRUE(e.listChanged());

    // A number without a paper: the header read returns false and leaves the fields as they were,
    // and the question list is an empty row set, not a null pointer.
    clsEditTestPaper missing;
    missing.setTestpaperNo("P9");
    missing.setTestPaperName("unchanged");
    EXPECT_FALSE(missing.GetTestPaperMain());
    EXPECT_EQ(missing.TestPaperName(), "unchanged");
    EXPECT_EQ(missing.GetTestPaperDetail()->recordCount(), 0);
}

TEST_P(EditPaperTest, TheTreeTicksANodeAndItsDirectChildren)
{
    clsEditTestPaper e;
    ASSERT_TRUE(e.GetLibrary());
    CompositionTree &t = e.tree();
    auto checked = [&](const char *key) { return t.node(t.indexOfKey(QString::fromLatin1(key))).checked; };
    // Index 0 is the root. Ticking it changes neither the root nor the library below it, so one
    // click cannot choose the whole bank.
    e.checkNode(0, true);
    EXPECT_FALSE(checked("Root_Root_0")) << "the root takes no tick";
    EXPECT_FALSE(checked("Library_0001_2"));
    e.checkNode(t.indexOfKey("Library_0002_3"), true);
    EXPECT_TRUE(checked("Library_0002_3"));
    EXPECT_TRUE(checked("Library_0003_4"));
    // The tick goes down one level: from 0002 to its child 0003, but not on to the type leaf under
    // 0003.
    EXPECT_FALSE(checked("QuestionType_0003_1_5")) << "a grandchild keeps its state";
    // Questions come from ticked type leaves. Two ticked library nodes without such a leaf give an
    // empty list.
    EXPECT_EQ(e.GetQuestion()->recordCount(), 0) << "no ticked type leaf";
}

TEST_P(EditPaperTest, RemovedAndAddedQuestionsAreSavedTogether)
{
    // The paper has degree 0, so S009 with degree 3 must drop out of the offer: nine of the ten
    // single choice questions remain.
    exec("UPDATE t_WebSingletonQuestion SET Degree = 3 WHERE QuestionNo = 'S009'");
    // Kept to show after the save that editing an existing paper does not use up a new number.
    const QString counter = scalar("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_TestPaper'");
    clsEditTestPaper e;
    open(e);
    Prompt::Recorder prompts;

    standOn(e, "S002");
    // With No the row stays and the call returns false, so the same row can be removed by the
    // second call without standing on it again.
    prompts.answer(Prompt::No);
    EXPECT_FALSE(e.DeleteQuestion()) << "answered No";
    prompts.answer(Prompt::Yes);
    ASSERT_TRUE(e.DeleteQuestion());
    EXPECT_EQ(prompts.requests().last().text, "真的要删除该道题目吗？");

    RowSet *cand = offer(e, "QuestionType_0003_1_5", {"S005"});
    EXPECT_EQ(cand->recordCount(), 9) << "S009 is of another degree";
    EXPECT_EQ(cell(cand, 0, "MainLibraryName"), "数学");
    EXPECT_EQ(cell(cand, 0, "QuestionLibraryName"), "代数→方程");
    EXPECT_EQ(cell(cand, rowOf(cand, "S004"), "QuestionText"), "〔含图片〕");
    // A candidate starts with the default score of its type, 2 for single choice, and S005 is
    // later stored with it.
    EXPECT_EQ(cell(cand, 0, "Score"), "2");
    ASSERT_TRUE(e.SaveQuestion());
    // Added and then removed before the save: nothing of it is stored.
    offer(e, "QuestionType_0003_1_5", {"S006"});
    ASSERT_TRUE(e.SaveQuestion());
    standOn(e, "S006");
    prompts.answer(Prompt::Yes);
    ASSERT_TRUE(e.DeleteQuestion());

    RowSet *rs = e.detailList();
    // Written straight into the list, as an edit in the grid would be. A score with a half shows
    // that fractions survive the save.
    rs->setValueAt(rowOf(rs, "M001"), field(rs, "Score"), 9.5);
    qint64 kept = 0, deleted = 0;
    float total = 0;
    e.GetQuestionInfo(kept, deleted, total);
    // Kept are S001, M001 and S005; removed are S002 and S006, which still count as removed rows
    // though S006 was never stored. The total takes the kept ones: 10 + 9.5 + 2 = 21.5.
    EXPECT_EQ(kept, 3);
    EXPECT_EQ(deleted, 2);
    EXPECT_FLOAT_EQ(total, 10 + 9.5f + 2);

    // The type order changed: single choice first.
    QStringList order = e.typeOrder();
    // Turns multiple choice, single choice into single choice, multiple choice. The save writes
    // the new places into the rows, so S001 and S005 get index 0 and M001 gets 1.
    order.swapItemsAt(0, 1);
    e.setTypeOrder(order);
    e.setTestPaperName("期中考试（二）");
    ASSERT_TRUE(e.listChanged());
    ASSERT_TRUE(e.Savetestpaper()) << prompts.texts().join('|').toStdString();

    // The fields follow the query in stored(): number, type, parent, library, score, order index,
    // degree, path. S002 is gone, S006 never arrived, and S005 carries the paper's degree.
    EXPECT_EQ(stored(), "M001,2,0003,0001,9.5,1,0,代数→方程 "
                        "S001,1,0003,0001,10,0,0,代数→方程 "
                        "S005,1,0003,0001,2,0,0,代数→方程");
    EXPECT_EQ(scalar("SELECT TestPaperName FROM t_TestPaper WHERE TestPaperNo = 'P1'"), "期中考试（二）");
    // The save stamps the paper with today's date at midnight, without the time of day.
    EXPECT_EQ(scalar("SELECT BuildDate FROM t_TestPaper WHERE TestPaperNo = 'P1'"),
              DateTimeText(QDateTime(Clock::now().date(), QTime(0, 0))));
    EXPECT_EQ(scalar("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_TestPaper'"), counter)
        << "an edit takes no paper number";
    // The saved state is the new base for comparison, so a second save would find no change in the
    // list.
    EXPECT_FALSE(e.listChanged());

    // Reloaded, the list shows both effects.
    open(e);
    EXPECT_EQ(e.detailList()->recordCount(), 3);
    EXPECT_GE(rowOf(e.detailList(), "S005"), 0);
    EXPECT_LT(rowOf(e.detailList(), "S002"), 0);
    EXPECT_EQ(e.typeOrder().mid(0, 2), QStringList({"单选题", "多选题"}));
}

TEST_P(EditPaperTest, AQuestionIsAddedOnce)
{
    clsEditTestPaper e;
    open(e);
    Prompt::Recorder prompts;
    // One question that is already there refuses the whole batch: S005 is not appended either, and
    // the list stays at three rows.
    offer(e, "QuestionType_0003_1_5", {"S005", "S001"});
    EXPECT_FALSE(e.SaveQuestion()) << "S001 is stored in the paper";
    ASSERT_EQ(prompts.requests().size(), 1);
    // The message names the row in the offered list, where S001 stands first, and parts its lines
    // with carriage returns.
    EXPECT_EQ(prompts.requests().at(0).text, "题目已经存在：\r第 1行\r编号：S001\r题目内容:题目S001");
    EXPECT_EQ(e.detailList()->recordCount(), 3) << "nothing appended";

    offer(e, "QuestionType_0003_1_5", {"S005"});
    ASSERT_TRUE(e.SaveQuestion());
    prompts.clear();
    // The offer still has S005 ticked, so a second call meets the row appended by the first. The
    // check therefore covers unsaved rows of the list as well as stored ones.
    EXPECT_FALSE(e.SaveQuestion()) << "S005 was appended before";
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.requests().at(0).text.contains("S005"));
    EXPECT_EQ(e.detailList()->recordCount(), 4);
    ASSERT_TRUE(e.Savetestpaper());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail WHERE TestPaperNo = 'P1' AND QuestionNo = 'S005'"), "1");

    // A stored row marked for removal and its question offered again: refused, it is still stored.
    open(e);
    // Marking the row for removal does not free the question. Its row stays in the table until the
    // paper is saved, so adding it again before that is refused.
    standOn(e, "S005");
    prompts.answer(Prompt::Yes);
    ASSERT_TRUE(e.DeleteQuestion());
    offer(e, "QuestionType_0003_1_5", {"S005"});
    EXPECT_FALSE(e.SaveQuestion());
}

// A question appended here and deleted by another workstation while this save waits for the paper:
// the save is refused, names the question and writes nothing.
TEST_P(EditPaperTest, AQuestionDeletedWhileTheSaveWaitsIsNotWritten)
{
    clsEditTestPaper e;
    open(e);
    Prompt::Recorder prompts;
    offer(e, "QuestionType_0003_1_5", {"S009"});
    ASSERT_TRUE(e.SaveQuestion());
    e.setTestPaperName("新名称");

    // A second connection plays the other workstation; changes made through it are unknown to the
    // record e.
    auto other = database().openAnother();
    ASSERT_EQ(other->OpenConnection(), QString());
    other->BeginTransaction();
    // Both forms hold the paper's row until the transaction ends. PostgreSQL can lock it with a
    // select; the other engine gets an update that writes the old value back.
    other->exec(database().engine() == DbEngine::PostgreSQL
                    ? "SELECT 1 FROM t_TestPaper WHERE TestPaperNo = 'P1' FOR UPDATE"
                    : "UPDATE t_TestPaper SET Remark = Remark WHERE TestPaperNo = 'P1'");
    other->exec("DELETE FROM t_WebSingletonQuestion WHERE QuestionNo = 'S009'");
    // Must be set up before the save, which blocks this thread while it waits for the row. It
    // commits the other transaction once somebody waits for it, so the deletion becomes visible in
    // the middle of the save.
    CommitWhenWaitedFor commit(*other, database().engine());
    prompts.clear();
    EXPECT_FALSE(e.Savetestpaper());
    // Shows that the save really waited for the lock; otherwise the test could pass without the
    // overlap it is about.
    EXPECT_TRUE(commit.committed());
    other->CloseConnection();
    EXPECT_EQ(prompts.texts(), QStringList({"题目“S009”已被其他用户删除,不能加入试卷,请把它从试卷中去掉后再保存!"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail WHERE QuestionNo = 'S009'"), "0");
    // The new name was pending in the same save, so the old one proves that the header was left
    // alone too.
    EXPECT_EQ(scalar("SELECT TestPaperName FROM t_TestPaper WHERE TestPaperNo = 'P1'"), "期中考试");
}

TEST_P(EditPaperTest, AQuestionEditedAsACopyIsFollowedAndCanBeRemoved)
{
    clsEditTestPaper e;
    open(e);
    Prompt::Recorder prompts;
    standOn(e, "S001");
    clsEditTestPaper::QuestionRef ref;
    // Changes nothing in the paper; it fills ref with what an editor needs to find the question
    // and the paper's row.
    ASSERT_TRUE(e.ModifyQuestion(ref));
    EXPECT_EQ(ref.testPaperNo, "P1");
    EXPECT_EQ(ref.questionNo, "S001");
    EXPECT_EQ(ref.parentNode, "0003");
    EXPECT_EQ(ref.typeNo, "1");

    // The question editor saves the copy: a new question, the paper's row re-pointed to it.
    clsQuestion q;
    // Type number "1" is index 0 here, as the question record counts its types from 0.
    q.g_QuestionType = 0;
    q.copyFromPaper = {ref.questionNo, ref.testPaperNo, ref.parentNode, ref.typeNo};
    // Loads all questions of the node, so the wanted one has to be made current before ReadRecord
    // takes over its fields.
    q.DataSource(q.type().questionTable, QStringLiteral("*"), QStringLiteral("ParentNode = ?"), {ref.parentNode});
    RowSet *list = q.rowSet();
    list->setCurrentRow(rowOf(list, "S001"));
    q.ReadRecord();
    q.setParentNode(ref.parentNode);
    // Marks the record as new after reading it, so the save adds a question with its own number
    // instead of writing S001 again.
    q.g_blnNewRecord = true;
    ASSERT_TRUE(q.SaveRecord()) << prompts.texts().join('|').toStdString();
    const QString copy = q.questionno();
    ASSERT_NE(copy, "S001");
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail WHERE TestPaperNo = 'P1' AND QuestionNo = ?", {copy}), "1");

    // Changed behind the record's back, so the text checked below can only come from a fresh read
    // in followCopy.
    exec("UPDATE t_WebSingletonQuestion SET QuestionText = '改过的题目' WHERE QuestionNo = ?", {copy});
    // The table already points to the copy, but the list still says S001. Without this call a
    // removal would look for a row the paper no longer has.
    e.followCopy(ref.questionNo, copy, ref.parentNode, ref.typeNo);
    RowSet *rs = e.detailList();
    ASSERT_GE(rowOf(rs, copy), 0);
    EXPECT_LT(rowOf(rs, "S001"), 0);
    EXPECT_EQ(cell(rs, rowOf(rs, copy), "QuestionText"), "改过的题目");
    standOn(e, copy);
    prompts.answer(Prompt::Yes);
    ASSERT_TRUE(e.DeleteQuestion());
    ASSERT_TRUE(e.Savetestpaper()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail WHERE TestPaperNo = 'P1' AND QuestionNo IN (?, 'S001')",
                     {copy}),
              "0")
        << "the removal reached the copy's row";
    // M001 and S002 are left: the copy took the place of S001 and did not come in addition to it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail WHERE TestPaperNo = 'P1'"), "2");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_WebSingletonQuestion WHERE QuestionNo = 'S001'"), "1") << "original kept";
}

TEST_P(EditPaperTest, AnExaminedPaperKeepsItsQuestionsAndProperties)
{
    // P2 holds S002 and was examined: S002 is an examined question in P1 as well.
    exec("INSERT INTO t_TestPaper (TestPaperNo, TestPaperName, TatolScore, PassScore, Degree, TestPaperType) "
         "VALUES ('P2', '月考', 100, 60, 0, 'Exam')");
    detail("P2", "S002", "1", 5, 0);
    // P2 is examined, not P1. The lock on a question follows the question itself, so S002 cannot
    // be changed or removed in P1 either, although P1 is still open for edits.
    exec("INSERT INTO t_Examine (ExamineNo, TestPaperNo) VALUES ('E1', 'P2')");
    clsEditTestPaper e;
    open(e);
    EXPECT_FALSE(e.IsExamined());
    Prompt::Recorder prompts;
    standOn(e, "S002");
    clsEditTestPaper::QuestionRef ref;
    EXPECT_FALSE(e.ModifyQuestion(ref));
    EXPECT_FALSE(e.DeleteQuestion());
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_EQ(prompts.requests().at(0).text, "该题目可能考过试,无法修改!");
    EXPECT_EQ(prompts.requests().at(1).text, "该题目可能考过试,无法删除!");
    EXPECT_EQ(prompts.requests().at(1).title, "系统警告");
    // The refused removal must not leave a mark, or the next save would carry it out after all.
    EXPECT_EQ(cell(e.detailList(), rowOf(e.detailList(), "S002"), "Valid"), "1");

    // P1 is examined after it was opened: the save refuses question, order and property changes.
    exec("INSERT INTO t_Examine (ExamineNo, TestPaperNo) VALUES ('E2', 'P1')");
    // The record was opened before this row was inserted, so IsExamined has to see the present
    // state of the table.
    EXPECT_TRUE(e.IsExamined());
    const QString before = stored();
    // Unticked in the grid (removing it through the list is refused by now).
    e.detailList()->setValueAt(rowOf(e.detailList(), "S001"), field(e.detailList(), "Valid"), 0);
    prompts.clear();
    EXPECT_FALSE(e.Savetestpaper());
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Critical);
    EXPECT_TRUE(prompts.requests().at(0).text.contains("考过试"));
    EXPECT_EQ(stored(), before);

    struct Case {
        const char *what;
        std::function<void(clsEditTestPaper &)> change;
    };
    // One change in each case, made on a freshly opened paper, so a refusal can be put down to
    // that change. The first case also needs the fixture for offer().
    const Case refused[] = {
        {"added question", [&](clsEditTestPaper &p) { offer(p, "QuestionType_0003_1_5", {"S007"}); p.SaveQuestion(); }},
        {"type order", [](clsEditTestPaper &p) { QStringList o = p.typeOrder(); o.swapItemsAt(0, 1); p.setTypeOrder(o); }},
        {"name", [](clsEditTestPaper &p) { p.setTestPaperName("改名"); }},
        {"total", [](clsEditTestPaper &p) { p.setTatolScore(120); }},
        {"kind", [](clsEditTestPaper &p) { p.setTestPaperType("Exam"); }},
    };
    for (const Case &c : refused) {
        clsEditTestPaper p;
        open(p);
        c.change(p);
        // Requests made during the change are dropped before the save is judged.
        prompts.clear();
        EXPECT_FALSE(p.Savetestpaper()) << c.what;
        EXPECT_EQ(stored(), before) << c.what;
        EXPECT_EQ(scalar("SELECT TestPaperName FROM t_TestPaper WHERE TestPaperNo = 'P1'"), "期中考试") << c.what;
    }

    // Validity times and scores stay editable; the type order is kept.
    clsEditTestPaper p;
    open(p);
    // The allowed edits are saved together in one go, which shows that being examined blocks
    // certain changes and not the save as a whole.
    p.setInvalidTime("2026-09-01 10:00:00");
    p.detailList()->setValueAt(rowOf(p.detailList(), "S001"), field(p.detailList(), "Score"), 15);
    ASSERT_TRUE(p.Savetestpaper()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(scalar("SELECT InvalidTime FROM t_TestPaper WHERE TestPaperNo = 'P1'"), "2026-09-01 10:00:00");
    EXPECT_EQ(scalar("SELECT Score FROM t_TestPaperDetail WHERE TestPaperNo = 'P1' AND QuestionNo = 'S001'"), "15");
}

TEST_P(EditPaperTest, ASaveMeetsAnotherConnection)
{
    clsEditTestPaper e;
    open(e);
    Prompt::Recorder prompts;
    e.setTestPaperName("新名称");

    // Another workstation saves the same paper and holds its row.
    auto other = database().openAnother();
    ASSERT_EQ(other->OpenConnection(), QString());
    other->BeginTransaction();
    other->exec(database().engine() == DbEngine::PostgreSQL
                    ? "SELECT 1 FROM t_TestPaper WHERE TestPaperNo = 'P1' FOR UPDATE"
                    : "UPDATE t_TestPaper SET Remark = Remark WHERE TestPaperNo = 'P1'");
    // The row is still held, so the save gives up after its one second of waiting and reports
    // that. The new name stays in the record, and the following save tries it again.
    EXPECT_FALSE(e.Savetestpaper());
    ASSERT_EQ(prompts.requests().size(), 1) << "a refused lock is shown";
    EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Critical);
    // Frees the row. The statements sent through this connection from here on stand outside a
    // transaction and take effect at once.
    other->RollbackTransaction();
    EXPECT_EQ(scalar("SELECT TestPaperName FROM t_TestPaper WHERE TestPaperNo = 'P1'"), "期中考试");

    // The other workstation removed a question this list still changes: refused, nothing written.
    other->exec("DELETE FROM t_TestPaperDetail WHERE TestPaperNo = 'P1' AND QuestionNo = 'S002'");
    prompts.clear();
    // S002 is still in the list of e but no longer in the table. The save compares the two and
    // refuses, and the pending name is not written either.
    EXPECT_FALSE(e.Savetestpaper());
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, "该试卷的题目已被其他用户修改,请关闭后重新打开该试卷!");
    EXPECT_EQ(scalar("SELECT TestPaperName FROM t_TestPaper WHERE TestPaperNo = 'P1'"), "期中考试");

    // Reopened, it saves; a header changed meanwhile by the other is not overwritten.
    open(e);
    e.setTestPaperName("新名称");
    other->exec("UPDATE t_TestPaper SET TestPaperName = '别人改的' WHERE TestPaperNo = 'P1'");
    prompts.clear();
    // The header differs from what was loaded, so the save refuses and the other user's name
    // stays. After another open the same change goes through.
    EXPECT_FALSE(e.Savetestpaper());
    EXPECT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(scalar("SELECT TestPaperName FROM t_TestPaper WHERE TestPaperNo = 'P1'"), "别人改的");
    open(e);
    e.setTestPaperName("新名称");
    ASSERT_TRUE(e.Savetestpaper()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(scalar("SELECT TestPaperName FROM t_TestPaper WHERE TestPaperNo = 'P1'"), "新名称");

    // A question appended here and stored in the paper by the other meanwhile: refused.
    open(e);
    offer(e, "QuestionType_0003_1_5", {"S008"});
    ASSERT_TRUE(e.SaveQuestion());
    // The other side stores S008 after it was appended here, so the check in SaveQuestion could
    // not see it. The save has to look again, or the paper would hold the question twice.
    other->exec("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, ParentNode) "
                "VALUES ('P1', 'S008', '1', '0003')");
    prompts.clear();
    EXPECT_FALSE(e.Savetestpaper());
    EXPECT_EQ(prompts.texts(), QStringList({"题目“S008”已经在试卷中,请关闭后重新打开该试卷!"}));
    // The one row is that of the other connection.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail WHERE TestPaperNo = 'P1' AND QuestionNo = 'S008'"), "1");

    // The paper deleted by the other: the save says so and stores nothing.
    other->exec("DELETE FROM t_TestPaperDetail WHERE TestPaperNo = 'P1'");
    other->exec("DELETE FROM t_TestPaper WHERE TestPaperNo = 'P1'");
    prompts.clear();
    // S008 is still pending in the list, yet the single message is about the missing paper, so
    // that is found before the questions are looked at.
    EXPECT_FALSE(e.Savetestpaper());
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, "该试卷已经不存在,无法保存!");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail WHERE TestPaperNo = 'P1'"), "0");
    other->CloseConnection();
}

// Gives the tests above their engine parameter, so the locking tests run with both ways of holding
// the row.
QUORIN_BOTH_ENGINES(EditPaperTest);

} // namespace
