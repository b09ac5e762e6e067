/*
 * Loads one owner's rights into memory, lets a page edit them there and stores them again. Read
 * fetches the five grids and then the three flags, and replaces the members only once everything
 * has arrived. Adding or removing a library changes grid 2 in memory and reaches the database only
 * with Write. Write sends the flags first and then the grids through the caller's data-access
 * object, and stops at the first failure.
 */
#include "RightsLists.h"

#include "DbError.h"
#include "RowSet.h"
#include "TextHelpers.h"
#include "clsPersistentDataAccess.h"
#include "clsQueryDataAccess.h"
#include "DisconnectGuard.h"
#include "modLanguageTexts.h"

namespace {

const QString kSource = QStringLiteral("RightsLists");

} // namespace

// Defaulted here and not in the header, because unique_ptr needs the complete RowSet type to
// delete the grids and the header only declares it forward.
RightsLists::~RightsLists() = default;

// A short-lived detail object forms the key, so the prefix rule stays in clsUserRightDetail alone.
QString RightsLists::ownerObjectNo(clsUserRightDetail::ObjectType kind, const QString &ownerNo)
{
    clsUserRightDetail detail;
    detail.setObjectNo(ownerNo);
    return detail.ownerObjectNo(kind);
}

void RightsLists::ReadAllowAddFlags(clsUserRightDetail::ObjectType kind, const QString &ownerNo)
{
    const QString owner = ownerObjectNo(kind, ownerNo);
    clsQueryDataAccess query;
    query.OpenConnection();
    DisconnectGuard close(query);
    const auto flag = [&](const char *name) {
        const QVariant right = query.QueryFieldValue(QStringLiteral("t_FunctionRight"),
                                                     QStringLiteral("FunctionName = ? AND ObjectNo = ?"),
                                                     QStringLiteral("Right"), {QLatin1String(name), owner});
        // Only the first character counts: a stored "100" gives true, "0" or an empty text gives
        // false.
        return NzText(right).startsWith(QLatin1Char('1'));
    };
    // All three look-ups finish before a member is assigned. A DbError from the third therefore
    // leaves the old flags together instead of a mix of old and new.
    const bool paper = flag("Paper");
    const bool group = flag("Group");
    const bool examine = flag("Examine");
    AllowAddPaper = paper;
    AllowAddGroup = group;
    AllowAddExamine = examine;
}

void RightsLists::Read(clsUserRightDetail::ObjectType kind, const QString &ownerNo)
{
    // Indexed directly by FunctionType 1 to 5, so slot 0 stays empty. The grids are collected here
    // first so that an exception halfway leaves m_grids as it was.
    std::unique_ptr<RowSet> grids[6];
    clsUserRightDetail detail;
    detail.setObjectNo(ownerNo);
    for (int type : {3, 4, 5, 2, 1}) {
        detail.setFunctionType(type);
        grids[type] = detail.GetUserRightDetail(kind);
    }
    // The last step that can raise DbError. It has to come before the moves below, or a failure
    // would leave new grids beside old flags.
    ReadAllowAddFlags(kind, ownerNo);
    for (int type = 1; type <= 5; ++type)
        m_grids[type] = std::move(grids[type]);
}

RowSet *RightsLists::grid(int functionType) const
{
    // Types outside 1 to 5, such as 0 or 6, give null instead of reaching outside the array.
    return functionType >= 1 && functionType <= 5 ? m_grids[functionType].get() : nullptr;
}

void RightsLists::AddLibraryToRight(const QString &strLibraryNo, const QString &strLibraryName)
{
    RowSet *libraries = grid(2);
    if (!libraries)
        return;
    libraries->addNew();
    libraries->setValue(QStringLiteral("QuestionLibraryName"), strLibraryName);
    libraries->setValue(QStringLiteral("QuestionLibraryNo"), strLibraryNo);
    const QStringList &flags = clsUserRightDetail::flagFields();
    for (int i = 0; i < 9; ++i)   // library rows carry no AllowStartExam
        libraries->setValue(flags.at(i), QStringLiteral("0"));
    libraries->acceptRow(libraries->bookmark());
}

void RightsLists::RemoveLibraryFromRight(const QString &strLibraryNo)
{
    RowSet *libraries = grid(2);
    if (!libraries || libraries->recordCount() == 0)
        return;
    const int key = libraries->requireField(QStringLiteral("QuestionLibraryNo"));
    for (int row = 0; row < libraries->recordCount(); ++row) {
        if (NzText(libraries->valueAt(row, key)) == strLibraryNo) {
            libraries->setCurrentRow(row);
            libraries->deleteCurrent();
            // An emptied grid has no last row to move to, hence the check.
            if (libraries->recordCount() > 0)
                libraries->moveLast();
            // Leaving here limits the removal to the first match and keeps the loop from going on
            // with row numbers that the deletion has shifted.
            return;
        }
    }
}

bool RightsLists::Write(clsPersistentDataAccess &pda, clsUserRightDetail::ObjectType kind,
                        const QString &ownerNo) const
{
    const QString owner = ownerObjectNo(kind, ownerNo);
    try {
        clsQueryDataAccess query;
        query.OpenConnection();
        DisconnectGuard close(query);
        // Off deletes the row; on updates an existing row or inserts one. Saving "Paper" twice as
        // on inserts the first time and updates the second, so no duplicate row arises.
        const auto writeFlag = [&](const char *name, bool on) {
            const QVariantList which{QLatin1String(name), owner};
            QString failure;
            if (!on)
                failure = pda.ExecuteSQL(QStringLiteral("DELETE FROM t_FunctionRight WHERE FunctionName = ? AND ObjectNo = ?"),
                                         which);
            else if (query.RecordIsExistRs(QStringLiteral("t_FunctionRight"),
                                           QStringLiteral("FunctionName = ? AND ObjectNo = ?"), which))
                failure = pda.ExecuteSQL(QStringLiteral("UPDATE t_FunctionRight SET \"Right\" = '1' "
                                                        "WHERE FunctionName = ? AND ObjectNo = ?"),
                                         which);
            else
                failure = pda.ExecuteSQL(QStringLiteral("INSERT INTO t_FunctionRight (FunctionName, FunctionType, "
                                                        "ObjectNo, \"Right\") VALUES (?, NULL, ?, '1')"),
                                         which);
            // ExecuteSQL reports a failure as text. Turning it into an exception skips the
            // remaining flags and brings every flag failure to the one handler below.
            if (!failure.isEmpty())
                throw DbError(DbError::Other, kSource, failure);
        };
        writeFlag("Paper", AllowAddPaper);
        writeFlag("Examine", AllowAddExamine);
        writeFlag("Group", AllowAddGroup);
    } catch (const DbError &e) {
        modLanguage::ShowErrorMessage(kSource, e.source(), e.description(), int(e.number()));
        return false;
    }
    clsUserRightDetail detail;
    detail.setObjectNo(ownerNo);
    for (int type : {1, 2, 3, 4, 5}) {
        // A grid that was not read is passed over, so its stored rows stay untouched when only the
        // flags were loaded.
        if (!m_grids[type])
            continue;
        detail.setFunctionType(type);
        if (!detail.SaveUserRightDetail(*m_grids[type], pda, kind))
            return false;
    }
    return true;
}
