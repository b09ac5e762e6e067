/*
 * Reads question types, libraries and user groups through the shared connection and returns them
 * as plain lists. The constructor makes sure the connection is open and notes whether it had to
 * open it; the destructor uses that note to decide on closing. The read methods are independent of
 * each other and can be called in any order while the object lives. Each runs its own query, looks
 * the columns up by name once and then copies row by row, with kindOf() sorting the groups.
 */
#include "NavigationRows.h"

#include "DbError.h"
#include "RowSet.h"
#include "TextHelpers.h"
#include "clsConnection.h"
#include "clsQueryDataAccess.h"

namespace {

const QString kSource = QStringLiteral("NavigationRows");

// A null value comes back as an empty string, so a caller that must tell the two apart tests
// isNull() first.
QString text(const RowSet &rs, int row, int field)
{
    return TrimSpaces(rs.valueAt(row, field).toString());
}

} // namespace

NavigationRows::NavigationRows()
{
    clsConnection *c = g_Connection;
    if (!c)
        throw DbError(DbError::Other, kSource, QString());
    // Must be noted before OpenConnection(), after which an earlier opening and one made here look
    // the same.
    m_openedHere = !c->isOpen();
    const QString failure = c->OpenConnection();
    // The connection's state decides, not the returned text, which serves only as the error's
    // message. A throw here skips the destructor, so nothing is closed for a connection that never
    // opened.
    if (!c->isOpen())
        throw DbError(DbError::Unreachable, kSource, failure);
}

NavigationRows::~NavigationRows()
{
    // The connection stays open when it was open before: an operation of the caller holds it.
    if (m_openedHere && g_Connection)
        g_Connection->CloseUnlessInTransaction();
}

QList<NavigationRows::QuestionType> NavigationRows::questionTypes()
{
    clsQueryDataAccess data;
    const RowSet &rs = *data.QueryRecordEx(
        QStringLiteral("SELECT QuestionTypeNo, QuestionTypeName FROM t_QuestionType ORDER BY SysID"));
    const int no = rs.requireField(QStringLiteral("QuestionTypeNo"));
    const int name = rs.requireField(QStringLiteral("QuestionTypeName"));
    QList<QuestionType> types;
    types.reserve(rs.recordCount());
    for (int r = 0; r < rs.recordCount(); ++r)
        types.append({text(rs, r, no), text(rs, r, name)});
    return types;
}

QList<NavigationRows::Library> NavigationRows::libraries(bool byDepthOnly)
{
    clsQueryDataAccess data;
    const QString order = byDepthOnly ? QStringLiteral(" ORDER BY Level")
                                      : QStringLiteral(" ORDER BY Level, QuestionLibraryNo");
    const RowSet &rs = *data.QueryRecordEx(QStringLiteral("SELECT QuestionLibraryNo, QuestionLibraryName, Level, "
                                                          "ParentNode, ContainQuestionType FROM t_QuestionLibrary")
                                           + order);
    const int noField = rs.requireField(QStringLiteral("QuestionLibraryNo"));
    const int nameField = rs.requireField(QStringLiteral("QuestionLibraryName"));
    const int levelField = rs.requireField(QStringLiteral("Level"));
    const int parentField = rs.requireField(QStringLiteral("ParentNode"));
    const int typesField = rs.requireField(QStringLiteral("ContainQuestionType"));
    QList<Library> libraries;
    libraries.reserve(rs.recordCount());
    // The level is read with toInt(), which gives 0 for a null or non-numeric value. The list of
    // types skips text() and so keeps its blanks and commas.
    for (int r = 0; r < rs.recordCount(); ++r)
        libraries.append({text(rs, r, noField), text(rs, r, nameField), rs.valueAt(r, levelField).toInt(),
                          text(rs, r, parentField), rs.valueAt(r, typesField).toString()});
    return libraries;
}

// Only the first three characters of the code count, and the group number matters only for
// top-level codes. Number "001" with code "1001" gives BuiltIn, "005" with "1001" gives Grade, and
// "005" with "0100" gives Class. Code "110" returns false and leaves *kind untouched, so the
// caller must not read it then.
bool NavigationRows::kindOf(const QString &groupNo, const QString &kindCode, GroupKind *kind)
{
    QString code = kindCode;
    while (code.endsWith(QLatin1Char(' ')))
        code.chop(1);
    if (code.startsWith(QLatin1String("100")) || code.startsWith(QLatin1String("111"))
        || code.startsWith(QLatin1String("001"))) {
        const bool builtIn = groupNo == QLatin1String("001") || groupNo == QLatin1String("002");
        *kind = builtIn ? GroupKind::BuiltIn : GroupKind::Grade;
        return true;
    }
    if (code.startsWith(QLatin1String("010"))) {
        *kind = GroupKind::Class;
        return true;
    }
    return false;
}

QList<NavigationRows::Group> NavigationRows::groups()
{
    clsQueryDataAccess data;
    // Every group with its kind row (FunctionType 7, "GroupType"; ObjectNo "Group_" + GroupNo).
    // The kind row's columns are taken by name, so the flags column needs no quoting here.
    const RowSet &rs = *data.QueryRecordEx(QStringLiteral("SELECT g.GroupNo AS NavGroupNo, g.GroupName AS NavGroupName, "
                                                          "g.ParentNode AS NavParentNode, f.* FROM t_FunctionRight f "
                                                          "LEFT JOIN t_UserGroup g ON f.ObjectNo = 'Group_' || g.GroupNo "
                                                          "WHERE f.FunctionName = ? ORDER BY g.GroupNo"),
                                           {QStringLiteral("GroupType")});
    // The Nav names keep the group's columns apart from those that f.* brings in, so a lookup by
    // name cannot hit the wrong table's column.
    const int noField = rs.requireField(QStringLiteral("NavGroupNo"));
    const int nameField = rs.requireField(QStringLiteral("NavGroupName"));
    const int parentField = rs.requireField(QStringLiteral("NavParentNode"));
    const int typeField = rs.requireField(QStringLiteral("FunctionType"));
    const int rightField = rs.requireField(QStringLiteral("Right"));
    QList<Group> groups;
    for (int r = 0; r < rs.recordCount(); ++r) {
        // Compared as trimmed text, so the number 7 and a padded "7 " both match.
        if (TrimSpaces(rs.valueAt(r, typeField).toString()) != QLatin1String("7"))
            continue;
        // A kind row whose group is gone names no group: passed over.
        if (rs.valueAt(r, noField).isNull())
            continue;
        Group g;
        g.no = text(rs, r, noField);
        g.name = text(rs, r, nameField);
        if (!kindOf(g.no, rs.valueAt(r, rightField).toString(), &g.kind))
            continue;
        // The parent is copied for classes only; for grades and built-in groups it stays empty
        // even if the row holds one.
        if (g.kind == GroupKind::Class) {
            g.parent = text(rs, r, parentField);
            if (g.parent.isEmpty())
                continue;
        }
        groups.append(g);
    }
    return groups;
}
