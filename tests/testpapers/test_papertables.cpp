// The paper tables on both engines: created with their counter row, numbered through it, and
// holding what the paper windows write (fractional scores, locale-free date-time text, paths with
// quotes) in the order the readers ask for.
#include "DbError.h"
#include "FoundationSchema.h"
#include "Numbering.h"
#include "Prompt.h"
#include "TestDatabase.h"
#include "TestPapersSchema.h"
#include "TextHelpers.h"

#include <QSqlQuery>

namespace {

// Checks the paper tables with plain SQL and no record class in between. insertNumbered draws the
// next number from the t_Sequence row of t_TestPaper and passes it to a callback that inserts the
// paper; the test then reads the row back. SetUp leaves the connection open for the test, and both
// tests open it again after insertNumbered before they query.
class PaperTablesTest : public EngineTest {
protected:
    void SetUp() override
    {
        registerFoundationSchema();
        registerTestPapersSchema();
        EngineTest::SetUp();
        ASSERT_EQ(database().connection().OpenConnection(), QString());
    }
    void TearDown() override
    {
        database().connection().CloseConnection();
        EngineTest::TearDown();
    }
    clsConnection &db() { return database().connection(); }
};

TEST_P(PaperTablesTest, PapersAreNumberedFromTheirCounterRowAndKeepWhatTheWindowsWrite)
{
    Prompt::Recorder prompts;
    const QString valid = DateTimeText(QDateTime(QDate(2026, 9, 1), QTime(0, 0)));
    const QString invalid = DateTimeText(QDateTime(QDate(2026, 9, 30), QTime(17, 30)));
    // The number exists only once the counter has been advanced, so the insert runs as a callback
    // and binds it first.
    const Numbering::Result r = Numbering::insertNumbered(QStringLiteral("t_TestPaper"), [&](const QString &no) {
        db().exec(QStringLiteral("INSERT INTO t_TestPaper (TestPaperNo, TestPaperName, ValidTime, InvalidTime, PassScore, "
                                 "TatolScore, Degree, BuildDate, Builder, Remark, TestPaperType, QuestionLibraryNo) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {no, QStringLiteral("期中考试"), valid, invalid, 52.5, 87.5, 3, DateTimeText(QDateTime(QDate(2026, 8, 20), QTime())),
                   QStringLiteral("admin"), QString(), QStringLiteral("HomeWork"), QStringLiteral("0001")});
    });
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.number, "000001");

    ASSERT_EQ(db().OpenConnection(), QString());
    QSqlQuery header = db().exec(QStringLiteral("SELECT GUID, ValidTime, InvalidTime, PassScore, TatolScore, TestPaperType "
                                                "FROM t_TestPaper WHERE TestPaperNo = ?"),
                                 {r.number});
    ASSERT_TRUE(header.next());
    // GUID is not among the inserted columns, so a value here can only have been filled in by the
    // table itself.
    EXPECT_FALSE(header.value(0).toString().isEmpty()) << "the server gives a new paper its GUID";
    // Compared as parsed date-times, so the check covers the round trip through text and not one
    // particular format.
    EXPECT_EQ(DateTimeFromText(header.value(1).toString()), QDateTime(QDate(2026, 9, 1), QTime(0, 0)));
    EXPECT_EQ(DateTimeFromText(header.value(2).toString()), QDateTime(QDate(2026, 9, 30), QTime(17, 30)));
    EXPECT_DOUBLE_EQ(header.value(3).toDouble(), 52.5);
    EXPECT_DOUBLE_EQ(header.value(4).toDouble(), 87.5);

    // Detail rows come back by type position, then question number; a quote in a path is kept.
    const struct { const char *no; const char *type; int order; double score; } rows[] = {
        {"0002", "6", 1, 5}, {"0001", "1", 0, 2.5}, {"0001", "6", 1, 5}, {"0003", "1", 0, 2.5}};
    // Inserted out of order on purpose of the sort below. Question 0001 occurs under types 1 and
    // 6, so a question number alone does not identify a detail row.
    for (const auto &row : rows)
        db().exec(QStringLiteral("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, Degree, "
                                 "QuestionLibraryNo, Score, QuestionPath, ParentNode, OrderIndex) VALUES (?, ?, ?, 3, ?, ?, ?, ?, ?)"),
                  {r.number, QString::fromLatin1(row.no), QString::fromLatin1(row.type), QStringLiteral("0001"), row.score,
                   QStringLiteral("第一章→O'Neil's 练习"), QStringLiteral("0002"), row.order});
    QSqlQuery detail = db().exec(QStringLiteral("SELECT QuestionNo, QuestionTypeNo, Score, QuestionPath FROM t_TestPaperDetail "
                                                "WHERE TestPaperNo = ? ORDER BY OrderIndex, QuestionNo"),
                                 {r.number});
    QStringList order;
    while (detail.next()) {
        order << detail.value(1).toString() + ":" + detail.value(0).toString();
        EXPECT_EQ(detail.value(3).toString(), QStringLiteral("第一章→O'Neil's 练习"));
    }
    // Order index 0 comes first with type 1 and its questions 0001 and 0003, then index 1 with
    // type 6 and 0001 and 0002.
    EXPECT_EQ(order, QStringList({"1:0001", "1:0003", "6:0001", "6:0002"}));
}

TEST_P(PaperTablesTest, AWithoutMaskCounterGivesPlainNumbersAndANameMustBeGiven)
{
    Prompt::Recorder prompts;
    // With the counter at 12 and no BeforeCode the next number is 13, without the zero padding
    // seen in 000001.
    db().exec(QStringLiteral("UPDATE t_Sequence SET MaximumCode = 12, BeforeCode = NULL WHERE TableName = 't_TestPaper'"));
    db().CloseConnection();
    const Numbering::Result r = Numbering::insertNumbered(QStringLiteral("t_TestPaper"), [&](const QString &no) {
        db().exec(QStringLiteral("INSERT INTO t_TestPaper (TestPaperNo, TestPaperName) VALUES (?, ?)"),
                  {no, QStringLiteral("单元练习")});
    });
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.number, "13");

    ASSERT_EQ(db().OpenConnection(), QString());
    // Number 14 is still free, so only the empty name can make this insert fail. The next one has
    // a valid name but reuses 13, which the callback above has taken.
    EXPECT_THROW(db().exec(QStringLiteral("INSERT INTO t_TestPaper (TestPaperNo, TestPaperName) VALUES ('14', '')")), DbError);
    EXPECT_THROW(db().exec(QStringLiteral("INSERT INTO t_TestPaper (TestPaperNo, TestPaperName) VALUES ('13', 'x')")), DbError)
        << "a paper number is unique";
    // The exam application's table is there to be read.
    QSqlQuery examined = db().exec(QStringLiteral("SELECT COUNT(*) FROM t_Examine WHERE TestPaperNo = ?"), {r.number});
    // COUNT returns a row even for an empty table, so this fails only if the query itself does;
    // the 0 below means no exam uses the paper.
    ASSERT_TRUE(examined.next());
    EXPECT_EQ(examined.value(0).toInt(), 0);
}

} // namespace

QUORIN_BOTH_ENGINES(PaperTablesTest);
