#pragma once
#include "clsUserRightDetail.h"

#include <QString>
#include <memory>

class RowSet;
class clsPersistentDataAccess;

// What a rights page edits for one owner (a user or a group): the allow-add flags (rows
// "Paper", "Group", "Examine" of t_FunctionRight with an empty FunctionType; a flag is on when the
// row's Right begins with "1") and the five rights grids of clsUserRightDetail (FunctionType
// 1 windows, 2 libraries, 3 groups, 4 papers, 5 exams). The grids live in memory until written.
class RightsLists {
public:
    RightsLists() = default;
    ~RightsLists();

    bool AllowAddPaper = false;
    bool AllowAddGroup = false;
    bool AllowAddExamine = false;

    // Reads the flags and builds the five grids of the owner; nothing changes when a statement
    // fails (DbError).
    void Read(clsUserRightDetail::ObjectType kind, const QString &ownerNo);
    // The allow-add flags only. Raises DbError.
    void ReadAllowAddFlags(clsUserRightDetail::ObjectType kind, const QString &ownerNo);
    // The grid of one FunctionType; null before Read.
    RowSet *grid(int functionType) const;

    // The library grid in memory: a row with the number, the display path and the nine library
    // flags "0"; and the first row of a library number taken out again. Nothing happens before Read.
    void AddLibraryToRight(const QString &strLibraryNo, const QString &strLibraryName);
    void RemoveLibraryFromRight(const QString &strLibraryNo);

    // Writes the allow-add rows and the five grids (windows, libraries, groups, papers, exams)
    // through the caller's open data-access object, inside the caller's transaction. False when a
    // statement failed (reported through the error hook); the caller rolls back. Raises nothing.
    bool Write(clsPersistentDataAccess &pda, clsUserRightDetail::ObjectType kind, const QString &ownerNo) const;

    // The owner's ObjectNo: "User_" or "Group_" and the number.
    static QString ownerObjectNo(clsUserRightDetail::ObjectType kind, const QString &ownerNo);

private:
    std::unique_ptr<RowSet> m_grids[6];
};
