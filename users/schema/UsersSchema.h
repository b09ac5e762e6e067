#pragma once
#include <QString>

class clsConnection;

// The tables of users, groups and rights, shared with the exam application:
//   t_User               one row per account (key UserNo)
//   t_UserGroup          one row per group (key GroupNo)
//   t_UserGroupRelation  one row per membership (key GUID, filled by the table)
//   t_FunctionRight      one row per classification or permission (key FunctionRightID)
//   t_Score, t_QuestionAnalyse  written by the exam application; only a user's rows are deleted
//
// The column holding a rights row's flags or a type code is named Right, an SQL keyword: write it
// "Right" (double quotes) in statements; that form serves both engines. FunctionType is a whole
// number; the allow-add rows leave it null.
//
// A new database gets the built-in rows: groups "001" (system management group, kind
// "111000000") and "002" (teacher group, kind "001000000"), the template rights rows under
// ObjectNo "User_001", the numbering rows 't_User' (mask "000000", counter 1) and 't_UserGroup'
// (mask "000", counter 2), and the super user "000001", whose log-in name and password are taken
// when the database is created (superUserCredentials()) and whose password is stored hashed.
//
// Registers the tables with the schema; safe to call again.
void registerUsersSchema();

namespace UsersSchema {

// The super user's number.
inline const QString SuperUserNo = QStringLiteral("000001");

struct Credentials {
    QString loginName;
    QString password;
};

// The built-in password of the super user of a new database ("admin"), used when the set-up names
// no other one. A log-in with it is asked to change it first.
inline const QString BuiltInPassword = QStringLiteral("admin");

// The log-in name and password a new database gives its super user: the environment variables
// QUORIN_ADMIN_NAME and QUORIN_ADMIN_PASSWORD when set and not empty, else "admin" and the
// built-in password.
Credentials superUserCredentials();

// Adds the super user's row (hashed password) when the table has no row "000001". Part of the
// creation of t_User; raises DbError.
void insertSuperUser(clsConnection &connection);

} // namespace UsersSchema
