#pragma once
#include <QString>
#include <memory>

class RowSet;
class clsPersistentDataAccess;

// The rights of one user or group on one kind of object (t_FunctionRight rows of FunctionType
// 1 to 5), as an editable grid: one row per object with its display name, its key and the ten
// flags AllowBrowse ... AllowStartExam ("1", "0" or empty), and the way back from such a grid to
// the rights rows.
//
//   FunctionType 1  windows      (template rows FunctionType 1 of "User_001": FunctionName, Remark)
//                2  libraries    (t_QuestionLibrary: QuestionLibraryNo, QuestionLibraryName)
//                3  user groups  (t_UserGroup: GroupNo, GroupName)
//                4  test papers  (t_TestPaper: TestPaperNo, TestpaperName)
//                5  exams        (t_Examine: ExamineNo, ExamineName)
//
// An owner is "User_" or "Group_" followed by ObjectNo. A rights row exists only while one of its
// flags is "1".
class clsUserRightDetail {
public:
    enum ObjectType { UserObject = 1, GroupObject = 2 };

    clsUserRightDetail() = default;

    int FunctionType() const { return m_functionType; }
    void setFunctionType(int type) { m_functionType = type; }
    QString FunctionName() const { return m_functionName; }
    void setFunctionName(const QString &name) { m_functionName = name; }
    // The owner's bare number (without "User_" / "Group_").
    QString ObjectNo() const { return m_objectNo; }
    void setObjectNo(const QString &objectNo) { m_objectNo = objectNo; }

    // The owner's rights grid for FunctionType, built in memory (detached; the caller owns it).
    //  - Libraries: one row per library the owner has a rights row for, flags 1-9 from it.
    //  - Other kinds: one row per object (for a current user other than the super user only the
    //    objects the owner may browse); an owner without any rights row of this kind gets all ten
    //    flags "0", objects without a row of their own empty flags.
    // A kind whose table this database does not have gives an empty grid. Raises DbError.
    std::unique_ptr<RowSet> GetUserRightDetail(ObjectType objectType) const;

    // Writes a grid back through the caller's open data-access object (inside the caller's
    // transaction): rows with a "1" are stored (updated or added), rows without one deleted; for
    // libraries the owner's rows of libraries no longer in a non-empty grid are deleted too. Flags
    // other than blank, empty or "0" count as "1". False when a statement failed (the caller rolls
    // back); the failure goes to the error-report hook.
    bool SaveUserRightDetail(RowSet &objRs, clsPersistentDataAccess &objPda, ObjectType objectType) const;

    // The ten flag fields in their order.
    static const QStringList &flagFields();
    // The owner's ObjectNo in t_FunctionRight.
    QString ownerObjectNo(ObjectType objectType) const;

private:
    int m_functionType = 0;
    QString m_functionName;
    QString m_objectNo;
};
