#include "clsUser.h"

#include "AppContext.h"
#include "DbError.h"
#include "PasswordHash.h"
#include "TextHelpers.h"
#include "clsConnection.h"
#include "clsQueryDataAccess.h"
#include "modLanguage.h"

#include <optional>
#include <stdexcept>

namespace {

const QString kSource = QStringLiteral("clsUser");

// The level a user number and type code give.
int userLevel(const QString &userNo, const QString &typeCode)
{
    if (Val(userNo) == 1)
        return 1;
    const double head = Val(TrimSpaces(typeCode).left(3));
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

clsUser::clsUser(QObject *parent) : QObject(parent), m_Query(new clsQueryDataAccess(this)) {}

clsUser::~clsUser() = default;

namespace {
// Names are stored without trailing blanks and compare as the shared server always did, which
// ignored trailing blanks: "admin " finds "admin".
QString withoutTrailingBlanks(const QString &s) { return TrimTrailingBlanks(s); }
} // namespace

bool clsUser::Login(const QString &strLoginName, const QString &strPassword)
{
    try {
        m_Query->OpenConnection();

        // Every account with this name (names are unique, but an earlier database may not say so);
        // the password is checked here, since only its hash is stored.
        std::optional<Account> match;
        PasswordHash::Match how = PasswordHash::Match::No;
        RowSet *rows = m_Query->QueryRecordEx(
            QStringLiteral("SELECT UserNo, LoginPassword, State FROM t_User WHERE LoginName = ?"),
            {withoutTrailingBlanks(strLoginName)});
        for (int i = 0; i < rows->recordCount() && !match; ++i) {
            const QVariant userNo = rows->valueAt(i, rows->requireField(QStringLiteral("UserNo")));
            const QVariant stored = rows->valueAt(i, rows->requireField(QStringLiteral("LoginPassword")));
            const QVariant state = rows->valueAt(i, rows->requireField(QStringLiteral("State")));
            Account a;
            a.userNo = userNo.isNull() ? QString() : TrimSpaces(userNo.toString());
            a.storedPassword = stored.isNull() ? QString() : stored.toString();
            bool ok = false;
            a.valid = CBool(state, &ok) && ok;
            how = PasswordHash::verify(a.storedPassword, strPassword);
            if (how != PasswordHash::Match::No)
                match = a;
        }

        // A password still stored as typed is replaced by its hash now that it matched.
        if (match && how == PasswordHash::Match::Plain)
            g_Connection->ExcuteSQLString(
                QStringLiteral("UPDATE t_User SET LoginPassword = ? WHERE UserNo = ? AND LoginPassword = ?"),
                {PasswordHash::hash(strPassword), match->userNo, match->storedPassword});

        if (!match || !match->valid) {
            m_Query->Disconnection();
            g_CurrentUserNo.clear();
            g_CurrentLoginName.clear();
            return false;
        }

        // The type row: no row and an empty code alike give no level.
        std::optional<QVariant> typeCode;
        if (Val(match->userNo) != 1)
            typeCode = m_Query->lookupFieldValueEx(
                QStringLiteral("SELECT \"Right\" FROM t_FunctionRight "
                               "WHERE ObjectNo = ? AND FunctionType = 6 AND FunctionName = 'UserType'"),
                QStringLiteral("Right"), {QStringLiteral("User_") + match->userNo});
        const int level = userLevel(match->userNo, typeCode && !typeCode->isNull() ? typeCode->toString() : QString());
        m_Query->Disconnection();

        g_CurrentUserNo = match->userNo;
        g_CurrentLoginName = strLoginName;
        g_CurrentUserLevel = level;
        return level <= 3;
    } catch (const DbError &e) {
        disconnectQuietly();
        modLanguage::ShowErrorMessage(kSource, e.source(), e.description(), int(e.number()));
        return false;
    } catch (const std::exception &e) {
        disconnectQuietly();
        modLanguage::ShowErrorMessage(kSource, kSource, QString::fromLocal8Bit(e.what()), int(DbError::Other));
        return false;
    }
}

void clsUser::disconnectQuietly()
{
    try {
        m_Query->Disconnection();
    } catch (...) {
    }
}
