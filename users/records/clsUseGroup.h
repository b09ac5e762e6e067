#pragma once
#include "RecordBase.h"
#include "RightsLists.h"

#include <QStringList>

// The record class of user groups (t_UserGroup). A group is a grade, a class (which belongs to one
// grade and lists its students), the teacher group or the system management group; the last two
// are the built-in groups "002" and "001". Beside the group row the class keeps in step:
//  - the kind row in t_FunctionRight (FunctionType 7, FunctionName "GroupType", ObjectNo
//    "Group_<GroupNo>", Right "100000000" grade, "010000000" class, "001000000" teacher group,
//    "111000000" system management group);
//  - a class's members, the t_UserGroupRelation rows of the group;
//  - the group's node in the navigation tree (Grade_<No>_2 under Root_UserGroup_1, Class_<No>_3
//    under its grade, UserGroup_<No>_2 for the built-in groups).
//
// Rules kept here, not only in the window:
//  - saving needs user level 1 or 2; "001" is changed by level 1 only, "002" by 1 or 2; deleting
//    needs level 1 or 2 and never takes "001" or "002";
//  - a student belongs to at most one group: saving a class refuses a student who belongs to
//    another group by then, and reading a group that is not a class clears the member list;
//  - a grade that still has classes is neither deleted nor turned into a class, and a class never
//    names itself as its grade.
class clsUseGroup : public RecordBase {
    Q_OBJECT
public:
    explicit clsUseGroup(QObject *parent = nullptr);

    // Plain flags; nothing in the class reads or sets the last two.
    bool AllowAddExamine = false;
    bool AllowAddUser = false;
    bool AllowDeleteUser = false;
    bool AllowAddGroup = false;
    bool AllowAddPaper = false;
    // The three allow-add boxes of the rights page at once.
    void setAllowAddFlags(bool paper, bool group, bool examine)
    {
        AllowAddPaper = paper;
        AllowAddGroup = group;
        AllowAddExamine = examine;
    }

    QString GroupName() const { return text(QStringLiteral("GroupName")); }
    void setGroupName(const QString &v) { setValue(QStringLiteral("GroupName"), v); }
    QString GroupNo() const { return text(QStringLiteral("GroupNo")); }
    void setGroupNo(const QString &v) { setValue(QStringLiteral("GroupNo"), v); }
    QString Remark() const { return text(QStringLiteral("Remark")); }
    void setRemark(const QString &v) { setValue(QStringLiteral("Remark"), v); }

    // The kind, "1" grade, "2" class, "3" teacher group, "4" system management group. Setting a text
    // that is not a number raises DbError.
    QString GroupType() const { return QString::number(m_groupType); }
    void setGroupType(const QString &type);
    // Classes: the GroupNo of the class's grade (stored as ParentNode).
    QString Grade() const { return text(QStringLiteral("ParentNode")); }
    void setGrade(const QString &v) { setValue(QStringLiteral("ParentNode"), v); }
    // Classes: the grade's name. Setting it looks the grade up by that name among the grades
    // (Grade becomes "" when there is none). Raises DbError when the look-up fails.
    QString GradeName() const { return m_gradeName; }
    void setGradeName(const QString &name);
    // Classes: the members, each entry "<UserNo>--<UserName>" followed by "|"; "" for none.
    QString ContainStudent() const { return m_containStudent; }
    void setContainStudent(const QString &v) { m_containStudent = v; }

    // Every group ordered by number.
    RowSet *DataSource() { return RecordBase::DataSource(QStringLiteral("t_UserGroup"), QStringLiteral("*"), {}, {}, {}); }
    using RecordBase::DataSource;

    void ReadRecord() override;
    bool SaveRecord() override;
    bool DeleteRecord() override;
    bool DataIsChanged() const override;

    // The checks of the number and the name: a message key of the window "frmUserGroup" or "", or
    // the description of a database error (which stops a save).
    CheckResult CheckGroupNo() { return check(QStringLiteral("GroupNo")); }
    CheckResult CheckGroupName() { return check(QStringLiteral("GroupName")); }

    // One look-up: the trimmed value of the first row of the table that meets the condition ("?"
    // placeholders with params), "" when there is none or it is null.
    QString QueryFieldValue(const QString &table, const QString &condition, const QString &field,
                            const QVariantList &params = {});

    // The group window's look-ups (values trimmed; "" when no group matches): the name of a number,
    // a stored name equal to the given one, the number of a name, and the prefix of new numbers.
    QString GroupNameOf(const QString &groupNo);
    QString GroupNameNamed(const QString &groupName);
    QString GroupNoNamed(const QString &groupName);
    QString NumberPrefix();

    // The items of the students that belong to no group: students (neither an administrator nor a
    // teacher by their type row; a user without one is left out) that no t_UserGroupRelation row
    // names, each "<UserNo>--<UserName>", by number.
    QStringList FillAllStudentListBox();
    // The current group is the grade of some group.
    bool HaveGroupRelation();
    // The current group has members.
    bool HaveUserRelation();
    // Reads the allow-add flags "Paper", "Group" and "Examine" of the group: true when that row's
    // Right begins with "1". False without a row.
    void ReadAllowAddFlags();

    // --- the rights of the group (the rights tab) ---
    // Reads the allow-add flags and builds the five rights grids of the group GroupNo (group
    // rights, papers, exams, libraries, windows). Shows the error and returns false on failure.
    bool GetGroupRight();
    // The grid of one FunctionType (1 windows, 2 libraries, 3 groups, 4 papers, 5 exams); null
    // before GetGroupRight.
    RowSet *rightsGrid(int functionType) const { return m_rights.grid(functionType); }
    // The library grid in memory only (after GetGroupRight).
    void AddLibraryToRight(const QString &strLibraryNo, const QString &strLibraryName)
    {
        m_rights.AddLibraryToRight(strLibraryNo, strLibraryName);
    }
    void RemoveLibraryFromRight(const QString &strLibraryNo) { m_rights.RemoveLibraryFromRight(strLibraryNo); }
    // Writes the allow-add rows "Paper", "Examine" and "Group" and the five grids back, all in one
    // transaction: a failure stores nothing, is shown, and gives false. Nothing to write before
    // GetGroupRight gives false as well.
    bool SaveGroupRight();

    // The kind code written for a GroupType, and the GroupType a stored code stands for.
    static QString kindCode(int groupType);
    static int kindOfCode(const QString &code);
    // The user numbers of the entries of a member text: every piece before the last "|", each up to
    // its first "--", trimmed; empty numbers and repeats are left out.
    static QStringList memberNumbers(const QString &containStudent);
    // Whether the user level may open or change the group with this number.
    static bool mayModify(const QString &groupNo, int level);
    static bool isBuiltIn(const QString &groupNo);

protected:
    void WriteFields() override;
    void afterSaveCommitted(bool inserted) override;
    bool confirmDelete() override;
    void beforeDelete() override;
    void afterDeleteCommitted() override;

private:
    QString currentNumber() const;
    QString storedKindCode(const QString &groupNo) const;
    QString storedGradeName(const QString &gradeNo) const;
    QStringList storedMembers(const QString &groupNo) const;
    QString checkGroupNo();
    QString checkGroupName();
    QString checkGrade();

    int m_groupType = 2;
    QString m_gradeName;
    QString m_containStudent;
    QString m_oldKind;          // the stored kind's first three characters, read by the save
    QString m_deletedNodeKey;   // the node of the group being deleted
    RightsLists m_rights;       // built by GetGroupRight
};
