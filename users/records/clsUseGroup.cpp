/*
 * Edits user groups as records whose data lies in several places: number, name, remark and grade
 * in t_UserGroup, the kind in a FunctionType 7 row of t_FunctionRight, the members of a class in
 * t_UserGroupRelation. Reading gathers these into the object, the checks test them, and
 * WriteFields writes kind, grade and members along with the record. WriteFields also remembers the
 * kind stored before, because afterSaveCommitted picks the node to rename or move in the
 * navigation tree by it. Deleting works in the same way: confirmDelete notes the node key while
 * the kind row still exists, beforeDelete clears the dependent rows, and afterDeleteCommitted
 * removes the node.
 */
#include "clsUseGroup.h"

#include "AppContext.h"
#include "DbError.h"
#include "MessageSource.h"
#include "NodeKey.h"
#include "NavigationUpkeep.h"
#include "Prompt.h"
#include "TextHelpers.h"
#include "clsConnection.h"
#include "DisconnectGuard.h"
#include "TransactionGuard.h"
#include "clsPersistentDataAccess.h"

#include <QSet>

namespace {

const QString kWindow = QStringLiteral("frmUserGroup");
// Goes along with each direct write and each DbError raised here, as the place the error came
// from.
const QString kSource = QStringLiteral("clsUseGroup");

// The rows of one read-only statement, read through a look-up object of its own that closes the
// connection again (unless a transaction runs on it).
QList<QVariantList> readRows(const QString &sql, const QVariantList &params)
{
    clsQueryDataAccess q;
    q.OpenConnection();
    QList<QVariantList> rows;
    try {
        RowSet *rs = q.QueryRecordEx(sql, params);
        // The values are copied into plain lists, so the result stays valid after the look-up
        // object, which is local, has gone.
        for (int r = 0; r < rs->recordCount(); ++r) {
            QVariantList row;
            for (int f = 0; f < rs->fieldCount(); ++f)
                row << rs->valueAt(r, f);
            rows << row;
        }
    } catch (...) {
        // A failing statement gives the connection back too, before the error travels on.
        q.Disconnection();
        throw;
    }
    q.Disconnection();
    return rows;
}

// No row and an empty value both come back as an empty text, so a caller that tests isEmpty treats
// them alike; a group without a kind row reads as an empty code.
QString firstText(const QString &sql, const QVariantList &params)
{
    const QList<QVariantList> rows = readRows(sql, params);
    return rows.isEmpty() || rows.first().isEmpty() ? QString() : NzText(rows.first().first());
}

bool anyRow(const QString &sql, const QVariantList &params)
{
    // Fetches whatever the statement returns and looks only at whether there was something, so it
    // suits narrow "SELECT 1" conditions.
    return !readRows(sql, params).isEmpty();
}

// Must give the same text as the 'Group_' || GroupNo of the SQL statements below; with a different
// prefix the kind rows would no longer be found.
QString objectNo(const QString &groupNo)
{
    return QStringLiteral("Group_") + groupNo;
}

// Turns a refused tree change into an error that names the node key. It is used after the commit,
// so throwing reports a tree that is out of step and does not undo the saved rows.
void upkeep(bool done, const QString &key)
{
    if (!done)
        throw DbError(DbError::Other, kSource,
                      MessageSource::text(QStringLiteral("frmUserGroup"), QStringLiteral("TreeNodeNotUpdated"))
                          .arg(key));
}

RecordBase::Definition groupDefinition()
{
    using T = RecordBase::Trim;
    RecordBase::Definition d;
    d.table = QStringLiteral("t_UserGroup");
    d.messageGroup = kWindow;
    d.orderBy = QStringLiteral("GroupNo");
    d.validationTitle = MessageSource::text(QStringLiteral("frmUserGroup"), QStringLiteral("SystemPromptCaption"));
    // Designated initializers have to follow the order in which the column type declares its
    // members; what is left out keeps its default.
    d.columns = {
        {.name = QStringLiteral("GroupNo"), .control = QStringLiteral("txtGroupNo"), .number = true,
         .trim = T::Trailing},
        {.name = QStringLiteral("GroupName"), .control = QStringLiteral("txtGroupName"), .editable = true,
         .trim = T::Trailing},
        {.name = QStringLiteral("Remark"), .control = QStringLiteral("txtRemark"), .editable = true, .trim = T::Both},
        // The grade of a class; written by WriteFields by the kind.
        {.name = QStringLiteral("ParentNode"), .control = QStringLiteral("txtGrade"), .trim = T::Both,
         .written = false},
    };
    return d;
}

} // namespace

// Each check returns a message key, or an empty text when the value passes. The lambdas hold this
// object's pointer and so must not outlive it.
clsUseGroup::clsUseGroup(QObject *parent) : RecordBase(groupDefinition(), parent)
{
    // The checks run in this order; ValidateData stops at the first that fails.
    setChecks({
        {QStringLiteral("GroupNo"), false, false, QString(), [this] { return checkGroupNo(); }},
        {QStringLiteral("GroupName"), false, false, QString(), [this] { return checkGroupName(); }},
        {QStringLiteral("ParentNode"), false, false, QString(), [this] { return checkGrade(); }},
    });
}

// ---------------------------------------------------------------- kinds and members

QString clsUseGroup::kindCode(int groupType)
{
    // Numbers other than 1 to 3 share the last code, so 0 or 9 is stored just like 4. Kind 1 is a
    // grade and kind 2 a class; the first three characters are what the SQL conditions and the
    // tree code compare.
    switch (groupType) {
    case 1:
        return QStringLiteral("100000000");
    case 2:
        return QStringLiteral("010000000");
    case 3:
        return QStringLiteral("001000000");
    default:
        return QStringLiteral("111000000");
    }
}

// Compares the whole code of nine characters, not only the first three. Everything unknown becomes
// 4, an empty code included, so a caller that must notice a missing kind row has to test for the
// empty text first.
int clsUseGroup::kindOfCode(const QString &code)
{
    const QString c = TrimSpaces(code);
    if (c == QLatin1String("100000000"))
        return 1;
    if (c == QLatin1String("010000000"))
        return 2;
    if (c == QLatin1String("001000000"))
        return 3;
    return 4;
}

// Extracts the user numbers from the shown member list, in its order. "s1--A|S1--B|s2--C|" splits
// into three entries and an empty rest; S1 repeats s1 when case is ignored, so the result is s1,
// s2.
QStringList clsUseGroup::memberNumbers(const QString &containStudent)
{
    // Splitting an empty text still yields one empty piece, so removeLast has something to remove
    // even for a class without members.
    QStringList pieces = containStudent.split(QLatin1Char('|'));
    pieces.removeLast();   // the text after the last "|" is no entry
    QStringList numbers;
    QSet<QString> seen;
    for (const QString &entry : pieces) {
        const QString no = TrimSpaces(entry.section(QStringLiteral("--"), 0, 0));
        if (no.isEmpty() || seen.contains(no.toLower()))
            continue;
        seen.insert(no.toLower());
        numbers << no;
    }
    return numbers;
}

// These two groups cannot be deleted at any level; DeleteRecord asks here before it goes on.
bool clsUseGroup::isBuiltIn(const QString &groupNo)
{
    const QString no = TrimSpaces(groupNo);
    return no == QLatin1String("001") || no == QLatin1String("002");
}

// Group 001 is left to level 1, and group 002 to levels 1 and 2. Every other group gives true
// whatever the level, so SaveRecord has to turn away other levels before it asks here.
bool clsUseGroup::mayModify(const QString &groupNo, int level)
{
    const QString no = TrimSpaces(groupNo);
    if (no == QLatin1String("001"))
        return level == 1;
    if (no == QLatin1String("002"))
        return level == 1 || level == 2;
    return true;
}

void clsUseGroup::setGroupType(const QString &type)
{
    bool ok = false;
    const int n = TrimSpaces(type).toInt(&ok);
    // Accepts only whole numbers of the 16-bit range; blank or non-numeric text fails the
    // conversion. The throw comes before the assignment, so the former kind stays.
    if (!ok || n < -32768 || n > 32767)
        throw DbError(DbError::Other, kSource, MessageSource::sharedText(QStringLiteral("GroupTypeMismatch")).arg(type));
    m_groupType = n;
}

// Sets the grade by its name and derives the number from it. Only groups stored with the grade
// code are searched, so a class of the same name is not taken; among several grades the first by
// GroupNo wins. An unknown or blank name leaves the number empty, which checkGrade then refuses
// for a class.
void clsUseGroup::setGradeName(const QString &name)
{
    m_gradeName = name;
    const QString wanted = TrimSpaces(name);
    QString grade;
    if (!wanted.isEmpty())
        grade = firstText(QStringLiteral("SELECT g.GroupNo FROM t_UserGroup g WHERE g.GroupName = ? AND EXISTS "
                                         "(SELECT 1 FROM t_FunctionRight f WHERE f.FunctionType = 7 "
                                         "AND f.ObjectNo = 'Group_' || g.GroupNo "
                                         "AND substr(COALESCE(f.\"Right\", ''), 1, 3) = '100') "
                                         "ORDER BY g.GroupNo"),
                          {wanted});
    setGrade(grade);
}

// The number in the current row of the record set, as opposed to GroupNo(), which holds the value
// being edited. Empty when the set is closed or stands on no row.
QString clsUseGroup::currentNumber() const
{
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return {};
    return NzText(rs->value(QStringLiteral("GroupNo")));
}

// Asks the database each time, so it gives the kind as stored at that moment and not m_groupType.
// Trailing blanks are cut from the number because they would otherwise end up inside the ObjectNo
// that is compared.
QString clsUseGroup::storedKindCode(const QString &groupNo) const
{
    return firstText(QStringLiteral("SELECT \"Right\" FROM t_FunctionRight WHERE FunctionType = 7 "
                                    "AND FunctionName = 'GroupType' AND ObjectNo = ?"),
                     {objectNo(TrimTrailingBlanks(groupNo))});
}

QString clsUseGroup::storedGradeName(const QString &gradeNo) const
{
    if (TrimSpaces(gradeNo).isEmpty())
        return {};
    return firstText(QStringLiteral("SELECT GroupName FROM t_UserGroup WHERE GroupNo = ?"), {TrimSpaces(gradeNo)});
}

// The rows come in no fixed order, so a comparison with them must not depend on position.
QStringList clsUseGroup::storedMembers(const QString &groupNo) const
{
    QStringList numbers;
    for (const QVariantList &row : readRows(QStringLiteral("SELECT UserNo FROM t_UserGroupRelation WHERE GroupNo = ?"),
                                            {groupNo}))
        numbers << NzText(row.value(0));
    return numbers;
}

// ---------------------------------------------------------------- reading

void clsUseGroup::ReadRecord()
{
    // A new record starts as a class without grade or members. DataIsChanged takes exactly this
    // state for untouched, so a different default has to be changed in both places.
    if (g_blnNewRecord) {
        RecordBase::ReadRecord();
        m_groupType = 2;
        m_gradeName.clear();
        m_containStudent.clear();
        return;
    }
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return;
    const QString no = currentNumber();
    const QString code = storedKindCode(no);
    const int kind = kindOfCode(code);
    // Members come only from the class read here, never from a group read before.
    m_containStudent.clear();
    QString gradeName;
    if (kind == 2) {
        gradeName = storedGradeName(NzText(rs->value(QStringLiteral("ParentNode"))));
        // The left join keeps a member whose user row does not exist; he appears with his number
        // and an empty name and is not lost at the next save.
        const QList<QVariantList> members = readRows(
            QStringLiteral("SELECT r.UserNo, u.UserName FROM t_UserGroupRelation r "
                           "LEFT JOIN t_User u ON u.UserNo = r.UserNo WHERE r.GroupNo = ? ORDER BY r.UserNo"),
            {no});
        // Each entry ends with "|", the last one too. memberNumbers drops what follows the last
        // bar, so without the closing bar the last member would vanish.
        for (const QVariantList &m : members)
            m_containStudent += NzText(m.value(0)) + QStringLiteral("--") + m.value(1).toString() + QLatin1Char('|');
    }
    // Kind and grade name are taken over only now, after the queries have succeeded, so a failing
    // query leaves both as they were.
    m_groupType = kind;
    m_gradeName = gradeName;
    RecordBase::ReadRecord();
    // Stands after the base read so that it has the last word on the grade: a group that is no
    // class shows none, whatever its ParentNode holds.
    if (kind != 2)
        setGrade(QString());
}

bool clsUseGroup::DataIsChanged() const
{
    // With no stored row to compare with, a new record counts as changed as soon as it differs
    // from the blank class that ReadRecord sets up.
    if (g_blnNewRecord) {
        if (!GroupNo().isEmpty() || !GroupName().isEmpty() || !Remark().isEmpty())
            return true;
        return !(m_containStudent.isEmpty() && Grade().isEmpty() && m_gradeName.isEmpty() && m_groupType == 2);
    }
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return false;
    if (GUID() != NzText(rs->value(QStringLiteral("GuId"))) || GroupNo() != NzText(rs->value(QStringLiteral("GroupNo")))
        || GroupName() != NzText(rs->value(QStringLiteral("GroupName")))
        || Remark() != NzText(rs->value(QStringLiteral("Remark"))))
        return true;
    const QString no = currentNumber();
    // The kind, the grade name and the members are compared with what the database holds now, so a
    // change made elsewhere since the reading also counts as a difference.
    if (kindOfCode(storedKindCode(no)) != m_groupType)
        return true;
    // Grade and members matter only for a class; for the other kinds the comparison ends here.
    if (m_groupType != 2)
        return false;
    const QString parent = NzText(rs->value(QStringLiteral("ParentNode")));
    if (TrimSpaces(m_gradeName) != storedGradeName(parent) || TrimSpaces(Grade()) != parent)
        return true;
    const QStringList stored = storedMembers(no);
    const QStringList shown = memberNumbers(m_containStudent);
    // With equal counts one direction is enough: memberNumbers yields no duplicates, so if each
    // shown number is stored, both lists hold the same members. Their order plays no part.
    if (stored.size() != shown.size())
        return true;
    for (const QString &n : shown)
        if (!stored.contains(n, Qt::CaseInsensitive))
            return true;
    return false;
}

// ---------------------------------------------------------------- checks

QString clsUseGroup::checkGroupNo()
{
    const QString no = TrimSpaces(GroupNo());
    // With automatic numbering a blank number is allowed to pass.
    if (!Autocoding() && no.isEmpty())
        return QStringLiteral("GroupNoIsEmpty");
    if (recordCount() <= 0)
        return {};
    QString condition = QStringLiteral("GroupNo = ?");
    QVariantList params{no};
    const QString current = currentNumber();
    // An existing group must not collide with itself. If 005 is renumbered to 006, the query looks
    // for 006 in rows other than 005; if the number stays 005, it finds nothing.
    if (!g_blnNewRecord && !current.isEmpty()) {
        condition += QStringLiteral(" AND GroupNo <> ?");
        params << current;
    }
    return anyRow(QStringLiteral("SELECT 1 FROM t_UserGroup WHERE ") + condition, params)
        ? QStringLiteral("GroupNoIsExist")
        : QString();
}

QString clsUseGroup::checkGroupName()
{
    const QString name = TrimSpaces(GroupName());
    if (name.isEmpty())
        return QStringLiteral("GroupNameIsEmpty");
    // Only the names of grades must be unique, since setGradeName finds a grade by its name.
    // Classes and the other kinds may share a name.
    if (recordCount() <= 0 || m_groupType != 1)
        return {};
    QString sql = QStringLiteral("SELECT 1 FROM t_UserGroup g WHERE g.GroupName = ? AND EXISTS "
                                 "(SELECT 1 FROM t_FunctionRight f WHERE f.FunctionType = 7 "
                                 "AND f.ObjectNo = 'Group_' || g.GroupNo "
                                 "AND substr(COALESCE(f.\"Right\", ''), 1, 3) = '100')");
    QVariantList params{name};
    if (!g_blnNewRecord) {
        sql += QStringLiteral(" AND g.GroupNo <> ?");
        params << TrimSpaces(GroupNo());
    }
    return anyRow(sql, params) ? QStringLiteral("GroupNameIsExist") : QString();
}

QString clsUseGroup::checkGrade()
{
    if (m_groupType != 2)
        return {};
    // A class needs both the grade's number and its name. A typed name that matches no grade also
    // ends here, because setGradeName left the number empty.
    const QString grade = TrimSpaces(Grade());
    // A class never names itself as its grade.
    if (grade.isEmpty() || TrimSpaces(m_gradeName).isEmpty()
        || (!g_blnNewRecord && grade.compare(currentNumber(), Qt::CaseInsensitive) == 0))
        return QStringLiteral("ClassGradeIsEmpty");
    return {};
}

// ---------------------------------------------------------------- saving

bool clsUseGroup::SaveRecord()
{
    // Only levels 1 and 2 may save at all. This test must stay ahead of mayModify, which lets
    // every level through for ordinary groups.
    const int level = g_CurrentUserLevel;
    if (level != 1 && level != 2) {
        Prompt::critical(MessageSource::text(QStringLiteral("frmUserGroup"), QStringLiteral("NoRightSaveGroup")),
                         MessageSource::sharedText(QStringLiteral("InformationFormCaption")));
        return false;
    }
    // Judged by the stored number, not the edited one, so typing a different number does not
    // change the answer.
    if (!g_blnNewRecord && !mayModify(currentNumber(), level)) {
        Prompt::critical(MessageSource::text(QStringLiteral("frmUserGroup"), QStringLiteral("NoRightModify")),
                         MessageSource::sharedText(QStringLiteral("CriticalFormCaption")));
        return false;
    }
    return RecordBase::SaveRecord();
}

void clsUseGroup::WriteFields()
{
    // The base writes first, and the number is then taken from the written field, so the kind and
    // member rows carry the number that the record really gets, even if GroupNo was left blank for
    // automatic numbering.
    RecordBase::WriteFields();
    const QString no = NzText(m_persistent.GetFieldValueByName(QStringLiteral("GroupNo")));
    const QString code = kindCode(m_groupType);
    const QString object = objectNo(no);

    // The stored kind, before this save changes it: the tree follows the change after the commit.
    const QString oldCode = storedKindCode(no);
    m_oldKind = TrimSpaces(oldCode).left(3);
    // 0 marks a group without a kind row, which kindOfCode alone would report as 4.
    const int oldKind = oldCode.isEmpty() ? 0 : kindOfCode(oldCode);

    // A grade that still has classes cannot become a class itself, or their ParentNode would point
    // to a class. The throw comes before the kind row is touched.
    if (m_groupType == 2 && oldKind == 1
        && anyRow(QStringLiteral("SELECT 1 FROM t_UserGroup WHERE ParentNode = ?"), {no}))
        throw DbError(DbError::Other, kSource,
                      MessageSource::text(QStringLiteral("frmUserGroup"), QStringLiteral("GradeHasClassCannotChange")));

    // The kind row may be missing even for an existing group, so its presence decides between
    // update and insert. The parameters are positional: the update takes the code first, the
    // insert the object first.
    if (anyRow(QStringLiteral("SELECT 1 FROM t_FunctionRight WHERE FunctionType = 7 AND FunctionName = 'GroupType' "
                              "AND ObjectNo = ?"),
               {object}))
        g_Connection->exec(QStringLiteral("UPDATE t_FunctionRight SET \"Right\" = ? WHERE FunctionType = 7 "
                                          "AND FunctionName = 'GroupType' AND ObjectNo = ?"),
                           {code, object}, kSource);
    else
        g_Connection->exec(QStringLiteral("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") "
                                          "VALUES ('GroupType', 7, ?, ?)"),
                           {object, code}, kSource);

    if (m_groupType == 2) {
        m_persistent.SetFieldValue(QStringLiteral("ParentNode"), TrimSpaces(Grade()));
        const QStringList members = memberNumbers(m_containStudent);
        // A student who joined another group since the list was shown is not taken. Each student's
        // user row is locked first (in one order, so two saves never wait on each other), so a
        // workstation that puts the same student into another group at the same moment finishes
        // before the check reads, and the check sees its row.
        QStringList lockOrder = members;
        // Sorts a copy, so the members are still checked and inserted in the order of the list.
        lockOrder.sort(Qt::CaseInsensitive);
        for (const QString &user : lockOrder)
            g_Connection->exec(QStringLiteral("UPDATE t_User SET UserNo = UserNo WHERE UserNo = ?"), {user}, kSource);
        // Rows of this group are left out of the query, so a student who is already in the class
        // passes. The first student found elsewhere ends the save with his number in the message.
        for (const QString &user : members) {
            const QString other = firstText(QStringLiteral("SELECT GroupNo FROM t_UserGroupRelation "
                                                           "WHERE UserNo = ? AND GroupNo <> ?"),
                                            {user, no});
            if (!other.isEmpty())
                throw DbError(DbError::Other, kSource,
                              MessageSource::text(QStringLiteral("frmUserGroup"), QStringLiteral("StudentInAnotherGroup"))
                                  .arg(user));
        }
        // The membership is replaced as a whole: students taken off the list disappear with the
        // delete, and an empty list leaves a class without members.
        g_Connection->exec(QStringLiteral("DELETE FROM t_UserGroupRelation WHERE GroupNo = ?"), {no}, kSource);
        for (const QString &user : members)
            g_Connection->exec(QStringLiteral("INSERT INTO t_UserGroupRelation (UserNo, GroupNo) VALUES (?, ?)"),
                               {user, no}, kSource);
    } else if (m_groupType == 1) {
        // A grade has neither a parent nor members, so what is left from an earlier time as a
        // class is cleared. Kinds 3 and 4 enter neither branch; their ParentNode and member rows
        // stay as they are.
        m_persistent.SetFieldValue(QStringLiteral("ParentNode"), QString());
        g_Connection->exec(QStringLiteral("DELETE FROM t_UserGroupRelation WHERE GroupNo = ?"), {no}, kSource);
    }
}

void clsUseGroup::afterSaveCommitted(bool inserted)
{
    const QString no = GroupNo();
    const QString name = GroupName();
    // Read from the saved row, so it is the parent that was actually stored; it is empty for a
    // grade.
    const QString parent = TrimSpaces(NzText(rowSet()->value(QStringLiteral("ParentNode"))));
    const QString kind = QStringLiteral("UserGroup");
    const QString gradeKey = NodeKey::group(NodeKey::Kind::Grade, no).text();
    const QString classKey = NodeKey::group(NodeKey::Kind::Class, no).text();
    const QString parentKey = NodeKey::group(NodeKey::Kind::Grade, parent).text();
    const QString root = QStringLiteral("Root_UserGroup_1");
    // A new group has no node yet: a grade goes directly below the root, otherwise the node goes
    // below that of its grade.
    if (inserted) {
        if (m_groupType == 1)
            upkeep(NavigationUpkeep::AddNavigationNode(kind, root, gradeKey, name), gradeKey);
        else
            upkeep(NavigationUpkeep::AddNavigationNode(kind, parentKey, classKey, name), classKey);
        return;
    }
    // These two kinds only have their text renewed; their node is not moved. A group that had no
    // kind row matches none of the branches and leaves the tree alone.
    if (m_oldKind == QLatin1String("001") || m_oldKind == QLatin1String("111")) {
        const QString key = NodeKey::group(NodeKey::Kind::UserGroup, no).text();
        upkeep(NavigationUpkeep::SetNavigationNodeText(kind, key, name), key);
    } else if (m_oldKind == QLatin1String("010")) {
        // The text is set first, under the old key, because the move may replace that key. A class
        // that stays a class is moved as well, with the key unchanged, so that a new grade takes
        // effect; one turned into a grade goes to the root under its grade key.
        upkeep(NavigationUpkeep::SetNavigationNodeText(kind, classKey, name), classKey);
        if (m_groupType == 2)
            upkeep(NavigationUpkeep::MoveNavigationNode(kind, parentKey, classKey, classKey), classKey);
        else
            upkeep(NavigationUpkeep::MoveNavigationNode(kind, root, classKey, gradeKey), classKey);
    } else if (m_oldKind == QLatin1String("100")) {
        upkeep(NavigationUpkeep::SetNavigationNodeText(kind, gradeKey, name), gradeKey);
        // A grade that stays a grade keeps its place below the root, so it needs only the new
        // text.
        if (m_groupType != 1)
            upkeep(NavigationUpkeep::MoveNavigationNode(kind, parentKey, gradeKey, classKey), gradeKey);
    }
}

// ---------------------------------------------------------------- deleting

bool clsUseGroup::DeleteRecord()
{
    if (recordCount() <= 0 || currentNumber().isEmpty())
        return false;
    const int level = g_CurrentUserLevel;
    if (level != 1 && level != 2) {
        Prompt::critical(MessageSource::text(QStringLiteral("frmUserGroup"), QStringLiteral("NoRightDeleteGroup")),
                         MessageSource::sharedText(QStringLiteral("InformationFormCaption")));
        return false;
    }
    if (isBuiltIn(currentNumber())) {
        Prompt::critical(MessageSource::text(QStringLiteral("frmUserGroup"), QStringLiteral("NoRightDelete")),
                         MessageSource::sharedText(QStringLiteral("CriticalFormCaption")));
        return false;
    }
    if (!RecordBase::DeleteRecord())
        return false;
    // After a deletion the last remaining record becomes the current one; an empty set has no row
    // to move to.
    RowSet *rs = rowSet();
    if (rs->recordCount() > 0)
        rs->moveLast();
    return true;
}

bool clsUseGroup::confirmDelete()
{
    const QString no = currentNumber();
    try {
        // A grade is kept as long as a group names it as its ParentNode, because deleting it would
        // leave those classes without a parent.
        if (anyRow(QStringLiteral("SELECT 1 FROM t_UserGroup WHERE ParentNode = ?"), {no})) {
            Prompt::critical(MessageSource::text(QStringLiteral("frmUserGroup"), QStringLiteral("GradeHasClass")),
                             MessageSource::text(QStringLiteral("frmUserGroup"), QStringLiteral("SystemPromptCaption")));
            return false;
        }
        const QString question = MessageSource::text(QStringLiteral("frmUserGroup"), QStringLiteral("DeleteRecord"));
        if (Prompt::message(question,
                            MessageSource::text(QStringLiteral("frmUserGroup"), QStringLiteral("DeleteCaption")),
                            Prompt::Icon::Question, Prompt::Yes | Prompt::No)
            != Prompt::Yes)
            return false;
        // The key must be built here, because beforeDelete removes the kind row. Read later, the
        // code would be empty and a grade would be taken for a class.
        m_deletedNodeKey =
            NodeKey::group(storedKindCode(no).left(3) == QLatin1String("100") ? NodeKey::Kind::Grade : NodeKey::Kind::Class, no)
                .text();
    } catch (const DbError &e) {
        // An error while asking is shown and counts as a refusal, so nothing is deleted when the
        // look-ups fail.
        showError(e.description());
        return false;
    }
    return true;
}

void clsUseGroup::beforeDelete()
{
    const QString no = currentNumber();
    // The kind row, the allow-add rows and the rights rows of the group, never a user's rows.
    g_Connection->exec(QStringLiteral("DELETE FROM t_FunctionRight WHERE ObjectNo = ?"), {objectNo(no)}, kSource);
    // Only the memberships go, not the users; students who were in no other group appear again in
    // FillAllStudentListBox.
    g_Connection->exec(QStringLiteral("DELETE FROM t_UserGroupRelation WHERE GroupNo = ?"), {no}, kSource);
}

// Depends on the key kept by confirmDelete, since the group's rows are gone by now. The result is
// not passed through upkeep, so a false does not raise an error here.
void clsUseGroup::afterDeleteCommitted()
{
    // A node that is not in the tree is passed over.
    NavigationUpkeep::RemoveNavigationNode(m_deletedNodeKey);
}

// ---------------------------------------------------------------- look-ups

QString clsUseGroup::GroupNameOf(const QString &groupNo)
{
    return QueryFieldValue(QStringLiteral("t_UserGroup"), QStringLiteral("GroupNo = ?"), QStringLiteral("GroupName"),
                           {groupNo.trimmed()});
}

// Returns the name as stored, so a non-empty result tells that some group has this name.
QString clsUseGroup::GroupNameNamed(const QString &groupName)
{
    return QueryFieldValue(QStringLiteral("t_UserGroup"), QStringLiteral("GroupName = ?"), QStringLiteral("GroupName"),
                           {groupName.trimmed()});
}

// Searches groups of every kind, unlike setGradeName, which accepts only grades.
QString clsUseGroup::GroupNoNamed(const QString &groupName)
{
    return QueryFieldValue(QStringLiteral("t_UserGroup"), QStringLiteral("GroupName = ?"), QStringLiteral("GroupNo"),
                           {groupName.trimmed()});
}

QString clsUseGroup::NumberPrefix()
{
    return QueryFieldValue(QStringLiteral("t_Sequence"), QStringLiteral("TableName = ?"), QStringLiteral("BeforeCode"),
                           {QStringLiteral("t_UserGroup")});
}

// Fetches a single value through its own look-up object and closes the connection on both ways
// out. The values in params fill the "?" of the condition in their order.
QString clsUseGroup::QueryFieldValue(const QString &table, const QString &condition, const QString &field,
                                     const QVariantList &params)
{
    clsQueryDataAccess q;
    q.OpenConnection();
    QVariant v;
    try {
        v = q.QueryFieldValue(table, condition, field, params);
    } catch (...) {
        q.Disconnection();
        throw;
    }
    q.Disconnection();
    return NzText(v);
}

// Lists the users who can still be put into a class: those with a type row that begins with
// neither 100 nor 010 and with no membership in any group. A user without a type row is left out,
// while one whose Right is Null counts as a student. The items have the "number--name" form of the
// member list, without the closing bar.
QStringList clsUseGroup::FillAllStudentListBox()
{
    QStringList items;
    const QList<QVariantList> rows = readRows(
        QStringLiteral("SELECT u.UserNo, u.UserName FROM t_User u WHERE EXISTS "
                       "(SELECT 1 FROM t_FunctionRight f WHERE f.FunctionType = 6 AND f.ObjectNo = 'User_' || u.UserNo "
                       "AND substr(COALESCE(f.\"Right\", ''), 1, 3) <> '100' "
                       "AND substr(COALESCE(f.\"Right\", ''), 1, 3) <> '010') "
                       "AND NOT EXISTS (SELECT 1 FROM t_UserGroupRelation r WHERE r.UserNo = u.UserNo) "
                       "ORDER BY u.UserNo"),
        {});
    for (const QVariantList &r : rows)
        items << NzText(r.value(0)) + QStringLiteral("--") + r.value(1).toString();
    return items;
}

// Tells whether groups name the current one as their ParentNode. A new record cannot have such
// groups yet, so no query is made.
bool clsUseGroup::HaveGroupRelation()
{
    if (g_blnNewRecord || recordCount() <= 0)
        return false;
    return anyRow(QStringLiteral("SELECT 1 FROM t_UserGroup WHERE ParentNode = ?"), {currentNumber()});
}

// Tells whether the current group has members, again by its stored number and not by the one being
// edited.
bool clsUseGroup::HaveUserRelation()
{
    if (g_blnNewRecord || recordCount() <= 0)
        return false;
    return anyRow(QStringLiteral("SELECT 1 FROM t_UserGroupRelation WHERE GroupNo = ?"), {currentNumber()});
}

// The flags exist twice, in m_rights and as fields of this object. Reading copies them outwards,
// SaveGroupRight copies them back.
void clsUseGroup::ReadAllowAddFlags()
{
    m_rights.ReadAllowAddFlags(clsUserRightDetail::GroupObject, GroupNo());
    AllowAddPaper = m_rights.AllowAddPaper;
    AllowAddGroup = m_rights.AllowAddGroup;
    AllowAddExamine = m_rights.AllowAddExamine;
}

bool clsUseGroup::GetGroupRight()
{
    try {
        // Errors are shown here and reported as false, not passed on; one without a description
        // stays silent. The flags are copied only after a successful read, so a failure leaves
        // them unchanged.
        m_rights.Read(clsUserRightDetail::GroupObject, GroupNo());
        AllowAddPaper = m_rights.AllowAddPaper;
        AllowAddGroup = m_rights.AllowAddGroup;
        AllowAddExamine = m_rights.AllowAddExamine;
        return true;
    } catch (const DbError &e) {
        if (!e.description().isEmpty())
            Prompt::critical(e.description(), e.source());
        return false;
    }
}

bool clsUseGroup::SaveGroupRight()
{
    // Without the first grid or a group number there is nothing to write, and the method ends
    // without a message.
    if (!m_rights.grid(1) || GroupNo().isEmpty())
        return false;
    // The fields must be handed back before Write, or it would work with the flags as last read
    // and not as edited.
    m_rights.AllowAddPaper = AllowAddPaper;
    m_rights.AllowAddGroup = AllowAddGroup;
    m_rights.AllowAddExamine = AllowAddExamine;
    try {
        clsPersistentDataAccess pda;
        pda.OpenConnection();
        // The order of the two guards matters: they are destroyed in reverse, so an uncommitted
        // transaction is rolled back while the connection is still open, and only then is it
        // closed.
        DisconnectGuard close(pda);
        TransactionGuard tx(pda);
        if (!m_rights.Write(pda, clsUserRightDetail::GroupObject, GroupNo()))
            return false;   // shown by the writer; the guard rolls back
        tx.commit();
        return true;
    } catch (const DbError &e) {
        Prompt::critical(e.description(), g_AppTitle);
        return false;
    }
}
