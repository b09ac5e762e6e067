#pragma once
#include "RecordBase.h"
#include "RightsLists.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class clsQueryDataAccess;

// The record class of user accounts: one row of t_User with the user's type row in
// t_FunctionRight (FunctionType 6, "UserType", ObjectNo "User_" + number) and his relation to the
// built-in group of his type ("001" administrators, "002" teachers), plus the log-in check.
//
// Level rules (g_CurrentUserLevel: 1 super user, 2 administrator, 3 teacher) are kept here, so no
// window or import can pass them by:
//   new user, save      levels 1 and 2; an administrator (new, changed or made one) needs level 1
//   delete              levels 1 and 2; an administrator needs level 1; the super user never
//   own record          nobody changes his own type
//
// Passwords: LoginPassword holds an Argon2id hash and is written only when the password boxes
// were edited (PWD / RepeatPwd set since the record was read or saved); any text is a password,
// the placeholder shown for a stored one included. A failed save keeps what was typed.
class clsUser : public RecordBase {
    Q_OBJECT
public:
    // What the password boxes show for a stored password (four masked characters).
    static const QString PasswordPlaceholder;
    static const QString AdministratorType;   // "100000000"
    static const QString TeacherType;         // "010000000"
    static const QString StudentType;         // "001000000"

    explicit clsUser(QObject *parent = nullptr);
    ~clsUser() override;

    // The log-in check. True when a valid (State true) t_User row has this log-in name (letter case
    // not counting) and this password (exactly) and the user is not a student; then
    // g_CurrentUserNo, g_CurrentLoginName (the name as passed) and g_CurrentUserLevel are set.
    //   no such account, wrong password, account not valid: False; number and name become "",
    //                                                       the level keeps its value
    //   a student or a user without a type row:             False; number, name and level 4 are set
    // Levels: 1 when the user number reads as the number 1, else from the first three characters of
    // the trimmed type code: 100 administrator (2), 10 teacher (3), anything else 4.
    // A password still stored as typed (an earlier database) is replaced by its hash when it matches.
    // An unknown name costs the same hash work as a known one.
    // Errors are shown through modLanguage::ShowErrorMessage and give False, the globals unchanged.
    // Opens and closes the shared connection itself.
    bool Login(const QString &strLoginName, const QString &strPassword);

    // --- the record's values ---
    QString UserNo() const { return text(QStringLiteral("UserNo")); }
    QString UserName() const { return text(QStringLiteral("UserName")); }
    void setUserName(const QString &v) { setValue(QStringLiteral("UserName"), v); }
    QString LoginName() const { return text(QStringLiteral("LoginName")); }
    void setLoginName(const QString &v) { setValue(QStringLiteral("LoginName"), v); }
    bool Sex() const { return value(QStringLiteral("Sex")).toInt() != 0; }
    void setSex(bool male) { setValue(QStringLiteral("Sex"), male ? 1 : 0); }
    bool State() const { return value(QStringLiteral("State")).toInt() != 0; }
    void setState(bool valid) { setValue(QStringLiteral("State"), valid ? 1 : 0); }
    QDate BuildDate() const;
    void setBuildDate(const QDate &date);
    QString Remark() const { return text(QStringLiteral("Remark")); }
    void setRemark(const QString &v) { setValue(QStringLiteral("Remark"), v); }
    QString SchoolNo() const { return text(QStringLiteral("SchoolNo")); }
    void setSchoolNo(const QString &v) { setValue(QStringLiteral("SchoolNo"), v); }
    int Age() const { return value(QStringLiteral("Age")).toInt(); }
    void setAge(int age);
    // The age as typed: its leading number, rounded half to even, becomes Age; ValidateData refuses
    // a text that is no number or lies outside the 16-bit range.
    QString AgeText() const { return m_ageText; }
    void setAgeText(const QString &text);
    QString Contact() const { return text(QStringLiteral("Contact")); }
    void setContact(const QString &v) { setValue(QStringLiteral("Contact"), v); }
    QString Address() const { return text(QStringLiteral("Address")); }
    void setAddress(const QString &v) { setValue(QStringLiteral("Address"), v); }
    QString Postcode() const { return text(QStringLiteral("Postcode")); }
    void setPostcode(const QString &v) { setValue(QStringLiteral("Postcode"), v); }
    QString Telephone() const { return text(QStringLiteral("Telephone")); }
    void setTelephone(const QString &v) { setValue(QStringLiteral("Telephone"), v); }
    QString EMail() const { return text(QStringLiteral("Email")); }
    void setEMail(const QString &v) { setValue(QStringLiteral("Email"), v); }

    // The nine-character type code ("" saved as a student).
    QString UserType() const { return m_userType; }
    void setUserType(const QString &code);
    // The type as last read or saved.
    QString SavedType() const { return m_savedType; }
    static bool isAdministratorType(const QString &code);
    // The user's group names joined by "," (read only; never written).
    QString GroupName() const { return m_groupName; }
    void setGroupName(const QString &names) { m_groupName = names; }

    QString PWD() const { return m_pwd; }
    void setPWD(const QString &password);
    QString RepeatPwd() const { return m_repeatPwd; }
    void setRepeatPwd(const QString &password);
    // True when a password box was edited since the record was read or saved.
    bool passwordEdited() const { return m_passwordEdited; }

    bool AllowAddPaper() const { return m_rights.AllowAddPaper; }
    void setAllowAddPaper(bool on) { m_rights.AllowAddPaper = on; }
    bool AllowAddGroup() const { return m_rights.AllowAddGroup; }
    void setAllowAddGroup(bool on) { m_rights.AllowAddGroup = on; }
    bool AllowAddExamine() const { return m_rights.AllowAddExamine; }
    void setAllowAddExamine(bool on) { m_rights.AllowAddExamine = on; }
    // The three allow-add boxes of the rights page at once.
    void setAllowAddFlags(bool paper, bool group, bool examine)
    {
        m_rights.AllowAddPaper = paper;
        m_rights.AllowAddGroup = group;
        m_rights.AllowAddExamine = examine;
    }

    // --- the list ---
    // Every user ordered by number, or with a group number the members of that group; each row
    // carries the user's type code as the column UserType. The row whose queryField equals
    // queryValue becomes current. Raises DbError.
    RowSet *DataSource(const QString &strGroupNo, const QString &strQueryField = QString(),
                       const QString &strQueryValue = QString());
    // The one user with this number (the password dialog).
    RowSet *DataSourceForUser(const QString &strUserNo);
    using RecordBase::DataSource;
    // True once a list was loaded.
    bool DataState() const;
    // A column of the list's current row through NzText ("" when the list has no rows).
    QString GetFieldValue(const QString &strFieldName) const;

    // The value of one column of the first row of a table that meets a condition with "?"
    // placeholders, through NzText; "" when no row does. Raises DbError.
    QString QueryFieldValue(const QString &strTableName, const QString &strQualification, const QVariantList &params,
                            const QString &strField);
    QString GroupNameOf(const QString &groupNo);
    QString GroupNoOf(const QString &groupName);
    // The group names the current level may see: level 1 all, level 2 all but "001", others all
    // but "001" and "002". Raises DbError.
    QStringList GroupNames();

    // --- checks, saving, deleting ---
    // "UserNoIsEmpty", "UserNoIsExist", "LoginNameIsEmpty", "LoginNameIsExist" or ""; raise DbError
    // when the look-up fails.
    QString CheckUserNo();
    QString CheckLoginName();
    // The level rule that refuses this action for the current user, as a message key of "frmUser"
    // ("" when allowed). Save: of the record as it now stands; delete and open: of the list's
    // current row.
    QString SaveRefusal() const;
    QString DeleteRefusal();
    QString OpenRefusal();

    void ReadRecord() override;
    bool SaveRecord() override;
    bool DeleteRecord() override;
    Validation ValidateData() override;
    bool DataIsChanged() const override;

    // Whether a typed password is the stored one of the list's current user (a legacy plain value
    // compares as stored, trailing blanks not counting). Raises DbError.
    bool PasswordMatches(const QString &typed);
    // Stores a new password for one user and nothing else. Shows "SaveIsNotSuccessful" on failure.
    bool ChangePassword(const QString &userNo, const QString &newPassword);

    // --- rights grids (never written back) ---
    // Allow-add flags and the five rights grids of the record's user, or of a group when groupNo
    // is given. Shows an error and returns false on failure.
    bool GetUserRight(const QString &strGroupNo);
    // The grid of one FunctionType (1 windows, 2 libraries, 3 groups, 4 papers, 5 exams); null
    // before GetUserRight.
    RowSet *rightsGrid(int functionType) const;
    void AddLibraryToRight(const QString &strLibraryNo, const QString &strLibraryName)
    {
        m_rights.AddLibraryToRight(strLibraryNo, strLibraryName);
    }
    void RemoveLibraryFromRight(const QString &strLibraryNo) { m_rights.RemoveLibraryFromRight(strLibraryNo); }
    bool SaveUserRight() { return false; }

protected:
    std::optional<QString> numberMask() const override;
    void beforeCommit(bool inserting) override;
    void afterSaveCommitted(bool inserted) override;
    void beforeDelete() override;
    bool confirmDelete() override;

private:
    void disconnectQuietly();
    QString currentRowUserNo() const;
    QString storedTypeOf(const QString &userNo);
    void run(const QString &sql, const QVariantList &params);
    Validation refuse(const QString &key, const QString &control);

    QString m_userType = StudentType;
    QString m_savedType;
    QString m_groupName;
    QString m_pwd;
    QString m_repeatPwd;
    bool m_passwordEdited = false;
    QString m_ageText = QStringLiteral("0");
    RightsLists m_rights;
};
