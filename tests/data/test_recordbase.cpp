// The record-class base through a small record class on a table of its own, on both engines:
// numbered inserts, updates, deletes, checks, change detection, and what happens when each of
// them fails.
#include "AppContext.h"
#include "DbError.h"
#include "FoundationSchema.h"
#include "Numbering.h"
#include "Prompt.h"
#include "RecordBase.h"
#include "Schema.h"
#include "TestDatabase.h"
#include "clsConnection.h"

#include <QSignalSpy>

namespace {

void registerProbeTables()
{
    registerFoundationSchema();
    Schema::registerModule(
        QStringLiteral("recordbase-test"), 100,
        {{QStringLiteral("t_RecordProbe"),
          QStringLiteral("CREATE TABLE t_RecordProbe (GuId {GUID}, ProbeNo {VARCHAR(10)} NOT NULL PRIMARY KEY, "
                         "ProbeName {VARCHAR(20)} NOT NULL UNIQUE, Score {FLOAT} NOT NULL DEFAULT 0, "
                         "Kind {INT} NOT NULL DEFAULT 0, Remark {VARCHAR(20)})"),
          {},
          {QStringLiteral("INSERT INTO t_Sequence (TableName, MaximumCode, BeforeCode) VALUES ('t_RecordProbe', 0, '')")}},
         {QStringLiteral("t_RecordProbeLog"),
          QStringLiteral("CREATE TABLE t_RecordProbeLog (Id {ROWID}, Note {VARCHAR(40)})"), {}, {}}});
}

// A record class as small as they come: number, name, score, kind, remark.
class clsProbe : public RecordBase {
public:
    clsProbe() : RecordBase(probeDefinition()) { setAutocodingFormat(QStringLiteral("000")); }

    static Definition probeDefinition()
    {
        Definition d;
        d.table = QStringLiteral("t_RecordProbe");
        d.messageGroup = QStringLiteral("frmProbe");
        d.orderBy = QStringLiteral("ProbeNo");
        d.columns = {
            {QStringLiteral("ProbeNo"), Kind::Text, QStringLiteral("txtProbeNo"), true, false, Trim::Trailing},
            {QStringLiteral("ProbeName"), Kind::Text, QStringLiteral("txtProbeName"), false, true, Trim::Trailing},
            {QStringLiteral("Score"), Kind::Double, QStringLiteral("txtScore"), false, true},
            {QStringLiteral("Kind"), Kind::SmallInt, QStringLiteral("txtKind")},
            {QStringLiteral("Remark"), Kind::Text, QStringLiteral("txtRemark"), false, true, Trim::Both},
        };
        d.checks = {{QStringLiteral("ProbeNo"), false, true, QStringLiteral("ProbeNoExist")},
                    {QStringLiteral("ProbeName"), true, true, QString()}};
        return d;
    }

    RowSet *list() { return DataSource(QStringLiteral("t_RecordProbe"), QStringLiteral("*"), {}, {}, {}); }

    // Hooks the tests switch on.
    std::function<void()> afterSave;
    bool logBeforeDelete = false;
    int afterDeleteRuns = 0;

protected:
    void afterSaveCommitted(bool) override
    {
        if (afterSave)
            afterSave();
    }
    void beforeDelete() override
    {
        if (logBeforeDelete)
            g_Connection->exec(QStringLiteral("INSERT INTO t_RecordProbeLog (Note) VALUES (?)"), {ProbeNo()});
    }
    void afterDeleteCommitted() override { ++afterDeleteRuns; }

public:
    QString ProbeNo() const { return text(QStringLiteral("ProbeNo")); }
};

class RecordBaseTest : public EngineTest {
protected:
    void SetUp() override
    {
        registerProbeTables();
        EngineTest::SetUp();
        g_AppTitle = QStringLiteral("墨棱题库管理系统");
    }

    QVariant scalar(const QString &sql, const QVariantList &params = {}) { return scalarOnAnother(database(), sql, params); }
    void run(const QString &sql, const QVariantList &params = {}) { execOnAnother(database(), sql, params); }
    int rows() { return scalar(QStringLiteral("SELECT COUNT(*) FROM t_RecordProbe")).toInt(); }
    int counter() { return scalar(QStringLiteral("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_RecordProbe'")).toInt(); }

    // Inserts a record through the class: a new record, its name, Save.
    bool addProbe(clsProbe &p, const QString &name, double score = 0)
    {
        p.g_blnNewRecord = true;
        p.ReadRecord();
        p.setValue(QStringLiteral("ProbeName"), name);
        p.setValue(QStringLiteral("Score"), score);
        return p.SaveRecord();
    }
};

} // namespace

TEST_P(RecordBaseTest, NewRecordIsNumberedAndTheSecondSaveUpdatesIt)
{
    Prompt::Recorder prompts;
    clsProbe p;
    QSignalSpy counts(&p, &RecordBase::RecordCountChange);
    QSignalSpy states(&p, &RecordBase::DataChangeState);
    p.list();
    EXPECT_EQ(counts.takeLast().at(0).toInt(), 0);
    p.ReadRecord();   // no row, not new: nothing
    EXPECT_TRUE(states.isEmpty());

    p.g_blnNewRecord = true;
    p.ReadRecord();
    EXPECT_EQ(states.takeFirst().at(0).toString(), "DataStateNew");
    EXPECT_FALSE(p.GUID().isEmpty());
    EXPECT_FALSE(p.DataIsChanged());
    // Trailing blanks of the name go before checks and writes; leading ones stay.
    p.setValue("ProbeName", QStringLiteral(" 单选  "));
    EXPECT_EQ(p.text("ProbeName"), QStringLiteral(" 单选"));
    p.setValue("Score", QStringLiteral("2.5"));
    EXPECT_TRUE(p.DataIsChanged());
    ASSERT_TRUE(p.ValidateData().ok);
    ASSERT_TRUE(p.SaveRecord());

    EXPECT_FALSE(p.g_blnNewRecord);
    EXPECT_EQ(states.takeFirst().at(0).toString(), "DataStateModify");
    EXPECT_EQ(counts.takeLast().at(0).toInt(), 1);
    EXPECT_EQ(p.ProbeNo(), "001");
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(scalar("SELECT ProbeName FROM t_RecordProbe WHERE ProbeNo = '001'").toString(), QStringLiteral(" 单选"));
    EXPECT_EQ(scalar("SELECT GuId FROM t_RecordProbe WHERE ProbeNo = '001'").toString(), p.GUID());
    EXPECT_EQ(p.rowSet()->recordCount(), 1);
    EXPECT_FALSE(p.DataIsChanged());

    // The second save of the same record updates the row just inserted.
    p.setValue("Score", 4.0);
    EXPECT_TRUE(p.DataIsChanged());
    ASSERT_TRUE(p.SaveRecord());
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(counter(), 1);
    EXPECT_DOUBLE_EQ(scalar("SELECT Score FROM t_RecordProbe").toDouble(), 4.0);
    EXPECT_TRUE(prompts.requests().isEmpty());
    EXPECT_FALSE(g_Connection->isOpen());
}

TEST_P(RecordBaseTest, FailedInsertKeepsTheRecordNewAndTheListAsItWas)
{
    clsProbe p;
    {
        Prompt::Recorder quiet;
        ASSERT_TRUE(addProbe(p, "Alpha", 1));
    }
    ASSERT_EQ(p.rowSet()->recordCount(), 1);

    // The server refuses the insert (the name is taken; Save without validation reaches it).
    Prompt::Recorder prompts;
    EXPECT_FALSE(addProbe(p, "alpha", 9));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Critical);
    EXPECT_EQ(prompts.requests().at(0).title, g_AppTitle);
    EXPECT_TRUE(p.g_blnNewRecord);
    EXPECT_EQ(p.rowSet()->recordCount(), 1);
    EXPECT_EQ(p.rowSet()->value("ProbeNo").toString(), "001");
    EXPECT_EQ(p.rowSet()->value("ProbeName").toString(), "Alpha");
    EXPECT_EQ(counter(), 1);

    // The next Save inserts again; the row that was current is untouched.
    p.setValue("ProbeName", "Beta");
    ASSERT_TRUE(p.SaveRecord());
    EXPECT_EQ(p.ProbeNo(), "002");
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(p.rowSet()->recordCount(), 2);
    EXPECT_EQ(scalar("SELECT ProbeName FROM t_RecordProbe WHERE ProbeNo = '001'").toString(), "Alpha");
    EXPECT_DOUBLE_EQ(scalar("SELECT Score FROM t_RecordProbe WHERE ProbeNo = '001'").toDouble(), 1.0);
}

TEST_P(RecordBaseTest, FailedUpdateLeavesListAndTableAsTheyWere)
{
    clsProbe p;
    Prompt::Recorder prompts;
    ASSERT_TRUE(addProbe(p, "Alpha"));
    ASSERT_TRUE(addProbe(p, "Beta"));
    p.list();
    p.rowSet()->moveLast();
    p.ReadRecord();
    p.setValue("ProbeName", "Alpha");   // taken: the server refuses the update
    p.setValue("Remark", "changed");
    EXPECT_FALSE(p.SaveRecord());
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(p.rowSet()->value("ProbeName").toString(), "Beta");
    EXPECT_TRUE(p.rowSet()->value("Remark").toString().isEmpty());
    EXPECT_EQ(scalar("SELECT ProbeName FROM t_RecordProbe WHERE ProbeNo = '002'").toString(), "Beta");
    // The user's input is kept for another try.
    EXPECT_EQ(p.text("Remark"), "changed");
    EXPECT_FALSE(g_Connection->isOpen());
}

TEST_P(RecordBaseTest, ChecksGiveTheirKeysAndStopOnADatabaseError)
{
    clsProbe p;
    Prompt::Recorder prompts;
    ASSERT_TRUE(addProbe(p, "Alpha"));
    ASSERT_TRUE(addProbe(p, "Beta"));
    prompts.clear();

    struct Case {
        bool isNew;
        const char *name;
        const char *key;
    } cases[] = {
        {true, "   ", "ProbeNameIsEmpty"},
        {true, "ALPHA ", "ProbeNameIsExist"},   // compared trimmed, without case
        {true, "Gamma", ""},
        {false, "Beta", ""},                     // the record does not clash with its own row
        {false, "Alpha", "ProbeNameIsExist"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        p.list();
        p.rowSet()->moveLast();   // Beta's row
        p.g_blnNewRecord = c.isNew;
        p.ReadRecord();
        p.setValue("ProbeName", QString::fromUtf8(c.name));
        EXPECT_EQ(p.check("ProbeName").key, QString::fromUtf8(c.key));
    }

    // A failing check is shown with the catalogue text of its key and names the field to focus.
    p.g_blnNewRecord = true;
    p.ReadRecord();
    p.setValue("ProbeName", "Alpha");
    RecordBase::Validation v = p.ValidateData();
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.control, "txtProbeName");
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Critical);

    // A look-up that fails in the database stops the save with the error: never "no duplicate".
    run("ALTER TABLE t_RecordProbe RENAME COLUMN ProbeName TO ProbeTitle");
    prompts.clear();
    p.setValue("ProbeName", "Delta");
    const RecordBase::CheckResult r = p.check("ProbeName");
    EXPECT_FALSE(r.passed());
    EXPECT_FALSE(r.error.isEmpty());
    v = p.ValidateData();
    EXPECT_FALSE(v.ok);
    EXPECT_TRUE(v.control.isEmpty());
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, v.text);
    EXPECT_EQ(prompts.requests().at(0).title, g_AppTitle);
    EXPECT_FALSE(g_Connection->isOpen());
}

TEST_P(RecordBaseTest, RefusedLockSavesNothingAndKeepsTheRecordNew)
{
    auto other = database().openAnother();
    clsProbe p;
    p.setLockWaitSeconds(1);
    p.list();
    {
        clsConnection *mine = g_Connection;
        g_Connection = other.get();
        ASSERT_EQ(other->OpenConnection(), QString());
        other->BeginTransaction();
        Numbering::Lock held;
        ASSERT_TRUE(Numbering::LockRecordEx(held, "t_RecordProbe", 1));
        g_Connection = mine;
    }
    Prompt::Recorder prompts;
    QSignalSpy counts(&p, &RecordBase::RecordCountChange);
    EXPECT_FALSE(addProbe(p, "Alpha"));
    EXPECT_TRUE(p.g_blnNewRecord);
    EXPECT_EQ(counts.size(), 1);   // the count is reported whether the lock was granted or not
    EXPECT_EQ(p.rowSet()->recordCount(), 0);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, Numbering::lockRecordFailText());
    other->RollbackTransaction();
    other->CloseConnection();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(counter(), 0);
    // Once the lock is free the same record saves.
    EXPECT_TRUE(p.SaveRecord());
    EXPECT_EQ(rows(), 1);
}

TEST_P(RecordBaseTest, WorkAfterTheCommitThatFailsIsReportedButTheRecordStaysSaved)
{
    clsProbe p;
    Prompt::Recorder prompts;
    p.afterSave = [] { throw DbError(DbError::Other, "afterSave", QStringLiteral("导航树更新失败")); };
    EXPECT_TRUE(addProbe(p, "Alpha"));
    EXPECT_FALSE(p.g_blnNewRecord);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, QStringLiteral("导航树更新失败"));
    EXPECT_EQ(rows(), 1);
    // A second Save updates; it never inserts the record again.
    p.setValue("Score", 3.0);
    EXPECT_TRUE(p.SaveRecord());
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(counter(), 1);
}

TEST_P(RecordBaseTest, DeleteAsksFirstAndAFailedDeleteIsRolledBackAndReported)
{
    clsProbe p;
    p.logBeforeDelete = true;
    Prompt::Recorder prompts;
    ASSERT_TRUE(addProbe(p, "Alpha"));
    ASSERT_TRUE(addProbe(p, "Beta"));
    p.list();
    prompts.clear();

    // No: nothing happens.
    prompts.answer(Prompt::No);
    EXPECT_FALSE(p.DeleteRecord());
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Question);
    EXPECT_EQ(rows(), 2);

    // The row went behind the list's back: the delete fails, the dependent work is undone,
    // nothing after it runs and the row stays in the list.
    run("DELETE FROM t_RecordProbe WHERE ProbeNo = '001'");
    prompts.clear();
    prompts.answer(Prompt::Yes);
    QSignalSpy counts(&p, &RecordBase::RecordCountChange);
    EXPECT_FALSE(p.DeleteRecord());
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_TRUE(prompts.requests().at(1).text.startsWith(QStringLiteral("删除记录出错——")));
    EXPECT_EQ(prompts.requests().at(1).icon, Prompt::Icon::Critical);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_RecordProbeLog").toInt(), 0);
    EXPECT_EQ(p.afterDeleteRuns, 0);
    EXPECT_TRUE(counts.isEmpty());
    EXPECT_EQ(p.rowSet()->recordCount(), 2);
    EXPECT_FALSE(g_Connection->isOpen());

    // A delete that succeeds commits the dependent work and runs what follows.
    p.rowSet()->moveLast();
    prompts.answer(Prompt::Yes);
    EXPECT_TRUE(p.DeleteRecord());
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_RecordProbeLog").toInt(), 1);
    EXPECT_EQ(p.afterDeleteRuns, 1);
    EXPECT_EQ(counts.takeLast().at(0).toInt(), 1);
}

TEST_P(RecordBaseTest, ReadingPositioningAndChangeDetection)
{
    run("INSERT INTO t_RecordProbe (ProbeNo, ProbeName, Score, Kind, Remark) VALUES ('001', 'Alpha', 5, 3, ' note ')");
    run("INSERT INTO t_RecordProbe (ProbeNo, ProbeName, Score, Kind, Remark) VALUES ('002', 'Beta', 2.5, 2, NULL)");
    clsProbe p;
    p.DataSource("t_RecordProbe", "*", {}, "ProbeName", "beta");
    p.ReadRecord();
    EXPECT_EQ(p.ProbeNo(), "002");
    EXPECT_EQ(p.text("Remark"), "");
    p.DataSource("t_RecordProbe", "*", "ProbeName <> ?", "ProbeName", "nobody", {"Gamma"});
    EXPECT_EQ(p.rowSet()->value("ProbeNo").toString(), "001");   // no match: the first row
    p.ReadRecord();
    EXPECT_EQ(p.text("Remark"), "note");   // read through NzText
    EXPECT_EQ(p.value("Kind").toInt(), 3);

    struct Case {
        const char *column;
        QVariant value;
        bool changed;
    } cases[] = {
        {"Score", 5.0, false},             // 5 and 5.0 are one number
        {"Score", QStringLiteral("5"), false},
        {"Score", 5.5, true},
        {"Remark", QStringLiteral("note  "), false},   // the remark is compared trimmed
        {"Remark", QStringLiteral("other"), true},
        {"Kind", 7, false},                // not editable: never a change
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        p.ReadRecord();
        p.setValue(QString::fromLatin1(c.column), c.value);
        EXPECT_EQ(p.DataIsChanged(), c.changed);
    }

    // The filter is applied to the rows read and reported with the count left.
    QSignalSpy counts(&p, &RecordBase::RecordCountChange);
    p.setFilter("ProbeName = 'Beta'");
    EXPECT_EQ(counts.takeLast().at(0).toInt(), 1);
    p.setFilter(QString());
    EXPECT_EQ(counts.takeLast().at(0).toInt(), 2);
}

QUORIN_BOTH_ENGINES(RecordBaseTest);
