/*
 * Builds look-up queries as text plus bound values for picker windows to run; nothing is executed
 * here.
 */
#include "UserLookups.h"

namespace UserLookups {

LookupQuery nonStudents()
{
    // Type code "010000000" has "0" in third place and is listed, "001000000" is not. A user
    // without a UserType row fails EXISTS and is left out too.
    return {QStringLiteral("SELECT u.UserNo, u.LoginName FROM t_User u WHERE EXISTS ("
                           "SELECT 1 FROM t_FunctionRight f WHERE f.FunctionName = ? AND f.ObjectNo = 'User_' || u.UserNo "
                           "AND substr(f.\"Right\", 3, 1) <> ?) ORDER BY u.UserNo"),
            {QStringLiteral("UserType"), QStringLiteral("1")},
            QStringLiteral("Users")};
}

LookupQuery grades(const QString &exceptGroupNo)
{
    LookupQuery q{QStringLiteral("SELECT g.GroupNo, g.GroupName FROM t_FunctionRight f "
                                 "LEFT JOIN t_UserGroup g ON f.ObjectNo = 'Group_' || g.GroupNo "
                                 "WHERE f.FunctionType = 7 AND f.FunctionName = 'GroupType' AND f.\"Right\" = '100000000'"),
                  {},
                  QStringLiteral("Grades")};
    if (!exceptGroupNo.isEmpty()) {
        // The placeholder and its value are added together, so their counts always agree.
        q.sql += QStringLiteral(" AND g.GroupNo <> ?");
        q.params << exceptGroupNo;
    }
    q.sql += QStringLiteral(" ORDER BY g.GroupNo");
    return q;
}

} // namespace UserLookups
