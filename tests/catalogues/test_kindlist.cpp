// The categories of knowledge points and abilities: the editor's checks, joining and splitting,
// and when two category texts differ (whole names, order not counting).
#include "KindList.h"

#include <gtest/gtest.h>

TEST(KindList, CheckBeforeEachAction)
{
    const QStringList rows{"代数", "Geometry", "统计"};
    struct Case {
        const char *action;
        int selected;
        const char *name;
        const char *key;
    };
    const Case cases[] = {
        // rename and remove need a selected row; adding does not
        {"ModifyKind", -1, "x", "SelectKindFirst"},
        {"DeleteKind", -1, "", "SelectKindFirst"},
        {"deletekind", 1, "", ""},                   // removal ignores the text box
        {"NewKind", -1, "概率", ""},
        {"NEWKIND", -1, "  ", "KindNameIsEmpty"},
        {"ModifyKind", 0, "", "KindNameIsEmpty"},
        {"NewKind", -1, "a|b", "KindNameHasBar"},
        {"ModifyKind", 0, "|", "KindNameHasBar"},
        {"NewKind", -1, "统计", "KindNameIsExist"},
        {"NewKind", -1, "  统计 ", "KindNameIsExist"},   // the trimmed name is compared
        {"NewKind", -1, "geometry", ""},                // letter case makes another name
        {"ModifyKind", 0, "代数", ""},                  // its own name
        {"ModifyKind", 0, "统计", "KindNameIsExist"},   // another row's name
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.action << " " << c.selected << " '" << c.name << "'");
        EXPECT_EQ(KindList::check(QString::fromUtf8(c.action), rows, c.selected, QString::fromUtf8(c.name)),
                  QString::fromLatin1(c.key));
    }
    EXPECT_EQ(KindList::check("ModifyKind", {}, -1, "x"), "SelectKindFirst");   // an empty list
}

TEST(KindList, SplitJoinAndWholeNames)
{
    EXPECT_TRUE(KindList::split("").isEmpty());
    EXPECT_EQ(KindList::split("a||b"), QStringList({"a", "", "b"}));
    EXPECT_EQ(KindList::join({"a", "b", "c"}), "a|b|c");
    EXPECT_EQ(KindList::join({}), "");
    EXPECT_EQ(KindList::join({" a", "b "}), "a|b");

    EXPECT_TRUE(KindList::contains("代数|几何", "几何"));
    EXPECT_FALSE(KindList::contains("高等代数", "代数"));
    EXPECT_FALSE(KindList::contains("Algebra", "algebra"));
    EXPECT_FALSE(KindList::contains("", ""));

    struct Case {
        const char *stored;
        const char *edited;
        bool changed;
    };
    const Case cases[] = {
        {"", "", false},
        {"a|b|c", "c|a|b", false},   // another order
        {"a|b|c", "a|b", true},      // one name fewer
        {"AB", "B", true},           // a part of a name is another name
        {"B", "AB", true},
        {"Ab", "ab", true},          // letter case counts
        {"", "a", true},
        {"a", "", true},
        {"a|a", "a|b", true},
        {"a|b", "a|a", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stored << " -> " << c.edited);
        EXPECT_EQ(KindList::isChanged(QString::fromUtf8(c.stored), QString::fromUtf8(c.edited)), c.changed);
    }
}
