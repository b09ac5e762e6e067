// The rights rows on both engines: what the group records write from the rights tab (allow-add
// rows and the five grids) read back as grids and through clsRight, a write that fails halfway
// storing nothing, and clsRight's reads and writes of single rows.
#include "Prompt.h"
#include "UserTestSupport.h"
#include "clsRight.h"
#include "clsUseGroup.h"
#include "clsUserRightDetail.h"

namespace {

class RightsTest : public UserDatabaseTest {
protected:
    void SetUp() override
    {
        UserDatabaseTest::SetUp();
        run("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ParentNode) "
            "VALUES ('L1', '语文', 2, ''), ('L2', '数学', 2, ''), ('L3', '代数', 3, 'L2')");
    }

    // The group records positioned on a stored group, its rights read.
    std::unique_ptr<clsUseGroup> groupWithRights(const QString &no)
    {
        auto g = std::make_unique<clsUseGroup>();
        RowSet *rs = g->DataSource();
        rs->setCurrentRow(rs->findRow(QStringLiteral("GroupNo = '%1'").arg(no)));
        g->g_blnNewRecord = false;
        g->ReadRecord();
        EXPECT_TRUE(g->GetGroupRight());
        return g;
    }
    static void setFlags(RowSet &grid, const QString &keyField, const QString &key, const QString &flags)
    {
        const int row = grid.findRow(QStringLiteral("%1 = '%2'").arg(keyField, key));
        ASSERT_GE(row, 0) << key.toStdString();
        for (int f = 0; f < flags.size(); ++f)
            grid.setValueAt(row, grid.requireField(clsUserRightDetail::flagFields().at(f)), QString(flags.at(f)));
    }
    // The flags of one object in a grid read afresh from the database, as one text.
    QString gridFlags(int functionType, const QString &owner, const QString &key)
    {
        clsUserRightDetail detail;
        detail.setObjectNo(owner);
        detail.setFunctionType(functionType);
        std::unique_ptr<RowSet> grid = detail.GetUserRightDetail(clsUserRightDetail::GroupObject);
        const int row = grid->findRow(QStringLiteral("%1 = '%2'").arg(grid->field(1).name, key));
        if (row < 0)
            return QStringLiteral("<none>");
        QString flags;
        for (const QString &f : clsUserRightDetail::flagFields())
            flags += grid->valueAt(row, grid->requireField(f)).toString();
        return flags;
    }
    QVariant allowAddRow(const QString &name, const QString &owner, const char *column = "\"Right\"")
    {
        return scalar(QStringLiteral("SELECT %1 FROM t_FunctionRight WHERE FunctionName = ? AND ObjectNo = ?")
                          .arg(QLatin1String(column)),
                      {name, owner});
    }

    Prompt::Recorder m_prompts;
};

} // namespace

TEST_P(RightsTest, GroupRightsWrittenFromTheTabReadBackAsGridsAndSingleRows)
{
    run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES "
        "('101', 3, 'Group_101', '1111111111'), ('L1', 2, 'Group_101', '1000000000'), "
        "('Paper', NULL, 'Group_101', '1'), ('Group', NULL, 'Group_101', '1')");
    auto g = groupWithRights("101");
    EXPECT_TRUE(g->AllowAddPaper);
    EXPECT_TRUE(g->AllowAddGroup);
    EXPECT_FALSE(g->AllowAddExamine);
    ASSERT_EQ(g->rightsGrid(2)->recordCount(), 1);
    EXPECT_EQ(g->rightsGrid(3)->recordCount(), 4);   // 001, 002, 100, 101

    // The tab's edits: flags switched, a library ticked in the tree and one unticked, flags set in
    // the grids of groups and windows.
    g->AllowAddPaper = false;
    g->AllowAddGroup = false;
    g->AllowAddExamine = true;
    g->AddLibraryToRight("L3", "数学→代数");
    g->RemoveLibraryFromRight("L1");
    setFlags(*g->rightsGrid(2), "QuestionLibraryNo", "L3", "100000010");
    setFlags(*g->rightsGrid(3), "GroupNo", "100", "1000100000");
    setFlags(*g->rightsGrid(3), "GroupNo", "101", "0000000000");
    const QString window = g->rightsGrid(1)->valueAt(0, 1).toString();
    setFlags(*g->rightsGrid(1), "FunctionName", window, "1111111110");
    ASSERT_TRUE(g->SaveGroupRight());
    EXPECT_TRUE(m_prompts.texts().isEmpty());

    // Grids built afresh: the library rows as edited (nine flags), group 101's row gone, so the
    // groups without a row show empty flags.
    EXPECT_EQ(gridFlags(2, "101", "L3"), "100000010");
    EXPECT_EQ(gridFlags(2, "101", "L1"), "<none>");
    EXPECT_EQ(gridFlags(3, "101", "100"), "1000100000");
    EXPECT_EQ(gridFlags(3, "101", "101"), "");
    EXPECT_EQ(gridFlags(1, "101", window), "1111111110");
    // The allow-add rows: on is a row with Right "1" and no FunctionType, off is no row.
    EXPECT_EQ(allowAddRow("Examine", "Group_101").toString(), "1");
    EXPECT_TRUE(allowAddRow("Examine", "Group_101", "FunctionType").isNull());
    EXPECT_FALSE(allowAddRow("Paper", "Group_101").isValid());
    EXPECT_FALSE(allowAddRow("Group", "Group_101").isValid());
    // The same rows through clsRight.
    clsRight rights;
    const clsRight::Flags library = rights.GetObjectRightForm(2, "L3", clsRight::GroupObject, "Group_101");
    EXPECT_EQ(library, (clsRight::Flags{true, false, false, false, false, false, false, true, false}));
    EXPECT_EQ(rights.GetObjectRightString(3, "100", clsRight::GroupObject, "Group_101"), "1000100000");
    EXPECT_TRUE(rights.RecordIsExist("FunctionType = 1", clsRight::GroupObject));

    // Read again, the tab shows what was stored.
    auto again = groupWithRights("101");
    EXPECT_FALSE(again->AllowAddPaper);
    EXPECT_TRUE(again->AllowAddExamine);
    ASSERT_EQ(again->rightsGrid(2)->recordCount(), 1);
    EXPECT_EQ(again->rightsGrid(2)->value("QuestionLibraryName").toString(), "代数");
}

TEST_P(RightsTest, AFailingRightsSaveStoresNothing)
{
    run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES "
        "('L1', 2, 'Group_101', '1000000000')");
    auto g = groupWithRights("101");
    g->AllowAddPaper = true;
    setFlags(*g->rightsGrid(3), "GroupNo", "100", "1");
    // A library number longer than the rights row can hold fails the write of the library grid,
    // after the allow-add rows and the windows were written.
    g->AddLibraryToRight(QString(60, QLatin1Char('9')), "太长");
    setFlags(*g->rightsGrid(2), "QuestionLibraryNo", QString(60, QLatin1Char('9')), "1");
    EXPECT_FALSE(g->SaveGroupRight());
    EXPECT_FALSE(m_prompts.texts().isEmpty());
    EXPECT_FALSE(allowAddRow("Paper", "Group_101").isValid());
    EXPECT_EQ(count("SELECT count(*) FROM t_FunctionRight WHERE ObjectNo = 'Group_101' AND FunctionType <> 7"), 1);
    EXPECT_EQ(gridFlags(2, "101", "L1"), "100000000");

    // Without GetGroupRight there is nothing to write.
    clsUseGroup fresh;
    EXPECT_FALSE(fresh.SaveGroupRight());
}

TEST_P(RightsTest, SingleRowsReadAsTextFlagsAndCollections)
{
    run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES "
        "('frmUser', 1, 'User_000003', '1020000001'), ('L1', 2, 'User_000003', '10a1')");
    clsRight rights;
    EXPECT_EQ(rights.GetObjectRightString(1, " frmUser ", clsRight::UserObject, "User_000003"), "1020000001");
    // A digit other than 0 is on; a letter, a 0 and a missing character are off.
    EXPECT_EQ(rights.GetObjectRightForm(2, "L1", clsRight::UserObject, "User_000003"),
              (clsRight::Flags{true, false, false, true, false, false, false, false, false}));
    const QVariantMap window = rights.GetObjectRightCollection(1, "frmUser", clsRight::UserObject, "User_000003");
    ASSERT_EQ(window.size(), 10);
    EXPECT_TRUE(window.value("blnAllowModify").toBool());
    EXPECT_TRUE(window.value("blnAllowExamine").toBool());
    EXPECT_FALSE(window.value("blnAllowAdd").toBool());
    // No row: empty text, every flag off.
    EXPECT_EQ(rights.GetObjectRightString(1, "frmNone", clsRight::UserObject, "User_000003"), "");
    EXPECT_EQ(rights.GetObjectRightForm(1, "frmNone", clsRight::UserObject), clsRight::Flags{});

    // The user type: 1 administrator, 2 teacher, 3 student, 0 without a type row.
    struct TypeCase {
        const char *owner;
        int type;
    };
    for (const TypeCase &c : {TypeCase{"User_000002", 1}, TypeCase{"User_000003", 2}, TypeCase{"User_000004", 3},
                              TypeCase{"User_000001", 0}})
        EXPECT_EQ(rights.GetObjectRightCollection(6, "UserType", clsRight::UserObject, c.owner).value("UserType").toInt(),
                  c.type)
            << c.owner;

    // The logged-in user by an empty owner; IsSuperUser means the administrator type code.
    loginAs("000002", 2);
    g_CurrentLoginName = "boss";
    QString owner;
    rights.InitDataSource(owner);
    EXPECT_EQ(owner, "User_000002");
    EXPECT_TRUE(rights.IsSuperUser());
    EXPECT_TRUE(rights.IsSuperUser("boss"));
    EXPECT_FALSE(rights.IsSuperUser("teach"));
    EXPECT_FALSE(rights.IsSuperUser("nobody"));
    EXPECT_TRUE(rights.RecordIsExistEx("SELECT 1 FROM t_FunctionRight WHERE ObjectNo = ?", {"User_000003"}));
    EXPECT_FALSE(rights.RecordIsExistEx("SELECT 1 FROM t_FunctionRight WHERE ObjectNo = ?", {"User_000009"}));
}

TEST_P(RightsTest, NineFlagsAreWrittenIntoAnExistingRowOnly)
{
    run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES "
        "('frmUser', 1, 'Group_100', '0000000001'), ('L1', 2, 'Group_100', '1')");
    clsRight rights;
    const clsRight::Flags flags{true, false, true, false, true, false, true, false, true};
    ASSERT_TRUE(rights.SetObjectRight(1, "frmUser", clsRight::GroupObject, flags, "Group_100"));
    // The tenth flag (start an exam) is not one of the nine and stays.
    EXPECT_EQ(scalar("SELECT \"Right\" FROM t_FunctionRight WHERE FunctionName = 'frmUser' AND ObjectNo = 'Group_100'")
                  .toString(),
              "1010101011");
    QVariantMap collection;
    collection.insert("blnAllowBrowse", true);
    collection.insert("blnAllowPreview", true);
    ASSERT_TRUE(rights.SetObjectRightEx(2, "L1", clsRight::GroupObject, collection, "Group_100"));
    EXPECT_EQ(gridFlags(2, "100", "L1"), "100000001");
    // No row: nothing is added.
    EXPECT_FALSE(rights.SetObjectRight(2, "L2", clsRight::GroupObject, flags, "Group_100"));
    EXPECT_EQ(count("SELECT count(*) FROM t_FunctionRight WHERE FunctionName = 'L2'"), 0);
}

QUORIN_BOTH_ENGINES(RightsTest);
