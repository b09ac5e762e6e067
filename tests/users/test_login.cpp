/*
 * Checks the account tables and the log-in against a newly made test database, on both database
 * engines except for the last test. Accounts are written straight into t_User and t_FunctionRight
 * over an open connection, which is then closed, because clsUser::Login works from a closed
 * connection and leaves it closed. Login reports through its result and through the process-wide
 * g_CurrentUserNo, g_CurrentLoginName and g_CurrentUserLevel, which outlive a test. The schema
 * must be registered before the database is made or reopened, since that is when missing tables
 * and built-in rows are added.
 */
#include "AppContext.h"
#include "CodePage.h"
#include "FoundationSchema.h"
#include "Numbering.h"
#include "PasswordHash.h"
#include "Prompt.h"
#include "Schema.h"
#include "TestDatabase.h"
#include "UsersSchema.h"
#include "clsUser.h"

#include <QSqlQuery>
#include <optional>

namespace {

void registerSchema()
{
    registerFoundationSchema();
    registerUsersSchema();
}

QVariant scalar(clsConnection &c, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = c.exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

int count(clsConnection &c, const QString &sql, const QVariantList &params = {})
{
    return scalar(c, sql, params).toInt();
}

// Adds an account; a type code of nullopt leaves the user without a type row. The password is
// stored hashed unless plain is set (a database written by an earlier version).
void addUser(clsConnection &c, const QString &userNo, const QString &loginName, const QString &password,
             std::optional<QString> typeCode, bool valid = true, bool plain = false)
{
    c.ExcuteSQLString("INSERT INTO t_User (UserNo, UserName, LoginName, LoginPassword, State) VALUES (?, ?, ?, ?, ?)",
                      {userNo, loginName, loginName, plain ? password : PasswordHash::hash(password), valid ? 1 : 0});
    // nullopt and an empty text make different accounts: the first has no type row, the second has
    // one with an empty code. The row is tied to the user by User_ and his number, for instance
    // User_000002.
    if (typeCode)
        c.ExcuteSQLString("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") "
                          "VALUES ('UserType', 6, ?, ?)",
                          {"User_" + userNo, *typeCode});
}

class UsersTest : public EngineTest {
protected:
    void SetUp() override
    {
        registerSchema();
        EngineTest::SetUp();
        g_CurrentUserNo.clear();
        g_CurrentLoginName.clear();
        g_CurrentUserLevel = 0;
    }
};

} // namespace

TEST_P(UsersTest, NewDatabaseHoldsTheBuiltInRows)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), "");

    // The super user: default credentials, the password only as a hash.
    QSqlQuery q = c.exec("SELECT LoginName, LoginPassword, State, Sex FROM t_User WHERE UserNo = '000001'");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "admin");
    const QString stored = q.value(1).toString();
    EXPECT_TRUE(PasswordHash::isHash(stored)) << stored.toStdString();
    EXPECT_TRUE(stored.startsWith("$argon2id$"));
    EXPECT_EQ(PasswordHash::verify(stored, "admin"), PasswordHash::Match::Hash);
    EXPECT_EQ(q.value(2).toInt(), 1);
    EXPECT_EQ(count(c, "SELECT count(*) FROM t_User"), 1);

    // Groups 001 and 002 with their kinds, and the template rights rows.
    EXPECT_EQ(scalar(c, "SELECT GroupName FROM t_UserGroup WHERE GroupNo = '001'").toString(), "系统管理组");
    EXPECT_EQ(scalar(c, "SELECT GroupName FROM t_UserGroup WHERE GroupNo = '002'").toString(), "教师组");
    EXPECT_EQ(scalar(c, "SELECT \"Right\" FROM t_FunctionRight WHERE ObjectNo = 'Group_001' AND FunctionType = 7 "
                        "AND FunctionName = 'GroupType'").toString(), "111000000");
    // Here the type is compared with the text '7' and above with the number 7; both forms must
    // find the row on both engines.
    EXPECT_EQ(scalar(c, "SELECT \"Right\" FROM t_FunctionRight WHERE ObjectNo = 'Group_002' AND FunctionType = '7' "
                        "AND FunctionName = 'GroupType'").toString(), "001000000");
    EXPECT_GT(count(c, "SELECT count(*) FROM t_FunctionRight WHERE ObjectNo = 'User_001' AND FunctionType = 1"), 0);
    // Counts the faulty template rows, those granting nothing or lacking a remark. Zero is only
    // worth something because the line before has shown that there are rows at all.
    EXPECT_EQ(count(c, "SELECT count(*) FROM t_FunctionRight WHERE ObjectNo = 'User_001' AND FunctionType = 1 "
                       "AND (\"Right\" NOT LIKE '%1%' OR Remark IS NULL OR Remark = '')"), 0);
    EXPECT_EQ(count(c, "SELECT count(*) FROM t_FunctionRight WHERE ObjectNo = 'User_000001'"), 0);

    // The next numbers come after the built-in ones.
    for (const auto &[table, next] : {std::pair{"t_User", "000002"}, std::pair{"t_UserGroup", "003"}}) {
        q = c.exec("SELECT MaximumCode, BeforeCode FROM t_Sequence WHERE TableName = ?", {table});
        ASSERT_TRUE(q.next()) << table;
        // The counter holds the last number given out and BeforeCode the pattern that pads it. For
        // t_UserGroup the counter is 2, so 2 + 1 becomes 003.
        EXPECT_EQ(Numbering::FormatCode(q.value(0).toInt() + 1, q.value(1).toString()), next);
    }
    // Lets go of the last result, so no open query stays on the connection while the statements
    // below write.
    q = QSqlQuery();

    // The exam application's tables take and give up a user's rows by user number.
    c.ExcuteSQLString("INSERT INTO t_Score (Userno) VALUES (?)", {"000002"});
    c.ExcuteSQLString("INSERT INTO t_QuestionAnalyse (UserNo) VALUES (?)", {"000002"});
    c.ExcuteSQLString("DELETE FROM t_Score WHERE Userno = ?", {"000002"});
    c.ExcuteSQLString("DELETE FROM t_QuestionAnalyse WHERE UserNo = ?", {"000002"});
    EXPECT_EQ(count(c, "SELECT count(*) FROM t_Score") + count(c, "SELECT count(*) FROM t_QuestionAnalyse"), 0);

    // Log-in names are unique without regard to case; a relation row gets its GUID from the table.
    EXPECT_THROW(c.ExcuteSQLString("INSERT INTO t_User (UserNo, LoginName) VALUES ('000009', 'ADMIN')"), DbError);
    c.ExcuteSQLString("INSERT INTO t_UserGroupRelation (UserNo, GroupNo) VALUES ('000001', '001')");
    EXPECT_EQ(scalar(c, "SELECT GUID FROM t_UserGroupRelation").toString().size(), 36);
    // A type code wider than ten characters does not fit.
    try {
        // SQLite does not enforce a declared text length by itself, so the schema has to see to it
        // that both engines refuse the code with the same error number.
        c.ExcuteSQLString("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") "
                          "VALUES ('UserType', 6, 'User_000002', '10000000000')");
        FAIL() << "an eleven-character code was stored";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::TooLong) << e.description().toStdString();
    }
    c.CloseConnection();
}

TEST_P(UsersTest, LoginOutcomes)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), "");
    addUser(c, "000002", "admin2", "secret", QString("100000000"));
    addUser(c, "000003", "teacher", "Pa ss", QString("010000000"));
    addUser(c, "000004", "student", "stud", QString("001000000"));
    // Has neither a type row nor a six-digit number, yet must be taken for the super user: the
    // short form 1 counts as well as 000001.
    addUser(c, "1", "one", "one", std::nullopt);
    addUser(c, "000005", "notype", "x", std::nullopt);
    addUser(c, "000006", "code110", "x", QString("110000000"));
    addUser(c, "000007", "blanks", "x", QString("100000000 "));
    addUser(c, "000008", "invalid", "x", QString("100000000"), /*valid*/ false);
    addUser(c, "000009", "emptytype", "x", QString(""));
    c.CloseConnection();

    struct Case {
        const char *what;
        QString name, password;
        bool result;
        QString userNo, loginName;  // expected globals afterwards
        int level;                  // expected level; the level before each case is 9
    };
    // A log-in can be refused in two ways. An unknown name, a wrong password or an invalid account
    // clears the user number and name and leaves the level at 9; a right password with an
    // unsuitable type records the user with level 4 and still returns false. For teacher the code
    // 010000000 gives level 3, while 110000000 matches no accepted type and gives 4.
    const Case cases[] = {
        {"super user of a new database", "admin", "admin", true, "000001", "admin", 1},
        {"log-in name in other letter case", "ADMIN", "admin", true, "000001", "ADMIN", 1},
        {"log-in name with trailing blanks", "admin  ", "admin", true, "000001", "admin  ", 1},
        {"log-in name with a leading blank", " admin", "admin", false, "", "", 9},
        {"password in other letter case", "admin", "ADMIN", false, "", "", 9},
        {"wrong password", "teacher", "pa ss", false, "", "", 9},
        {"password with a blank added", "teacher", "Pa ss ", false, "", "", 9},
        {"unknown name", "nobody", "admin", false, "", "", 9},
        {"the look-up's no-row text is no password", "teacher", "Not Found", false, "", "", 9},
        {"nor a name", "Not Found", "Not Found", false, "", "", 9},
        {"empty name and password", "", "", false, "", "", 9},
        {"administrator", "admin2", "secret", true, "000002", "admin2", 2},
        {"teacher", "teacher", "Pa ss", true, "000003", "teacher", 3},
        {"student", "student", "stud", false, "000004", "student", 4},
        {"number 1 in a short form, no type row", "one", "one", true, "1", "one", 1},
        {"no type row", "notype", "x", false, "000005", "notype", 4},
        {"type code beginning 110", "code110", "x", false, "000006", "code110", 4},
        {"type code with trailing blanks", "blanks", "x", true, "000007", "blanks", 2},
        {"account not valid", "invalid", "x", false, "", "", 9},
        {"empty type code", "emptytype", "x", false, "000009", "emptytype", 4},
    };
    Prompt::Recorder prompts;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Starting values that no log-in produces make it visible whether Login set, cleared or
        // left alone each global.
        g_CurrentUserNo = "before";
        g_CurrentLoginName = "before";
        g_CurrentUserLevel = 9;
        clsUser user;
        EXPECT_EQ(user.Login(k.name, k.password), k.result);
        EXPECT_EQ(g_CurrentUserNo, k.userNo);
        EXPECT_EQ(g_CurrentLoginName, k.loginName);
        EXPECT_EQ(g_CurrentUserLevel, k.level);
        EXPECT_FALSE(c.isOpen());
    }
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join("\n").toStdString();
}

TEST_P(UsersTest, PlainPasswordIsReplacedByItsHashAtItsFirstLogin)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), "");
    addUser(c, "000002", "legacy", "old pass", QString("010000000"), true, /*plain*/ true);
    addUser(c, "000003", "oldstudent", "stud", QString("001000000"), true, /*plain*/ true);
    c.CloseConnection();
    // Login leaves the connection closed, so the look-up opens it again and closes it after
    // reading, ready for the next log-in.
    const auto stored = [&](const char *userNo) {
        c.OpenConnection();
        const QString s = scalar(c, "SELECT LoginPassword FROM t_User WHERE UserNo = ?", {userNo}).toString();
        c.CloseConnection();
        return s;
    };

    clsUser user;
    EXPECT_FALSE(user.Login("legacy", "old pas"));
    EXPECT_EQ(stored("000002"), "old pass");   // a wrong attempt changes nothing

    EXPECT_TRUE(user.Login("legacy", "old pass"));
    const QString hashed = stored("000002");
    EXPECT_TRUE(PasswordHash::isHash(hashed));
    EXPECT_EQ(PasswordHash::verify(hashed, "old pass"), PasswordHash::Match::Hash);
    EXPECT_TRUE(user.Login("legacy", "old pass"));
    // Hashing adds a fresh random salt, so a second hash of the same password would be a different
    // string. An equal string shows that a log-in against a stored hash does not replace it.
    EXPECT_EQ(stored("000002"), hashed);

    // The stored hash string itself is no password.
    EXPECT_FALSE(user.Login("legacy", hashed));

    // A student is refused, but his matching plain password is not left in the clear.
    EXPECT_FALSE(user.Login("oldstudent", "stud"));
    EXPECT_EQ(g_CurrentUserLevel, 4);
    EXPECT_EQ(PasswordHash::verify(stored("000003"), "stud"), PasswordHash::Match::Hash);
}

TEST_P(UsersTest, ErrorsAreShownAndRefuse)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), "");
    addUser(c, "000003", "teacher", "t", QString("010000000"));
    // Without this table the password check still succeeds, but the look-up of the user's type
    // fails, so the error strikes in the middle of a log-in.
    c.ExcuteSQLString("DROP TABLE t_FunctionRight");
    c.CloseConnection();

    CodePage::Pin pin(936);
    Prompt::Recorder prompts;
    g_CurrentUserNo = "before";
    g_CurrentLoginName = "before";
    g_CurrentUserLevel = 2;
    clsUser user;
    EXPECT_FALSE(user.Login("teacher", "t"));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().front().icon, Prompt::Icon::Critical);
    EXPECT_FALSE(prompts.requests().front().text.isEmpty());
    // A database error leaves all three globals as they were, unlike a wrong password, which
    // clears the number and the name.
    EXPECT_EQ(g_CurrentUserNo, "before");
    EXPECT_EQ(g_CurrentLoginName, "before");
    EXPECT_EQ(g_CurrentUserLevel, 2);
    EXPECT_FALSE(c.isOpen());

    // The super user's own check needs no type row and still works.
    EXPECT_TRUE(user.Login("admin", "admin"));
}

QUORIN_BOTH_ENGINES(UsersTest);

// A database made by a build that had no account tables gets them, with their built-in rows, the
// next time it is opened.
class UsersAddedLaterTest : public EngineTest {
protected:
    void SetUp() override
    {
        registerFoundationSchema();
        // An empty module takes the name users, so the database is made without the account
        // tables.
        Schema::registerModule("users", 10, {});
        EngineTest::SetUp();
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        // The registration outlives the fixture, so the real one is put back for the tests that
        // follow.
        registerUsersSchema();
    }
};

TEST_P(UsersAddedLaterTest, TablesAndBuiltInRowsAreAddedOnTheNextOpen)
{
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), "");
    // Stands for numbers already given out. Were the built-in rows to set it back to 1, numbers up
    // to 41 would be handed out again.
    c.ExcuteSQLString("INSERT INTO t_Sequence (TableName, MaximumCode, BeforeCode) VALUES ('t_User', 41, '000000')");
    EXPECT_THROW(c.exec("SELECT count(*) FROM t_User"), DbError);
    // The tables are added when a connection is opened, so it must be closed here for the Login
    // below to open it anew.
    c.CloseConnection();

    registerUsersSchema();
    clsUser user;
    EXPECT_TRUE(user.Login("admin", "admin"));
    EXPECT_EQ(g_CurrentUserLevel, 1);
    ASSERT_EQ(c.OpenConnection(), "");
    EXPECT_EQ(count(c, "SELECT count(*) FROM t_UserGroup WHERE GroupNo IN ('001', '002')"), 2);
    // A counter the database already had is kept.
    EXPECT_EQ(count(c, "SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_User'"), 41);
    EXPECT_EQ(count(c, "SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_UserGroup'"), 2);
    c.CloseConnection();
}

QUORIN_BOTH_ENGINES(UsersAddedLaterTest);

// The super user's credentials are read when the database is created.
TEST(UsersSchemaCredentials, TakenFromTheEnvironmentWhenSet)
{
    registerSchema();
    // The blanks around the name are cut off, as the log-in as principal shows, while the blanks
    // inside the password are part of it.
    qputenv("QUORIN_ADMIN_NAME", " principal ");
    qputenv("QUORIN_ADMIN_PASSWORD", "Long pass 1");
    // The destructor also runs when the test ends early, so later databases in this process get
    // the default credentials again.
    struct Restore {
        ~Restore()
        {
            qunsetenv("QUORIN_ADMIN_NAME");
            qunsetenv("QUORIN_ADMIN_PASSWORD");
        }
    } restore;
    TestDatabase db(DbEngine::SQLite);
    clsUser user;
    EXPECT_FALSE(user.Login("admin", "admin"));
    EXPECT_TRUE(user.Login("principal", "Long pass 1"));
    EXPECT_EQ(g_CurrentUserNo, "000001");
    EXPECT_EQ(g_CurrentUserLevel, 1);

    // A variable set to an empty text counts like one that is not set: both fall back to admin.
    qputenv("QUORIN_ADMIN_NAME", "");
    qunsetenv("QUORIN_ADMIN_PASSWORD");
    const UsersSchema::Credentials defaults = UsersSchema::superUserCredentials();
    EXPECT_EQ(defaults.loginName, "admin");
    EXPECT_EQ(defaults.password, "admin");
}
