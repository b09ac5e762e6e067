/*
 * Describes the tables for users, groups, memberships and rights, with their indexes and first
 * rows, and hands them to the schema as the module "users". Rows with fixed values are SQL texts
 * built by the helpers at the top. The super user's row depends on the environment, the clock and
 * a fresh hash, so it is written by insertSuperUser(), which t_User carries as its afterCreate
 * function. The counters in the numbering rows have to agree with the numbers of the rows seeded
 * here.
 */
#include "UsersSchema.h"

#include "Clock.h"
#include "DbError.h"
#include "PasswordHash.h"
#include "Schema.h"
#include "TextHelpers.h"

#include <QSqlQuery>
#include <stdexcept>

namespace {

// A counter row of t_Sequence, added unless the table already numbers from somewhere.
QString sequenceSeed(const char *table, int counter, const char *mask)
{
    // The first arg() fills both places of %1. For ("t_User", 1, "000000") the statement selects
    // 't_User', 1, '000000' and adds them unless a row for t_User exists. The values are pasted
    // between quotes, so a table name or mask must hold no quote and no % marker.
    return QStringLiteral("INSERT INTO t_Sequence (TableName, MaximumCode, BeforeCode) "
                          "SELECT '%1', %2, '%3' WHERE NOT EXISTS "
                          "(SELECT 1 FROM t_Sequence WHERE TableName = '%1')")
        .arg(QLatin1String(table))
        .arg(counter)
        .arg(QLatin1String(mask));
}

// The windows listed by the template rights rows, with their display names (seed data stored in
// the rights rows when the database is made, not catalogue texts).
struct TemplateWindow {
    // Stored as FunctionName, which the table limits to 50 characters.
    const char16_t *key;
    // Stored as Remark, limited to 100 characters; the windows grid of the rights page shows that
    // field.
    const char16_t *name;
};
const TemplateWindow kTemplateWindows[] = {
    {u"frmUser", u"用户管理"},
    {u"frmUserGroup", u"用户组管理"},
    {u"frmImportUser", u"导入用户"},
    {u"frmExportUser", u"导出用户"},
    {u"frmQuestionLibrary", u"题库管理"},
    {u"frmQuestionType", u"题型管理"},
    {u"frmQuestion", u"试题管理"},
    {u"frmImportQuestion", u"试题导入"},
    {u"frmExportQuestion", u"导出试题"},
    {u"frmKnowledge", u"知识点管理"},
    {u"frmAbility", u"能力管理"},
    {u"frmPhrase", u"片语资料"},
    {u"frmNewTestPaper", u"新建试卷"},
    {u"frmEditTestPaper", u"编辑试卷"},
    {u"frmShowTestPaper", u"试卷浏览"},
};

QStringList functionRightSeeds()
{
    QStringList seeds;
    // The flags here are nine characters long and those of the windows below ten, the most that
    // the len_Right check of t_FunctionRight lets through. A longer string would make the insert
    // fail.
    seeds << QStringLiteral("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\", Remark) "
                            "VALUES ('GroupType', 7, 'Group_001', '111000000', '')")
          << QStringLiteral("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\", Remark) "
                            "VALUES ('GroupType', 7, 'Group_002', '001000000', '')");
    // One row per window, so 2 group rows and 15 window rows make 17 statements. Unlike
    // sequenceSeed(), these have no NOT EXISTS guard and are meant for a table that has just been
    // made.
    for (const TemplateWindow &w : kTemplateWindows)
        seeds << QStringLiteral("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\", Remark) "
                                "VALUES ('%1', 1, 'User_001', '1111111111', '%2')")
                     .arg(QString::fromUtf16(w.key), QString::fromUtf16(w.name));
    return seeds;
}

} // namespace

namespace UsersSchema {

Credentials superUserCredentials()
{
    Credentials c;
    c.loginName = qEnvironmentVariable("QUORIN_ADMIN_NAME");
    c.password = qEnvironmentVariable("QUORIN_ADMIN_PASSWORD");
    // A name of blanks counts as not set, and blanks around a name are dropped: " root " gives
    // "root", "  " gives "admin".
    if (c.loginName.trimmed().isEmpty())
        c.loginName = QStringLiteral("admin");
    else
        c.loginName = c.loginName.trimmed();
    // The password is not trimmed, because blanks may belong to it; it falls back to the built-in
    // one just when it is empty or not set.
    if (c.password.isEmpty())
        c.password = BuiltInPassword;
    return c;
}

void insertSuperUser(clsConnection &connection)
{
    const QString source = QStringLiteral("UsersSchema");
    // With the row already there, nothing is changed: the environment is not read and no hash,
    // which is slow by design, is computed.
    QSqlQuery q = connection.exec(QStringLiteral("SELECT 1 FROM t_User WHERE UserNo = ?"), {SuperUserNo}, source);
    if (q.next())
        return;
    const Credentials c = superUserCredentials();
    QString hashed;
    // PasswordHash reports failure as std::runtime_error. It is turned into a DbError here, so
    // that a caller creating the tables has one kind of error to handle.
    try {
        hashed = PasswordHash::hash(c.password);
    } catch (const std::exception &e) {
        throw DbError(DbError::Other, source, QString::fromLocal8Bit(e.what()));
    }
    // The super user's name and remark are seed data of the row, not catalogue texts.
    connection.exec(QStringLiteral("INSERT INTO t_User (UserNo, UserName, LoginName, LoginPassword, Sex, State, "
                                   "BuildDate, ParentNode, Remark, Age) VALUES (?, ?, ?, ?, 1, 1, ?, '', ?, 0)"),
                    {SuperUserNo, QStringLiteral("超级用户"), c.loginName, hashed, DateTimeText(Clock::now()),
                     QStringLiteral("系统默认的超级用户")},
                    source);
}

} // namespace UsersSchema

void registerUsersSchema()
{
    // The width of LoginPassword has to stay at least PasswordHash::MaxHashBytes. The
    // static_assert beside hash() compares that constant with libsodium's size but cannot see the
    // 128 in this text, so change both together. The unique index makes the database refuse a
    // second account with the same log-in name. Counter 1 matches the super user's number
    // "000001".
    Schema::Table user{
        QStringLiteral("t_User"),
        QStringLiteral("CREATE TABLE t_User ("
                       "GuId {GUID} NOT NULL, "
                       "UserNo {VARCHAR(10)} NOT NULL PRIMARY KEY, "
                       "UserName {VARCHAR(50)}, "
                       "LoginName {VARCHAR(50)} NOT NULL, "
                       "LoginPassword {VARCHAR(128)} NOT NULL DEFAULT '', "
                       "Sex {BIT} NOT NULL DEFAULT 1, "
                       "State {BIT} NOT NULL DEFAULT 1, "
                       "BuildDate {DATETIME}, "
                       "ParentNode {VARCHAR(50)}, "
                       "Remark {VARCHAR(150)}, "
                       "SchoolNo {VARCHAR(50)}, "
                       "Age {INT} DEFAULT 0, "
                       "Address {VARCHAR(200)}, "
                       "Contact {VARCHAR(50)}, "
                       "Postcode {VARCHAR(20)}, "
                       "Telephone {VARCHAR(50)}, "
                       "Email {VARCHAR(100)})"),
        {QStringLiteral("CREATE UNIQUE INDEX ix_User_LoginName ON t_User (LoginName)")},
        {sequenceSeed("t_User", 1, "000000")},
    };
    // Kept out of the seed texts because the hash, the log-in name and the date are known only at
    // run time and are passed as bound values.
    user.afterCreate = &UsersSchema::insertSuperUser;

    // Counter 2 in the numbering row stands for the groups '001' and '002' inserted right after
    // it. Another built-in group would need the counter raised as well.
    Schema::Table group{
        QStringLiteral("t_UserGroup"),
        QStringLiteral("CREATE TABLE t_UserGroup ("
                       "GuId {GUID} NOT NULL, "
                       "GroupNo {VARCHAR(10)} NOT NULL PRIMARY KEY, "
                       "GroupName {VARCHAR(50)} NOT NULL, "
                       "Remark {VARCHAR(150)}, "
                       "ParentNode {VARCHAR(10)})"),
        {QStringLiteral("CREATE INDEX ix_UserGroup_ParentNode ON t_UserGroup (ParentNode)")},
        // Seed rows: the two built-in groups' names are stored data, not catalogue texts.
        {sequenceSeed("t_UserGroup", 2, "000"),
         QStringLiteral("INSERT INTO t_UserGroup (GroupNo, GroupName, Remark, ParentNode) "
                        "VALUES ('001', '系统管理组', '', '')"),
         QStringLiteral("INSERT INTO t_UserGroup (GroupNo, GroupName, Remark, ParentNode) "
                        "VALUES ('002', '教师组', '', '')")},
    };

    // One index per direction: by UserNo for the groups of a user, by GroupNo for the members of a
    // group. There are no seed rows, so the super user starts without a membership.
    Schema::Table relation{
        QStringLiteral("t_UserGroupRelation"),
        QStringLiteral("CREATE TABLE t_UserGroupRelation ("
                       "GUID {GUID} NOT NULL PRIMARY KEY, "
                       "UserNo {VARCHAR(10)} NOT NULL, "
                       "GroupNo {VARCHAR(10)} NOT NULL)"),
        {QStringLiteral("CREATE INDEX ix_UserGroupRelation_UserNo ON t_UserGroupRelation (UserNo)"),
         QStringLiteral("CREATE INDEX ix_UserGroupRelation_GroupNo ON t_UserGroupRelation (GroupNo)")},
        {},
    };

    // "Right" is written by hand: the neutral {VARCHAR(n)} form needs a plain column name.
    Schema::Table functionRight{
        QStringLiteral("t_FunctionRight"),
        QStringLiteral("CREATE TABLE t_FunctionRight ("
                       "FunctionRightID {ROWID}, "
                       "FunctionName {VARCHAR(50)} NOT NULL, "
                       "FunctionType {INT}, "
                       "ObjectNo {VARCHAR(20)} NOT NULL, "
                       "\"Right\" {TEXT} CONSTRAINT len_Right CHECK (cpbytes(\"Right\") <= 10), "
                       "Remark {VARCHAR(100)})"),
        {QStringLiteral("CREATE INDEX ix_FunctionRight_Object ON t_FunctionRight (ObjectNo, FunctionType)")},
        functionRightSeeds(),
    };

    // Besides its row id the table declares just the user number, the column by which a user's
    // rows are found; the index serves that search. The same holds for t_QuestionAnalyse below.
    Schema::Table score{
        QStringLiteral("t_Score"),
        QStringLiteral("CREATE TABLE t_Score (ScoreID {ROWID}, Userno {VARCHAR(10)})"),
        {QStringLiteral("CREATE INDEX ix_Score_Userno ON t_Score (Userno)")},
        {},
    };

    Schema::Table analyse{
        QStringLiteral("t_QuestionAnalyse"),
        QStringLiteral("CREATE TABLE t_QuestionAnalyse (QuestionAnalyseID {ROWID}, UserNo {VARCHAR(10)})"),
        {QStringLiteral("CREATE INDEX ix_QuestionAnalyse_UserNo ON t_QuestionAnalyse (UserNo)")},
        {},
    };

    // The braces copy the tables, so a later change to one of the variables, such as setting
    // afterCreate, would not reach the schema.
    Schema::registerModule(QStringLiteral("users"), 10, {user, group, relation, functionRight, score, analyse});
}
