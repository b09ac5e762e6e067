/*
 * Checks how group and library rows are read for a navigation tree, and the rule that turns a
 * group's number and code into its kind. The kind rule is called with literals and needs no
 * database. The fixture's tests run on each engine: they insert rows through run(), then build a
 * NavigationRows reader and compare what it returns as text. The reader works on the same
 * connection as run(), so run() closes it again before a reader is built.
 */
#include "NavigationRows.h"

#include "FoundationSchema.h"
#include "QuestionBankSchema.h"
#include "TestDatabase.h"
#include "UsersSchema.h"
#include "clsConnection.h"

#include <gtest/gtest.h>

namespace {

using Kind = NavigationRows::GroupKind;

// The number counts along with the code: 001 with 111000000 is built in, while 007 with the same
// code is a grade.
TEST(GroupKind, TheKindCodePlacesAGroup)
{
    struct Case {
        const char *no, *code;
        bool placed;
        Kind kind;
    } cases[] = {
        {"001", "111000000", true, Kind::BuiltIn},
        {"002", "001000000", true, Kind::BuiltIn},
        {"003", "100000000", true, Kind::Grade},
        {"007", "111000000", true, Kind::Grade},      // only 001 and 002 are built in
        {"004", "010000000  ", true, Kind::Class},    // trailing blanks as a padded column keeps them
        {"005", "000000000", false, Kind::Grade},
        {"006", " 100000000", false, Kind::Grade},     // a leading blank is no code
        {"008", "", false, Kind::Grade},
    };
    for (const Case &c : cases) {
        Kind kind = Kind::Grade;
        EXPECT_EQ(NavigationRows::kindOf(QString::fromLatin1(c.no), QString::fromLatin1(c.code), &kind), c.placed)
            << c.no << " " << c.code;
        // For a refused code only the return value is checked; the Grade in those rows is a
        // filler.
        if (c.placed) {
            EXPECT_EQ(kind, c.kind) << c.no << " " << c.code;
        }
    }
}

class NavigationRowsTest : public EngineTest {
protected:
    // The schemas are registered before the base set-up runs, because the tests insert into their
    // tables straight after it.
    void SetUp() override
    {
        registerFoundationSchema();
        registerUsersSchema();
        registerQuestionBankSchema();
        EngineTest::SetUp();
    }
    // A failed open returns from run() only; the calling test goes on.
    void run(const QString &sql) { ASSERT_EQ(database().connection().OpenConnection(), QString());
                                   database().connection().exec(sql); database().connection().CloseConnection(); }
};

TEST_P(NavigationRowsTest, GroupsComeByNumberWithTheirKindsAndStrayRowsLeftOut)
{
    // 003 a grade, 004 its class, 005 a class naming no grade, 006 a group whose kind row is gone
    // (and a kind row whose group is gone), 009 a group of no known kind.
    run("INSERT INTO t_UserGroup (GroupNo, GroupName, Remark, ParentNode) VALUES "
        "('004', ' 一班 ', '', '003'), ('003', '高一', '', ''), ('005', '散班', '', ''), "
        "('006', '无类', '', ''), ('009', '他类', '', '')");
    // Group_006 does have a row here, but with FunctionType 6 instead of 7, so it must not count
    // as a kind.
    run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES "
        "('GroupType', 7, 'Group_003', '100000000'), ('GroupType', 7, 'Group_004', '010000000'), "
        "('GroupType', 7, 'Group_005', '010000000'), ('GroupType', 7, 'Group_077', '100000000'), "
        "('GroupType', 7, 'Group_009', '000000000'), ('GroupType', 6, 'Group_006', '100000000')");
    NavigationRows rows;
    QStringList seen;
    QStringList names;
    for (const NavigationRows::Group &g : rows.groups()) {
        // The kind is written as its enum number: 0 built in, 1 grade, 2 class. Reordering
        // GroupKind would break the expected strings.
        seen << QStringLiteral("%1:%2:%3").arg(g.no).arg(int(g.kind)).arg(g.parent);
        names << g.name;
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("001:0:"), QStringLiteral("002:0:"), QStringLiteral("003:1:"),
                                 QStringLiteral("004:2:003")}));
    // mid(2) skips the names of 001 and 002, which this test does not insert. The blanks stored
    // around 004's name must be gone.
    EXPECT_EQ(names.mid(2), (QStringList{QStringLiteral("高一"), QStringLiteral("一班")}));
}

TEST_P(NavigationRowsTest, LibrariesComeParentsFirstAndTheReaderClosesOnlyWhatItOpened)
{
    // Inserted as 0002, 0003, 0001 so that insertion order cannot pass for the expected order.
    run("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ParentNode, "
        "ContainQuestionType) VALUES ('0002', '数学', 2, '', '01,02'), ('0003', '代数 ', 3, '0002', ''), "
        "('0001', '语文', 2, '', ',')");
    clsConnection &c = database().connection();
    ASSERT_FALSE(c.isOpen());
    {
        NavigationRows rows;
        EXPECT_TRUE(c.isOpen());
        QStringList seen;
        for (const NavigationRows::Library &l : rows.libraries(false))
            seen << QStringLiteral("%1:%2:%3:%4:%5").arg(l.no, l.name).arg(l.level).arg(l.parent, l.containedTypes);
        EXPECT_EQ(seen, (QStringList{QStringLiteral("0001:语文:2::,"), QStringLiteral("0002:数学:2::01,02"),
                                     QStringLiteral("0003:代数:3:0002:")}));
        EXPECT_FALSE(rows.questionTypes().isEmpty());
    }
    EXPECT_FALSE(c.isOpen());

    // With the connection already open, building and destroying a reader must leave it open.
    ASSERT_EQ(c.OpenConnection(), QString());
    { NavigationRows rows; }
    EXPECT_TRUE(c.isOpen());   // held by the caller's operation
    c.CloseConnection();
}

QUORIN_BOTH_ENGINES(NavigationRowsTest);

} // namespace
