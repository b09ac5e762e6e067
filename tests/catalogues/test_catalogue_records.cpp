// The catalogue record classes on both engines: the number and name checks over the whole table,
// typed numbers with the counter, a duplicate saved by another workstation meanwhile, the
// case-blind unique indexes, category changes, deletion and the phrase look-up.
#include "AppContext.h"
#include "BankTestKit.h"
#include "CatalogueSchema.h"
#include "CodePage.h"
#include "DbError.h"
#include "FoundationSchema.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "QuestionTables.h"
#include "TestDatabase.h"
#include "clsKnowledge.h"
#include "modLanguage.h"

#include <QSignalSpy>
#include <QSqlQuery>

namespace {

// Gives each test the registered schemas, Chinese message texts and direct access to the tables.
// openRow and startNew bring a record object into the two states a window puts it in: editing an
// existing row or entering a new one.
class CatalogueRecordTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The code page is fixed at 936, Simplified Chinese, before the language is initialised,
        // because the tests compare Chinese messages literally. TearDown removes this source
        // again.
        CodePage::setSource([] { return 936; });
        modLanguage::InitLanguage();
        modLanguage::InstallMessageSource();
        // The schemas are registered before the base class sets up, so that they are known by the
        // time the test database is prepared.
        registerFoundationSchema();
        registerQuestionBankSchema();
        registerCatalogueSchema();
        EngineTest::SetUp();
        g_AppTitle = QStringLiteral("墨棱题库管理系统");
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        CodePage::setSource({});
    }

    // Reads and writes go around the record object under test, so an expectation looks at what the
    // table holds and not at what the object remembers.
    QVariant scalar(const QString &sql, const QVariantList &params = {}) { return scalarOnAnother(database(), sql, params); }
    void run(const QString &sql, const QVariantList &params = {}) { execOnAnother(database(), sql, params); }
    void addKnowledge(const QString &no, const QString &name, const QString &kind = QString())
    {
        run("INSERT INTO t_Knowledge (KnowledgeNo, KnowledgeName, Kind) VALUES (?, ?, ?)", {no, name, kind});
    }
    // The last number taken for the table; the tests compare it before and after a save to see
    // whether that save used one up.
    int counter(const QString &table)
    {
        return scalar("SELECT MaximumCode FROM t_Sequence WHERE TableName = ?", {table}).toInt();
    }
    // ReadRecord takes no arguments, so the current row and the new-record flag must be set before
    // it. The number is pasted between quotes, so it must not contain an apostrophe.
    static void openRow(clsCatalogueRecord &r, const QString &no)
    {
        RowSet *rs = r.rowSet();
        rs->setCurrentRow(rs->findRow(r.names().noColumn + QStringLiteral(" = '") + no + QLatin1Char('\'')));
        r.g_blnNewRecord = false;
        r.ReadRecord();
    }
    static void startNew(clsCatalogueRecord &r)
    {
        r.g_blnNewRecord = true;
        r.ReadRecord();
    }
};

} // namespace

TEST_P(CatalogueRecordTest, ChecksAskTheWholeTable)
{
    Prompt::Recorder prompts;
    addKnowledge("K1", QStringLiteral("代数"));
    addKnowledge("K2", QStringLiteral("Geometry"));
    addKnowledge("K3", QStringLiteral("统计"));
    clsKnowledge k;
    k.DataSource();
    ASSERT_EQ(k.recordCount(), 3);

    // An empty key means that the check passes. Both checks run in each case, so a row also shows
    // that a fault in one field does not leak into the other.
    struct Case {
        const char *open;   // "" for a new record
        const char *no;
        const char *name;
        const char *noKey;
        const char *nameKey;
    };
    const Case cases[] = {
        {"", "", "", "KnowledgeNoIsEmpty", "KnowledgeNameIsEmpty"},
        {"", "   ", "x", "KnowledgeNoIsEmpty", ""},
        {"", "K1 ", "", "KnowledgeNoIsExist", "KnowledgeNameIsEmpty"},   // the trimmed number
        {"", "k2", "geometry", "KnowledgeNoIsExist", "KnowledgeNameIsExist"},   // as the server compares
        {"", "K9", "\n", "", ""},   // line breaks are no blanks
        {"K1", "K1", "代数", "", ""},   // its own row
        {"K1", "K3", "代数", "KnowledgeNoIsExist", ""},
        {"K1", "K1", "统计", "", "KnowledgeNameIsExist"},
    };
    // One object serves all cases. Opening a row or starting a new record first clears what the
    // case before typed.
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.open << " / '" << c.no << "' / '" << c.name << "'");
        if (*c.open)
            openRow(k, QString::fromUtf8(c.open));
        else
            startNew(k);
        k.setKnowledgeNo(QString::fromUtf8(c.no));
        k.setKnowledgeName(QString::fromUtf8(c.name));
        EXPECT_EQ(k.CheckKnowledgeNo(), QString::fromLatin1(c.noKey));
        EXPECT_EQ(k.CheckKnowledgeName(), QString::fromLatin1(c.nameKey));
    }

    // A filter that hides every row hides no duplicate.
    k.setFilter("KnowledgeNo = 'none'");
    // With no row loaded, the duplicates found below can only come from a query on the table
    // itself.
    ASSERT_EQ(k.recordCount(), 0);
    startNew(k);
    k.setKnowledgeNo("K1");
    k.setKnowledgeName(QStringLiteral("统计"));
    EXPECT_EQ(k.CheckKnowledgeNo(), "KnowledgeNoIsExist");
    EXPECT_EQ(k.CheckKnowledgeName(), "KnowledgeNameIsExist");

    // Validation reports the number first, under the window's texts, and names the field.
    k.setKnowledgeNo("");
    k.setKnowledgeName("");
    // The check methods only return message keys, so nothing has been shown so far; ValidateData
    // is what turns a key into a message.
    EXPECT_TRUE(prompts.requests().isEmpty());
    const RecordBase::Validation v = k.ValidateData();
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.control, "txtKnowledgeNo");
    // Number and name are both empty, yet one message appears: validation stops at the first
    // fault.
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, QStringLiteral("知识点编号不能为空!"));
    EXPECT_EQ(prompts.requests().at(0).title, g_AppTitle);

    // The ability class titles its validation messages "系统提示".
    prompts.clear();
    clsAbility a;
    a.DataSource();
    startNew(a);
    // The number is filled in so that the empty name is the fault reported.
    a.setAbilityNo("A1");
    const RecordBase::Validation av = a.ValidateData();
    EXPECT_EQ(av.control, "txtAbilityName");
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, QStringLiteral("能力名称不能为空!"));
    EXPECT_EQ(prompts.requests().at(0).title, QStringLiteral("系统提示"));
}

TEST_P(CatalogueRecordTest, TypedNumbersAreKeptAndTheCounterCountsEveryInsert)
{
    Prompt::Recorder prompts;
    clsKnowledge k;
    k.DataSource();
    // The spy is attached before startNew, so the two signals counted later cover the whole path
    // from starting the record to saving it.
    QSignalSpy states(&k, &RecordBase::DataChangeState);
    startNew(k);
    // The GUID is given when the record is started, not when it is saved, and the same value must
    // later be found in the row.
    EXPECT_FALSE(k.GUID().isEmpty());
    EXPECT_FALSE(k.DataIsChanged());
    // Saving strips the blanks around both values, so " K7 " becomes "K7", while the line break
    // inside the name is kept.
    k.setKnowledgeNo(" K7 ");
    k.setKnowledgeName(QStringLiteral(" 函数\n图像 "));
    k.setKind(QStringLiteral("代数|几何"));
    EXPECT_TRUE(k.DataIsChanged());
    ASSERT_TRUE(k.ValidateData().ok);
    ASSERT_TRUE(k.SaveRecord());
    EXPECT_FALSE(k.g_blnNewRecord);
    EXPECT_EQ(k.KnowledgeNo(), "K7");
    EXPECT_FALSE(k.DataIsChanged());
    // A typed number does not come from the counter but still moves it, here from 0 to 1. The
    // automatic number further down depends on this.
    EXPECT_EQ(counter("t_Knowledge"), 1);
    EXPECT_EQ(scalar("SELECT KnowledgeName FROM t_Knowledge WHERE KnowledgeNo = 'K7'").toString(),
              QStringLiteral("函数\n图像"));
    EXPECT_EQ(scalar("SELECT Kind FROM t_Knowledge WHERE KnowledgeNo = 'K7'").toString(), QStringLiteral("代数|几何"));
    EXPECT_EQ(scalar("SELECT GUID FROM t_Knowledge WHERE KnowledgeNo = 'K7'").toString(), k.GUID());
    EXPECT_EQ(states.count(), 2);
    EXPECT_EQ(states.at(1).at(0).toString(), "DataStateModify");

    // The number of an existing entry can be changed; the table follows.
    k.setKnowledgeNo("K8");
    k.setKind(QStringLiteral("几何"));
    ASSERT_TRUE(k.ValidateData().ok);
    ASSERT_TRUE(k.SaveRecord());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_Knowledge").toInt(), 1);
    EXPECT_EQ(scalar("SELECT Kind FROM t_Knowledge WHERE KnowledgeNo = 'K8'").toString(), QStringLiteral("几何"));
    EXPECT_EQ(counter("t_Knowledge"), 1);   // an update takes no number

    // Numbered by the program when autocoding is on.
    k.setAutocoding(true);
    // The zeros give the width of the number. The counter stands at 1 after K7 and the change to
    // K8 took none, so the next value, 2, gives "KP002".
    k.setAutocodingFormat("KP000");
    startNew(k);
    k.setKnowledgeName(QStringLiteral("概率"));
    ASSERT_TRUE(k.SaveRecord());
    EXPECT_EQ(k.KnowledgeNo(), "KP002");
    EXPECT_EQ(scalar("SELECT KnowledgeName FROM t_Knowledge WHERE KnowledgeNo = 'KP002'").toString(),
              QStringLiteral("概率"));
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join("; ").toStdString();
}

// What another workstation saves between the checks and the save is refused by the save itself.
TEST_P(CatalogueRecordTest, DuplicateSavedElsewhereMeanwhileIsRefused)
{
    // K1 stays through all cases: it is the row being edited in two of them and must still carry
    // its old name after each refused save.
    addKnowledge("K1", QStringLiteral("代数"));
    struct Case {
        bool existing;          // edit K1 instead of adding
        const char *no;
        const char *name;
        const char *otherNo;    // what the other workstation saves meanwhile
        const char *otherName;
        const char *message;
    };
    // The first and last cases collide on the number, the two between on the name. "k5" against
    // "K5" and "VECTORS" against "Vectors" differ only in letter case and must still be refused.
    const Case cases[] = {
        {false, "K5", "函数", "k5", "别的", "知识点编号已经存在!"},
        {false, "K6", "Vectors", "K60", "VECTORS", "知识点名称已经存在!"},
        {true, "K1", "Matrix", "K70", "matrix", "知识点名称已经存在!"},
        {true, "K71", "代数", "K71", "别的2", "知识点编号已经存在!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Prompt::Recorder prompts;
        clsKnowledge k;
        // The rows are loaded before the rival row exists, so the object cannot know about it from
        // its own list.
        k.DataSource();
        if (c.existing)
            openRow(k, "K1");
        else
            startNew(k);
        k.setKnowledgeNo(QString::fromUtf8(c.no));
        k.setKnowledgeName(QString::fromUtf8(c.name));
        // Validation has to pass here, otherwise the refusal below would not prove that the save
        // itself finds the duplicate.
        ASSERT_TRUE(k.ValidateData().ok);
        addKnowledge(QString::fromUtf8(c.otherNo), QString::fromUtf8(c.otherName));
        // Both figures are taken after the rival row is in, so any later difference could only
        // come from the refused save.
        const int rows = scalar("SELECT COUNT(*) FROM t_Knowledge").toInt();
        const int before = counter("t_Knowledge");

        EXPECT_FALSE(k.SaveRecord());
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_EQ(prompts.requests().at(0).text, QString::fromUtf8(c.message));
        // A refused new record stays new and an edited one stays an edit, so the user can correct
        // the entry and save again.
        EXPECT_EQ(k.g_blnNewRecord, !c.existing);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_Knowledge").toInt(), rows);
        // A refused insert must not use up a number.
        EXPECT_EQ(counter("t_Knowledge"), before);
        EXPECT_EQ(scalar("SELECT KnowledgeName FROM t_Knowledge WHERE KnowledgeNo = 'K1'").toString(),
                  QStringLiteral("代数"));
        // Clears the rival row so that its number and name cannot disturb the next case.
        run("DELETE FROM t_Knowledge WHERE KnowledgeNo <> 'K1'");
    }
}

TEST_P(CatalogueRecordTest, UniqueIndexesIgnoreLetterCase)
{
    addKnowledge("K1", "Algebra");
    run("INSERT INTO t_Phrase (PhraseNo, PhraseContent) VALUES ('P1', 'Hello')");
    // Plain statements on a second connection bypass the checks of the record classes, so only the
    // indexes can refuse them. An empty string from OpenConnection means success.
    auto other = database().openAnother();
    ASSERT_EQ(other->OpenConnection(), QString());
    // Each statement repeats one value in another letter case and keeps the other value new, so
    // each failure points to a single index: number or name, number or content.
    const char *refused[] = {
        "INSERT INTO t_Knowledge (KnowledgeNo, KnowledgeName) VALUES ('k1', 'x')",
        "INSERT INTO t_Knowledge (KnowledgeNo, KnowledgeName) VALUES ('K2', 'ALGEBRA')",
        "INSERT INTO t_Phrase (PhraseNo, PhraseContent) VALUES ('p1', 'y')",
        "INSERT INTO t_Phrase (PhraseNo, PhraseContent) VALUES ('P2', 'hello')",
    };
    for (const char *sql : refused) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(other->exec(QString::fromLatin1(sql)), DbError);
    }
}

TEST_P(CatalogueRecordTest, CategoriesChangeOnlyWhenTheirNamesDo)
{
    addKnowledge("K1", QStringLiteral("代数"), QStringLiteral("AB|C"));
    clsKnowledge k;
    k.DataSource();
    openRow(k, "K1");
    ASSERT_EQ(k.Kind(), "AB|C");
    struct Case {
        const char *edited;
        bool changed;
    };
    // Each edit is compared with the saved "AB|C", not with the edit before it, so the last case
    // is unchanged again. Order does not count, but letter case does, and "B" is not mistaken for
    // part of "AB".
    const Case cases[] = {{"C|AB", false}, {"AB", true}, {"B|C", true}, {"ab|C", true}, {"", true}, {"AB|C", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edited);
        k.setKind(QString::fromUtf8(c.edited));
        EXPECT_EQ(k.DataIsChanged(), c.changed);
    }
    // A new record: any category counts as a change.
    startNew(k);
    // A new record starts without categories, so the comparison begins from an empty set.
    EXPECT_FALSE(k.DataIsChanged());
    k.setKind("x");
    EXPECT_TRUE(k.DataIsChanged());
}

TEST_P(CatalogueRecordTest, DeleteAsksAndRemovesTheCurrentRow)
{
    Prompt::Recorder prompts;
    clsPhrase p;
    p.DataSource();
    EXPECT_FALSE(p.DeleteRecord());   // no rows: no question
    EXPECT_TRUE(prompts.requests().isEmpty());

    run("INSERT INTO t_Phrase (PhraseNo, PhraseContent) VALUES ('P1', 'one')");
    run("INSERT INTO t_Phrase (PhraseNo, PhraseContent) VALUES ('P2', 'two')");
    run("INSERT INTO t_Phrase (PhraseNo, PhraseContent) VALUES ('P3', 'three')");
    // The rows were inserted behind the object's back, so it has to load again before P2 can be
    // found.
    p.DataSource();
    QSignalSpy counts(&p, &RecordBase::RecordCountChange);
    openRow(p, "P2");
    // The answer is set before the call because DeleteRecord asks while it runs. No must leave all
    // three rows in place.
    prompts.answer(Prompt::No);
    EXPECT_FALSE(p.DeleteRecord());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_Phrase").toInt(), 3);
    prompts.answer(Prompt::Yes);
    EXPECT_TRUE(p.DeleteRecord());
    // One question for each of the two attempts with rows; the attempt on the empty table adds
    // none.
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_EQ(prompts.requests().at(1).text, QStringLiteral("是否真的要删除该笔数据以及相关数据?"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_Phrase WHERE PhraseNo = 'P2'").toInt(), 0);
    ASSERT_FALSE(counts.isEmpty());
    // The last signal carries the number of rows left: 3 - 1 = 2.
    EXPECT_EQ(counts.last().at(0).toInt(), 2);
}

TEST_P(CatalogueRecordTest, PhraseLookUpAndListPosition)
{
    run("INSERT INTO t_Phrase (PhraseNo, PhraseContent) VALUES ('P1', 'one')");
    run("INSERT INTO t_Phrase (PhraseNo, PhraseContent) VALUES ('P2', 'two')");
    run("INSERT INTO t_Phrase (PhraseNo, PhraseContent) VALUES ('P3', 'three')");
    clsPhrase p;
    // The look-up works before DataSource has loaded any rows, and an unknown number gives an
    // empty text, not an error.
    EXPECT_EQ(p.GetPhraseName("P2"), "two");
    EXPECT_EQ(p.GetPhraseName("P9"), "");
    // The fourth argument names the entry to stand on after loading. P3 is found; the unknown P9
    // below falls back to the first row, P1.
    RowSet *rs = p.DataSource(QString(), QString(), QString(), "P3");
    EXPECT_EQ(rs->value("PhraseNo").toString(), "P3");
    rs = p.DataSource(QString(), QString(), QString(), "P9");
    EXPECT_EQ(rs->value("PhraseNo").toString(), "P1");
    // Table, columns and filter given explicitly: three phrases without P2 leave two.
    p.DataSource("t_Phrase", "PhraseNo, PhraseContent", "PhraseNo <> 'P2'");
    EXPECT_EQ(p.recordCount(), 2);
}

// Questions name their knowledge point and ability: a rename reaches them in the same save, and an
// entry that questions use is not deleted, also when a question takes it while the user confirms.
TEST_P(CatalogueRecordTest, QuestionsFollowARenameAndKeepTheirEntries)
{
    // Questions are stored in a table per type. Two types are used so that a rename or a count
    // that reaches only one table is noticed.
    const QString single = QuestionTables::byTypeNo(1)->questionTable;
    const QString answer = QuestionTables::byTypeNo(6)->questionTable;
    // A table name cannot be bound as a parameter, so it is put into the text; the values are
    // bound. An empty QVariant leaves the ability unset.
    auto question = [&](const QString &table, const QString &no, const QVariant &point, const QVariant &ability) {
        run(QStringLiteral("INSERT INTO %1 (QuestionNo, ParentNode, ContentKind, Ability) VALUES (?, '1', ?, ?)")
                .arg(table),
            {no, point, ability});
    };
    // Adds up the matches in both question tables.
    auto using_ = [&](const QString &column, const QString &name) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(single, column), {name}).toInt()
               + scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(answer, column), {name}).toInt();
    };
    addKnowledge("K1", "Algebra");
    addKnowledge("K2", QStringLiteral("几何"));
    addKnowledge("K3", QStringLiteral("统计"));
    run("INSERT INTO t_Ability (AbilityNo, AbilityName) VALUES ('A1', ?)", {QStringLiteral("分析")});
    question(single, "000001", "Algebra", QStringLiteral("分析"));
    // Written in lower case on purpose: the question still belongs to "Algebra", so the rename
    // must reach it and the count below must be 2.
    question(answer, "000001", "algebra", QVariant());
    question(answer, "000002", QStringLiteral("几何"), QVariant());

    Prompt::Recorder prompts;
    clsKnowledge k;
    k.DataSource();
    openRow(k, "K1");
    k.setKnowledgeName(QStringLiteral("Linear Algebra"));
    ASSERT_TRUE(k.SaveRecord());
    EXPECT_EQ(using_("ContentKind", QStringLiteral("Linear Algebra")), 2);
    EXPECT_EQ(using_("ContentKind", QStringLiteral("几何")), 1);
    // A change of letter case alone reaches the questions as well.
    k.setKnowledgeName(QStringLiteral("LINEAR ALGEBRA"));
    ASSERT_TRUE(k.SaveRecord());
    // The stored text is read back because a count that ignores letter case could not tell the new
    // spelling from the old one.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ContentKind FROM %1 WHERE QuestionNo = '000001'").arg(answer)).toString(),
              QStringLiteral("LINEAR ALGEBRA"));
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join("; ").toStdString();

    // Used entries are refused before anything is asked.
    EXPECT_FALSE(k.DeleteRecord());
    // The single message is the refusal itself; no confirmation came before it. Its count of 2
    // adds one question from each table.
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, QStringLiteral("已有 2 道题目使用该知识点,不能删除!"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_Knowledge").toInt(), 3);
    clsAbility a;
    a.DataSource();
    // Only the first question names this ability, the others leave it unset, so the message counts
    // 1.
    openRow(a, "A1");
    prompts.clear();
    EXPECT_FALSE(a.DeleteRecord());
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, QStringLiteral("已有 1 道题目使用该能力,不能删除!"));

    // A question that takes the entry while the deletion is being confirmed keeps it.
    openRow(k, "K3");
    prompts.clear();
    prompts.answer(Prompt::Yes);
    // Runs while the confirmation is open and plays the other user who takes the entry. Testing
    // for the Yes button limits it to that prompt; the refusal that follows must not insert
    // question 000009 a second time.
    prompts.onRequest = [&](const Prompt::Request &r) {
        if (r.buttons & Prompt::Yes)
            question(single, "000009", QStringLiteral("统计"), QVariant());
    };
    EXPECT_FALSE(k.DeleteRecord());
    // The callback is removed so that the confirmation of the last deletion does not create the
    // question again.
    prompts.onRequest = nullptr;
    // The confirmation and then the refusal: use is counted again after the user has answered, not
    // only before the question.
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_EQ(prompts.requests().at(1).text, QStringLiteral("已有 1 道题目使用该知识点,不能删除!"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_Knowledge WHERE KnowledgeNo = 'K3'").toInt(), 1);

    // An entry no question uses is deleted after the question.
    run(QStringLiteral("DELETE FROM %1 WHERE QuestionNo = '000009'").arg(single));
    // Loads the list again so that the last deletion starts from the present rows.
    k.DataSource();
    openRow(k, "K3");
    prompts.clear();
    prompts.answer(Prompt::Yes);
    EXPECT_TRUE(k.DeleteRecord());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_Knowledge WHERE KnowledgeNo = 'K3'").toInt(), 0);
}

TEST_P(CatalogueRecordTest, ACheckThatFailsInTheDatabaseStopsTheSave)
{
    Prompt::Recorder prompts;
    clsKnowledge k;
    k.DataSource();
    startNew(k);
    k.setKnowledgeNo("K1");
    k.setKnowledgeName(QStringLiteral("代数"));
    // Renaming the table after the load makes the duplicate query fail while the object itself is
    // ready to save.
    run("ALTER TABLE t_Knowledge RENAME TO t_KnowledgeElsewhere");
    const RecordBase::Validation v = k.ValidateData();
    // A check that could not be carried out counts as failed; it must not pass as "no duplicate
    // found".
    EXPECT_FALSE(v.ok);
    ASSERT_EQ(prompts.requests().size(), 1);
    // The error is shown with the critical icon. Its wording is not compared, only that there is
    // some.
    EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Critical);
    EXPECT_FALSE(prompts.requests().at(0).text.isEmpty());
    // The record is still new, so what was typed can be saved once the table can be reached.
    EXPECT_TRUE(k.g_blnNewRecord);
}

// GoogleTest runs parameterised tests only when the suite is instantiated, which this line does.
QUORIN_BOTH_ENGINES(CatalogueRecordTest);
