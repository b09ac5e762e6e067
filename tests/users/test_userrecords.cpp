// The user records on both engines: type changes and the relations they keep, passwords, the
// checks, the level rules, deleting with the exam application's rows, the password change alone,
// and the rights grids.
#include "UserLookups.h"
#include "UserTestSupport.h"

#include "Prompt.h"
#include "RowSet.h"
#include "TextHelpers.h"
#include "clsPersistentDataAccess.h"
#include "clsUser.h"
#include "clsUserRightDetail.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

class UserRecordsTest : public UserDatabaseTest {
protected:
    // Lists every user and makes the one with this number current.
    void openUser(clsUser &u, const QString &no)
    {
        u.DataSource(QString(), QStringLiteral("UserNo"), no);
        ASSERT_EQ(u.GetFieldValue(QStringLiteral("UserNo")), no);
        u.g_blnNewRecord = false;
        u.ReadRecord();
    }
    bool save(clsUser &u)
    {
        if (!u.ValidateData().ok)
            return false;
        return u.SaveRecord();
    }
};

} // namespace

TEST_P(UserRecordsTest, NewUserIsNumberedTypedAndRelated)
{
    Prompt::Recorder prompts;
    clsUser u;
    u.DataSource(QString());
    u.g_blnNewRecord = true;
    u.ReadRecord();
    EXPECT_FALSE(u.DataIsChanged());
    EXPECT_EQ(u.UserType(), clsUser::StudentType);
    EXPECT_TRUE(u.Sex());
    EXPECT_TRUE(u.State());
    u.setLoginName(QStringLiteral("  newadmin "));
    u.setUserName(QStringLiteral("新管理员"));
    u.setUserType(clsUser::AdministratorType);
    u.setPWD(QStringLiteral(" secret "));
    u.setRepeatPwd(QStringLiteral(" secret "));
    EXPECT_TRUE(u.DataIsChanged());
    ASSERT_TRUE(save(u)) << prompts.texts().join('|').toStdString();

    EXPECT_FALSE(u.g_blnNewRecord);
    EXPECT_EQ(u.UserNo(), "000005");
    EXPECT_EQ(count("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_User'"), 5);
    EXPECT_EQ(scalar("SELECT LoginName FROM t_User WHERE UserNo = '000005'").toString(), "newadmin");
    EXPECT_EQ(typeOf("000005"), "100000000");
    EXPECT_EQ(groupsOf("000005"), QStringList{"001"});
    // Stored as a hash of exactly what was typed, blanks included.
    EXPECT_TRUE(passwordIs("000005", " secret "));
    EXPECT_EQ(u.PWD(), clsUser::PasswordPlaceholder);
    EXPECT_FALSE(u.passwordEdited());
    EXPECT_FALSE(u.DataIsChanged());
}

// A stored user's type changes: the relation to the built-in group of his kind follows, his class
// membership stays.
TEST_P(UserRecordsTest, TypeChangesKeepTheBuiltInGroupAndTheClass)
{
    struct Case {
        const char *user;
        QString newType;
        QStringList before;
        QStringList after;
    };
    const Case cases[] = {
        {"000003", clsUser::AdministratorType, {"002", "101"}, {"001", "101"}},   // teacher promoted
        {"000003", clsUser::StudentType, {"001", "101"}, {"101"}},                // then demoted to student
        {"000004", clsUser::TeacherType, {"101"}, {"002", "101"}},                // student made a teacher
        {"000004", clsUser::TeacherType, {"002", "101"}, {"002", "101"}},         // saved unchanged
        {"000002", QString(), {"001"}, {}},                                       // empty type: a student
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " -> " + c.newType.toStdString());
        EXPECT_EQ(groupsOf(c.user), c.before);
        Prompt::Recorder prompts;
        clsUser u;
        openUser(u, c.user);
        u.setUserType(c.newType);
        ASSERT_TRUE(save(u)) << prompts.texts().join('|').toStdString();
        EXPECT_EQ(groupsOf(c.user), c.after);
        EXPECT_EQ(typeOf(c.user), c.newType.isEmpty() ? clsUser::StudentType : c.newType);
        EXPECT_EQ(count("SELECT count(*) FROM t_FunctionRight WHERE FunctionType = 6 AND ObjectNo = ?",
                        {QString("User_") + c.user}),
                  1);
    }
}

TEST_P(UserRecordsTest, PasswordIsWrittenOnlyWhenTheBoxesWereEdited)
{
    const QString before = storedPassword("000004");
    Prompt::Recorder prompts;
    clsUser u;

    // Unchanged: the boxes show the placeholder and nothing is written.
    openUser(u, "000004");
    EXPECT_EQ(u.PWD(), clsUser::PasswordPlaceholder);
    EXPECT_EQ(u.RepeatPwd(), clsUser::PasswordPlaceholder);
    u.setRemark(QStringLiteral("改了备注"));
    ASSERT_TRUE(save(u));
    EXPECT_EQ(storedPassword("000004"), before);

    // The placeholder typed in is a password like any other.
    u.setPWD(clsUser::PasswordPlaceholder);
    u.setRepeatPwd(clsUser::PasswordPlaceholder);
    EXPECT_TRUE(u.DataIsChanged());
    ASSERT_TRUE(save(u));
    EXPECT_TRUE(passwordIs("000004", "qmvt"));

    // Different texts are refused; an empty one too.
    u.setPWD(QStringLiteral("a"));
    u.setRepeatPwd(QStringLiteral("b"));
    prompts.clear();
    EXPECT_FALSE(save(u));
    EXPECT_EQ(prompts.texts(), QStringList{"密码输入不一致！"});
    u.setPWD(QString());
    u.setRepeatPwd(QString());
    prompts.clear();
    EXPECT_FALSE(save(u));
    EXPECT_EQ(prompts.texts(), QStringList{"密码不能为空!"});
    EXPECT_TRUE(passwordIs("000004", "qmvt"));
}

TEST_P(UserRecordsTest, FailedSaveKeepsWhatWasTypedForTheRetry)
{
    Prompt::Recorder prompts;
    clsUser u;
    openUser(u, "000004");
    u.setPWD(QStringLiteral("new-one"));
    u.setRepeatPwd(QStringLiteral("new-one"));
    u.setRemark(QString(151, QLatin1Char('x')));   // wider than the column: the save fails
    ASSERT_TRUE(u.ValidateData().ok);
    EXPECT_FALSE(u.SaveRecord());
    EXPECT_FALSE(prompts.texts().isEmpty());
    EXPECT_TRUE(passwordIs("000004", "pupil"));
    EXPECT_EQ(u.PWD(), "new-one");
    EXPECT_TRUE(u.passwordEdited());

    u.setRemark(QStringLiteral("短"));
    ASSERT_TRUE(save(u));
    EXPECT_TRUE(passwordIs("000004", "new-one"));
}

TEST_P(UserRecordsTest, ChecksRefuseDuplicatesAndBadAgesAndStopOnDatabaseErrors)
{
    struct Case {
        const char *login;
        const char *age;
        const char *expected;
    };
    const Case cases[] = {
        {"", "0", "登录名称不能为空"},
        {"TEACH", "0", "该登录名已经存在"},   // letter case does not make it another name
        {"fresh", "abc", "年龄必须输入数字!"},
        {"fresh", "", "年龄必须输入数字!"},
        {"fresh", "40000", "年龄超出范围,请输入合理的数字!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        Prompt::Recorder prompts;
        clsUser u;
        u.DataSource(QString());
        u.g_blnNewRecord = true;
        u.ReadRecord();
        u.setLoginName(QString::fromUtf8(c.login));
        u.setPWD(QStringLiteral("p"));
        u.setRepeatPwd(QStringLiteral("p"));
        u.setAgeText(QString::fromUtf8(c.age));
        const RecordBase::Validation v = u.ValidateData();
        EXPECT_FALSE(v.ok);
        EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(c.expected)});
    }

    // "12.5" is a number: the age is rounded half to even.
    {
        Prompt::Recorder prompts;
        clsUser u;
        openUser(u, "000004");
        u.setAgeText(QStringLiteral("12.5"));
        EXPECT_EQ(u.Age(), 12);
        EXPECT_TRUE(u.ValidateData().ok);
    }

    // A look-up that fails stops the save with the database's error; nothing is written.
    Prompt::Recorder prompts;
    clsUser u;
    openUser(u, "000004");
    u.setRemark(QStringLiteral("不会保存"));
    ASSERT_EQ(database().connection().OpenConnection(), QString());
    database().connection().ExcuteSQLString("ALTER TABLE t_User RENAME TO t_UserGone");
    EXPECT_FALSE(u.ValidateData().ok);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().first().icon, Prompt::Icon::Critical);
    ASSERT_EQ(database().connection().OpenConnection(), QString());
    database().connection().ExcuteSQLString("ALTER TABLE t_UserGone RENAME TO t_User");
    EXPECT_EQ(scalar("SELECT Remark FROM t_User WHERE UserNo = '000004'").toString(), "");
}

// Which level may save and delete whom: refused actions write nothing (the allowed ones come last).
TEST_P(UserRecordsTest, LevelRulesAreKeptByTheRecordClass)
{
    struct Case {
        const char *actor;
        int level;
        const char *user;       // "" for a new user
        QString type;           // type to save ("" keeps the stored one)
        bool del;
        const char *refusal;    // "" when allowed
    };
    const Case cases[] = {
        {"000003", 3, "", clsUser::StudentType, false, "你没有权限新增或修改用户资料,必须是系统管理员才有权限!"},
        {"000003", 3, "000004", QString(), false, "你没有权限新增或修改用户资料,必须是系统管理员才有权限!"},
        {"000003", 3, "000004", QString(), true, "你没有权限删除用户,必须是系统管理员才有权限!"},
        {"000002", 2, "", clsUser::AdministratorType, false, "你没有权限新增或修改系统管理员资料,必须是超级管理员才有权限!"},
        {"000002", 2, "000003", clsUser::AdministratorType, false, "你没有权限新增或修改系统管理员资料,必须是超级管理员才有权限!"},
        {"000002", 2, "000002", clsUser::TeacherType, false, "你没有权限修改该用户资料,必须是超级管理员才有权限!"},
        {"000002", 2, "000002", clsUser::TeacherType, true, "你没有权限删除系统管理员,必须是超级管理员才有权限!"},
        {"000001", 1, "000002", clsUser::TeacherType, false, ""},
        {"000002", 2, "000003", clsUser::StudentType, false, ""},
        {"000002", 2, "000004", QString(), true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.actor) + (c.del ? " deletes " : " saves ") + c.user);
        loginAs(c.actor, c.level);
        Prompt::Recorder prompts;
        prompts.answer(Prompt::Yes);
        clsUser u;
        const QString user = QString::fromLatin1(c.user);
        if (user.isEmpty()) {
            u.DataSource(QString());
            u.g_blnNewRecord = true;
            u.ReadRecord();
            u.setLoginName(QStringLiteral("someone"));
            u.setPWD(QStringLiteral("x"));
            u.setRepeatPwd(QStringLiteral("x"));
        } else {
            openUser(u, user);
        }
        if (!c.type.isEmpty())
            u.setUserType(c.type);
        const QString typeBefore = user.isEmpty() ? QString() : typeOf(user);
        const bool done = c.del ? u.DeleteRecord() : save(u);
        const QString refusal = QString::fromUtf8(c.refusal);
        EXPECT_EQ(done, refusal.isEmpty()) << prompts.texts().join('|').toStdString();
        if (refusal.isEmpty())
            continue;
        EXPECT_EQ(prompts.texts(), QStringList{refusal});
        EXPECT_EQ(count("SELECT count(*) FROM t_User"), 4);
        if (!user.isEmpty()) {
            EXPECT_EQ(typeOf(user), typeBefore);
        }
    }
}

TEST_P(UserRecordsTest, NobodyChangesHisOwnType)
{
    loginAs("000002", 2);
    Prompt::Recorder prompts;
    clsUser u;
    openUser(u, "000002");
    // Level 2 may not touch an administrator at all; the super user may, but not his own type.
    loginAs("000001", 1);
    openUser(u, "000001");
    u.setUserType(clsUser::StudentType);
    EXPECT_FALSE(save(u));
    EXPECT_EQ(prompts.texts().last(), "不能修改自己的用户类型!");
    EXPECT_EQ(count("SELECT count(*) FROM t_FunctionRight WHERE ObjectNo = 'User_000001'"), 0);
}

TEST_P(UserRecordsTest, DeleteTakesTheUsersRowsInOneTransaction)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), QString());
    c.ExcuteSQLString("INSERT INTO t_Score (Userno) VALUES ('000004')");
    c.ExcuteSQLString("INSERT INTO t_QuestionAnalyse (UserNo) VALUES ('000004')");
    c.ExcuteSQLString("INSERT INTO t_QuestionAnalyse (UserNo) VALUES ('000003')");
    c.ExcuteSQLString("INSERT INTO t_FunctionRight (FunctionName, ObjectNo, \"Right\") VALUES ('Paper', 'User_000004', '1')");
    c.CloseConnection();

    Prompt::Recorder prompts;
    clsUser u;
    // The super user is never deleted, and the class says nothing (the window does).
    u.DataSource(QString(), QStringLiteral("UserNo"), QStringLiteral("000001"));
    EXPECT_FALSE(u.DeleteRecord());
    EXPECT_TRUE(prompts.texts().isEmpty());

    // No: nothing happens. The question tells of the exam rows.
    u.DataSource(QString(), QStringLiteral("UserNo"), QStringLiteral("000004"));
    prompts.answer(Prompt::No);
    EXPECT_FALSE(u.DeleteRecord());
    ASSERT_EQ(prompts.texts().size(), 1);
    EXPECT_TRUE(prompts.texts().first().contains("删除用户会一并删除这些资料"));
    EXPECT_EQ(count("SELECT count(*) FROM t_User WHERE UserNo = '000004'"), 1);

    prompts.answer(Prompt::Yes);
    ASSERT_TRUE(u.DeleteRecord());
    EXPECT_EQ(count("SELECT count(*) FROM t_User WHERE UserNo = '000004'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM t_UserGroupRelation WHERE UserNo = '000004'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM t_FunctionRight WHERE ObjectNo = 'User_000004'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM t_Score"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM t_QuestionAnalyse"), 1);
    EXPECT_EQ(u.recordCount(), 3);

    // Without exam rows the plain question; a failing step keeps everything.
    u.DataSource(QString(), QStringLiteral("UserNo"), QStringLiteral("000003"));
    prompts.clear();
    prompts.answer(Prompt::Yes);
    ASSERT_EQ(c.OpenConnection(), QString());
    c.ExcuteSQLString("ALTER TABLE t_Score RENAME TO t_ScoreGone");
    c.CloseConnection();
    EXPECT_FALSE(u.DeleteRecord());
    EXPECT_EQ(count("SELECT count(*) FROM t_User WHERE UserNo = '000003'"), 1);
    EXPECT_EQ(groupsOf("000003"), (QStringList{"002", "101"}));
    EXPECT_EQ(typeOf("000003"), "010000000");
}

// The password change writes the password and nothing else: the super user without a type row
// keeps his level.
TEST_P(UserRecordsTest, ChangePasswordWritesOnlyThePassword)
{
    Prompt::Recorder prompts;
    clsUser u;
    u.DataSourceForUser(QStringLiteral("000001"));
    ASSERT_EQ(u.recordCount(), 1);
    u.ReadRecord();
    EXPECT_TRUE(u.PasswordMatches(QStringLiteral("admin")));
    EXPECT_FALSE(u.PasswordMatches(QStringLiteral("admin ")));
    ASSERT_TRUE(u.ChangePassword(QStringLiteral("000001"), QStringLiteral("qmvt")));
    EXPECT_EQ(count("SELECT count(*) FROM t_FunctionRight WHERE ObjectNo = 'User_000001'"), 0);
    EXPECT_TRUE(passwordIs("000001", "qmvt"));

    clsUser login;
    g_CurrentUserLevel = 0;
    EXPECT_TRUE(login.Login(QStringLiteral("admin"), QStringLiteral("qmvt")));
    EXPECT_EQ(g_CurrentUserLevel, 1);

    // A user that is gone: the change is reported as failed.
    EXPECT_FALSE(u.ChangePassword(QStringLiteral("999999"), QStringLiteral("x")));
    EXPECT_EQ(prompts.texts().last(), "保存失败!");
}

TEST_P(UserRecordsTest, LegacyPlainPasswordIsMatchedAsStored)
{
    ASSERT_EQ(database().connection().OpenConnection(), QString());
    database().connection().ExcuteSQLString("UPDATE t_User SET LoginPassword = 'old ' WHERE UserNo = '000004'");
    clsUser u;
    u.DataSourceForUser(QStringLiteral("000004"));
    EXPECT_TRUE(u.PasswordMatches(QStringLiteral("old")));
    EXPECT_FALSE(u.PasswordMatches(QStringLiteral("OLD")));
}

// The builder pickers list every user but students (and the super user, who has no type row);
// the grade picker every grade but the group being edited.
TEST_P(UserRecordsTest, LookupsListNonStudentsAndGrades)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), QString());
    c.ExcuteSQLString("INSERT INTO t_UserGroup (GroupNo, GroupName, Remark, ParentNode) VALUES ('102', '初二', '', '')");
    c.ExcuteSQLString("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") "
                      "VALUES ('GroupType', 7, 'Group_102', '100000000')");
    const auto rows = [&c](const LookupQuery &lookup) {
        QStringList found;
        QSqlQuery q = c.exec(lookup.sql, lookup.params);
        while (q.next())
            found << TrimSpaces(q.value(0).toString()) + '/' + TrimSpaces(q.value(1).toString());
        return found;
    };
    EXPECT_EQ(rows(UserLookups::nonStudents()), QStringList({"000002/boss", "000003/teach"}));
    EXPECT_EQ(rows(UserLookups::grades(QString())), QStringList({"100/初一", "102/初二"}));
    EXPECT_EQ(rows(UserLookups::grades("100")), QStringList({"102/初二"}));
    c.CloseConnection();
}

TEST_P(UserRecordsTest, ListsMembersOfAGroupAndTheGroupsALevelSees)
{
    clsUser u;
    u.DataSource(QStringLiteral("101"));
    EXPECT_EQ(u.recordCount(), 2);
    EXPECT_EQ(u.GetFieldValue("UserType"), "010000000");
    u.DataSource(QStringLiteral("100"));
    EXPECT_EQ(u.recordCount(), 0);
    EXPECT_EQ(u.GetFieldValue("UserNo"), "");
    u.ReadRecord();   // an empty list: nothing happens
    EXPECT_EQ(u.UserNo(), "");

    // A value no row has leaves the first row current.
    u.DataSource(QString(), QStringLiteral("UserNo"), QStringLiteral("nobody"));
    EXPECT_EQ(u.GetFieldValue("UserNo"), "000001");
    u.ReadRecord();
    EXPECT_EQ(u.GroupName(), "");
    u.DataSource(QString(), QStringLiteral("UserNo"), QStringLiteral("000003"));
    u.ReadRecord();
    EXPECT_EQ(u.GroupName(), "教师组,一班");

    const QStringList all{"系统管理组", "教师组", "初一", "一班"};
    loginAs("000001", 1);
    EXPECT_EQ(u.GroupNames(), all);
    loginAs("000002", 2);
    EXPECT_EQ(u.GroupNames(), all.mid(1));
    loginAs("000003", 3);
    EXPECT_EQ(u.GroupNames(), all.mid(2));
    EXPECT_EQ(u.GroupNoOf(QStringLiteral("一班")), "101");
    EXPECT_EQ(u.GroupNameOf(QStringLiteral("nothing")), "");
}

// ---------------------------------------------------------------- rights grids

namespace {

QStringList flagsOf(RowSet &grid, int row)
{
    QStringList flags;
    for (const QString &f : clsUserRightDetail::flagFields())
        flags << grid.valueAt(row, grid.requireField(f)).toString();
    return flags;
}

} // namespace

TEST_P(UserRecordsTest, RightsGridsShowAndStoreTheOwnersFlags)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), QString());
    c.ExcuteSQLString("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ParentNode) "
                      "VALUES ('L1', '语文', 2, ''), ('L2', '数学', 2, '')");
    c.ExcuteSQLString("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") "
                      "VALUES ('101', 3, 'User_000003', '10101'), ('L1', 2, 'User_000003', '1100000001')");
    c.CloseConnection();

    clsUserRightDetail detail;
    detail.setObjectNo(QStringLiteral("000003"));
    // Groups: the owner has a row for 101 only; the others show empty flags. Five characters give
    // flags 1-5.
    detail.setFunctionType(3);
    std::unique_ptr<RowSet> groups = detail.GetUserRightDetail(clsUserRightDetail::UserObject);
    ASSERT_EQ(groups->recordCount(), 4);
    const int key = groups->requireField("GroupNo");
    for (int row = 0; row < groups->recordCount(); ++row) {
        const QString no = groups->valueAt(row, key).toString();
        EXPECT_EQ(flagsOf(*groups, row), no == "101" ? (QStringList{"1", "0", "1", "0", "1", "", "", "", "", ""})
                                                     : QStringList(10, QString()))
            << no.toStdString();
    }
    // Windows: an owner without any row shows ten "0".
    detail.setFunctionType(1);
    std::unique_ptr<RowSet> windows = detail.GetUserRightDetail(clsUserRightDetail::UserObject);
    ASSERT_GT(windows->recordCount(), 10);
    EXPECT_EQ(flagsOf(*windows, 0), QStringList(10, "0"));
    // A current user other than the super user sees only what the owner may browse.
    loginAs("000002", 2);
    EXPECT_EQ(detail.GetUserRightDetail(clsUserRightDetail::UserObject)->recordCount(), 0);
    detail.setFunctionType(3);
    EXPECT_EQ(detail.GetUserRightDetail(clsUserRightDetail::UserObject)->recordCount(), 1);
    // Papers and exams: tables this database lacks give empty grids.
    detail.setFunctionType(5);
    EXPECT_EQ(detail.GetUserRightDetail(clsUserRightDetail::UserObject)->recordCount(), 0);
    loginAs("000001", 1);

    // Libraries: only those with a row, nine flags.
    detail.setFunctionType(2);
    std::unique_ptr<RowSet> libraries = detail.GetUserRightDetail(clsUserRightDetail::UserObject);
    ASSERT_EQ(libraries->recordCount(), 1);
    EXPECT_EQ(flagsOf(*libraries, 0), (QStringList{"1", "1", "0", "0", "0", "0", "0", "0", "0", ""}));

    // Writing back: "x" counts as granted, blanks as refused; an all-"0" row is deleted; a library
    // no longer in the grid loses its row.
    clsPersistentDataAccess pda;
    pda.OpenConnection();
    pda.BeginTransaction();
    groups->setValueAt(0, groups->requireField("AllowBrowse"), " x ");   // group 001
    groups->setValueAt(0, groups->requireField("AllowModify"), "  ");
    const int row101 = groups->findRow("GroupNo = '101'");
    for (const QString &f : clsUserRightDetail::flagFields())
        groups->setValueAt(row101, groups->requireField(f), "0");
    detail.setFunctionType(3);
    EXPECT_TRUE(detail.SaveUserRightDetail(*groups, pda, clsUserRightDetail::UserObject));
    libraries->addNew();
    libraries->setValue("QuestionLibraryNo", "L2");
    libraries->setValue("AllowBrowse", "1");
    libraries->setCurrentRow(0);
    libraries->deleteCurrent();
    detail.setFunctionType(2);
    EXPECT_TRUE(detail.SaveUserRightDetail(*libraries, pda, clsUserRightDetail::UserObject));
    pda.CommitTransaction();
    pda.Disconnection();

    EXPECT_EQ(scalar("SELECT \"Right\" FROM t_FunctionRight WHERE FunctionType = 3 AND FunctionName = '001' "
                     "AND ObjectNo = 'User_000003'")
                  .toString(),
              "1000000000");
    EXPECT_EQ(count("SELECT count(*) FROM t_FunctionRight WHERE FunctionType = 3 AND FunctionName = '101'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM t_FunctionRight WHERE FunctionType = 2 AND FunctionName = 'L1'"), 0);
    EXPECT_EQ(scalar("SELECT \"Right\" FROM t_FunctionRight WHERE FunctionType = 2 AND FunctionName = 'L2'").toString(),
              "1000000000");
}

TEST_P(UserRecordsTest, UserRightsLoadFlagsAndLibraryRowsInMemory)
{
    ASSERT_EQ(database().connection().OpenConnection(), QString());
    database().connection().ExcuteSQLString(
        "INSERT INTO t_FunctionRight (FunctionName, ObjectNo, \"Right\") VALUES ('Paper', 'Group_101', '1'), "
        "('Group', 'Group_101', '0')");
    Prompt::Recorder prompts;
    clsUser u;
    u.DataSource(QString());
    u.g_blnNewRecord = true;
    u.ReadRecord();
    ASSERT_TRUE(u.GetUserRight(QStringLiteral("101")));
    EXPECT_TRUE(u.AllowAddPaper());
    EXPECT_FALSE(u.AllowAddGroup());
    EXPECT_FALSE(u.AllowAddExamine());
    ASSERT_NE(u.rightsGrid(2), nullptr);
    u.AddLibraryToRight(QStringLiteral("L9"), QStringLiteral("英语"));
    u.AddLibraryToRight(QStringLiteral("L8"), QStringLiteral("物理"));
    u.RemoveLibraryFromRight(QStringLiteral("L9"));
    ASSERT_EQ(u.rightsGrid(2)->recordCount(), 1);
    EXPECT_EQ(u.rightsGrid(2)->value("QuestionLibraryNo").toString(), "L8");
    EXPECT_EQ(u.rightsGrid(2)->value("AllowPreview").toString(), "0");
    EXPECT_TRUE(prompts.texts().isEmpty());
}

QUORIN_BOTH_ENGINES(UserRecordsTest);

// ---------------------------------------------------------------- the server's log

namespace {

class UserRowsServerLogTest : public UserDatabaseTest {
protected:
    // What the test server has written to its log from `from` on, in lines of the session with
    // this process number (other tests use the same server meanwhile).
    static QStringList sessionLog(qint64 from, qint64 pid)
    {
        QFile file(qEnvironmentVariable("QUORIN_TEST_PG_LOG"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the test server's log (QUORIN_TEST_PG_LOG) cannot be read";
        file.seek(from);
        const QString tag = QStringLiteral("[%1]").arg(pid);
        QStringList lines;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (line.contains(tag))
                lines << line;
        return lines;
    }
    static qint64 logSize() { return QFileInfo(qEnvironmentVariable("QUORIN_TEST_PG_LOG")).size(); }
    static qint64 backendPid(clsConnection &c)
    {
        QSqlQuery q = c.exec(QStringLiteral("SELECT pg_backend_pid()"));
        return q.next() ? q.value(0).toLongLong() : -1;
    }
};

} // namespace

// A refused write of a user's row leaves nothing of a password hash in the server's log. Values
// too wide, and nulls in NOT NULL columns, are refused before the row is sent (by a statement or by
// the record set), so the server never sees them; a refusal only the server can make (a statement
// whose values the program cannot place) is logged without the failing row and without the
// statement. The program's own sessions set that up where the role may (the test server's role
// is a superuser); a role that may not gets no refusals of its own into the log for trying.
TEST_P(UserRowsServerLogTest, ARefusedUserRowLeavesNoPasswordHashInTheServerLog)
{
    ASSERT_FALSE(qEnvironmentVariable("QUORIN_TEST_PG_LOG").isEmpty()) << "run through ./test.sh";
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), QString());
    QSqlQuery stored = c.exec("SELECT LoginPassword FROM t_User WHERE UserNo = ?", {"000002"});
    ASSERT_TRUE(stored.next());
    const QString bossHash = stored.value(0).toString();
    stored.finish();
    ASSERT_TRUE(bossHash.startsWith(QLatin1String("$argon2id$")));
    const QString tooLong(51, QLatin1Char('x'));   // UserName is 50 bytes wide

    const qint64 from = logSize();
    const qint64 pid = backendPid(c);
    struct Refused {
        const char *what;
        QString sql;
        QVariantList values;
        qint64 number;
    };
    const QList<Refused> beforeSending = {
        {"name too long", "UPDATE t_User SET UserName = ? WHERE UserNo = ?", {tooLong, "000002"}, DbError::TooLong},
        {"no log-in name", "UPDATE t_User SET LoginName = ? WHERE UserNo = ?", {QVariant(), "000002"}, DbError::Other},
        {"new row, name too long",
         "INSERT INTO t_User (UserNo, UserName, LoginName, LoginPassword) VALUES (?, ?, ?, ?)",
         {"000009", tooLong, "nine", bossHash},
         DbError::TooLong},
    };
    for (const Refused &r : beforeSending) {
        SCOPED_TRACE(r.what);
        try {
            c.exec(r.sql, r.values);
            ADD_FAILURE() << "written";
        } catch (const DbError &e) {
            EXPECT_EQ(e.number(), r.number) << e.description().toStdString();
        }
    }
    {
        clsPersistentDataAccess p;
        ASSERT_TRUE(p.OpenConnection());
        p.PerformEx("SELECT * FROM t_User WHERE UserNo = ?", {"000002"});
        p.SetFieldValue("UserName", tooLong);
        EXPECT_THROW(p.Update(), DbError);
        p.CancelUpdate();
        p.SetFieldValue("LoginName", QVariant());
        EXPECT_THROW(p.Update(), DbError);
        p.CancelUpdate();
        p.Disconnection();
    }
    ASSERT_EQ(c.OpenConnection(), QString());
    // The server's own refusal: the program cannot tell where this value goes.
    try {
        c.exec("UPDATE t_User SET UserName = ? || '' WHERE UserNo = ?", {tooLong, "000002"});
        ADD_FAILURE() << "written";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::TooLong) << e.description().toStdString();
    }
    const QStringList log = sessionLog(from, pid);
    EXPECT_FALSE(log.join('\n').contains(QLatin1String("$argon2id$"))) << log.join('\n').toStdString();
    // Only the last refusal reached the server.
    EXPECT_EQ(log.filter(QLatin1String("len_username")).size(), 1) << log.join('\n').toStdString();

    // A role that may not set what its sessions log: the refusals before sending keep the hash
    // out, and opening tries nothing the server refuses.
    const QString role = QStringLiteral("quorin_plain_%1").arg(QCoreApplication::applicationPid());
    QSqlQuery current = c.exec("SELECT current_database()");
    ASSERT_TRUE(current.next());
    const QString dbName = current.value(0).toString();
    current.finish();
    ASSERT_TRUE(TestDatabase::pgAdmin("CREATE ROLE " + role + " LOGIN PASSWORD 'pw-plain'"));
    c.exec("GRANT CONNECT ON DATABASE \"" + dbName + "\" TO " + role);
    c.exec("GRANT USAGE ON SCHEMA public TO " + role);
    c.exec("GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO " + role);
    {
        clsConnection plain;
        plain.setConnectionString(TestDatabase::pgConnectionString(dbName, role, "pw-plain"));
        const qint64 plainFrom = logSize();
        ASSERT_EQ(plain.OpenConnection(), QString());
        const qint64 plainPid = backendPid(plain);
        for (const Refused &r : beforeSending) {
            SCOPED_TRACE(r.what);
            EXPECT_THROW(plain.exec(r.sql, r.values), DbError);
        }
        plain.CloseConnection();
        plain.releasePhysical();
        const QStringList plainLog = sessionLog(plainFrom, plainPid);
        EXPECT_TRUE(plainLog.filter(QLatin1String("ERROR")).isEmpty()) << plainLog.join('\n').toStdString();
    }
    // Granted the right (PostgreSQL 15), the role's sessions set both themselves.
    ASSERT_TRUE(TestDatabase::pgAdmin("GRANT SET ON PARAMETER log_error_verbosity, log_min_error_statement TO " + role));
    {
        clsConnection granted;
        granted.setConnectionString(TestDatabase::pgConnectionString(dbName, role, "pw-plain"));
        ASSERT_EQ(granted.OpenConnection(), QString());
        QSqlQuery shown = granted.exec("SELECT current_setting('log_error_verbosity'), current_setting('log_min_error_statement')");
        ASSERT_TRUE(shown.next());
        EXPECT_EQ(shown.value(0).toString(), "terse");
        EXPECT_EQ(shown.value(1).toString(), "panic");
        shown.finish();
        granted.CloseConnection();
        granted.releasePhysical();
    }
    EXPECT_TRUE(TestDatabase::pgAdmin("REVOKE SET ON PARAMETER log_error_verbosity, log_min_error_statement FROM " + role));
    c.exec("DROP OWNED BY " + role);
    c.CloseConnection();
    EXPECT_TRUE(TestDatabase::pgAdmin("DROP ROLE " + role));
}

INSTANTIATE_TEST_SUITE_P(Server, UserRowsServerLogTest, ::testing::Values(DbEngine::PostgreSQL), engineName);
