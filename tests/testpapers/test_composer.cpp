// The composing engine on both engines: the library tree and its ticks, the selection grids and
// their chapter paths, the totals, the default scores, the fair draw, and the save of a new paper
// (numbering, rows, order, all-or-nothing, refused lock, short pools, builders).
#include "AppContext.h"
#include "Clock.h"
#include "ConnectionSettings.h"
#include "CodePage.h"
#include "CompositionTree.h"
#include "FoundationSchema.h"
#include "FullServerDisk.h"
#include "MessageSource.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "RowSet.h"
#include "ComposerFixture.h"
#include "ServerOutOfReach.h"
#include "TestDatabase.h"
#include "TestPapersSchema.h"
#include "TextHelpers.h"
#include "UsersSchema.h"
#include "clsNewTestPaper.h"
#include "modLanguage.h"

#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <map>

namespace {

// Stands between chapter names in the expected paths.
const QString kArrow = QStringLiteral("→");

// --- the tree alone ---

// Root, library set, 数学 → 代数 → 方程 with a type each, and 语文 with one type.
struct SmallTree {
    CompositionTree t;
    int math, algebra, equation, chinese, mathType, algebraType, equationType1, equationType2, chineseType;
    SmallTree()
    {
        // Each key ends in the node's depth: 0 for the root, 1 for the set, 4 for 方程 and 5 for its
        // types. A type's key carries its library's number before its own.
        const int root = t.add(-1, "Root_Root_0", "题库管理系统");
        const int set = t.add(root, "Root_Library_1", "题库集");
        math = t.add(set, "Library_0001_2", "数学");
        mathType = t.add(math, "QuestionType_0001_1_3", "单选题");
        // 语文 is added before 代数, which lies one level deeper, so index order and display order
        // differ. The walk test below depends on this.
        chinese = t.add(set, "Library_0004_2", "语文");
        chineseType = t.add(chinese, "QuestionType_0004_3_3", "是非题");
        algebra = t.add(math, "Library_0002_3", "代数");
        algebraType = t.add(algebra, "QuestionType_0002_1_4", "单选题");
        equation = t.add(algebra, "Library_0003_4", "方程");
        equationType1 = t.add(equation, "QuestionType_0003_1_5", "单选题");
        equationType2 = t.add(equation, "QuestionType_0003_2_5", "多选题");
    }
};

TEST(CompositionTreeTest, TicksFollowTheUsersClick)
{
    SmallTree s;
    // Ticking one of three children ticks the parent, not the grandparent.
    s.t.userCheck(s.equationType1, true);
    EXPECT_TRUE(s.t.node(s.equation).checked);
    EXPECT_FALSE(s.t.node(s.algebra).checked);
    s.t.userCheck(s.equationType2, true);
    // equationType2 is still ticked at this point, so the parent keeps its tick. It clears only
    // when the last ticked child goes, two lines further on.
    s.t.userCheck(s.equationType1, false);
    EXPECT_TRUE(s.t.node(s.equation).checked) << "a parent with mixed children stays ticked";
    s.t.userCheck(s.equationType2, false);
    EXPECT_FALSE(s.t.node(s.equation).checked);

    // A library's tick reaches every node below it.
    s.t.userCheck(s.algebra, true);
    // Downwards the click covers the whole branch, two levels here; upwards it reaches 数学, the
    // direct parent of 代数.
    for (int n : {s.algebraType, s.equation, s.equationType1, s.equationType2})
        EXPECT_TRUE(s.t.node(n).checked) << n;
    EXPECT_TRUE(s.t.node(s.math).checked);
    EXPECT_FALSE(s.t.node(s.chinese).checked);
}

TEST(CompositionTreeTest, CountedLeavesWalkInIndexOrderWithTheirChapterPaths)
{
    SmallTree s;
    // Ticking the set reaches all five type leaves through the branches, so the list below shows
    // the order of the walk and not a choice among leaves.
    s.t.userCheck(s.t.indexOfKey("Root_Library_1"), true);
    const QList<CompositionTree::Leaf> leaves = s.t.countedLeaves();
    // Index order (libraries by depth), not display order: 语文 comes before 代数 though it is shown
    // after the whole 数学 branch.
    QStringList seen;
    for (const auto &l : leaves)
        seen << l.libraryNo + "/" + l.typeNo;
    EXPECT_EQ(seen, QStringList({"0001/1", "0004/3", "0002/1", "0003/1", "0003/2"}));

    const auto &top = leaves.at(0);
    EXPECT_EQ(top.path, "数学");
    EXPECT_EQ(top.mainLibrary, "数学");
    EXPECT_EQ(top.rest, "数学") << "a type under a main library gives its name to both";
    const auto &deep = leaves.at(3);
    EXPECT_EQ(deep.path, "数学" + kArrow + "代数" + kArrow + "方程");
    // The full path is split at its first arrow: 数学 is the main library, and what follows it is
    // the rest.
    EXPECT_EQ(deep.mainLibrary, "数学");
    EXPECT_EQ(deep.rest, "代数" + kArrow + "方程");
    EXPECT_EQ(deep.typeName, "单选题");
}

TEST(CompositionTreeTest, OnlyTickedTypeLeavesCount)
{
    SmallTree s;
    // setChecked changes this one node and does not spread like userCheck. If it did, the type
    // under 数学 would be ticked too and the list at the end would not be empty.
    s.t.setChecked(s.math, true);                       // a library
    s.t.setChecked(s.chineseType, false);               // an unticked type
    // The new child turns equationType2 into an inner node. Its own tick then no longer counts,
    // and the child is left unticked so that it cannot count either.
    const int withChild = s.t.add(s.equationType2, "QuestionType_0003_9_6", "x");
    s.t.setChecked(s.equationType2, true);              // a type that has a child
    s.t.setChecked(withChild, false);
    EXPECT_TRUE(s.t.countedLeaves().isEmpty());
}

TEST(FairDrawTest, DrawsDistinctMembersUpToTheWantedCount)
{
    FixedRandom seed(7);
    const std::vector<QString> all = {"a", "b", "c", "d", "e", "f", "g", "h"};
    // A wanted count of zero or below draws nothing, and a count above the pool is cut to the
    // pool: 12 wanted from 8 gives 8.
    struct Case {
        qint64 wanted;
        size_t drawn;
    } cases[] = {{0, 0}, {-3, 0}, {1, 1}, {5, 5}, {8, 8}, {12, 8}};
    for (const Case &c : cases) {
        // draw removes what it takes from the vector it is given, so each case needs a fresh copy.
        std::vector<QString> pool = all;
        const std::vector<QString> got = clsNewTestPaper::draw(pool, c.wanted);
        ASSERT_EQ(got.size(), c.drawn) << c.wanted;
        EXPECT_EQ(pool.size(), all.size() - c.drawn) << "what is drawn leaves the list";
        QSet<QString> distinct;
        for (const QString &g : got) {
            EXPECT_TRUE(std::find(all.begin(), all.end(), g) != all.end());
            distinct.insert(g);
        }
        EXPECT_EQ(size_t(distinct.size()), got.size());
        // Together with the size check this shows that the pool and the draw split the candidates
        // without overlap.
        for (const QString &rest : pool)
            EXPECT_FALSE(distinct.contains(rest));
    }
}

TEST(FairDrawTest, EveryCandidateIsDrawnAboutEquallyOften)
{
    FixedRandom seed(2024);
    std::map<QString, int> hits;
    const int rounds = 6000;
    for (int i = 0; i < rounds; ++i) {
        std::vector<QString> pool = {"q1", "q2", "q3", "q4", "q5", "q6"};
        for (const QString &g : clsNewTestPaper::draw(pool, 2))
            ++hits[g];
    }
    ASSERT_EQ(hits.size(), 6u) << "the last candidate is drawable too";
    // 6000 rounds of 2 draws over 6 names give 2000 hits expected for each name, and a tenth of
    // that, 200, is the allowed deviation. The fixed seed makes the outcome repeatable.
    for (const auto &[name, n] : hits)
        EXPECT_NEAR(n, rounds * 2 / 6, rounds * 2 / 6 / 10) << name.toStdString();
}

TEST(FairDrawTest, TheSameSeedDrawsTheSameQuestions)
{
    // The pool is rebuilt in the same order on each call, since the result depends on the seed and
    // on the list it is drawn from. The vectors are compared element by element, so the order of
    // the draw matters as well.
    auto once = [](quint32 s) {
        FixedRandom seed(s);
        std::vector<QString> pool;
        for (int i = 0; i < 50; ++i)
            pool.push_back(QString::number(i));
        return clsNewTestPaper::draw(pool, 10);
    };
    EXPECT_EQ(once(11), once(11));
    EXPECT_NE(once(11), once(12));
}

// --- on the databases ---

class ComposerTest : public ComposerBankTest {
protected:
    // The engine is made on first use with a complete header, so a test changes only the fields it
    // is about. Later calls return the same object, with its tree, grids and edits.
    clsNewTestPaper &engine()
    {
        if (!m_engine) {
            m_engine = std::make_unique<clsNewTestPaper>();
            m_engine->TestPaperName = "期中考试";
            m_engine->TestPaperType = "Exam";
            m_engine->Builder = "dean";
            m_engine->TatolScore = 100;
            m_engine->PassScore = 60;
            m_engine->Degree = 3;
            m_engine->ValidTime = "2026-12-18 08:00:00";
            m_engine->InvalidTime = "2026-12-18 10:00:00";
        }
        return *m_engine;
    }
    // An ASSERT leaves only the function it stands in. An unknown key is recorded as a failure,
    // but the calling test goes on with that node unticked.
    void tick(const QString &key)
    {
        const int n = engine().tree().indexOfKey(key);
        ASSERT_GE(n, 0) << key.toStdString();
        engine().tree().userCheck(n, true);
    }
    // Takes the wizard's steps in order: mode, tree, ticks, default scores, then the grid. Loading
    // the tree drops earlier ticks, so a second build in one test holds only its own keys. The
    // scores are loaded before the grid, whose Score cells start from them: 2 for 单选题, 3 for 多选题.
    RowSet *build(const QString &mode, const QStringList &keys)
    {
        engine().GetQuestionType = mode;
        EXPECT_TRUE(engine().GetLibrary());
        for (const QString &k : keys)
            tick(k);
        QStringList order;
        engine().GetScore(order);
        return engine().GetQuestion();
    }
    static QString cell(RowSet *rs, int row, const QString &field)
    {
        return NzText(rs->valueAt(row, rs->requireField(field)));
    }
    void setCell(RowSet *rs, int row, const QString &field, const QVariant &v)
    {
        rs->setValueAt(row, rs->requireField(field), v);
    }

    // The next call of engine() starts again from the default header, with no tree, grid or mode
    // left from before.
    void resetEngine() override { m_engine.reset(); }
    std::unique_ptr<clsNewTestPaper> m_engine;
};

TEST_P(ComposerTest, TheTreeHoldsLibrariesWithTheirTypes)
{
    ASSERT_TRUE(engine().GetLibrary());
    const CompositionTree &t = engine().tree();
    // The root and the library set, four libraries, and four types.
    ASSERT_EQ(t.count(), 2 + 4 + 4);
    EXPECT_EQ(t.node(0).key, "Root_Root_0");
    EXPECT_EQ(t.node(1).key, "Root_Library_1");
    const int eq = t.indexOfKey("Library_0003_4");
    ASSERT_GE(eq, 0);
    EXPECT_EQ(t.node(t.node(eq).parent).key, "Library_0002_3");
    QStringList types;
    for (int c : t.node(eq).children)
        types << t.node(c).key + "=" + t.node(c).text;
    EXPECT_EQ(types, QStringList({"QuestionType_0003_1_5=单选题", "QuestionType_0003_2_5=多选题"}));

    CodePage::setSource([] { return 1252; });
    // The load still reports success under code page 1252, so the return value alone does not tell
    // a caller that there is anything to choose from.
    ASSERT_TRUE(engine().GetLibrary());
    EXPECT_EQ(engine().tree().count(), 0) << "other code pages leave the tree empty";
}

TEST_P(ComposerTest, SectionGridHoldsOneRowPerChapterAndTypeWithQuestions)
{
    Prompt::Recorder prompts;
    RowSet *rs = build("Auto", {"QuestionType_0003_1_5", "QuestionType_0003_2_5", "QuestionType_0001_1_3",
                                "QuestionType_0004_3_3"});
    // Four types are ticked but three rows come back, since a chapter and type without questions
    // is left out. One empty choice among others brings no message; an automatic grid with no rows
    // at all does, as a later test shows.
    ASSERT_EQ(rs->recordCount(), 3) << "语文 holds no true/false question: no row";
    EXPECT_TRUE(prompts.requests().isEmpty());
    EXPECT_TRUE(engine().IsAutoDataSource());
    // Index order: the main library's row before the deeper chapter's.
    EXPECT_EQ(cell(rs, 0, "QuestionLibraryNo"), "0001");
    EXPECT_EQ(cell(rs, 0, "MainLibraryName"), "数学");
    EXPECT_EQ(cell(rs, 0, "QuestionLibraryName"), "数学");
    EXPECT_EQ(cell(rs, 0, "Count"), "3");
    EXPECT_EQ(cell(rs, 1, "QuestionLibraryNo"), "0003");
    EXPECT_EQ(cell(rs, 1, "MainLibraryName"), "数学");
    // The section grid shows the chapter without its main library, which has a column of its own.
    // The manual grid puts the whole path in this field.
    EXPECT_EQ(cell(rs, 1, "QuestionLibraryName"), "代数" + kArrow + "方程");
    EXPECT_EQ(cell(rs, 1, "QuestionTypeName"), "单选题");
    EXPECT_EQ(cell(rs, 1, "Count"), "10");
    // A new row asks for its whole pool, 10 of 10, so a save without edits would take every
    // question of the chapter.
    EXPECT_EQ(cell(rs, 1, "ChoiceQuantity"), "10");
    EXPECT_EQ(cell(rs, 1, "ChoicePercent"), "100%");
    EXPECT_EQ(cell(rs, 1, "Score"), "2");
    EXPECT_EQ(cell(rs, 2, "QuestionTypeName"), "多选题");
    EXPECT_EQ(cell(rs, 2, "Count"), "2");
    EXPECT_EQ(cell(rs, 2, "Score"), "3");
}

TEST_P(ComposerTest, ManualGridHoldsEveryQuestionWithTheWholePath)
{
    // Lower-case "auto" is manual selection.
    RowSet *rs = build("auto", {"QuestionType_0003_1_5", "QuestionType_0001_1_3"});
    // Ten single-choice questions from 方程 and three from 数学, one row for each question.
    ASSERT_EQ(rs->recordCount(), 13);
    EXPECT_FALSE(engine().IsAutoDataSource());
    QSet<QString> numbers;
    for (int r = 0; r < rs->recordCount(); ++r) {
        numbers.insert(cell(rs, r, "QuestionNo"));
        // Rows start ticked, so a user picks by unticking what is not wanted.
        EXPECT_EQ(cell(rs, r, "Valid"), "1");
        EXPECT_EQ(cell(rs, r, "Score"), "2");
        if (cell(rs, r, "QuestionLibraryNo") == "0003") {
            EXPECT_EQ(cell(rs, r, "QuestionLibraryName"), "数学" + kArrow + "代数" + kArrow + "方程");
            EXPECT_EQ(cell(rs, r, "MainLibraryName"), "数学");
        }
        // S004 shows the picture mark in place of words; the other rows show their own text.
        if (cell(rs, r, "QuestionNo") == "S004")
            EXPECT_EQ(cell(rs, r, "QuestionText"), "〔含图片〕");
        else
            EXPECT_EQ(cell(rs, r, "QuestionText"), "题目" + cell(rs, r, "QuestionNo"));
    }
    EXPECT_EQ(numbers.size(), 13);
    EXPECT_EQ(cell(rs, 0, "QuestionLibraryNo"), "0001") << "chapters in index order";
}

TEST_P(ComposerTest, AnEmptySelectionTellsOnlyInAutomaticMode)
{
    Prompt::Recorder prompts;
    // The one ticked type has no questions, so the automatic grid comes out empty and the user is
    // told once.
    EXPECT_EQ(build("Auto", {"QuestionType_0004_3_3"})->recordCount(), 0);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, "所选试题题数为0或未选择试题,请正确选择!");
    EXPECT_EQ(prompts.requests().at(0).title, "系统信息");
    prompts.clear();
    // With nothing ticked, manual mode returns an empty grid and stays silent.
    EXPECT_EQ(build("Check", {})->recordCount(), 0);
    EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_P(ComposerTest, TotalsFollowTheModeAndTheEdits)
{
    Prompt::Recorder prompts;
    RowSet *rs = build("Auto", {"QuestionType_0003_1_5", "QuestionType_0003_2_5"});
    ASSERT_EQ(rs->recordCount(), 2);
    qint64 count = -1;
    float score = -1;
    setCell(rs, 0, "ChoiceQuantity", "2");
    setCell(rs, 0, "Score", "2.5");
    setCell(rs, 1, "ChoiceQuantity", "3");
    setCell(rs, 1, "Score", "1.5");
    rs->setCurrentRow(1);
    // The method word is matched without regard to case or to blanks around it.
    engine().GetQuestionCountAndScore(count, score, " section ");
    EXPECT_EQ(count, 5);
    // 2 × 2.5 + 3 × 1.5 = 9.5.
    EXPECT_FLOAT_EQ(score, 9.5f);
    EXPECT_EQ(rs->currentRow(), 1) << "the cursor stays on its row";

    // Halves of counts go to the even neighbour at each step.
    setCell(rs, 0, "ChoiceQuantity", "2.5");
    setCell(rs, 1, "ChoiceQuantity", "0");
    engine().GetQuestionCountAndScore(count, score, "Section");
    // 2.5 becomes 2 and not 3, and the second row adds nothing.
    EXPECT_EQ(count, 2);

    // A method word of a rate set reads no section rows.
    engine().GetQuestionCountAndScore(count, score, "Knowledge");
    // count still held 2 from the call before, so the 0 was written by this call.
    EXPECT_EQ(count, 0);

    // Manual mode with the section grid loaded: nothing.
    engine().GetQuestionType = "Check";
    engine().GetQuestionCountAndScore(count, score, "Section");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(score, 0.f);

    // Manual grid: every row whose Valid is not 0, -1 included.
    rs = build("Check", {"QuestionType_0003_2_5", "QuestionType_0001_1_3"});
    ASSERT_EQ(rs->recordCount(), 5);
    // Rows 0 to 2 are the single-choice questions S011 to S013, rows 3 and 4 are M001 and M002.
    // Row 0 drops out; row 1 stays in although its Valid is neither 0 nor 1.
    setCell(rs, 0, "Valid", 0);
    setCell(rs, 1, "Valid", -1);
    setCell(rs, 1, "Score", "2.5");
    engine().GetQuestionCountAndScore(count, score, "");
    EXPECT_EQ(count, 4);
    EXPECT_FLOAT_EQ(score, 2.5f + 2 + 3 + 3) << "S012 (2.5), S013 (2), M001 and M002 (3 each)";
}

TEST_P(ComposerTest, DefaultScoresReachTheSelection)
{
    EXPECT_EQ(engine().SetScore(), -1) << "no selection grid yet";
    RowSet *rs = build("Check", {"QuestionType_0003_2_5", "QuestionType_0001_1_3"});
    RowSet *scores = engine().defaultScoreGrid();
    ASSERT_EQ(scores->recordCount(), 10);
    EXPECT_EQ(engine().typeOrder().first(), "单选题");
    EXPECT_EQ(engine().typeOrder().size(), 10);
    scores->setValueAt(0, scores->requireField("DefaultScore"), 2.5);   // 单选题
    // The typed 9 must give way to the default of its type. Row 4 gets a type name that the score
    // grid does not list, so there is no default to put in its place.
    setCell(rs, 0, "Score", "9");
    setCell(rs, 4, "QuestionTypeName", "不存在的题型");
    setCell(rs, 4, "Score", "7");
    // SetScore leaves the cursor on the first row, unlike the totals above, which put it back.
    // Starting from the last row makes the move visible.
    rs->moveLast();
    // Rows 0-2: 单选题 of 数学 (2.5 each), 3: 多选题 (3), 4: an unknown type keeps its 7.
    EXPECT_DOUBLE_EQ(engine().SetScore(), 2.5 * 3 + 3 + 7);
    EXPECT_EQ(cell(rs, 0, "Score"), "2.5");
    EXPECT_EQ(rs->currentRow(), 0);
}

TEST_P(ComposerTest, SavedByHandThePaperHoldsTheTickedQuestionsInTypeOrder)
{
    Prompt::Recorder prompts;
    // BuildDate is checked against this day. The time of 9:15 does not reach the table, where the
    // date is stored at midnight.
    const Clock::Pin pin(QDateTime(QDate(2026, 12, 17), QTime(9, 15)));
    RowSet *rs = build("Check", {"QuestionType_0003_1_5", "QuestionType_0003_2_5"});
    ASSERT_EQ(rs->recordCount(), 12);
    // Untick everything but three single-choice and both multiple-choice questions.
    for (int r = 0; r < rs->recordCount(); ++r) {
        const QString no = cell(rs, r, "QuestionNo");
        if (!QStringList({"S001", "S002", "S007", "M001", "M002"}).contains(no))
            setCell(rs, r, "Valid", 0);
        if (no == "S002")
            setCell(rs, r, "Score", "2.5");
        // An empty score does not stop the save: the question is written with 0, as the expected
        // row of S007 shows.
        if (no == "S007")
            setCell(rs, r, "Score", "");
    }
    // 多选题 first in the paper.
    QStringList order = engine().typeOrder();
    // A type's place in this list becomes the OrderIndex of its questions, so 多选题 gets 0 and 单选题
    // moves to 1.
    order.move(order.indexOf("多选题"), 0);
    engine().setTypeOrder(order);

    ASSERT_TRUE(engine().NewTestPaper("")) << prompts.texts().join("|").toStdString();
    EXPECT_TRUE(prompts.requests().isEmpty());
    EXPECT_EQ(engine().lastTestPaperNo(), "000001");
    EXPECT_EQ(engine().lastWrittenCount(), 5);
    // The paper number is the counter padded to six digits, so 1 gives 000001.
    EXPECT_EQ(scalar("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_TestPaper'"), "1");

    // The header's library is the main library 0001, although the questions come from chapter
    // 0003.
    const auto header = rows("SELECT TestPaperName, TatolScore, PassScore, Degree, Builder, TestPaperType, "
                             "QuestionLibraryNo, BuildDate, ValidTime, GUID FROM t_TestPaper");
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0].mid(0, 8), QStringList({"期中考试", "100", "60", "3", "dean", "Exam", "0001",
                                                "2026-12-17 00:00:00"}));
    EXPECT_EQ(header[0][8], "2026-12-18 08:00:00");
    EXPECT_FALSE(header[0][9].isEmpty());
    EXPECT_EQ(header[0][9], engine().GUID);

    // OrderIndex is shared by all questions of a type, so the query also sorts by question number
    // to get a fixed order. In each row QuestionLibraryNo names the main library and ParentNode
    // the chapter.
    const auto details = rows("SELECT QuestionNo, QuestionTypeNo, Degree, QuestionLibraryNo, Score, QuestionPath, "
                              "ParentNode, OrderIndex FROM t_TestPaperDetail WHERE TestPaperNo = ? "
                              "ORDER BY OrderIndex, QuestionNo",
                              {"000001"});
    const QString path = "数学" + kArrow + "代数" + kArrow + "方程";
    const QList<QStringList> expected = {
        {"M001", "2", "3", "0001", "3", path, "0003", "0"},
        {"M002", "2", "3", "0001", "3", path, "0003", "0"},
        {"S001", "1", "3", "0001", "2", path, "0003", "1"},
        {"S002", "1", "3", "0001", "2.5", path, "0003", "1"},
        {"S007", "1", "3", "0001", "0", path, "0003", "1"},
    };
    EXPECT_EQ(details, expected);
}

TEST_P(ComposerTest, SavedByChapterTheDrawComesFromEachRowsOwnPool)
{
    Prompt::Recorder prompts;
    // The seed keeps the draw repeatable; the checks below test only which pool a question came
    // from, not which questions were drawn.
    FixedRandom seed(5);
    RowSet *rs = build("Auto", {"QuestionType_0003_1_5", "QuestionType_0001_1_3"});
    ASSERT_EQ(rs->recordCount(), 2);
    // Row 0 数学 (3 questions) asks 2.5 → 2; row 1 方程 (10 questions) asks 3.5 → 4.
    setCell(rs, 0, "ChoiceQuantity", "2.5");
    // The two halves show the rounding in both directions: 2.5 goes down to 2 and 3.5 up to 4, the
    // even neighbour each time. That makes the 6 questions expected below.
    setCell(rs, 1, "ChoiceQuantity", "3.5");
    setCell(rs, 1, "Score", "1.5");
    ASSERT_TRUE(engine().NewTestPaper("SectionRate")) << prompts.texts().join("|").toStdString();
    EXPECT_EQ(engine().lastWrittenCount(), 6);

    const auto details = rows("SELECT QuestionNo, ParentNode, QuestionPath, Score, QuestionLibraryNo FROM "
                              "t_TestPaperDetail ORDER BY QuestionNo");
    ASSERT_EQ(details.size(), 6);
    QSet<QString> numbers;
    int fromMath = 0;
    for (const QStringList &d : details) {
        numbers.insert(d[0]);
        EXPECT_EQ(d[4], "0001");
        // The number without its letter tells the pool: 11 to 13 belong to 数学, 1 to 10 to 方程.
        const int n = d[0].mid(1).toInt();
        if (d[1] == "0001") {
            ++fromMath;
            EXPECT_TRUE(n >= 11 && n <= 13) << d[0].toStdString();
            EXPECT_EQ(d[2], "数学");
            EXPECT_EQ(d[3], "2");
        } else {
            EXPECT_EQ(d[1], "0003");
            EXPECT_TRUE(n >= 1 && n <= 10) << d[0].toStdString();
            // The path is taken over as the section grid shows it, without the main library, while
            // a paper picked by hand stores the whole path.
            EXPECT_EQ(d[2], "代数" + kArrow + "方程");
            EXPECT_EQ(d[3], "1.5");
        }
    }
    EXPECT_EQ(numbers.size(), 6);
    EXPECT_EQ(fromMath, 2);
    // Enough questions: the header keeps the wizard's totals.
    EXPECT_EQ(scalar("SELECT TatolScore FROM t_TestPaper"), "100");
}

TEST_P(ComposerTest, AShortPoolWritesWhatItHasAndTheHeaderSaysSo)
{
    Prompt::Recorder prompts;
    RowSet *rs = build("Auto", {"QuestionType_0003_2_5", "QuestionType_0001_1_3"});
    ASSERT_EQ(rs->recordCount(), 2);
    setCell(rs, 0, "ChoiceQuantity", "5");    // 数学 holds 3
    setCell(rs, 1, "ChoiceQuantity", "0");    // 多选题: nothing wanted
    // With a total of 10 and a pass mark of 6, the proportion to keep is 0.6. Three questions of 2
    // points make a new total of 6, and 6 × 0.6 gives 3.6.
    engine().TatolScore = 10;
    engine().PassScore = 6;
    ASSERT_TRUE(engine().NewTestPaper(""));
    // The wanted count stays at the 5 asked for, so a caller can compare it with the written count
    // and tell the user of the shortage.
    EXPECT_EQ(engine().lastWantedCount(), 5);
    EXPECT_EQ(engine().lastWrittenCount(), 3);
    EXPECT_EQ(rows("SELECT QuestionNo FROM t_TestPaperDetail ORDER BY QuestionNo"),
              QList<QStringList>({{"S011"}, {"S012"}, {"S013"}}));
    EXPECT_EQ(rows("SELECT TatolScore, PassScore FROM t_TestPaper"), QList<QStringList>({{"6", "3.6"}}))
        << "the written total (3 × 2), the pass mark in the teacher's proportion, its fraction kept";
}

TEST_P(ComposerTest, NoQuestionIsWrittenTwice)
{
    RowSet *rs = build("Check", {"QuestionType_0001_1_3"});
    ASSERT_EQ(rs->recordCount(), 3);
    // The same question in a second row (a grid edited into a duplicate).
    setCell(rs, 2, "QuestionNo", cell(rs, 0, "QuestionNo"));
    Prompt::Recorder prompts;
    ASSERT_TRUE(engine().NewTestPaper(""));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail"), "2");
    EXPECT_EQ(engine().lastWrittenCount(), 2);
}

TEST_P(ComposerTest, ASaveThatFailsStoresNothing)
{
    RowSet *rs = build("Check", {"QuestionType_0003_1_5"});
    ASSERT_EQ(rs->recordCount(), 10);
    // The third question row cannot be stored: its chapter's number is wider than the column (a
    // question number that names no question would be left out, not stored).
    const QString chapter = cell(rs, 2, "QuestionLibraryNo");
    // Thirty digits do not fit the column, so the database refuses this row after the save has
    // begun to write.
    setCell(rs, 2, "QuestionLibraryNo", QString(30, QChar('9')));
    Prompt::Recorder prompts;
    EXPECT_FALSE(engine().NewTestPaper(""));
    // The cause comes first, then the save's general refusal.
    ASSERT_EQ(prompts.requests().size(), 2) << prompts.texts().join("|").toStdString();
    EXPECT_EQ(prompts.requests().at(0).text, "题目内容太长,无法保存!");
    EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Critical);
    EXPECT_EQ(prompts.requests().at(1).text, "新增失败!");
    EXPECT_EQ(prompts.requests().at(1).title, "系统信息");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaper"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail"), "0");
    // The counter is back at 0 along with the rows, so the number is taken in the same transaction
    // as the paper and a failed save leaves no gap.
    EXPECT_EQ(scalar("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_TestPaper'"), "0");

    // The next save that works takes the first number.
    setCell(rs, 2, "QuestionLibraryNo", chapter);
    prompts.clear();
    ASSERT_TRUE(engine().NewTestPaper(""));
    EXPECT_EQ(engine().lastTestPaperNo(), "000001");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail"), "10");
}

TEST_P(ComposerTest, SavesThatWouldStoreAnEmptyOrUnknownPaperAreRefused)
{
    Prompt::Recorder prompts;
    RowSet *rs = build("Auto", {"QuestionType_0001_1_3"});
    setCell(rs, 0, "ChoiceQuantity", "0");
    // Nothing is wanted from the only row, so the save stops with one message of its own and
    // without the general refusal that follows a failed write.
    EXPECT_FALSE(engine().NewTestPaper(""));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, "没有可以写入试卷的试题,试卷没有保存。");

    setCell(rs, 0, "ChoiceQuantity", "1");
    prompts.clear();
    // The totals accept the word Section, but a save does not: by chapter it takes SectionRate or,
    // as other tests show, an empty word.
    EXPECT_FALSE(engine().NewTestPaper("Section"));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, "无法识别的选题方式,试卷没有保存。");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaper"), "0");
    // Both refusals come without using up a paper number.
    EXPECT_EQ(scalar("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_TestPaper'"), "0");
}

TEST_P(ComposerTest, ARefusedNumberingLockIsShown)
{
    RowSet *rs = build("Check", {"QuestionType_0001_1_3"});
    ASSERT_EQ(rs->recordCount(), 3);
    // Another workstation holds the paper counter.
    auto other = database().openAnother();
    other->OpenConnection();
    // The lock lasts as long as this transaction, so it has to stay open until the save below has
    // given up.
    other->BeginTransaction();
    // On PostgreSQL a locking read holds the counter's row. On the other engine an update that
    // sets the value to itself does the same without changing the number.
    if (database().engine() == DbEngine::PostgreSQL)
        other->exec("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_TestPaper' FOR UPDATE");
    else
        other->exec("UPDATE t_Sequence SET MaximumCode = MaximumCode WHERE TableName = 't_TestPaper'");
    // A short wait keeps the test quick, since the other session does not let go before the save
    // returns.
    engine().lockWaitSeconds = 1;
    Prompt::Recorder prompts;
    EXPECT_FALSE(engine().NewTestPaper(""));
    other->RollbackTransaction();
    other->CloseConnection();
    // Only the last message is fixed here; what is told before it is left open.
    ASSERT_GE(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().last().text, "新增失败!");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaper"), "0");
}

// Another workstation deletes questions this save drew while the save waits for the paper counter:
// the paper holds the questions still stored and says it holds fewer, and a paper left with none is
// not saved; no paper row ever names a question that is gone.
TEST_P(ComposerTest, QuestionsDeletedWhileThePaperWaitsAreNotWritten)
{
    // The order of the cases matters, because deleted questions are not put back. The first
    // removes S012 from three, the second finds the remaining two and removes both.
    struct Case {
        int listed;
        QStringList deleted;
        bool saved;
        QStringList written;
    } cases[] = {
        {3, {"S012"}, true, {"S011", "S013"}},
        {2, {"S011", "S013"}, false, {}},
    };
    for (const Case &c : cases) {
        resetEngine();
        RowSet *rs = build("Check", {"QuestionType_0001_1_3"});
        ASSERT_EQ(rs->recordCount(), c.listed);
        auto other = database().openAnother();
        ASSERT_EQ(other->OpenConnection(), QString());
        other->BeginTransaction();
        if (database().engine() == DbEngine::PostgreSQL)
            other->exec("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_TestPaper' FOR UPDATE");
        else
            other->exec("UPDATE t_Sequence SET MaximumCode = MaximumCode WHERE TableName = 't_TestPaper'");
        // These deletions belong to the transaction that holds the counter, so they take effect
        // only when it commits, after the save has already chosen its questions.
        for (const QString &no : c.deleted)
            other->exec("DELETE FROM t_WebSingletonQuestion WHERE QuestionNo = ?", {no});
        // This has to be set up before the save is called, because NewTestPaper blocks on the
        // counter until the other transaction ends.
        CommitWhenWaitedFor commit(*other, database().engine());
        Prompt::Recorder prompts;
        EXPECT_EQ(engine().NewTestPaper(""), c.saved) << prompts.texts().join("|").toStdString();
        EXPECT_TRUE(commit.committed());
        other->CloseConnection();
        if (c.saved) {
            EXPECT_EQ(engine().lastWrittenCount(), c.written.size());
            // In the first case the save wanted 3 and wrote 2, and the difference is what tells of
            // the loss.
            EXPECT_EQ(engine().lastWantedCount(), c.listed);
        } else {
            EXPECT_EQ(prompts.texts(), QStringList({"抽到的试题已被其他用户删除,试卷没有保存,请重新组卷。", "新增失败!"}));
        }
        QStringList written;
        for (const QStringList &r : rows("SELECT QuestionNo FROM t_TestPaperDetail ORDER BY QuestionNo"))
            written << r[0];
        EXPECT_EQ(written, c.written);
        // Counts the paper rows whose question is no longer in the question table.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail d WHERE NOT EXISTS (SELECT 1 FROM "
                         "t_WebSingletonQuestion q WHERE q.QuestionNo = d.QuestionNo)"),
                  "0");
        // The next case compares the whole detail table, so the rows of this one must go first.
        exec("DELETE FROM t_TestPaperDetail");
        exec("DELETE FROM t_TestPaper");
    }
}

// The server's disk full while the paper is written: the program's words for a full disk, then the
// save's own refusal, and no paper.
TEST_P(ComposerTest, AFullServerDiskIsToldInTheProgramsWords)
{
    if (GetParam() != DbEngine::PostgreSQL)
        GTEST_SKIP() << "a server's disk";
    // A first row for the table to be grown from. It carries a paper number of its own so that the
    // last check can leave it out.
    exec("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo) VALUES ('FILL', 'FILL', '1')");
    RowSet *rs = build("Check", {"QuestionType_0001_1_3"});
    ASSERT_EQ(rs->recordCount(), 3);
    clsConnection &c = database().connection();
    c.OpenConnection();
    FullServerDisk::grow(c, "t_TestPaperDetail", "TestPaperDetailID", "QuestionPath", 1800, "{}", true);
    if (const QString why = FullServerDisk::fill(c, "t_TestPaperDetail"); !why.isEmpty()) {
        // GTEST_SKIP returns from the test at once, so the connection has to be closed before it.
        c.CloseConnection();
        GTEST_SKIP() << "the server's process may not be limited: " << why.toStdString();
    }
    c.CloseConnection();
    Prompt::Recorder prompts;
    EXPECT_FALSE(engine().NewTestPaper(""));
    EXPECT_EQ(prompts.texts(), QStringList({MessageSource::sharedText("DiskFullNotSaved"), "新增失败!"}));
    c.releasePhysical();   // the limit goes with the server's process
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaper"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail WHERE TestPaperNo <> 'FILL'"), "0");
}

// What went wrong is told as it is: a server that cannot be reached or another user's hold on a
// table is no fault of the bank's data nor a statement for the administrator to look at; a bank
// whose library has lost its parent is.
TEST_P(ComposerTest, ServerFaultsAndDataFaultsAreToldApart)
{
    const QString dataMayBeWrong = MessageSource::sharedText("DataMayBeWrong");
    if (GetParam() == DbEngine::PostgreSQL) {
        // The tree, with the server out of reach.
        clsConnection &c = database().connection();
        ServerOutOfReach gone(c);
        ASSERT_TRUE(gone.elsewhere());
        {
            // This recorder lives in a block of its own, so that it is gone before the next one
            // starts.
            Prompt::Recorder prompts;
            EXPECT_FALSE(engine().GetLibrary());
            EXPECT_EQ(prompts.texts(), QStringList{MessageSource::sharedText("ServerUnreachable")});
        }
        gone.restore();

        // The paper's rows, with another session holding their table.
        SessionLimits limits;
        limits.lockTimeout = 1;
        clsConnection::setSessionLimits(limits);
        // The limits are shared by the connections of the whole program. The destructor puts the
        // defaults back at the end of this block, also when an ASSERT leaves the test early.
        struct Limits { ~Limits() { clsConnection::setSessionLimits(SessionLimits()); } } reset;
        c.releasePhysical();   // the limits belong to a new session
        RowSet *rs = build("Check", {"QuestionType_0001_1_3"});
        ASSERT_EQ(rs->recordCount(), 3);
        auto holder = database().openAnother();
        ASSERT_EQ(holder->OpenConnection(), QString());
        holder->BeginTransaction();
        // In PostgreSQL this mode conflicts with every other lock on the table, even a plain read,
        // so the save's insert has to wait until the lock limit ends it.
        holder->exec("LOCK TABLE t_TestPaperDetail IN ACCESS EXCLUSIVE MODE");
        Prompt::Recorder prompts;
        EXPECT_FALSE(engine().NewTestPaper(""));
        holder->RollbackTransaction();
        EXPECT_EQ(prompts.texts(), QStringList({MessageSource::sharedText("RowsBusy"), "新增失败!"}));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaper"), "0");
    }
    // A library whose parent is gone: the bank's data is wrong.
    library("0009", "孤儿", 3, "0077", ",1");
    Prompt::Recorder prompts;
    // Library 0009 names 0077 as its parent, which the bank does not hold. The load fails and
    // tells of it instead of leaving the library out. This part runs on both engines.
    EXPECT_FALSE(engine().GetLibrary());
    EXPECT_EQ(prompts.texts(), QStringList{dataMayBeWrong});
}

TEST_P(ComposerTest, ATeacherBuildsHisOwnPapers)
{
    RowSet *rs = build("Check", {"QuestionType_0001_1_3"});
    ASSERT_EQ(rs->recordCount(), 3);
    g_CurrentUserLevel = 3;
    g_CurrentLoginName = "teacher";
    // The builder set here differs from the login name, so the stored value shows which of the two
    // was used: at level 3 the login name replaces it.
    engine().Builder = "dean";
    Prompt::Recorder prompts;
    ASSERT_TRUE(engine().NewTestPaper(""));
    EXPECT_EQ(scalar("SELECT Builder FROM t_TestPaper"), "teacher");

    g_CurrentUserLevel = 2;
    g_CurrentLoginName = "dean";
    engine().Builder = "teacher";
    // The same grid is saved a second time, which gives a second paper with the next number,
    // 000002. At level 2 the builder set on the engine is kept.
    ASSERT_TRUE(engine().NewTestPaper(""));
    EXPECT_EQ(scalar("SELECT Builder FROM t_TestPaper WHERE TestPaperNo = '000002'"), "teacher")
        << "an administrator may name another builder";
}

// Runs the database tests once for each engine. The tree and draw tests above are plain tests, run
// once and without a database.
QUORIN_BOTH_ENGINES(ComposerTest);

} // namespace
