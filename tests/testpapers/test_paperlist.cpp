// The paper list's record class on both engines: the kind word and the kind filter read without
// regard to case, fractional scores, and who may delete which paper.
#include "AppContext.h"
#include "BankTestKit.h"
#include "FoundationSchema.h"
#include "PaperFixtures.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "TestDatabase.h"
#include "TestPapersSchema.h"
#include "clsShowTestPaper.h"
#include "modLanguage.h"

#include <QSignalSpy>

using namespace PaperFixtures;

namespace {

// Seeds five papers, the first two with three questions each, then drives clsShowTestPaper over
// them: DataSource loads the list, select picks a row, and Filter or Delete acts on it. Rights
// come from the global login level and name, so SetUp saves both and TearDown puts them back,
// which leaves a test free to overwrite them. The seeding connection is closed before a list is
// used, and the row counts taken afterwards open and close it for themselves.
class PaperListTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The schemas are registered before the base SetUp because the papers are inserted right
        // after it, with no other step here that creates the tables.
        startChineseTexts();
        registerFoundationSchema();
        registerTestPapersSchema();
        EngineTest::SetUp();
        m_level = g_CurrentUserLevel;
        m_login = g_CurrentLoginName;
        clsConnection &db = database().connection();
        EXPECT_EQ(db.OpenConnection(), QString());
        // The filter test depends on these spellings: 000002 and 000005 hold the same kind in
        // different case, and 000004 holds a kind that has no word of its own.
        addPaper(db, {"000001", "期中考试", "Exam", "teacher1", 87.5, 52.5});
        addPaper(db, {"000002", "第一单元作业", "HomeWork", "teacher2"});
        addPaper(db, {"000003", "课堂练习", "Exercise", "teacher1"});
        addPaper(db, {"000004", "旧资料", "Other", "teacher1"});
        addPaper(db, {"000005", "寒假作业", "homework", "teacher1"});
        // Two papers own questions, so a deletion can be checked both for removing its own three
        // rows and for leaving the other paper's three alone.
        for (const char *paper : {"000001", "000002"})
            for (int i = 1; i <= 3; ++i)
                addQuestion(db, QString::fromLatin1(paper), QStringLiteral("000%1").arg(i), "1", 2.5, 0);
        db.CloseConnection();
    }
    void TearDown() override
    {
        g_CurrentUserLevel = m_level;
        g_CurrentLoginName = m_login;
        EngineTest::TearDown();
        endChineseTexts();
    }

    // Makes the paper of that number the list's current row.
    void select(clsShowTestPaper &list, const QString &no)
    {
        RowSet *rs = list.rowSet();
        const int field = rs->fieldIndex("TestPaperNo");
        // valueAt reads by row index, so the current row moves only once the number is found.
        for (int row = 0; row < rs->recordCount(); ++row) {
            if (rs->valueAt(row, field).toString() == no) {
                rs->setCurrentRow(row);
                return;
            }
        }
        // FAIL leaves only this helper. The calling test carries on with whatever row was current
        // before, so later failures there may follow from this one.
        FAIL() << "no paper " << no.toStdString();
    }

    int rows(const QString &sql, const QString &paper)
    {
        // The query needs exactly one placeholder, which is bound to the paper number.
        clsConnection &db = database().connection();
        EXPECT_EQ(db.OpenConnection(), QString());
        const int n = count(db, sql, {paper});
        db.CloseConnection();
        return n;
    }

    int m_level = 0;
    QString m_login;
};

TEST_P(PaperListTest, ListsEveryKindWithItsWordAndFiltersKindsWithoutCase)
{
    clsShowTestPaper list;
    QSignalSpy counts(&list, &clsShowTestPaper::RecordCountChange);
    RowSet *rs = list.DataSource();
    ASSERT_EQ(list.RecordCount(), 5);
    // The signal's first argument is the new count, so it is compared with RecordCount after
    // loading and again after filtering.
    EXPECT_EQ(counts.last().at(0).toInt(), 5);

    QStringList words;
    for (int row = 0; row < rs->recordCount(); ++row)
        words << rs->valueAt(row, rs->fieldIndex("TT")).toString();
    // The words follow paper number order. 000004 (Other) gives an empty word, while HomeWork and
    // homework both give the same one.
    EXPECT_EQ(words, QStringList({"考试", "作业", "练习", "", "作业"}));
    select(list, "000001");
    EXPECT_DOUBLE_EQ(rs->value("TatolScore").toDouble(), 87.5);
    EXPECT_DOUBLE_EQ(rs->value("PassScore").toDouble(), 52.5);

    // The tree's homework filter is spelled "Homework"; both stored spellings are listed.
    list.Filter("TestPaperType='Homework'");
    EXPECT_EQ(list.RecordCount(), 2);
    EXPECT_EQ(counts.last().at(0).toInt(), 2);
    // A query replaces the kind filter and lists matching papers of every kind.
    list.Filter("TestPaperName Like '%作业%' Or TestPaperName Like '%考试%'");
    // 000002 and 000005 match the first pattern and 000001 the second. Had the earlier homework
    // filter still applied, the count would be 2.
    EXPECT_EQ(list.RecordCount(), 3);
    list.Filter("TestPaperType='Nothing'");
    EXPECT_EQ(list.RecordCount(), 0);
    // With no current row the paper number is an empty string, and Delete returns false.
    EXPECT_EQ(list.currentPaperNo(), QString());
    EXPECT_FALSE(list.Delete()) << "nothing to delete in an empty list";
    list.Filter("");
    EXPECT_EQ(list.RecordCount(), 5);
}

// One deletion attempt with its expected outcome. An empty messageKey means the Yes/No question
// must appear; otherwise Delete must refuse with that message, and the prepared answer must not
// lead to a deletion.
struct DeleteCase {
    const char *name;
    int level;
    const char *login;
    const char *paper;
    bool examined;
    int answer;            // to the deletion question (when asked)
    bool deleted;
    const char *messageKey; // the message shown instead of the question ("" when asked)
};


TEST_P(PaperListTest, DeleteFollowsRightsAndExamsAndTakesTheQuestionsAlong)
{
    // Level 3 may delete only papers it built, level 2 those of others too, and an exam blocks
    // even level 1. The login Teacher1 still gets the question for teacher1's paper, so the
    // builder is matched without regard to case.
    const DeleteCase cases[] = {
        {"teacher deletes his own paper", 3, "teacher1", "000001", false, Prompt::Yes, true, ""},
        {"teacher answers No", 3, "Teacher1", "000001", false, Prompt::No, false, ""},
        {"teacher deletes another's paper", 3, "teacher1", "000002", false, Prompt::Yes, false, "TestPaperNotYours"},
        {"administrator deletes any paper", 2, "admin", "000002", false, Prompt::Yes, true, ""},
        {"an examined paper stays", 1, "admin", "000001", true, Prompt::Yes, false, "TestPaperExaminedKept"},
    };
    for (const DeleteCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs all five papers back, since an earlier one may have deleted some.
        // Tearing down first also restores the login globals, so the SetUp that follows saves the
        // original values again and not those of the previous case.
        TearDown();
        SetUp();
        g_CurrentUserLevel = c.level;
        g_CurrentLoginName = QString::fromUtf8(c.login);
        const QString paper = QString::fromLatin1(c.paper);
        clsConnection &db = database().connection();
        if (c.examined) {
            ASSERT_EQ(db.OpenConnection(), QString());
            db.exec("INSERT INTO t_Examine (ExamineNo, ExamineName, TestPaperNo) VALUES ('E1', '期中', ?)", {paper});
            db.CloseConnection();
        }
        clsShowTestPaper list;
        list.DataSource();
        select(list, paper);
        Prompt::Recorder prompts;
        prompts.answer(c.answer);
        EXPECT_EQ(list.Delete(), c.deleted);
        // One prompt in every case: either the question or the refusal, and no further message
        // after a successful deletion.
        ASSERT_EQ(prompts.requests().size(), 1);
        const Prompt::Request &shown = prompts.requests().first();
        if (*c.messageKey) {
            EXPECT_EQ(shown.text, modLanguage::GetMessageText("frmShowTestPaper", QString::fromLatin1(c.messageKey)));
            EXPECT_EQ(shown.buttons, Prompt::Ok);
        } else {
            EXPECT_EQ(shown.buttons, Prompt::Yes | Prompt::No);
            EXPECT_EQ(shown.title, "系统信息");
        }
        const int questions = c.deleted ? 0 : 3;
        EXPECT_EQ(rows("SELECT COUNT(*) FROM t_TestPaper WHERE TestPaperNo = ?", paper), c.deleted ? 0 : 1);
        EXPECT_EQ(rows("SELECT COUNT(*) FROM t_TestPaperDetail WHERE TestPaperNo = ?", paper), questions);
        EXPECT_EQ(rows("SELECT COUNT(*) FROM t_TestPaperDetail WHERE TestPaperNo <> ?", paper), 3)
            << "the other paper keeps its questions";
        // The list is not loaded again before this, so Delete itself must have dropped the row.
        EXPECT_EQ(list.RecordCount(), c.deleted ? 4 : 5) << "a deleted paper leaves the list at once";
        if (c.examined) {
            EXPECT_EQ(rows("SELECT COUNT(*) FROM t_Examine WHERE TestPaperNo = ?", paper), 1);
        }
    }
}

TEST_P(PaperListTest, ADeleteThatFindsNothingToRemoveIsNoSuccess)
{
    // Level 2 passes the ownership rule, so a failure below can come only from the row being gone.
    g_CurrentUserLevel = 2;
    g_CurrentLoginName = "admin";
    clsShowTestPaper list;
    list.DataSource();
    select(list, "000003");
    // Another workstation deletes the paper meanwhile.
    execOnAnother(database(), "DELETE FROM t_TestPaper WHERE TestPaperNo = '000003'");

    Prompt::Recorder prompts;
    prompts.answer(Prompt::Yes);
    EXPECT_FALSE(list.Delete());
    // The question comes first, as the list still shows the paper. The second prompt reports that
    // the deletion removed no row.
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_EQ(prompts.requests().last().text, modLanguage::GetMessageText("frmShowTestPaper", "TestPaperNotDeleted"));
    EXPECT_EQ(list.RecordCount(), 5) << "the list keeps the row until it is read again";
}

} // namespace

QUORIN_BOTH_ENGINES(PaperListTest);
