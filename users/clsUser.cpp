#include "clsUser.h"

#include "AppContext.h"
#include "DbError.h"
#include "PasswordHash.h"
#include "TextHelpers.h"
#include "clsConnection.h"
#include "modLanguage.h"

#include <QSqlQuery>
#include <optional>
#include <stdexcept>

namespace {

const QString kSource = QStringLiteral("clsUser");

// The level a user number and type code give.
int userLevel(const QString &userNo, const std::optional<QString> &typeCode)
{
    if (Val(userNo) == 1)
        return 1;
    const double head = Val(TrimSpaces(typeCode.value_or(QString())).left(3));
    if (head == 100)
        return 2;
    if (head == 10)
        return 3;
    return 4;
}

struct Account {
    QString userNo;
    QString storedPassword;
    bool valid = false;
};

} // namespace

clsUser::clsUser(QObject *parent) : QObject(parent) {}

clsUser::~clsUser() = default;

bool clsUser::Login(const QString &strLoginName, const QString &strPassword)
{
    bool opened = false;
    try {
        const QString failure = g_Connection ? g_Connection->OpenConnection() : QStringLiteral("no connection");
        if (!failure.isEmpty())
            throw DbError(DbError::Unreachable, kSource, failure);
        opened = true;

        // Every account with this name (names are unique, but an earlier database may not say so).
        std::optional<Account> match;
        PasswordHash::Match how = PasswordHash::Match::No;
        {
            QSqlQuery q = g_Connection->exec(
                QStringLiteral("SELECT UserNo, LoginPassword, State FROM t_User WHERE LoginName = ?"),
                {strLoginName}, kSource);
            while (q.next()) {
                Account a;
                a.userNo = q.value(0).isNull() ? QString() : TrimSpaces(q.value(0).toString());
                a.storedPassword = q.value(1).isNull() ? QString() : q.value(1).toString();
                bool ok = false;
                a.valid = CBool(q.value(2), &ok) && ok;
                how = PasswordHash::verify(a.storedPassword, strPassword);
                if (how != PasswordHash::Match::No) {
                    match = a;
                    break;
                }
            }
        }

        // A password still stored as typed is replaced by its hash now that it matched.
        if (match && how == PasswordHash::Match::Plain)
            g_Connection->ExcuteSQLString(
                QStringLiteral("UPDATE t_User SET LoginPassword = ? WHERE UserNo = ? AND LoginPassword = ?"),
                {PasswordHash::hash(strPassword), match->userNo, match->storedPassword});

        if (!match || !match->valid) {
            g_Connection->CloseConnection();
            g_CurrentUserNo.clear();
            g_CurrentLoginName.clear();
            return false;
        }

        std::optional<QString> typeCode;
        if (Val(match->userNo) != 1) {
            QSqlQuery q = g_Connection->exec(
                QStringLiteral("SELECT \"Right\" FROM t_FunctionRight "
                               "WHERE ObjectNo = ? AND FunctionType = 6 AND FunctionName = 'UserType'"),
                {QStringLiteral("User_") + match->userNo}, kSource);
            if (q.next())
                typeCode = q.value(0).isNull() ? QString() : q.value(0).toString();
        }
        const int level = userLevel(match->userNo, typeCode);
        g_Connection->CloseConnection();

        g_CurrentUserNo = match->userNo;
        g_CurrentLoginName = strLoginName;
        g_CurrentUserLevel = level;
        return level <= 3;
    } catch (const DbError &e) {
        if (opened && g_Connection)
            g_Connection->CloseConnection();
        modLanguage::ShowErrorMessage(kSource, e.source(), e.description(), int(e.number()));
        return false;
    } catch (const std::exception &e) {
        if (opened && g_Connection)
            g_Connection->CloseConnection();
        modLanguage::ShowErrorMessage(kSource, kSource, QString::fromLocal8Bit(e.what()), int(DbError::Other));
        return false;
    }
}
