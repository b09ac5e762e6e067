/*
 * Pins down the text form of a library's question types, such as ",1,2,5", and the table that goes
 * with each type number. The checks are plain calls on literals, without a database. Reading is
 * lenient about blanks and a missing leading comma, while writing gives one fixed form, and only
 * types 1 to 10 count.
 */
#include "LibraryTypes.h"

#include <gtest/gtest.h>

namespace {

struct HoldsCase {
    const char *list;
    int type;
    bool holds;
};

TEST(LibraryTypes, HoldsComparesWholeItems)
{
    // Items are compared as whole numbers after trimming: ", 5 ," and ",05" hold 5, ",5x" does
    // not. Only a comma separates, and ",11" does not hold even 11, which is no known type.
    const HoldsCase cases[] = {
        {",10", 1, false},   {",10", 10, true},    {",1,2,5", 2, true},  {",1,2,5", 3, false},
        {",11", 1, false},   {",21", 2, false},    {"1,2", 1, true},     {",", 1, false},
        {"", 1, false},      {", 5 ,", 5, true},   {",05", 5, true},     {",5x", 5, false},
        {",1;2", 2, false},  {",1,2", 0, false},   {",11", 11, false},   {",-1", 1, false},
    };
    for (const HoldsCase &c : cases)
        EXPECT_EQ(LibraryTypes::holdsType(QString::fromLatin1(c.list), c.type), c.holds)
            << c.list << " type " << c.type;
    EXPECT_TRUE(LibraryTypes::holdsType(QStringLiteral(",3,10"), QStringLiteral("10")));
    EXPECT_FALSE(LibraryTypes::holdsType(QStringLiteral(",3,10"), QStringLiteral("1")));
    // The text form of the type must be a number as a whole; starting with a listed 3 is not
    // enough.
    EXPECT_FALSE(LibraryTypes::holdsType(QStringLiteral(",3,10"), QStringLiteral("3 or 1=1")));
}

TEST(LibraryTypes, ParseKeepsKnownTypesOnceInOrder)
{
    EXPECT_EQ(LibraryTypes::parse(QStringLiteral(",5,1,10")), (QList<int>{5, 1, 10}));
    // The second 1 is a repeat, x and 3')-- are not numbers and 12 is out of range, which leaves 1
    // and 2.
    EXPECT_EQ(LibraryTypes::parse(QStringLiteral(",1,1,x,12,3')--,2")), (QList<int>{1, 2}));
    EXPECT_TRUE(LibraryTypes::parse(QStringLiteral(",")).isEmpty());

    EXPECT_TRUE(LibraryTypes::isValid(QStringLiteral(",1,2,10")));
    EXPECT_TRUE(LibraryTypes::isValid(QStringLiteral(",")));
    EXPECT_TRUE(LibraryTypes::isValid(QString()));
    // Stricter than parse(), which would drop the 11 and keep the 1: here one bad item refuses the
    // whole list.
    EXPECT_FALSE(LibraryTypes::isValid(QStringLiteral(",1,11")));
    EXPECT_FALSE(LibraryTypes::isValid(QStringLiteral(",1) or (1=1")));
}

TEST(LibraryTypes, AddRemoveAndFormatKeepTheStoredForm)
{
    struct Case {
        const char *list;
        int type;
        const char *added;
        const char *removed;
    };
    // A new type goes to the end, not into numeric order: ",10" plus 1 gives ",10,1". Adding a
    // type already listed changes nothing, removing the last one leaves ",", and the unknown type
    // 11 is neither added nor removed.
    const Case cases[] = {
        {"", 5, ",5", ","},           {",", 5, ",5", ","},          {",1", 10, ",1,10", ",1"},
        {",10", 1, ",10,1", ",10"},   {",1,10", 1, ",1,10", ",10"}, {"1,2", 3, ",1,2,3", ",1,2"},
        {",2,", 3, ",2,3", ",2"},     {",4", 11, ",4", ",4"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LibraryTypes::addType(QString::fromLatin1(c.list), c.type), QString::fromLatin1(c.added)) << c.list;
        EXPECT_EQ(LibraryTypes::removeType(QString::fromLatin1(c.list), c.type), QString::fromLatin1(c.removed))
            << c.list;
    }
    EXPECT_EQ(LibraryTypes::format({1, 2, 5}), QStringLiteral(",1,2,5"));
    EXPECT_EQ(LibraryTypes::format({}), QStringLiteral(","));
    // 0 and 11 are out of range and the second 10 is a repeat, so one item is left.
    EXPECT_EQ(LibraryTypes::format({10, 0, 11, 10}), QStringLiteral(",10"));
}

TEST(LibraryTypes, TablesAreTheTenBuiltInOnes)
{
    EXPECT_EQ(LibraryTypes::tableOfType(1), QStringLiteral("t_WebSingletonQuestion"));
    EXPECT_EQ(LibraryTypes::tableOfType(10), QStringLiteral("t_WebConstructQuestion"));
    EXPECT_TRUE(LibraryTypes::tableOfType(0).isEmpty());
    EXPECT_TRUE(LibraryTypes::tableOfType(11).isEmpty());

    // Blanks and case are ignored on the way in, but the result is the built-in spelling.
    EXPECT_EQ(LibraryTypes::knownTable(QStringLiteral(" T_WEBMULTIQUESTION ")), QStringLiteral("t_WebMultiQuestion"));
    EXPECT_TRUE(LibraryTypes::knownTable(QStringLiteral("t_User")).isEmpty());
    // The whole name must match; a known name with more text behind it gives an empty result.
    EXPECT_TRUE(LibraryTypes::knownTable(QStringLiteral("t_WebMultiQuestion; drop table t_User")).isEmpty());
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(LibraryTypes::knownTable(LibraryTypes::tableOfType(n)), LibraryTypes::tableOfType(n));
}

} // namespace
