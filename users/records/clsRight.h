#pragma once
#include <QString>
#include <QVariantMap>
#include <array>
#include <memory>

class clsPersistentDataAccess;

// Queries and changes of single rights rows of t_FunctionRight, for one user ("User_" + UserNo) or
// one group ("Group_" + GroupNo): the rights text of one object (FunctionType and FunctionName),
// read as a text, as nine flags or as a keyed collection, and written back from nine flags.
//
// The rows of an owner are loaded once by InitDataSource and read from memory afterwards; every
// operation that names an owner loads that owner first. A user's rows and a group's rows are kept
// apart. The program's permissions are the user levels; these rows do not grant anything here.
class clsRight {
public:
    enum ObjectType { UserObject = 1, GroupObject = 2 };
    // blnAllowBrowse, blnAllowAdd, blnAllowModify, blnAllowDelete, blnAllowQuery, blnAllowImport,
    // blnAllowExport, blnAllowPrint, blnAllowPreview.
    using Flags = std::array<bool, 9>;
    // The keys of GetObjectRightCollection and SetObjectRightEx, in flag order (ten; the last one,
    // "blnAllowExamine", is read only).
    static const QStringList &collectionKeys();

    clsRight();
    ~clsRight();

    // Loads every rights row of the owner strObjectNo ("User_..." into the user set, anything else
    // into the group set). An empty strObjectNo stands for the logged-in user and receives his
    // ObjectNo. Raises DbError.
    void InitDataSource(QString &strObjectNo);

    // The trimmed Right of the owner's row (FunctionType, FunctionName); "" without a row. An empty
    // strObjectNo reads the set loaded last. Raises DbError.
    QString GetObjectRightString(int udtFunctionType, const QString &strFunctionName, int udtObjectType,
                                 const QString &strObjectNo = QString());
    // Flag n is on when character n of the rights text is a digit other than 0.
    Flags GetObjectRightForm(int udtFunctionType, const QString &strFunctionName, int udtObjectType,
                             const QString &strObjectNo = QString());
    // FunctionType 6: one item "UserType", 1 administrator, 2 teacher, 3 student, 0 none. Any other
    // type: the ten keys of collectionKeys() with Booleans.
    QVariantMap GetObjectRightCollection(int udtFunctionType, const QString &strFunctionName, int udtObjectType,
                                         const QString &strObjectNo = QString());
    // Writes the nine flags into the existing row ("1" / "0"); characters past the ninth
    // (AllowStartExam) are kept. False when the owner has no such row (nothing is added).
    bool SetObjectRight(int udtFunctionType, const QString &strFunctionName, int udtObjectType, const Flags &flags,
                        const QString &strObjectNo = QString());
    // The same with the flags from the items "blnAllowBrowse" ... "blnAllowPreview" of colRight (a
    // missing item counts as off).
    bool SetObjectRightEx(int udtFunctionType, const QString &strFunctionName, int udtObjectType,
                          const QVariantMap &colRight, const QString &strObjectNo = QString());
    // Whether the user of this log-in name ("" or the logged-in name: the logged-in user) has the
    // administrator type code (his type row begins with "1").
    bool IsSuperUser(const QString &strLoginName = QString());
    // Whether the owner's loaded rows hold one that meets the condition (the record-set filter
    // language over t_FunctionRight's columns, e.g. "FunctionType = 2").
    bool RecordIsExist(const QString &strCondition, int udtObjectType, const QString &strObjectNo = QString());
    // Whether a statement returns rows; its values go as "?" parameters.
    bool RecordIsExistEx(const QString &strSql, const QVariantList &params = {});

private:
    clsPersistentDataAccess &setOf(int udtObjectType);
    // Loads the owner when one is named, then narrows its set to the one row; -1 when none.
    int lookUp(int udtFunctionType, const QString &strFunctionName, int udtObjectType, const QString &strObjectNo);
    bool writeFlags(int udtFunctionType, const QString &strFunctionName, int udtObjectType, const Flags &flags,
                    const QString &strObjectNo);

    std::unique_ptr<clsPersistentDataAccess> m_userRights;
    std::unique_ptr<clsPersistentDataAccess> m_groupRights;
};
