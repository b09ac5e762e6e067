/*
 * Reads and changes the rights texts of t_FunctionRight, in which each character stands for one
 * right. One row set is kept for users and one for groups. InitDataSource loads all rows of one
 * owner into the matching set and closes the connection again, and lookUp narrows that set to one
 * function. The reading and writing methods build on lookUp. Called without an owner they work on
 * the rows loaded last, so an owner must have been loaded before.
 */
#include "clsRight.h"

#include "AppContext.h"
#include "DbError.h"
#include "DisconnectGuard.h"
#include "RowSet.h"
#include "TextHelpers.h"
#include "clsPersistentDataAccess.h"
#include "clsQueryDataAccess.h"

namespace {

const QString kSource = QStringLiteral("clsRight");

// Whether character n (0-based) of a rights text is a digit other than 0.
bool flagAt(const QString &rights, int n)
{
    // Places past the end count as off, so a short text such as "11" grants the first two rights
    // and nothing more.
    return n < rights.size() && rights.at(n).isDigit() && rights.at(n) != QLatin1Char('0');
}

QString ownerOfLoggedInUser()
{
    clsQueryDataAccess query;
    query.OpenConnection();
    DisconnectGuard close(query);
    const std::optional<QVariant> no = query.lookupFieldValue(
        QStringLiteral("t_User"), QStringLiteral("LoginName = ?"), QStringLiteral("UserNo"),
        {g_CurrentLoginName.trimmed()});
    // A log-in name without an account gives the bare key "User_".
    return QStringLiteral("User_") + (no ? NzText(*no) : QString());
}

} // namespace

const QStringList &clsRight::collectionKeys()
{
    // The order is the order of the characters in the rights text: entry 0 names the first
    // character, entry 9 the tenth. Moving an entry would attach its name to another right.
    static const QStringList keys = {
        QStringLiteral("blnAllowBrowse"), QStringLiteral("blnAllowAdd"),    QStringLiteral("blnAllowModify"),
        QStringLiteral("blnAllowDelete"), QStringLiteral("blnAllowQuery"),  QStringLiteral("blnAllowImport"),
        QStringLiteral("blnAllowExport"), QStringLiteral("blnAllowPrint"),  QStringLiteral("blnAllowPreview"),
        QStringLiteral("blnAllowExamine")};
    return keys;
}

clsRight::clsRight()
    : m_userRights(std::make_unique<clsPersistentDataAccess>()),
      m_groupRights(std::make_unique<clsPersistentDataAccess>())
{
}

clsRight::~clsRight() = default;

clsPersistentDataAccess &clsRight::setOf(int udtObjectType)
{
    // Every value other than UserObject selects the group set.
    return udtObjectType == UserObject ? *m_userRights : *m_groupRights;
}

void clsRight::InitDataSource(QString &strObjectNo)
{
    // The parameter is also a result: an empty one comes back holding the key of the logged-in
    // user.
    if (strObjectNo.trimmed().isEmpty())
        strObjectNo = ownerOfLoggedInUser();
    const QString owner = strObjectNo.trimmed();
    // The part before the first underscore chooses the set: "User_12" goes to the user rows,
    // "Group_3" to the group rows.
    clsPersistentDataAccess &set = owner.section(QLatin1Char('_'), 0, 0) == QLatin1String("User") ? *m_userRights
                                                                                                  : *m_groupRights;
    set.OpenConnection();
    DisconnectGuard close(set);
    // Names the table that a later Update in writeFlags writes to.
    set.setUpdateTable(QStringLiteral("t_FunctionRight"));
    set.DataSourceEx(QStringLiteral("SELECT * FROM t_FunctionRight WHERE ObjectNo = ? ORDER BY FunctionRightID"),
                     {owner});
}

// Returns 0 when the function has a row and -1 when it has none or nothing is loaded. The filter
// stays on the set, and the callers rely on that to read the row found.
int clsRight::lookUp(int udtFunctionType, const QString &strFunctionName, int udtObjectType,
                     const QString &strObjectNo)
{
    // The owner's prefix decides which set is loaded, but udtObjectType decides which is searched.
    // The two must agree: "Group_3" with UserObject would load one set and look in the other.
    if (!strObjectNo.trimmed().isEmpty()) {
        QString owner = strObjectNo.trimmed();
        InitDataSource(owner);
    }
    RowSet *rows = setOf(udtObjectType).DataSource();
    if (!rows->isOpen())
        return -1;
    const int type = rows->requireField(QStringLiteral("FunctionType"), kSource);
    const int name = rows->requireField(QStringLiteral("FunctionName"), kSource);
    const QString wanted = strFunctionName.trimmed();
    rows->setFilter(
        [=](const RowSetExpression::Row &r) {
            // A NULL type is ruled out explicitly, because toInt would read it as 0 and let it
            // match function type 0.
            bool ok = false;
            return !r.at(type).isNull() && r.at(type).toInt(&ok) == udtFunctionType && ok
                && TrimSpaces(r.at(name).toString()) == wanted;
        },
        QStringLiteral("FunctionType = %1 And FunctionName = '%2'").arg(udtFunctionType).arg(wanted));
    return rows->recordCount() > 0 ? 0 : -1;
}

QString clsRight::GetObjectRightString(int udtFunctionType, const QString &strFunctionName, int udtObjectType,
                                       const QString &strObjectNo)
{
    if (lookUp(udtFunctionType, strFunctionName, udtObjectType, strObjectNo) < 0)
        return {};
    RowSet *rows = setOf(udtObjectType).DataSource();
    // Several rows may pass the filter; the first one counts.
    rows->moveFirst();
    return NzText(rows->value(QStringLiteral("Right")));
}

clsRight::Flags clsRight::GetObjectRightForm(int udtFunctionType, const QString &strFunctionName, int udtObjectType,
                                             const QString &strObjectNo)
{
    const QString rights = GetObjectRightString(udtFunctionType, strFunctionName, udtObjectType, strObjectNo);
    Flags flags{};
    for (int n = 0; n < 9; ++n)
        flags[n] = flagAt(rights, n);
    return flags;
}

QVariantMap clsRight::GetObjectRightCollection(int udtFunctionType, const QString &strFunctionName,
                                               int udtObjectType, const QString &strObjectNo)
{
    const QString rights = GetObjectRightString(udtFunctionType, strFunctionName, udtObjectType, strObjectNo);
    QVariantMap items;
    // A type code is reduced to one number, the place of its first set character among the first
    // three: "010000000" gives 2, and a code with none of them set gives 0.
    if (udtFunctionType == 6) {
        int type = 0;
        for (int n = 0; n < 3 && type == 0; ++n)
            if (flagAt(rights, n))
                type = n + 1;
        items.insert(QStringLiteral("UserType"), type);
        return items;
    }
    // Covers all ten keys, so the tenth character appears here although GetObjectRightForm stops
    // at nine.
    for (int n = 0; n < collectionKeys().size(); ++n)
        items.insert(collectionKeys().at(n), flagAt(rights, n));
    return items;
}

bool clsRight::writeFlags(int udtFunctionType, const QString &strFunctionName, int udtObjectType, const Flags &flags,
                          const QString &strObjectNo)
{
    if (lookUp(udtFunctionType, strFunctionName, udtObjectType, strObjectNo) < 0)
        return false;
    clsPersistentDataAccess &set = setOf(udtObjectType);
    RowSet *rows = set.DataSource();
    rows->moveFirst();
    // With only the first flag on and "1111111111" stored, the nine flags give "100000000" and the
    // kept tail adds "1", making "1000000001". A stored text of nine characters or fewer has no
    // tail.
    QString rights;
    for (bool on : flags)
        rights += on ? QLatin1Char('1') : QLatin1Char('0');
    // The tenth character (AllowStartExam) is not one of the nine; it stays as stored.
    rights += NzText(rows->value(QStringLiteral("Right"))).mid(9);
    // Opened only now, because a load inside lookUp opens and closes the connection itself.
    set.OpenConnection();
    DisconnectGuard close(set);
    set.SetFieldValue(QStringLiteral("Right"), rights);
    set.Update();
    return true;
}

bool clsRight::SetObjectRight(int udtFunctionType, const QString &strFunctionName, int udtObjectType,
                              const Flags &flags, const QString &strObjectNo)
{
    return writeFlags(udtFunctionType, strFunctionName, udtObjectType, flags, strObjectNo);
}

bool clsRight::SetObjectRightEx(int udtFunctionType, const QString &strFunctionName, int udtObjectType,
                                const QVariantMap &colRight, const QString &strObjectNo)
{
    Flags flags{};
    // A key missing from the map reads as false and switches that right off, so callers pass the
    // complete set. The tenth key is not looked at.
    for (int n = 0; n < 9; ++n)
        flags[n] = colRight.value(collectionKeys().at(n)).toBool();
    return writeFlags(udtFunctionType, strFunctionName, udtObjectType, flags, strObjectNo);
}

bool clsRight::IsSuperUser(const QString &strLoginName)
{
    const QString name = strLoginName.trimmed();
    if (name.isEmpty() || name == g_CurrentLoginName.trimmed()) {
        if (!m_userRights->DataSource()->isOpen()) {
            QString owner;
            // The empty owner makes InitDataSource load the rows of the logged-in user.
            InitDataSource(owner);
        }
        return GetObjectRightString(6, QStringLiteral("UserType"), UserObject).startsWith(QLatin1Char('1'));
    }
    clsQueryDataAccess query;
    query.OpenConnection();
    DisconnectGuard close(query);
    // Other users are looked up directly in the database, which leaves the loaded rows and their
    // filter alone.
    const std::optional<QVariant> right = query.lookupFieldValueEx(
        QStringLiteral("SELECT f.\"Right\" FROM t_User u JOIN t_FunctionRight f ON f.ObjectNo = 'User_' || u.UserNo "
                       "WHERE u.LoginName = ? AND f.FunctionType = 6 AND f.FunctionName = 'UserType'"),
        QStringLiteral("Right"), {name});
    // No account or no type row means no super user; "100000000" is one, "010000000" is not.
    return right && NzText(*right).startsWith(QLatin1Char('1'));
}

bool clsRight::RecordIsExist(const QString &strCondition, int udtObjectType, const QString &strObjectNo)
{
    if (!strObjectNo.trimmed().isEmpty()) {
        QString owner = strObjectNo.trimmed();
        InitDataSource(owner);
    }
    RowSet *rows = setOf(udtObjectType).DataSource();
    if (!rows->isOpen())
        return false;
    // The filter remains after the call, so the set shows only the matching rows until another
    // filter is set.
    rows->setFilter(strCondition);
    return rows->recordCount() > 0;
}

// Asks the database itself, so it needs no loaded owner.
bool clsRight::RecordIsExistEx(const QString &strSql, const QVariantList &params)
{
    clsQueryDataAccess query;
    query.OpenConnection();
    DisconnectGuard close(query);
    return query.RecordIsExistRsEx(strSql, params);
}
