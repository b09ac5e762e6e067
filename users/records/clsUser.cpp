/*
 * Keeps the user accounts: checks a log-in and lists, reads, validates, saves and deletes the
 * users of t_User. The base record class works on the columns named in userDefinition; the
 * password hash, the type code in t_FunctionRight and the link to a built-in group lie outside
 * them and are written by beforeCommit. ReadRecord loads the type and password fields, the setters
 * change them, and afterSaveCommitted makes the saved state the new starting point for
 * DataIsChanged. Login fills the g_Current globals, and the refusal methods and GroupNames go by
 * the level kept there, so a log-in has to come first.
 */
#include "clsUser.h"

#include "AppContext.h"
#include "Clock.h"
#include "DbError.h"
#include "DisconnectGuard.h"
#include "MessageSource.h"
#include "Numbering.h"
#include "PasswordHash.h"
#include "Prompt.h"
#include "TextHelpers.h"
#include "clsConnection.h"
#include "clsUserRightDetail.h"
#include "modLanguageTexts.h"

#include <optional>
#include <stdexcept>

// Stands in both password fields of an existing user, whose stored password is not read into the
// record. A save hashes m_pwd only when m_passwordEdited is set, so the placeholder alone changes
// nothing.
const QString clsUser::PasswordPlaceholder = QStringLiteral("qmvt");
// A type code has nine digits, of which the first three tell the kind. beforeCommit compares the
// whole padded code with these constants, while userLevel and isAdministratorType look at the
// first three characters only.
const QString clsUser::AdministratorType = QStringLiteral("100000000");
const QString clsUser::TeacherType = QStringLiteral("010000000");
const QString clsUser::StudentType = QStringLiteral("001000000");

namespace {

const QString kSource = QStringLiteral("clsUser");
const QString kWindow = QStringLiteral("frmUser");

// The level a user number and type code give.
int userLevel(const QString &userNo, const QString &typeCode)
{
    // User number 1 has the top level whatever his type row says. The comparison is numeric, so
    // "001" and "1" are the same user here.
    if (Val(userNo) == 1)
        return 1;
    // The three leading digits are read as a number: "100000000" gives 100 and level 2,
    // "010000000" gives 10 and level 3. "001000000", an empty code and anything else end at level
    // 4.
    const double head = Val(TrimSpaces(typeCode).left(3));
    if (head == 100)
        return 2;
    if (head == 10)
        return 3;
    return 4;
}

// One row of the log-in query, copied out so that it outlasts the row set. valid stays false
// unless State converts to true, so an account whose State cannot be converted counts as disabled.
struct Account {
    QString userNo;
    QString storedPassword;
    bool valid = false;
};

// Names are stored without trailing blanks and compare as the shared server always did, which
// ignored trailing blanks: "admin " finds "admin".
QString withoutTrailingBlanks(const QString &s) { return TrimTrailingBlanks(s); }

// A hash of no one's password: an unknown log-in name is verified against it, so it takes as
// long as a known one.
const QString &dummyHash()
{
    static const QString hash = PasswordHash::hash(QStringLiteral("no account has this password"));
    return hash;
}

// A type code as stored: a numeric code padded to nine digits, anything else trimmed as it is.
QString typeCodeText(const QString &code)
{
    const QString t = TrimSpaces(code);
    // Eighteen digits always fit a 64-bit integer, so toLongLong below cannot overflow; longer
    // texts are returned unpadded.
    if (t.isEmpty() || t.size() > 18)
        return t;
    // isDigit also accepts the digits of other scripts, hence the second test: only ASCII digits
    // go on to the conversion.
    for (const QChar c : t)
        if (!c.isDigit() || c.unicode() > 127)
            return t;
    // Restores leading zeros lost when a code was kept as a number: "10000000" becomes
    // "010000000", the teacher type. Without this the comparisons with the constants and with
    // m_savedType would see a difference that is none.
    return Numbering::FormatCode(t.toLongLong(), QStringLiteral("000000000"));
}

// The numeric value of a typed text as the record-set style IsNumeric sees it.
std::optional<double> numericValue(const QString &text)
{
    const QString t = TrimSpaces(text);
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The C locale makes the decimal point a "." on every machine, whatever the system's regional
    // settings.
    const double d = QLocale::c().toDouble(t, &ok);
    if (!ok)
        return std::nullopt;
    return d;
}

QString message(const QString &key)
{
    return modLanguage::GetMessageText(kWindow, key);
}

// The empty window name selects the texts that belong to no particular window, such as form
// captions.
QString sharedMessage(const QString &key)
{
    return modLanguage::GetMessageText(QString(), key);
}

// The list's columns: every column of t_User but the password, and the type code.
const QString kListFields = QStringLiteral(
    "A.GuId, A.UserNo, A.UserName, A.LoginName, A.Sex, A.State, A.BuildDate, A.ParentNode, A.Remark, "
    "A.SchoolNo, A.Age, A.Address, A.Contact, A.Postcode, A.Telephone, A.Email, "
    "(SELECT MAX(B.\"Right\") FROM t_FunctionRight B WHERE B.FunctionType = 6 AND B.FunctionName = 'UserType' "
    "AND B.ObjectNo = 'User_' || A.UserNo) AS UserType");

// Builds the column list and the checks for the base class. LoginPassword is left out on purpose
// of the columns: the generic reading, comparing and saving must not touch it, and beforeCommit
// writes it instead. A new column of t_User that the window edits needs an entry here and, if it
// holds text, one in the list in DataIsChanged.
RecordBase::Definition userDefinition(clsUser *self)
{
    using Kind = RecordBase::Kind;
    using Trim = RecordBase::Trim;
    RecordBase::Definition d;
    d.table = QStringLiteral("t_User");
    d.messageGroup = kWindow;
    d.orderBy = QStringLiteral("UserNo");
    d.columns = {
        {.name = QStringLiteral("UserNo"), .control = QStringLiteral("txtUserNo"), .number = true, .trim = Trim::Both},
        {.name = QStringLiteral("UserName"), .control = QStringLiteral("txtUserName"), .editable = true,
         .trim = Trim::Both},
        {.name = QStringLiteral("LoginName"), .control = QStringLiteral("txtLoginName"), .editable = true,
         .trim = Trim::Both},
        {.name = QStringLiteral("Sex"), .kind = Kind::Int, .control = QStringLiteral("cboSex"), .editable = true},
        {.name = QStringLiteral("State"), .kind = Kind::Int, .control = QStringLiteral("chkState"), .editable = true},
        {.name = QStringLiteral("BuildDate"), .kind = Kind::DateTime},
        {.name = QStringLiteral("ParentNode")},
        {.name = QStringLiteral("Remark"), .control = QStringLiteral("txtRemark"), .editable = true,
         .trim = Trim::Both},
        {.name = QStringLiteral("SchoolNo"), .control = QStringLiteral("txtSchoolNo"), .editable = true,
         .trim = Trim::Both},
        {.name = QStringLiteral("Age"), .kind = Kind::SmallInt, .control = QStringLiteral("txtAge"), .editable = true},
        {.name = QStringLiteral("Address"), .control = QStringLiteral("txtAddress"), .editable = true,
         .trim = Trim::Both},
        {.name = QStringLiteral("Contact"), .control = QStringLiteral("txtContact"), .editable = true,
         .trim = Trim::Both},
        {.name = QStringLiteral("Postcode"), .control = QStringLiteral("txtPostcode"), .editable = true,
         .trim = Trim::Both},
        {.name = QStringLiteral("Telephone"), .control = QStringLiteral("txtTelephone"), .editable = true,
         .trim = Trim::Both},
        {.name = QStringLiteral("Email"), .control = QStringLiteral("txtEMail"), .editable = true, .trim = Trim::Both},
    };
    // The lambda only stores self, because this runs while the base class is still being
    // constructed; it must not be called before the clsUser constructor has finished. The number
    // has a check of its own since an empty one is allowed under automatic numbering.
    d.checks = {
        {.column = QStringLiteral("UserNo"), .custom = [self] { return self->CheckUserNo(); }},
        {.column = QStringLiteral("LoginName"), .required = true, .unique = true,
         .existKey = QStringLiteral("LoginNameIsExist")},
    };
    return d;
}

// Today at midnight, in the same text form that setBuildDate stores, so the two can be compared as
// texts.
QString todayText()
{
    return DateTimeText(QDateTime(Clock::now().date(), QTime(0, 0)));
}

} // namespace

clsUser::clsUser(QObject *parent) : RecordBase(userDefinition(this), parent)
{
    // With automatic numbering on, CheckUserNo accepts an empty number, which is then assigned
    // during the save.
    setAutocoding(true);
}

clsUser::~clsUser() = default;

// ---------------------------------------------------------------- the log-in check

bool clsUser::Login(const QString &strLoginName, const QString &strPassword)
{
    try {
        m_query.OpenConnection();

        // Every account with this name (names are unique, but an earlier database may not say so);
        // the password is checked here, since only its hash is stored.
        std::optional<Account> match;
        // Holds the result for the last row tried. The loop stops at the first match, so once
        // match is set this value belongs to that account.
        PasswordHash::Match how = PasswordHash::Match::No;
        RowSet *rows = m_query.QueryRecordEx(
            QStringLiteral("SELECT UserNo, LoginPassword, State FROM t_User WHERE LoginName = ?"),
            {withoutTrailingBlanks(strLoginName)});
        if (rows->recordCount() == 0)
            PasswordHash::verify(dummyHash(), strPassword);
        for (int i = 0; i < rows->recordCount() && !match; ++i) {
            const QVariant userNo = rows->valueAt(i, rows->requireField(QStringLiteral("UserNo")));
            const QVariant stored = rows->valueAt(i, rows->requireField(QStringLiteral("LoginPassword")));
            const QVariant state = rows->valueAt(i, rows->requireField(QStringLiteral("State")));
            Account a;
            a.userNo = userNo.isNull() ? QString() : TrimSpaces(userNo.toString());
            a.storedPassword = stored.isNull() ? QString() : stored.toString();
            bool ok = false;
            // Both parts are needed: ok tells that State could be converted at all, the value
            // whether the account is enabled.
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

        // A wrong name, a wrong password and a disabled account end the same way: number and
        // log-in name of the session are cleared and the answer is false. State is looked at after
        // the password, so a disabled account takes the same path through the check as an enabled
        // one.
        if (!match || !match->valid) {
            m_query.Disconnection();
            g_CurrentUserNo.clear();
            g_CurrentLoginName.clear();
            return false;
        }

        // The type row: no row and an empty code alike give no level.
        std::optional<QVariant> typeCode;
        // User number 1 gets his level from the number alone, so the look-up of a type row is
        // skipped for him.
        if (Val(match->userNo) != 1)
            typeCode = m_query.lookupFieldValueEx(
                QStringLiteral("SELECT \"Right\" FROM t_FunctionRight "
                               "WHERE ObjectNo = ? AND FunctionType = 6 AND FunctionName = 'UserType'"),
                QStringLiteral("Right"), {QStringLiteral("User_") + match->userNo});
        const int level = userLevel(match->userNo, typeCode && !typeCode->isNull() ? typeCode->toString() : QString());
        m_query.Disconnection();

        // The session values are set before the level decides the answer. A student with the right
        // password gets level 4 and false, so callers must go by the return value and not by a
        // filled g_CurrentUserNo.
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

// Called from the catch blocks of Login. An exception leaving this method would escape from Login
// before the first error is shown, so a second failure while disconnecting is swallowed.
void clsUser::disconnectQuietly()
{
    try {
        m_query.Disconnection();
    } catch (...) {
    }
}

// ---------------------------------------------------------------- values

QDate clsUser::BuildDate() const
{
    return DateTimeFromText(text(QStringLiteral("BuildDate"))).date();
}

void clsUser::setBuildDate(const QDate &date)
{
    // The time part is fixed at midnight; BuildDate carries a day only.
    setValue(QStringLiteral("BuildDate"), DateTimeText(QDateTime(date, QTime(0, 0))));
}

void clsUser::setAge(int age)
{
    m_ageText = QString::number(age);
    setValue(QStringLiteral("Age"), age);
}

// Keeps the text as typed beside the number. "abc" puts 0 into the Age column, and only m_ageText
// still lets ValidateData tell that from a typed "0" and refuse it.
void clsUser::setAgeText(const QString &text)
{
    m_ageText = text;
    bool ok = false;
    const int age = CInt(Val(text), &ok);
    setValue(QStringLiteral("Age"), ok ? age : 0);
}

// The code is kept as given, unpadded; comparisons and the save pass it through typeCodeText
// first.
void clsUser::setUserType(const QString &code)
{
    m_userType = code;
}

bool clsUser::isAdministratorType(const QString &code)
{
    return TrimSpaces(code).startsWith(QLatin1String("100"));
}

// Marks the password as edited even when the text is the same as before. From then on ValidateData
// requires both fields to be filled and equal, and a save writes a new hash, until ReadRecord or a
// committed save resets the mark.
void clsUser::setPWD(const QString &password)
{
    m_pwd = password;
    m_passwordEdited = true;
}

void clsUser::setRepeatPwd(const QString &password)
{
    m_repeatPwd = password;
    m_passwordEdited = true;
}

// ---------------------------------------------------------------- the list

RowSet *clsUser::DataSource(const QString &strGroupNo, const QString &strQueryField, const QString &strQueryValue)
{
    // A blank group number means no restriction, so the list holds the users of all groups and
    // those without one.
    const QString group = TrimSpaces(strGroupNo);
    if (group.isEmpty())
        return RecordBase::DataSource(QStringLiteral("t_User A"), kListFields, QString(), strQueryField, strQueryValue);
    // The group is tested with a sub-select and not a join, so a user appears once even if several
    // relation rows match. The conditions name the alias A because kListFields refers to it too.
    return RecordBase::DataSource(
        QStringLiteral("t_User A"), kListFields,
        QStringLiteral("A.UserNo IN (SELECT R.UserNo FROM t_UserGroupRelation R WHERE R.GroupNo = ?)"), strQueryField,
        strQueryValue, {group});
}

RowSet *clsUser::DataSourceForUser(const QString &strUserNo)
{
    return RecordBase::DataSource(QStringLiteral("t_User A"), kListFields, QStringLiteral("A.UserNo = ?"), QString(),
                                  QString(), {TrimSpaces(strUserNo)});
}

bool clsUser::DataState() const
{
    return rowSet()->isOpen();
}

// Gives "" when the list is closed or has no current row, so callers cannot tell that from an
// empty field.
QString clsUser::GetFieldValue(const QString &strFieldName) const
{
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return QString();
    return NzText(rs->value(strFieldName));
}

// The number in the list's current row, as opposed to UserNo(), which is the record's value and
// may have been edited. Deleting, the password check and the look-up of the stored type go by this
// one.
QString clsUser::currentRowUserNo() const
{
    return GetFieldValue(QStringLiteral("UserNo"));
}

// Table, condition and field name are pasted into the statement as they are; only params are
// bound. Pass fixed texts for the first three and put values that come from the user into params.
// The result is "" both for no row and for null, and a failure raises an exception.
QString clsUser::QueryFieldValue(const QString &strTableName, const QString &strQualification,
                                 const QVariantList &params, const QString &strField)
{
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(strField, strTableName);
    if (!strQualification.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + strQualification;
    // A quoted column ("Right") comes back under its bare name.
    QString name = strField;
    // The statement needs the quotes because Right is an SQL keyword, but the result column is
    // called Right without them, and the look-up searches by that name.
    name.remove(QLatin1Char('"'));
    const std::optional<QVariant> v = m_query.lookupFieldValueEx(sql, name, params);
    return v ? NzText(*v) : QString();
}

QString clsUser::GroupNameOf(const QString &groupNo)
{
    return QueryFieldValue(QStringLiteral("t_UserGroup"), QStringLiteral("GroupNo = ?"), {TrimSpaces(groupNo)},
                           QStringLiteral("GroupName"));
}

QString clsUser::GroupNoOf(const QString &groupName)
{
    return QueryFieldValue(QStringLiteral("t_UserGroup"), QStringLiteral("GroupName = ?"), {TrimSpaces(groupName)},
                           QStringLiteral("GroupNo"));
}

// The names offered depend on the level: level 1 sees every group, level 2 all but "001", and the
// others neither "001" nor "002". The names come in the order of the group numbers.
QStringList clsUser::GroupNames()
{
    QString sql = QStringLiteral("SELECT GroupName FROM t_UserGroup");
    if (g_CurrentUserLevel == 2)
        sql += QStringLiteral(" WHERE GroupNo <> '001'");
    else if (g_CurrentUserLevel != 1)
        sql += QStringLiteral(" WHERE GroupNo NOT IN ('001', '002')");
    sql += QStringLiteral(" ORDER BY GroupNo");
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    RowSet *rows = m_query.QueryRecordEx(sql);
    QStringList names;
    for (int i = 0; i < rows->recordCount(); ++i)
        names << NzText(rows->valueAt(i, 0));
    return names;
}

// Returned in padded form, so it can be compared directly with typeCodeText of the type in memory.
// A user without a type row gives "".
QString clsUser::storedTypeOf(const QString &userNo)
{
    return typeCodeText(QueryFieldValue(QStringLiteral("t_FunctionRight"),
                                        QStringLiteral("FunctionType = 6 AND FunctionName = 'UserType' AND ObjectNo = ?"),
                                        {QStringLiteral("User_") + TrimSpaces(userNo)}, QStringLiteral("\"Right\"")));
}

// ---------------------------------------------------------------- reading

void clsUser::ReadRecord()
{
    // A new record needs no open list. For an existing one without a current row the method leaves
    // the record untouched.
    RowSet *rs = rowSet();
    const bool isNew = g_blnNewRecord;
    if (!isNew && (!rs->isOpen() || rs->currentRow() < 0))
        return;
    // The user's type and groups are read before anything changes, so a failure leaves the record
    // as it was.
    QString type;
    QString groups;
    if (!isNew) {
        const QString no = currentRowUserNo();
        type = storedTypeOf(no);
        m_query.OpenConnection();
        DisconnectGuard close(m_query);
        RowSet *rows = m_query.QueryRecordEx(
            QStringLiteral("SELECT G.GroupName FROM t_UserGroupRelation R JOIN t_UserGroup G ON G.GroupNo = R.GroupNo "
                           "WHERE R.UserNo = ? ORDER BY R.GroupNo"),
            {no});
        QStringList names;
        for (int i = 0; i < rows->recordCount(); ++i)
            names << NzText(rows->valueAt(i, 0));
        groups = names.join(QLatin1Char(','));
    }
    // The password and type are in place before the values change, so whoever follows the change
    // sees the whole record.
    m_userType = isNew ? StudentType : type;
    // The stored type is the yardstick for DataIsChanged and SaveRefusal. It is empty for a new
    // user, since nothing is stored yet, although m_userType already starts as student.
    m_savedType = isNew ? QString() : type;
    m_groupName = groups;
    m_pwd = m_repeatPwd = isNew ? QString() : PasswordPlaceholder;
    m_passwordEdited = false;
    RecordBase::ReadRecord();
    if (isNew) {
        // These starting values are set after the base has read the record, and DataIsChanged
        // counts exactly them as unchanged. Change a default here and it has to change there as
        // well.
        setSex(true);
        setState(true);
        setValue(QStringLiteral("BuildDate"), todayText());
    } else if (text(QStringLiteral("BuildDate")).isEmpty()) {
        setValue(QStringLiteral("BuildDate"), todayText());
    }
    // Must follow the base read, which supplies Age. Otherwise ValidateData would judge the age
    // text left over from the record shown before.
    m_ageText = QString::number(Age());
}

// ---------------------------------------------------------------- checks

QString clsUser::CheckUserNo()
{
    const QString no = TrimSpaces(UserNo());
    // An empty number is an error only when the user has to type it himself; otherwise the save
    // supplies one.
    if (no.isEmpty())
        return Autocoding() ? QString() : QStringLiteral("UserNoIsEmpty");
    return valueTaken(QStringLiteral("UserNo")) ? QStringLiteral("UserNoIsExist") : QString();
}

// Gives a message key or "". A failed database query is raised and not returned, so that it is not
// mistaken for a name that is free.
QString clsUser::CheckLoginName()
{
    const CheckResult r = check(QStringLiteral("LoginName"));
    if (!r.error.isEmpty())
        throw DbError(DbError::Other, kSource, r.error);
    return r.key;
}

// Shows the message itself and returns a failed result naming the control at fault, so a caller
// just returns it and shows nothing more.
RecordBase::Validation clsUser::refuse(const QString &key, const QString &control)
{
    Validation v;
    v.ok = false;
    v.control = control;
    v.text = message(key);
    Prompt::critical(v.text, g_AppTitle);
    return v;
}

RecordBase::Validation clsUser::ValidateData()
{
    // The base checks come first, and their failure is returned as it is, so the user meets one
    // problem at a time.
    const Validation first = RecordBase::ValidateData();
    if (!first.ok)
        return first;
    // For an existing user with an untouched password both fields hold the placeholder, and there
    // is nothing to check.
    if (g_blnNewRecord || m_passwordEdited) {
        if (m_pwd.isEmpty() || m_repeatPwd.isEmpty())
            return refuse(QStringLiteral("PasswordIsEmpty"), QStringLiteral("txtPassword"));
        if (m_pwd != m_repeatPwd)
            return refuse(QStringLiteral("PasswordNotMatching"), QStringLiteral("txtPassword"));
    }
    // The typed text is tested, not the Age column, which already holds 0 for text without a
    // usable number. An empty text is refused here too.
    const std::optional<double> age = numericValue(m_ageText);
    if (!age)
        return refuse(QStringLiteral("AgeIsNotNumeric"), QStringLiteral("txtAge"));
    bool ok = false;
    // Only ok matters here. A text such as "1e12" is numeric but too large for the integer;
    // setAgeText has stored 0 for it, and without this test that 0 would be saved.
    CInt(*age, &ok);
    if (!ok)
        return refuse(QStringLiteral("AgeOutOfRange"), QStringLiteral("txtAge"));
    return {};
}

bool clsUser::DataIsChanged() const
{
    // A new record has no stored row to compare with, so it is held against the starting values of
    // ReadRecord: male/female flag and state on, age 0, student type, empty passwords. BuildDate
    // is left out because it is filled in advance and would always count as a change.
    if (g_blnNewRecord) {
        for (const char *column : {"UserNo", "UserName", "LoginName", "ParentNode", "Remark", "SchoolNo", "Address",
                                   "Contact", "Postcode", "Telephone", "Email"})
            if (!text(QLatin1String(column)).isEmpty())
                return true;
        return !Sex() || !State() || Age() != 0 || Val(TrimSpaces(m_userType).left(3)) != 1 || !m_pwd.isEmpty()
            || !m_repeatPwd.isEmpty();
    }
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return false;
    // The type and the password are not among the base's columns, so they are compared here. The
    // type is padded first, because m_savedType is.
    return RecordBase::DataIsChanged() || typeCodeText(m_userType) != m_savedType || m_passwordEdited;
}

// ---------------------------------------------------------------- level rules

QString clsUser::SaveRefusal() const
{
    // Returns a message key, or "" when the save may go on. Two types count: m_userType is the one
    // chosen now, m_savedType the one stored. Level 2 may therefore neither make someone an
    // administrator nor save an existing one, not even with a lower type chosen.
    const int level = g_CurrentUserLevel;
    if (level != 1 && level != 2)
        return QStringLiteral("NoRightNewUser");
    if (level == 2 && isAdministratorType(m_userType))
        return QStringLiteral("NoRightSaveAdministrator");
    if (!g_blnNewRecord) {
        if (level == 2 && isAdministratorType(m_savedType))
            return QStringLiteral("NoRightOpenAdministrator");
        // Holds for level 1 as well: users cannot change their own type, neither up nor down.
        if (SameText(TrimSpaces(UserNo()), TrimSpaces(g_CurrentUserNo)) && typeCodeText(m_userType) != m_savedType)
            return QStringLiteral("NoRightOwnType");
    }
    return QString();
}

// Reads the type from the database and not from the record, since the list's current row is what
// gets deleted, and its record need not have been read. User number 1 is refused at both levels.
// The look-up can raise an exception, which DeleteRecord catches.
QString clsUser::DeleteRefusal()
{
    const int level = g_CurrentUserLevel;
    if (level != 1 && level != 2)
        return QStringLiteral("NoRightDeleteUser");
    const QString no = currentRowUserNo();
    if (Val(no) == 1)
        return QStringLiteral("SuperUserCanNotDelete");
    if (level != 1 && isAdministratorType(storedTypeOf(no)))
        return QStringLiteral("NoRightDeleteAdministrator");
    return QString();
}

QString clsUser::OpenRefusal()
{
    // Level 1 opens any user, so the database is not asked. For the other levels only the
    // administrator type is refused here.
    if (g_CurrentUserLevel == 1)
        return QString();
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return QString();
    return isAdministratorType(storedTypeOf(currentRowUserNo())) ? QStringLiteral("NoRightOpenAdministrator")
                                                                 : QString();
}

// ---------------------------------------------------------------- saving

std::optional<QString> clsUser::numberMask() const
{
    // Without a mask of its own the table's BeforeCode numbers the user.
    if (AutocodingFormat().isEmpty())
        return std::nullopt;
    return AutocodingFormat();
}

// ExecuteSQL reports a failure as text. Turning it into an exception stops the remaining steps of
// beforeCommit or beforeDelete, which do not test results themselves.
void clsUser::run(const QString &sql, const QVariantList &params)
{
    const QString failure = m_persistent.ExecuteSQL(sql, params);
    if (!failure.isEmpty())
        throw DbError(DbError::ConnectionLost, kSource, failure);
}

bool clsUser::SaveRecord()
{
    // The level rules are checked before the base starts, so they hold whichever window or caller
    // asks for the save.
    const QString refusal = SaveRefusal();
    if (!refusal.isEmpty()) {
        Prompt::critical(message(refusal), sharedMessage(QStringLiteral("InformationFormCaption")));
        return false;
    }
    return RecordBase::SaveRecord();
}

// Writes what lies outside the base's columns: the password hash, the type row and the built-in
// group. The user number is taken from the row being saved and not from UserNo(), because a new
// user's number may have been assigned during this save.
void clsUser::beforeCommit(bool inserting)
{
    Q_UNUSED(inserting)
    const QString no = NzText(m_persistent.GetFieldValueByName(QStringLiteral("UserNo")));
    if (m_passwordEdited) {
        QString hashed;
        // A failure of the hashing is passed on as a DbError, the same kind of exception that run
        // raises.
        try {
            hashed = PasswordHash::hash(m_pwd);
        } catch (const std::exception &e) {
            throw DbError(DbError::Other, kSource, QString::fromLocal8Bit(e.what()));
        }
        run(QStringLiteral("UPDATE t_User SET LoginPassword = ? WHERE UserNo = ?"), {hashed, no});
    }

    // The super user's level does not come from a type row: without one he gets none.
    if (Val(no) == 1 && TrimSpaces(m_userType).isEmpty() && m_savedType.isEmpty())
        return;

    // The type row: updated, or added when the user has none.
    const QString type = typeCodeText(TrimSpaces(m_userType).isEmpty() ? StudentType : m_userType);
    // The prefix "User_" is part of the key in t_FunctionRight; Login, storedTypeOf and
    // beforeDelete build the same text, so it must stay the same in all of them.
    const QString objectNo = QStringLiteral("User_") + no;
    if (m_query.RecordIsExistRs(QStringLiteral("t_FunctionRight"),
                                QStringLiteral("FunctionType = 6 AND FunctionName = 'UserType' AND ObjectNo = ?"),
                                {objectNo}))
        run(QStringLiteral("UPDATE t_FunctionRight SET \"Right\" = ? "
                           "WHERE FunctionType = 6 AND FunctionName = 'UserType' AND ObjectNo = ?"),
            {type, objectNo});
    else
        run(QStringLiteral("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") "
                           "VALUES ('UserType', 6, ?, ?)"),
            {objectNo, type});

    // The relation to the built-in group of his kind; class memberships are not touched.
    QString own;
    // own is the built-in group the user should be in, other the one he must leave. Both stay
    // empty for students and for codes that match neither constant.
    QString other;
    if (type == AdministratorType) {
        own = QStringLiteral("001");
        other = QStringLiteral("002");
    } else if (type == TeacherType) {
        own = QStringLiteral("002");
        other = QStringLiteral("001");
    }
    if (own.isEmpty()) {
        run(QStringLiteral("DELETE FROM t_UserGroupRelation WHERE UserNo = ? AND GroupNo IN ('001', '002')"), {no});
        return;
    }
    // Both memberships are looked up first because the step depends on the pair. A teacher in
    // "002" who becomes administrator has own "001" and other "002", so his row is switched to
    // "001". If he is in both, the row of other is deleted, as switching it would name "001"
    // twice. With neither, a row is added; with own alone nothing is done.
    const bool hasOwn = m_query.RecordIsExistRs(QStringLiteral("t_UserGroupRelation"),
                                                QStringLiteral("UserNo = ? AND GroupNo = ?"), {no, own});
    const bool hasOther = m_query.RecordIsExistRs(QStringLiteral("t_UserGroupRelation"),
                                                  QStringLiteral("UserNo = ? AND GroupNo = ?"), {no, other});
    if (hasOther && !hasOwn)
        run(QStringLiteral("UPDATE t_UserGroupRelation SET GroupNo = ? WHERE UserNo = ? AND GroupNo = ?"),
            {own, no, other});
    else if (hasOther)
        run(QStringLiteral("DELETE FROM t_UserGroupRelation WHERE UserNo = ? AND GroupNo = ?"), {no, other});
    else if (!hasOwn)
        run(QStringLiteral("INSERT INTO t_UserGroupRelation (UserNo, GroupNo) VALUES (?, ?)"), {no, own});
}

// Brings the fields in line with what beforeCommit stored, using the same default and padding, so
// DataIsChanged no longer sees a change of type or password. This waits for the commit so that a
// failed save keeps the user's edits and the mark.
void clsUser::afterSaveCommitted(bool inserted)
{
    Q_UNUSED(inserted)
    if (!(Val(UserNo()) == 1 && TrimSpaces(m_userType).isEmpty() && m_savedType.isEmpty()))
        m_userType = typeCodeText(TrimSpaces(m_userType).isEmpty() ? StudentType : m_userType);
    m_savedType = m_userType;
    m_pwd = m_repeatPwd = PasswordPlaceholder;
    m_passwordEdited = false;
}

// ---------------------------------------------------------------- deleting

bool clsUser::DeleteRecord()
{
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return false;
    QString refusal;
    // DeleteRefusal queries the database; when that fails the right to delete is unknown, so
    // nothing is deleted.
    try {
        refusal = DeleteRefusal();
    } catch (const std::exception &e) {
        showError(describe(e));
        return false;
    }
    if (refusal == QLatin1String("SuperUserCanNotDelete"))
        return false;   // the window says why
    if (!refusal.isEmpty()) {
        Prompt::critical(message(refusal), sharedMessage(QStringLiteral("InformationFormCaption")));
        return false;
    }
    return RecordBase::DeleteRecord();
}

bool clsUser::confirmDelete()
{
    // The question says so when the exam application holds rows of the user, which go with him.
    QString question = message(QStringLiteral("DeleteRecord"));
    try {
        const QString no = currentRowUserNo();
        m_query.OpenConnection();
        DisconnectGuard close(m_query);
        if (m_query.RecordIsExistRs(QStringLiteral("t_Score"), QStringLiteral("Userno = ?"), {no})
            || m_query.RecordIsExistRs(QStringLiteral("t_QuestionAnalyse"), QStringLiteral("UserNo = ?"), {no}))
            question += QLatin1Char('\n') + message(QStringLiteral("DeleteWithExamRows"));
    } catch (const std::exception &e) {
        // If the exam rows cannot be looked up, the question could be misleading, so the error is
        // shown and the answer counts as no.
        showError(describe(e));
        return false;
    }
    return Prompt::message(question, g_AppTitle, Prompt::Icon::Question, Prompt::Yes | Prompt::No) == Prompt::Yes;
}

// Removes the rows that refer to the user. The second statement has no FunctionType condition, so
// it takes every right stored for the user and not just the type row. The first failure raises an
// exception and the later statements are not run.
void clsUser::beforeDelete()
{
    const QString no = currentRowUserNo();
    run(QStringLiteral("DELETE FROM t_UserGroupRelation WHERE UserNo = ?"), {no});
    run(QStringLiteral("DELETE FROM t_FunctionRight WHERE ObjectNo = ?"), {QStringLiteral("User_") + no});
    run(QStringLiteral("DELETE FROM t_Score WHERE Userno = ?"), {no});
    run(QStringLiteral("DELETE FROM t_QuestionAnalyse WHERE UserNo = ?"), {no});
}

// ---------------------------------------------------------------- passwords

bool clsUser::PasswordMatches(const QString &typed)
{
    const QString no = currentRowUserNo();
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    const std::optional<QVariant> stored = m_query.lookupFieldValueEx(
        QStringLiteral("SELECT LoginPassword FROM t_User WHERE UserNo = ?"), QStringLiteral("LoginPassword"), {no});
    const QString value = stored && !stored->isNull() ? stored->toString() : QString();
    // Once a hash is stored, only a match as a hash counts. Typing the stored text itself
    // therefore does not pass, and the plain comparison below is reached only by values that are
    // not hashes.
    if (PasswordHash::isHash(value))
        return PasswordHash::verify(value, typed) == PasswordHash::Match::Hash;
    // A password an earlier version stored as typed.
    return TrimSpaces(value) == typed;
}

// Changes the password of the given user directly, without reading or saving a record, so the
// password fields here stay as they are. Whatever goes wrong after the start, the user sees the
// same general message and the result is false.
bool clsUser::ChangePassword(const QString &userNo, const QString &newPassword)
{
    if (!canStart())
        return false;
    try {
        const QString hashed = PasswordHash::hash(newPassword);
        m_query.OpenConnection();
        DisconnectGuard close(m_query);
        QSqlQuery q = g_Connection->exec(QStringLiteral("UPDATE t_User SET LoginPassword = ? WHERE UserNo = ?"),
                                         {hashed, TrimSpaces(userNo)}, kSource);
        // An update that finds no row is not a database error, so the count is tested: 0 means the
        // user no longer exists.
        if (q.numRowsAffected() != 1)
            throw DbError(DbError::Other, kSource, MessageSource::sharedText(QStringLiteral("UserMissing")));
        return true;
    } catch (const std::exception &) {
        Prompt::critical(sharedMessage(QStringLiteral("SaveIsNotSuccessful")),
                         sharedMessage(QStringLiteral("CriticalFormCaption")));
        return false;
    }
}

// ---------------------------------------------------------------- rights grids

bool clsUser::GetUserRight(const QString &strGroupNo)
{
    try {
        // The same grids serve two owners. An empty group number loads the rights of the user in
        // the record; any other loads those of that group. The trimmed number is used for both.
        const QString group = TrimSpaces(strGroupNo);
        if (group.isEmpty())
            m_rights.Read(clsUserRightDetail::UserObject, TrimSpaces(UserNo()));
        else
            m_rights.Read(clsUserRightDetail::GroupObject, group);
        return true;
    } catch (const DbError &e) {
        Prompt::critical(e.description(), e.source());
        return false;
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), kSource);
        return false;
    }
}

// Shows what the last GetUserRight loaded; the grids stay owned by m_rights.
RowSet *clsUser::rightsGrid(int functionType) const
{
    return m_rights.grid(functionType);
}
