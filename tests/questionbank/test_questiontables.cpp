// The twenty question tables on both engines: created with their columns and numbering rows, the
// numbering row found whatever the case of the table name, long plain texts refused, and table
// names from data accepted only when they name one of the twenty.
#include "CodePage.h"
#include "DbError.h"
#include "FoundationSchema.h"
#include "Numbering.h"
#include "QuestionBankSchema.h"
#include "QuestionTables.h"
#include "TestDatabase.h"
#include "TransactionGuard.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Fixture that opens a database with the foundation and question bank tables, under a fixed code
// page, for the engine being tested.
class QuestionTablesTest : public EngineTest {
protected:
    void SetUp() override
    {
        // Column widths are counted in bytes of this code page, so it is fixed at 936 to make the
        // length test independent of the machine.
        CodePage::setSource([] { return 936; });
        // Both schemas must be registered before the base SetUp(), so that they are known when it
        // prepares the database.
        registerFoundationSchema();
        registerQuestionBankSchema();
        EngineTest::SetUp();
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        // Takes the fixed code page away again, so that it does not reach tests run later in the
        // same process.
        CodePage::setSource({});
    }

    // The condition 1=2 yields no rows, but the result still describes its columns. Names are
    // lowered because engines may report their case differently. The table name goes straight into
    // the SQL, so pass names from QuestionTables.
    QStringList columnsOf(const QString &table)
    {
        QSqlQuery q = database().connection().exec(QStringLiteral("SELECT * FROM %1 WHERE 1=2").arg(table));
        QStringList names;
        for (int i = 0; i < q.record().count(); ++i)
            names << q.record().fieldName(i).toLower();
        return names;
    }
};

TEST_P(QuestionTablesTest, EveryTypeHasItsTablePairWithItsPartColumnsAndNumberingRow)
{
    database().connection().OpenConnection();
    for (int i = 0; i < QuestionTables::TypeCount; ++i) {
        const QuestionTables::TypeTables &t = *QuestionTables::byIndex(i);
        SCOPED_TRACE(t.questionTable.toStdString());
        const QStringList question = columnsOf(t.questionTable);
        const QStringList rich = columnsOf(t.richTable);
        for (const char *common : {"guid", "questionno", "parentnode", "contentkind", "ability", "degree", "defaultscore",
                                   "builder", "builddate", "explainaudio", "explainvideo", "parentclass", "remark", "answer"})
            EXPECT_TRUE(question.contains(QLatin1String(common))) << common;
        // Types 1 and 2 have a choice count, and from type 4 on there is an answer picture; type 3
        // has neither. Comparing with the condition also checks that the column is absent
        // elsewhere.
        EXPECT_EQ(question.contains(QStringLiteral("choicecount")), t.typeNo <= 2);
        EXPECT_EQ(question.contains(QStringLiteral("answerpicture")), t.typeNo >= 4);
        QStringList expectedRich{QStringLiteral("guid"), QStringLiteral("questionno")};
        for (const QuestionTables::Part &p : t.parts) {
            EXPECT_TRUE(question.contains(p.textColumn.toLower())) << p.textColumn.toStdString();
            EXPECT_TRUE(question.contains(p.pictureColumn.toLower())) << p.pictureColumn.toStdString();
            expectedRich << p.textColumn.toLower();
        }
        // The rich table is compared as a whole, order included: guid, questionno, then the text
        // column of each part in turn. An extra or misplaced column fails here, while the question
        // table above is just searched.
        EXPECT_EQ(rich, expectedRich);
        // Null stands for a missing numbering row; an empty code would pass.
        EXPECT_FALSE(Numbering::BeforeCode(t.questionTable).isNull());
    }
}

TEST_P(QuestionTablesTest, NumberingRowIsReachedWhateverTheCaseOfTheName)
{
    auto &c = database().connection();
    c.OpenConnection();
    {
        // Both locks are taken in one transaction, so the second one meets the change made under
        // the first before it is committed.
        TransactionGuard tx(c);
        Numbering::Lock lower, upper;
        ASSERT_TRUE(Numbering::LockRecordEx(lower, QStringLiteral("t_webReadQuestion"), 2));
        EXPECT_EQ(Numbering::IncreaseID(lower), QString());
        ASSERT_TRUE(Numbering::LockRecordEx(upper, QStringLiteral("t_WebReadQuestion"), 2));
        // The count is 1 because the increase was made under the other spelling; had the two names
        // reached different rows, it would be 0.
        EXPECT_EQ(Numbering::GetMaxIDEx(upper), 1);
        tx.commit();
    }
    // The other types number on their own.
    EXPECT_EQ(Numbering::GetMaxID(QStringLiteral("t_WebAnswerQuestion"), 2), 0);
}

TEST_P(QuestionTablesTest, PlainTextLongerThanItsColumnIsRefusedAndRtfIsNot)
{
    auto &c = database().connection();
    c.OpenConnection();
    const QString tooLong(4001, QChar(0x9898));   // 8002 bytes in code page 936
    // FAIL() returns from the test without throwing, so the catch block is reached only when the
    // insert is refused, and it then checks that length was the reason.
    try {
        c.exec(QStringLiteral("INSERT INTO t_WebAnswerQuestion (QuestionNo, QuestionText) VALUES (?, ?)"),
               {QStringLiteral("1"), tooLong});
        FAIL() << "a text over its width was stored";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::TooLong);
    }
    // The text is 200008 characters long: 7 for the opening, 200000 for the filler and 1 for the
    // closing brace. It must come back whole from the rich table's column of the same name.
    const QString rtf = QStringLiteral("{\\rtf1 ") + QString(200000, QLatin1Char('x')) + QLatin1Char('}');
    c.exec(QStringLiteral("INSERT INTO t_AnswerQuestion (QuestionNo, QuestionText) VALUES (?, ?)"), {QStringLiteral("1"), rtf});
    QSqlQuery q = c.exec(QStringLiteral("SELECT QuestionText, GuID FROM t_AnswerQuestion WHERE QuestionNo = ?"), {QStringLiteral("1")});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), rtf);
    // The insert does not name GuID, so a value here shows that it was filled in on storing.
    EXPECT_FALSE(q.value(1).toString().isEmpty());
}

TEST_P(QuestionTablesTest, SameNumberInTwoTypesIsTwoQuestions)
{
    auto &c = database().connection();
    c.OpenConnection();
    c.exec(QStringLiteral("INSERT INTO t_WebSingletonQuestion (QuestionNo) VALUES ('000001')"));
    c.exec(QStringLiteral("INSERT INTO t_WebMultiQuestion (QuestionNo) VALUES ('000001')"));
    // A number is unique within its table but not across tables: the first two inserts share
    // 000001 and pass, the repeat in the same table is refused.
    EXPECT_THROW(c.exec(QStringLiteral("INSERT INTO t_WebMultiQuestion (QuestionNo) VALUES ('000001')")), DbError);
}

QUORIN_BOTH_ENGINES(QuestionTablesTest);

// A plain TEST, as the name lookup needs no database and has to run just once.
TEST(QuestionTableNames, OnlyTheTwentyKnownNamesAreAccepted)
{
    struct Case {
        const char *name;
        int typeNo;   // 0: refused
    } cases[] = {
        {"t_WebSingletonQuestion", 1}, {"t_webSingletonQuestion", 1}, {"T_WEBCONSTRUCTQUESTION", 10},
        {"t_ReadQuestion", 5},         {"t_Question", 0},             {"t_WebReadQuestion; drop table t_User", 0},
        {"", 0},                       {"t_WebReadQuestion ", 0},
    };
    for (const Case &c : cases) {
        // An unknown name gives null, which is counted as 0 here. Case is ignored, but nothing is
        // trimmed or cut off: a trailing blank or appended SQL is refused, and so is the empty
        // name. A rich table's name leads to its type as well.
        const QuestionTables::TypeTables *t = QuestionTables::byTableName(QString::fromLatin1(c.name));
        EXPECT_EQ(t ? t->typeNo : 0, c.typeNo) << c.name;
    }
    EXPECT_EQ(QuestionTables::byTypeNo(QStringLiteral("3"))->richTable, QStringLiteral("t_YesNoQuestion"));
    EXPECT_EQ(QuestionTables::byTypeNo(QStringLiteral("11")), nullptr);
    // A plain conversion to a number would read "+1" as 1; the type number given as text has to
    // match more strictly than that.
    EXPECT_EQ(QuestionTables::byTypeNo(QStringLiteral("+1")), nullptr);
    // The picture stems as the stored pictures name them.
    EXPECT_EQ(QuestionTables::byTypeNo(1)->parts[4].stem, QStringLiteral("Singlec"));
    // The stems differ in the case of their last letter, Singlec against MultiC, and have to stay
    // that way.
    EXPECT_EQ(QuestionTables::byTypeNo(2)->parts[4].stem, QStringLiteral("MultiC"));
    EXPECT_EQ(QuestionTables::byTypeNo(8)->parts[2].stem, QStringLiteral("Calculate_Answer"));
    // The third part of type 8 goes to the Answer buffer, so its stem and its buffer are checked
    // as a pair.
    EXPECT_EQ(QuestionTables::byTypeNo(8)->parts[2].buffer, QuestionTables::Buffer::Answer);
}

} // namespace
