// The composer's rate sets on both engines: what they hold for the checked chapters (bands with
// their blank suffixes, knowledge points in catalogue order with theirs, abilities with their
// maximum columns), their upkeep while edited, their totals, and papers saved to them (counts,
// distinct questions of the right band, knowledge point and ability, scores written, names
// changed meanwhile, nothing stored when a save fails).
#include "ComposerFixture.h"
#include "Clock.h"
#include "Prompt.h"
#include "RowSet.h"
#include "clsNewTestPaper.h"

#include <QRandomGenerator>
#include <functional>
#include <QSet>

namespace {

const QString kSection[] = {"QuestionType_0003_1_5", "QuestionType_0003_2_5", "QuestionType_0001_1_3"};

class RateGridTest : public ComposerBankTest {
protected:
    void SetUp() override
    {
        ComposerBankTest::SetUp();
        seedRates();
    }
    clsNewTestPaper &engine()
    {
        if (!m_engine) {
            m_engine = std::make_unique<clsNewTestPaper>();
            m_engine->TestPaperName = "单元测验";
            m_engine->TestPaperType = "Exam";
            m_engine->Builder = "dean";
            m_engine->TatolScore = 100;
            m_engine->PassScore = 60;
            m_engine->GetQuestionType = "Auto";
        }
        return *m_engine;
    }
    // The section grid of the three chapters with questions: 数学 单选题, 方程 单选题, 方程 多选题.
    RowSet *section()
    {
        EXPECT_TRUE(engine().GetLibrary());
        for (const QString &k : kSection)
            engine().tree().userCheck(engine().tree().indexOfKey(k), true);
        QStringList order;
        engine().GetScore(order);
        return engine().GetQuestion();
    }
    static QList<QStringList> table(RowSet *rs)
    {
        QList<QStringList> out;
        for (int r = 0; r < rs->recordCount(); ++r) {
            QStringList row;
            for (int f = 0; f < rs->fieldCount(); ++f)
                row << rs->valueAt(r, f).toString();
            out << row;
        }
        return out;
    }
    static void set(RowSet *rs, int row, const QString &field, const QVariant &v)
    {
        rs->setValueAt(row, rs->requireField(field), v);
    }
    static QString get(RowSet *rs, int row, const QString &field) { return rs->valueAt(row, rs->requireField(field)).toString(); }
    int rowOf(RowSet *rs, const QString &group, const QString &type)
    {
        for (int r = 0; r < rs->recordCount(); ++r)
            if (rs->valueAt(r, 0).toString() == group && rs->valueAt(r, 1).toString() == type)
                return r;
        ADD_FAILURE() << group.toStdString() << "/" << type.toStdString();
        return 0;
    }
    // Every chosen count 0, then the given ones.
    void choose(RowSet *rs, const QList<std::tuple<QString, QString, QString, int>> &counts)
    {
        QStringList columns;
        for (int f = 2; f < rs->fieldCount(); ++f)
            columns << rs->field(f).name;
        const bool abilities = !columns.contains("选择题数");
        for (int r = 0; r < rs->recordCount(); ++r) {
            if (abilities) {
                for (const QString &h : engine().KnowledgeAbilityHiddenFields().split('|'))
                    set(rs, r, h.chopped(1), 0);
            } else {
                set(rs, r, "选择题数", 0);
            }
        }
        for (const auto &[group, type, column, n] : counts)
            set(rs, rowOf(rs, group, type), column, n);
    }
    QStringList written(const QString &typeNo = QString())
    {
        QStringList out;
        for (const QStringList &r : rows("SELECT QuestionNo, QuestionTypeNo FROM t_TestPaperDetail ORDER BY QuestionNo"))
            if (typeNo.isEmpty() || r[1] == typeNo)
                out << r[0];
        return out;
    }
    static bool within(const QStringList &got, const QStringList &pool)
    {
        for (const QString &g : got)
            if (!pool.contains(g))
                return false;
        return QSet<QString>(got.begin(), got.end()).size() == got.size();
    }

    void resetEngine() override { m_engine.reset(); }
    std::unique_ptr<clsNewTestPaper> m_engine;
};

TEST_P(RateGridTest, TheDifficultySetHoldsEveryBandAndTypeWithQuestions)
{
    Prompt::Recorder prompts;
    ASSERT_EQ(section()->recordCount(), 3);
    RowSet *rs = engine().GetDegreeRateDataSource();
    QStringList fields;
    for (const RowSet::Field &f : rs->fields())
        fields << f.name;
    EXPECT_EQ(fields, QStringList({"难度", "题目类型", "可选题数", "选择题数", "选择百分比", "选择总题数", "可选总题数", "选择总百分比"}));
    // 简单: 数学 S011 S013, 方程 S001-S003, M002; 适中: S004 S005 S006 S010; 困难: S012, S007 S008, M001.
    // S009 (degree 11) is in no band. 适中 and 困难 both total 4: only their percentages differ.
    const QList<QStringList> expected = {
        {"简单", "单选题", "5", "5", "100", "6", "6", "100 "},
        {"简单", "多选题", "1", "1", "100", "6", "6", "100 "},
        {"适中", "单选题", "4", "4", "100", "4", "4", "100  "},
        {"困难", "单选题", "3", "3", "100", "4", "4", "100   "},
        {"困难", "多选题", "1", "1", "100", "4", "4", "100   "},
    };
    EXPECT_EQ(table(rs), expected);

    // Building again forgets the edits.
    set(rs, 0, "选择题数", 1);
    EXPECT_EQ(table(engine().GetDegreeRateDataSource()), expected);
    EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_P(RateGridTest, TheKnowledgeSetStandsInCatalogueOrderWithItsPlaceInBlanks)
{
    ASSERT_EQ(section()->recordCount(), 3);
    RowSet *rs = engine().GetKnowledgeRateDataSource();
    // 几何 has no question but keeps its place: O'Brien, fourth, has four blanks. Its one question
    // names it in other letter case and matches as the database compares names.
    const QList<QStringList> expected = {
        {"方程", "单选题", "6", "6", "100", "7 ", "7 ", "100 "},
        {"方程", "多选题", "1", "1", "100", "7 ", "7 ", "100 "},
        {"函数", "单选题", "5", "5", "100", "6  ", "6  ", "100  "},
        {"函数", "多选题", "1", "1", "100", "6  ", "6  ", "100  "},
        {"O'Brien", "单选题", "1", "1", "100", "1    ", "1    ", "100    "},
    };
    EXPECT_EQ(table(rs), expected);
}

TEST_P(RateGridTest, TheAbilitySetHasACountAndAHiddenMaximumPerAbility)
{
    ASSERT_EQ(section()->recordCount(), 3);
    RowSet *rs = engine().GetKnowledgeAbilityDataSource();
    QStringList fields;
    for (const RowSet::Field &f : rs->fields())
        fields << f.name;
    EXPECT_EQ(fields, QStringList({"知识点", "题目类型", "理解", "应用", "理解2", "应用2"}));
    EXPECT_EQ(engine().KnowledgeAbilityHiddenFields(), "理解2|应用2");
    const QList<QStringList> expected = {
        {"方程", "单选题", "3", "3", "3", "3"},
        {"方程", "多选题", "1", "0", "1", "0"},
        {"函数", "单选题", "3", "2", "3", "2"},
        {"函数", "多选题", "0", "1", "0", "1"},
        {"O'Brien", "单选题", "1", "0", "1", "0"},
    };
    EXPECT_EQ(table(rs), expected);

    // A knowledge point whose name trims like another's names the same questions: counted once.
    exec("INSERT INTO t_Knowledge (KnowledgeNo, KnowledgeName) VALUES ('K09', '方程 ')");
    EXPECT_EQ(table(engine().GetKnowledgeAbilityDataSource()), expected);
}

TEST_P(RateGridTest, WithoutASectionGridOrCatalogueTheSetsHaveNoRows)
{
    // The manual grid loaded.
    engine().GetQuestionType = "Check";
    ASSERT_GT(section()->recordCount(), 0);
    engine().GetQuestionType = "Auto";
    EXPECT_EQ(engine().GetDegreeRateDataSource()->recordCount(), 0);
    EXPECT_EQ(engine().GetKnowledgeRateDataSource()->recordCount(), 0);
    RowSet *rs = engine().GetKnowledgeAbilityDataSource();
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_EQ(rs->fieldCount(), 6);

    // No abilities: the two columns, no rows, no hidden columns.
    exec("DELETE FROM t_Ability");
    m_engine.reset();
    ASSERT_EQ(section()->recordCount(), 3);
    rs = engine().GetKnowledgeAbilityDataSource();
    EXPECT_EQ(rs->fieldCount(), 2);
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_EQ(engine().KnowledgeAbilityHiddenFields(), "");
}

TEST_P(RateGridTest, EditsKeepTheRowAndItsGroupConsistent)
{
    ASSERT_EQ(section()->recordCount(), 3);
    RowSet *rs = engine().GetDegreeRateDataSource();
    // A row of 简单 stands alone in its band for these cases (the other row chooses nothing).
    set(rs, 1, "选择题数", 0);
    struct Case {
        int available;
        bool percent;
        QVariant entered;
        QString count, percentText;
    } cases[] = {
        {5, true, "50", "2", "50"},      // 2.5 goes to the even 2
        {7, true, "50", "4", "50"},      // 3.5 to 4
        {3, true, "50", "2", "50"},      // 1.5 to 2
        {3, false, 1, "1", "33"},
        {3, false, 2, "2", "67"},
        {3, false, 0, "0", "0"},
        {200, false, 3, "3", "2"},       // 1.5 % to the even 2
    };
    for (const Case &c : cases) {
        set(rs, 0, "可选题数", c.available);
        set(rs, 0, c.percent ? "选择百分比" : "选择题数", c.entered);
        rs->setCurrentRow(0);
        engine().CalculatePercent("Degree", c.percent);
        EXPECT_EQ(get(rs, 0, "选择题数"), c.count) << c.available << " " << c.entered.toString().toStdString();
        EXPECT_EQ(get(rs, 0, "选择百分比"), c.percentText) << c.available << " " << c.entered.toString().toStdString();
        EXPECT_EQ(get(rs, 0, "选择总题数"), c.count) << "the band's total is the sum of its counts";
    }
    // A second entry of 5 on 200 available: the total follows the counts (3 -> 5), it does not
    // drift by what an old percentage would give back.
    set(rs, 0, "选择题数", 5);
    engine().CalculatePercent("degree", false);
    EXPECT_EQ(get(rs, 0, "选择总题数"), "5");

    // A band of two rows, 10 of 20 chosen: one row's percentage 100 -> 50 on 6 available.
    rs = engine().GetDegreeRateDataSource();
    for (const QString &band : {QString("简单"), QString("适中"), QString("困难")}) {
        QList<int> members;
        for (int r = 0; r < rs->recordCount(); ++r)
            if (get(rs, r, "难度") == band)
                members << r;
        if (members.size() < 2)
            continue;   // 适中 has one row here
        const QString suffix = band == QString("简单") ? "" : band == QString("适中") ? " " : "  ";
        set(rs, members[0], "可选题数", 6);
        set(rs, members[0], "选择题数", 6);
        set(rs, members[1], "可选题数", 14);
        set(rs, members[1], "选择题数", 4);
        for (int r : members)
            set(rs, r, "可选总题数", 20);
        set(rs, members[0], "选择百分比", "50");
        rs->setCurrentRow(members[0]);
        engine().CalculatePercent("DEGREE", true);
        EXPECT_EQ(rs->currentRow(), members[0]) << "the edited row stays current";
        EXPECT_EQ(get(rs, members[0], "选择题数"), "3");
        for (int r : members) {
            EXPECT_EQ(get(rs, r, "选择总题数"), "7" + suffix) << band.toStdString();
            EXPECT_EQ(get(rs, r, "选择总百分比"), "35" + suffix) << band.toStdString();
        }
    }
    // The knowledge set keeps each knowledge point's own blanks.
    rs = engine().GetKnowledgeRateDataSource();
    const int f = rowOf(rs, "函数", "单选题");
    set(rs, f, "选择题数", 1);
    rs->setCurrentRow(f);
    engine().CalculatePercent("Knowledge", false);
    EXPECT_EQ(get(rs, f, "选择百分比"), "20");
    EXPECT_EQ(get(rs, f, "选择总题数"), "2  ");
    EXPECT_EQ(get(rs, f + 1, "选择总题数"), "2  ");
    EXPECT_EQ(get(rs, f + 1, "选择总百分比"), "33  ");
    EXPECT_EQ(get(rs, 0, "选择总题数"), "7 ") << "another knowledge point is left alone";

    // Other kinds, and manual selection, change nothing.
    set(rs, f, "选择题数", 4);
    engine().CalculatePercent("Section", false);
    engine().GetQuestionType = "Check";
    engine().CalculatePercent("Knowledge", false);
    EXPECT_EQ(get(rs, f, "选择百分比"), "20");
    EXPECT_FALSE(engine().GetRateFieldValue("Knowledge", 1, "").isValid());
}

TEST_P(RateGridTest, FieldValuesAndTotalsComeFromTheCurrentRows)
{
    ASSERT_EQ(section()->recordCount(), 3);
    RowSet *rs = engine().GetKnowledgeRateDataSource();
    rs->setCurrentRow(2);
    EXPECT_EQ(engine().GetRateFieldValue("knowledge", 1, "").toString(), "5");
    EXPECT_EQ(engine().GetRateFieldValue("Knowledge", 2, "").toString(), "100");
    RowSet *ka = engine().GetKnowledgeAbilityDataSource();
    ka->setCurrentRow(2);
    EXPECT_EQ(engine().GetRateFieldValue("KnowledgeAbility", 0, "应用2").toString(), "2");
    EXPECT_FALSE(engine().GetRateFieldValue("Other", 1, "").isValid());

    // Totals: chosen counts, each at its type's default score from the default-score grid.
    RowSet *scores = engine().defaultScoreGrid();
    scores->setValueAt(0, scores->requireField("DefaultScore"), 2.5);   // 单选题
    qint64 count = 0;
    float score = 0;
    engine().GetQuestionCountAndScore(count, score, "Knowledge");
    EXPECT_EQ(count, 14);
    EXPECT_FLOAT_EQ(score, 12 * 2.5f + 2 * 3);
    engine().GetQuestionCountAndScore(count, score, " KnowledgeAbility ");
    EXPECT_EQ(count, 14);
    engine().GetDegreeRateDataSource();
    engine().GetQuestionCountAndScore(count, score, "Degree");
    EXPECT_EQ(count, 14);
}

// What the upkeep keeps between edits (each group's rows, the counts by type) follows every kind
// of change to the set: after each step the totals are those of a straight count over the rows,
// and a group's rewritten total is the sum of the rows that show its name.
TEST_P(RateGridTest, TotalsAndGroupTotalsFollowEveryChange)
{
    ASSERT_EQ(section()->recordCount(), 3);
    RowSet *scores = engine().defaultScoreGrid();
    scores->setValueAt(0, scores->requireField("DefaultScore"), 2.5);   // 单选题
    QHash<QString, double> scoreOf;
    for (int r = 0; r < scores->recordCount(); ++r)
        scoreOf.insert(get(scores, r, "QuestionTypeName"), scores->valueAt(r, scores->requireField("DefaultScore")).toDouble());
    RowSet *rs = engine().GetKnowledgeRateDataSource();
    ASSERT_GE(rs->recordCount(), 4);
    auto check = [&](const char *step) {
        SCOPED_TRACE(step);
        qint64 want = 0;
        double wantScore = 0;
        for (int r = 0; r < rs->recordCount(); ++r) {
            const qint64 n = get(rs, r, "选择题数").toLongLong();
            want += n;
            wantScore += double(n) * scoreOf.value(get(rs, r, "题目类型"));
        }
        qint64 count = -1;
        float score = -1;
        engine().GetQuestionCountAndScore(count, score, "Knowledge");
        EXPECT_EQ(count, want);
        EXPECT_FLOAT_EQ(score, float(wantScore));
        // The last row's group, rewritten by the upkeep.
        const int last = rs->recordCount() - 1;
        rs->setCurrentRow(last);
        engine().CalculatePercent("Knowledge", false);
        qint64 group = 0;
        for (int r = 0; r < rs->recordCount(); ++r)
            if (get(rs, r, "知识点") == get(rs, last, "知识点"))
                group += get(rs, r, "选择题数").toLongLong();
        for (int r = 0; r < rs->recordCount(); ++r)
            if (get(rs, r, "知识点") == get(rs, last, "知识点")) {
                EXPECT_EQ(get(rs, r, "选择总题数").section(' ', 0, 0).toLongLong(), group) << "row " << r;
            }
    };
    const int chosen = rs->requireField("选择题数");
    const struct {
        const char *name;
        std::function<void()> change;
    } steps[] = {
        {"as built", [] {}},
        {"every count edited through the upkeep",
         [&] {
             for (int r = 0; r < rs->recordCount(); ++r) {
                 set(rs, r, "选择题数", r + 1);
                 rs->setCurrentRow(r);
                 engine().CalculatePercent("Knowledge", false);
             }
         }},
        {"a count written as text", [&] { set(rs, 0, "选择题数", "7"); }},
        {"a type cell rewritten", [&] { set(rs, 0, "题目类型", "多选题"); }},
        {"a row moved to another group", [&] { set(rs, 1, "知识点", get(rs, rs->recordCount() - 1, "知识点")); }},
        {"sorted", [&] { rs->setSort("选择题数 DESC"); }},
        {"filtered", [&] { rs->setFilter([chosen](const RowSetExpression::Row &row) { return row[chosen].toInt() != 2; }, "not 2"); }},
        {"a row deleted",
         [&] {
             rs->setCurrentRow(0);
             rs->deleteCurrent();
         }},
        {"a row added",
         [&] {
             rs->addNew();
             set(rs, rs->recordCount() - 1, "知识点", get(rs, 0, "知识点"));
             set(rs, rs->recordCount() - 1, "题目类型", "单选题");
             set(rs, rs->recordCount() - 1, "选择题数", 3);
         }},
        {"rebuilt", [&] { rs = engine().GetKnowledgeRateDataSource(); }},
    };
    for (const auto &step : steps) {
        step.change();
        check(step.name);
    }
}

TEST_P(RateGridTest, ADifficultySaveDrawsFromTheBandAndScoresWhatItWrote)
{
    Prompt::Recorder prompts;
    FixedRandom seed(3);
    ASSERT_EQ(section()->recordCount(), 3);
    RowSet *rs = engine().GetDegreeRateDataSource();
    choose(rs, {{"简单", "单选题", "选择题数", 4}, {"困难", "多选题", "选择题数", 1}, {"适中", "单选题", "选择题数", 2}});
    // 2.5 points a single-choice question in this composition.
    RowSet *scores = engine().defaultScoreGrid();
    scores->setValueAt(0, scores->requireField("DefaultScore"), 2.5);
    ASSERT_TRUE(engine().NewTestPaper("DegreeRate")) << prompts.texts().join("|").toStdString();
    const QStringList single = written("1");
    EXPECT_EQ(single.size(), 6);
    QStringList easy, medium;
    for (const QString &q : single)
        (QStringList({"S001", "S002", "S003", "S011", "S013"}).contains(q) ? easy : medium) << q;
    EXPECT_EQ(easy.size(), 4);
    EXPECT_TRUE(within(medium, {"S004", "S005", "S006", "S010"})) << medium.join(",").toStdString();
    EXPECT_EQ(written("2"), QStringList({"M001"}));
    // Six at 2.5 and one at 3: 18, not the 2 + 4 + ... of a total rounded at every question.
    EXPECT_EQ(rows("SELECT TatolScore, PassScore FROM t_TestPaper"), QList<QStringList>({{"18", "10.8"}}));
    EXPECT_EQ(rows("SELECT DISTINCT Score FROM t_TestPaperDetail WHERE QuestionTypeNo = '1'"), QList<QStringList>({{"2.5"}}));
    // The chapter of each question as the section grid holds it.
    for (const QStringList &r : rows("SELECT QuestionNo, ParentNode, QuestionPath, QuestionLibraryNo FROM t_TestPaperDetail")) {
        const bool math = QStringList({"S011", "S012", "S013"}).contains(r[0]);
        EXPECT_EQ(r[1], math ? "0001" : "0003") << r[0].toStdString();
        EXPECT_EQ(r[2], math ? "数学" : "代数→方程") << r[0].toStdString();
        EXPECT_EQ(r[3], "0001");
    }
}

TEST_P(RateGridTest, AShortPoolWritesWhatItHasAndDegreeElevenIsNeverDrawn)
{
    ASSERT_EQ(section()->recordCount(), 3);
    RowSet *rs = engine().GetDegreeRateDataSource();
    choose(rs, {{"简单", "单选题", "选择题数", 5}, {"困难", "单选题", "选择题数", 3}});
    // Meanwhile three easy questions go: the band holds two.
    exec("DELETE FROM t_WebSingletonQuestion WHERE QuestionNo IN ('S001', 'S002', 'S011')");
    Prompt::Recorder prompts;
    ASSERT_TRUE(engine().NewTestPaper("degreerate"));
    const QStringList got = written();
    EXPECT_EQ(got.size(), 5);
    EXPECT_TRUE(within(got, {"S003", "S013", "S007", "S008", "S012"})) << got.join(",").toStdString();
    EXPECT_EQ(engine().lastWantedCount(), 8);
    EXPECT_EQ(engine().lastWrittenCount(), 5);
    EXPECT_EQ(rows("SELECT TatolScore, PassScore FROM t_TestPaper"), QList<QStringList>({{"10", "6"}}));
}

// A save by difficulty draws from the pools the set showed: questions added to the band since
// (numbered after every other) are not in them. Deleted ones are the case above: counted afresh.
TEST_P(RateGridTest, ADifficultySaveDrawsFromThePoolsTheSetShowed)
{
    FixedRandom seed(11);
    ASSERT_EQ(section()->recordCount(), 3);
    RowSet *rs = engine().GetDegreeRateDataSource();
    choose(rs, {{"简单", "单选题", "选择题数", 5}});
    for (const QString no : {"S901", "S902", "S903", "S904"}) {
        question("t_WebSingletonQuestion", no, "0003");
        exec("UPDATE t_WebSingletonQuestion SET Degree = 1 WHERE QuestionNo = ?", {no});
    }
    Prompt::Recorder prompts;
    ASSERT_TRUE(engine().NewTestPaper("DegreeRate")) << prompts.texts().join("|").toStdString();
    QStringList got = written();
    got.sort();
    EXPECT_EQ(got, QStringList({"S001", "S002", "S003", "S011", "S013"}));

    // Built again, the set shows them.
    exec("DELETE FROM t_TestPaperDetail");
    exec("DELETE FROM t_TestPaper");
    rs = engine().GetDegreeRateDataSource();
    EXPECT_EQ(get(rs, rowOf(rs, "简单", "单选题"), "可选题数"), "9");
    choose(rs, {{"简单", "单选题", "选择题数", 9}});
    ASSERT_TRUE(engine().NewTestPaper("DegreeRate")) << prompts.texts().join("|").toStdString();
    EXPECT_EQ(written().size(), 9);
}

TEST_P(RateGridTest, AKnowledgeSaveDrawsTheKnowledgePointsQuestions)
{
    FixedRandom seed(8);
    ASSERT_EQ(section()->recordCount(), 3);
    RowSet *rs = engine().GetKnowledgeRateDataSource();
    choose(rs, {{"方程", "单选题", "选择题数", 3}, {"O'Brien", "单选题", "选择题数", 1}, {"函数", "多选题", "选择题数", 1}});
    // A row with nothing available writes nothing, whatever its count.
    set(rs, rowOf(rs, "函数", "单选题"), "可选题数", 0);
    set(rs, rowOf(rs, "函数", "单选题"), "选择题数", 3);
    Prompt::Recorder prompts;
    ASSERT_TRUE(engine().NewTestPaper("KnowledgeRate")) << prompts.texts().join("|").toStdString();
    const QStringList single = written("1");
    ASSERT_EQ(single.size(), 4);
    EXPECT_TRUE(single.contains("S008")) << "the name with an apostrophe, stored in other letter case";
    QStringList rest = single;
    rest.removeOne("S008");
    EXPECT_TRUE(within(rest, {"S001", "S002", "S003", "S006", "S009", "S012"})) << rest.join(",").toStdString();
    EXPECT_EQ(written("2"), QStringList({"M002"}));
    EXPECT_EQ(rows("SELECT TatolScore, PassScore FROM t_TestPaper"), QList<QStringList>({{"11", "6.6"}}));
}

TEST_P(RateGridTest, AnAbilitySaveDrawsPerKnowledgePointAndAbility)
{
    FixedRandom seed(21);
    ASSERT_EQ(section()->recordCount(), 3);
    RowSet *rs = engine().GetKnowledgeAbilityDataSource();
    choose(rs, {{"方程", "单选题", "理解", 3}, {"函数", "多选题", "应用", 1}, {"函数", "单选题", "应用", 1}});
    // A cell of 2 whose maximum is 0 writes nothing.
    set(rs, rowOf(rs, "方程", "多选题"), "应用", 2);
    Prompt::Recorder prompts;
    ASSERT_TRUE(engine().NewTestPaper("KnowledgeAbilityRate")) << prompts.texts().join("|").toStdString();
    const QStringList single = written("1");
    ASSERT_EQ(single.size(), 4);
    EXPECT_TRUE(within(single, {"S001", "S002", "S009", "S011", "S005"})) << single.join(",").toStdString();
    EXPECT_TRUE(single.contains("S001") && single.contains("S002") && single.contains("S009"));
    EXPECT_EQ(written("2"), QStringList({"M002"}));
    EXPECT_EQ(rows("SELECT TatolScore, PassScore FROM t_TestPaper"), QList<QStringList>({{"11", "6.6"}}));
}

TEST_P(RateGridTest, RowsThatNameOnePoolDrawFromItWithoutReplacement)
{
    FixedRandom seed(13);
    ASSERT_EQ(section()->recordCount(), 3);
    RowSet *rs = engine().GetDegreeRateDataSource();
    choose(rs, {{"简单", "单选题", "选择题数", 3}});
    // A second row for the same band and type (a set edited into an overlap).
    rs->addNew();
    for (const auto &[field, value] : QList<QPair<QString, QVariant>>{
             {"难度", "简单"}, {"题目类型", "单选题"}, {"可选题数", 5}, {"选择题数", 3}})
        rs->setValue(field, value);
    Prompt::Recorder prompts;
    ASSERT_TRUE(engine().NewTestPaper("DegreeRate"));
    const QStringList got = written();
    EXPECT_EQ(got.size(), 5) << "the band's five easy questions, each once";
    EXPECT_TRUE(within(got, {"S001", "S002", "S003", "S011", "S013"})) << got.join(",").toStdString();
    EXPECT_EQ(engine().lastWantedCount(), 6);
}

TEST_P(RateGridTest, AKnowledgePointChangedMeanwhileIsReportedAndNothingIsSaved)
{
    ASSERT_EQ(section()->recordCount(), 3);
    for (const char *method : {"KnowledgeRate", "KnowledgeAbilityRate"}) {
        m_engine.reset();
        exec("UPDATE t_Knowledge SET KnowledgeName = '函数' WHERE KnowledgeNo = 'K02'");
        section();
        RowSet *rs = QString(method) == "KnowledgeRate" ? engine().GetKnowledgeRateDataSource()
                                                       : engine().GetKnowledgeAbilityDataSource();
        ASSERT_GT(rs->recordCount(), 0);
        exec("UPDATE t_Knowledge SET KnowledgeName = '函数与图像' WHERE KnowledgeNo = 'K02'");
        Prompt::Recorder prompts;
        EXPECT_FALSE(engine().NewTestPaper(method)) << method;
        ASSERT_EQ(prompts.requests().size(), 2) << method;
        EXPECT_EQ(prompts.requests().at(0).text,
                  "下列知识点或能力已被改名或删除：函数。请按“添加到试卷”重新生成比率表,试卷没有保存。")
            << method;
        EXPECT_EQ(prompts.requests().at(1).text, "新增失败!");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaper"), "0");
    }
}

TEST_P(RateGridTest, AFailedSaveStoresNothing)
{
    ASSERT_EQ(section()->recordCount(), 3);
    RowSet *rs = engine().GetDegreeRateDataSource();
    // A count that is not a number stops the save before anything is written.
    set(rs, 0, "选择题数", "两");
    Prompt::Recorder prompts;
    EXPECT_FALSE(engine().NewTestPaper("DegreeRate"));
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_EQ(prompts.requests().at(0).text, "比率表第 1 行的选择题数不是数字,试卷没有保存。");

    // A header that cannot be stored (a name longer than its column) takes the question rows with it.
    set(rs, 0, "选择题数", 2);
    engine().TestPaperName = QString(60, QChar('x'));
    prompts.clear();
    EXPECT_FALSE(engine().NewTestPaper("DegreeRate"));
    EXPECT_EQ(prompts.requests().last().text, "新增失败!");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaper"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail"), "0");
    EXPECT_EQ(scalar("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_TestPaper'"), "0");
}

// Many chapters at once are counted in one statement, the names' letter case folded as the
// database compares them: 24 chapters whose numbers hold digits only, each with two single-choice
// questions naming O'Brien and 理解 in other letter case (degrees 1 and 9); then a 25th chapter
// whose number has a letter and whose questions store it in lower case.
TEST_P(RateGridTest, ManyChaptersCountNamesAndNumbersAsTheDatabaseComparesThem)
{
    exec("INSERT INTO t_Ability (AbilityNo, AbilityName) VALUES ('A03', 'Logic')");
    QStringList chapters;
    for (int i = 0; i < 24; ++i)
        chapters << QString("01%1").arg(i, 2, 10, QChar('0'));
    chapters << "X1";
    for (const QString &c : chapters) {
        library(c, "章" + c, 3, "0001", ",1");
        for (int k = 0; k < 2; ++k) {
            const QString no = "C" + c + QString::number(k);
            question("t_WebSingletonQuestion", no, c == "X1" ? "x1" : c);
            exec("UPDATE t_WebSingletonQuestion SET Degree = ?, ContentKind = ?, Ability = ? WHERE QuestionNo = ?",
                 {k ? 9 : 1, k ? "O'BRIEN" : "o'Brien", k ? "LOGIC" : "logic", no});
        }
    }
    ASSERT_TRUE(engine().GetLibrary());
    auto tick = [&](const QStringList &which) {
        for (const QString &c : which)
            engine().tree().userCheck(engine().tree().indexOfKey("QuestionType_" + c + "_1_4"), true);
        QStringList order;
        engine().GetScore(order);
        return engine().GetQuestion();
    };
    for (const QStringList &which : {chapters.mid(0, 24), chapters}) {
        SCOPED_TRACE(which.size());
        const QString n = QString::number(2 * which.size()), half = QString::number(which.size());
        RowSet *grid = tick(which);
        ASSERT_EQ(grid->recordCount(), which.size());
        for (int r = 0; r < grid->recordCount(); ++r)
            EXPECT_EQ(get(grid, r, "Count"), "2");
        EXPECT_EQ(table(engine().GetDegreeRateDataSource()),
                  QList<QStringList>({{"简单", "单选题", half, half, "100", half, half, "100 "},
                                      {"困难", "单选题", half, half, "100", half, half, "100   "}}));
        EXPECT_EQ(table(engine().GetKnowledgeRateDataSource()),
                  QList<QStringList>({{"O'Brien", "单选题", n, n, "100", n + "    ", n + "    ", "100    "}}));
        EXPECT_EQ(table(engine().GetKnowledgeAbilityDataSource()),
                  QList<QStringList>({{"O'Brien", "单选题", "0", "0", n, "0", "0", n}}));

        // Every question of the knowledge point drawn: each once.
        FixedRandom seed(5);
        RowSet *rs = engine().GetKnowledgeRateDataSource();
        set(rs, 0, "选择题数", 2 * which.size());
        Prompt::Recorder prompts;
        ASSERT_TRUE(engine().NewTestPaper("KnowledgeRate")) << prompts.texts().join("|").toStdString();
        const QStringList got = written("1");
        EXPECT_EQ(QSet<QString>(got.begin(), got.end()).size(), 2 * which.size());
        exec("DELETE FROM t_TestPaperDetail");
        exec("DELETE FROM t_TestPaper");
    }
}

QUORIN_BOTH_ENGINES(RateGridTest);

} // namespace
