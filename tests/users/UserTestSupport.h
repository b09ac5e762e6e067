#pragma once
#include "AppContext.h"
#include "BankTestKit.h"
#include "CodePage.h"
#include "FoundationSchema.h"
#include "PasswordHash.h"
#include "QuestionBankSchema.h"
#include "TestDatabase.h"
#include "UsersSchema.h"
#include "modLanguage.h"

#include <QSqlQuery>
#include <QStringList>
#include <optional>

// The foundation and user tables on a fresh database of the engine, with the texts of a Simplified
// Chinese system, the program's title and an administrator's level (1) set as at login.
class UsersEngineTest : public EngineTest {
protected:
    void SetUp() override
    {
        startChineseTexts();
        registerFoundationSchema();
        registerQuestionBankSchema();   // the rights pages list the question libraries
        registerUsersSchema();
        EngineTest::SetUp();
        g_AppTitle = QStringLiteral("墨棱题库管理系统");
        g_CurrentUserLevel = 1;
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        endChineseTexts();
        g_CurrentUserLevel = 0;
    }
};

// A database with users of every kind, for the tests of the user records and windows.
//   000001 admin    super user (no type row)        password "admin"
//   000002 boss     administrator, group 001         password "boss"
//   000003 teach    teacher, groups 002 and class 101 password "teach"
//   000004 pupil    student, class 101               password "pupil"
// Group 100 is a grade, 101 a class of it. The numbering counter of t_User stands at 4.
class UserDatabaseTest : public EngineTest {
protected:
    void SetUp() override
    {
        startChineseTexts();
        registerFoundationSchema();
        registerQuestionBankSchema();
        registerUsersSchema();
        EngineTest::SetUp();
        clsConnection &c = database().connection();
        EXPECT_EQ(c.OpenConnection(), QString());
        addUser("000002", "boss", "100000000");
        addUser("000003", "teach", "010000000");
        addUser("000004", "pupil", "001000000");
        c.ExcuteSQLString("INSERT INTO t_UserGroup (GroupNo, GroupName, Remark, ParentNode) VALUES ('100', '初一', '', '')");
        c.ExcuteSQLString("INSERT INTO t_UserGroup (GroupNo, GroupName, Remark, ParentNode) VALUES ('101', '一班', '', '100')");
        c.ExcuteSQLString("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") "
                          "VALUES ('GroupType', 7, 'Group_100', '100000000'), ('GroupType', 7, 'Group_101', '010000000')");
        relate("000002", "001");
        relate("000003", "002");
        relate("000003", "101");
        relate("000004", "101");
        c.ExcuteSQLString("UPDATE t_Sequence SET MaximumCode = 4 WHERE TableName = 't_User'");
        c.CloseConnection();
        loginAs("000001", 1);
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        endChineseTexts();
        g_CurrentUserNo.clear();
        g_CurrentLoginName.clear();
        g_CurrentUserLevel = 0;
    }

    void loginAs(const QString &no, int level)
    {
        g_CurrentUserNo = no;
        g_CurrentLoginName = no;
        g_CurrentUserLevel = level;
    }

    void addUser(const QString &no, const QString &login, const QString &type)
    {
        clsConnection &c = database().connection();
        c.ExcuteSQLString("INSERT INTO t_User (UserNo, UserName, LoginName, LoginPassword, Sex, State, Age) "
                          "VALUES (?, ?, ?, ?, 1, 1, 0)",
                          {no, login, login, PasswordHash::hash(login)});
        c.ExcuteSQLString("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") "
                          "VALUES ('UserType', 6, ?, ?)",
                          {"User_" + no, type});
    }
    void relate(const QString &no, const QString &group)
    {
        database().connection().ExcuteSQLString("INSERT INTO t_UserGroupRelation (UserNo, GroupNo) VALUES (?, ?)",
                                                {no, group});
    }

    // Runs a statement through a second connection (committed at once).
    void run(const QString &sql, const QVariantList &params = {}) { execOnAnother(database(), sql, params); }
    // Reads through a second connection, so only committed work is seen.
    QVariant scalar(const QString &sql, const QVariantList &params = {}) { return scalarOnAnother(database(), sql, params); }
    int count(const QString &sql, const QVariantList &params = {}) { return scalar(sql, params).toInt(); }
    QString typeOf(const QString &no)
    {
        return scalar("SELECT \"Right\" FROM t_FunctionRight WHERE FunctionType = 6 AND ObjectNo = ?", {"User_" + no})
            .toString()
            .trimmed();
    }
    QStringList groupsOf(const QString &no)
    {
        auto other = database().openAnother();
        EXPECT_EQ(other->OpenConnection(), QString());
        QSqlQuery q = other->exec("SELECT GroupNo FROM t_UserGroupRelation WHERE UserNo = ? ORDER BY GroupNo", {no});
        QStringList groups;
        while (q.next())
            groups << q.value(0).toString();
        return groups;
    }
    QString storedPassword(const QString &no)
    {
        return scalar("SELECT LoginPassword FROM t_User WHERE UserNo = ?", {no}).toString();
    }
    bool passwordIs(const QString &no, const QString &password)
    {
        return PasswordHash::verify(storedPassword(no), password) == PasswordHash::Match::Hash;
    }
};
