/*
 * Keeps the tree of question libraries stored in t_QuestionLibrary: loading, validating, saving,
 * moving and deleting a library. Each row holds its parent, its depth and the library at the top
 * of its branch; setParentNode works out these three together, the checks test them, and
 * WriteFields stores them in final form. When a save changes depth or branch, beforeCommit carries
 * the change to every library below, and afterSaveCommitted then brings the navigation tree into
 * line. Deleting is refused while a library has child libraries or questions, a test made before
 * the user is asked and repeated in beforeDelete.
 */
#include "clsQuestionLibrary.h"

#include "AppContext.h"
#include "Clock.h"
#include "DbError.h"
#include "NodeKey.h"
#include "DisconnectGuard.h"
#include "LibraryTypes.h"
#include "MessageSource.h"
#include "NavigationUpkeep.h"
#include "QuestionBankSchema.h"
#include "Prompt.h"
#include "SqlDialect.h"
#include "TextHelpers.h"
#include "clsConnection.h"

#include <QHash>
#include <QSet>

namespace {

const QString kTable = QStringLiteral("t_QuestionLibrary");
const QString kGroup = QStringLiteral("frmQuestionLibrary");
// BuilderName is not a column of the table but comes from this subselect on t_User. That is why
// its column definition below is marked as not written.
const QString kListFields = QStringLiteral("*,(Select LoginName from t_User where UserNo=Builder) as BuilderName");
const QString kRootKey = QStringLiteral("Root_Library_1");

// A blank parent and "0" mean the same thing, a library with no library above it. Code that
// compares or stores a parent has to treat both alike; WriteFields settles on "0".
bool isTopLevel(const QString &parent)
{
    const QString p = TrimSpaces(parent);
    return p.isEmpty() || p == QLatin1String("0");
}

QString libraryKey(const QString &no, int level)
{
    return NodeKey::library(no, level).text();
}

QString typeKey(const QString &no, int type, int level)
{
    return NodeKey::questionType(no, QString::number(type), level).text();
}

int levelOf(const QVariant &v)
{
    return CInt(Val(NzText(v)));
}

// The time part is set to midnight, so a new library's BuildDate carries the date alone.
QString today()
{
    return DateTimeText(QDateTime(Clock::now().date(), QTime(0, 0)));
}

// Whether the table exists in this database (question tables may be missing in an old one).
bool tableExists(clsQueryDataAccess &q, const QString &table)
{
    const SqlDialect &d = g_Connection->dialect();
    return q.RecordIsExistRsEx(d.tableExistsStatement(), {d.tableKey(table)});
}

// Whether a known question table has a question of the library (table from LibraryTypes only).
bool questionsIn(clsQueryDataAccess &q, const QString &table, const QString &libraryNo)
{
    // A blank table name or a missing table counts as having no questions, so an older database
    // does not fail here.
    if (table.isEmpty() || !tableExists(q, table))
        return false;
    // The table name is put into the text because a placeholder can stand only for a value, not
    // for a table. Callers must therefore pass names that have gone through
    // LibraryTypes::knownTable, never free text.
    return q.RecordIsExistRsEx(QStringLiteral("SELECT 1 FROM %1 WHERE ParentNode = ? LIMIT 1").arg(table), {libraryNo});
}

QString childrenRefusal()
{
    return MessageSource::text(kGroup, QStringLiteral("LibraryHasChildren"));
}

QString questionsRefusal()
{
    return MessageSource::text(kGroup, QStringLiteral("LibraryHasQuestions"));
}

} // namespace

// The definition is built by a lambda that runs before the base class is constructed. The check
// lambdas only capture this at that point; they call member functions, so they must not run until
// construction is complete. Level and RootNode are not marked editable because they follow from
// the chosen parent.
clsQuestionLibrary::clsQuestionLibrary(QObject *parent)
    : RecordBase(
          [this] {
              using K = RecordBase::Kind;
              using T = RecordBase::Trim;
              RecordBase::Definition d;
              d.table = kTable;
              d.messageGroup = kGroup;
              d.orderBy = QStringLiteral("QuestionLibraryNo");
              d.columns = {
                  {.name = QStringLiteral("QuestionLibraryNo"), .control = QStringLiteral("txtLibraryNo"),
                   .number = true, .trim = T::Trailing},
                  {.name = QStringLiteral("QuestionLibraryName"), .control = QStringLiteral("txtLibraryName"),
                   .editable = true, .trim = T::Trailing},
                  {.name = QStringLiteral("Builder"), .control = QStringLiteral("txtBuilder"), .editable = true,
                   .trim = T::Trailing},
                  {.name = QStringLiteral("BuildDate"), .kind = K::DateTime,
                   .control = QStringLiteral("dtpBuildDate"), .editable = true},
                  {.name = QStringLiteral("Level"), .kind = K::SmallInt, .control = QStringLiteral("txtLevel")},
                  {.name = QStringLiteral("ContainQuestionType"), .control = QStringLiteral("lvwQuestionType"),
                   .editable = true, .trim = T::Trailing},
                  {.name = QStringLiteral("ParentNode"), .control = QStringLiteral("txtParentNode"),
                   .editable = true, .trim = T::Trailing},
                  {.name = QStringLiteral("RootNode"), .control = QStringLiteral("txtRootNode"), .trim = T::Trailing},
                  {.name = QStringLiteral("Remark"), .control = QStringLiteral("txtRemark"), .editable = true,
                   .trim = T::Both},
                  {.name = QStringLiteral("BuilderName"), .control = QStringLiteral("txtBuilder"),
                   .trim = T::Trailing, .written = false},
              };
              // Checked in this order, stopping at the first failure.
              const QString parentNode = QStringLiteral("ParentNode");
              const QString builder = QStringLiteral("BuilderName");
              // The order matters beyond which message comes first. The text in the parent box is
              // tested before the parent resolved from it, and the self check must precede
              // subtreeCheck, whose first step would also match the library itself and report it
              // as a descendant. The empty-builder check likewise comes before the lookup in
              // builderCheck.
              d.checks = {
                  {.column = parentNode, .custom = [this] { return parentBoxCheck(); }},
                  {.column = QStringLiteral("QuestionLibraryName"), .required = true},
                  {.column = parentNode, .custom = [this] { return parentCheck(); }},
                  {.column = parentNode, .custom = [this] {
                       const QString p = TrimSpaces(ParentNode());
                       const QString own = TrimSpaces(libraryNo());
                       return !isTopLevel(p) && !own.isEmpty() && SameText(p, own) ? QStringLiteral("ParentNodeIsSelf")
                                                                                   : QString();
                   }},
                  {.column = parentNode, .custom = [this] { return subtreeCheck(); }},
                  {.column = builder,
                   .custom = [this] {
                       return TrimSpaces(BuilderName()).isEmpty() ? QStringLiteral("BuilderIsEmpty") : QString();
                   }},
                  {.column = builder, .custom = [this] { return builderCheck(); }},
              };
              d.validationTitle = MessageSource::sharedText(QStringLiteral("CriticalFormCaption"));
              return d;
          }(),
          parent)
{
}

// ---------------------------------------------------------------- the list

RowSet *clsQuestionLibrary::DataSource()
{
    return RecordBase::DataSource(kTable, kListFields, QString(), QString(), QString());
}

bool clsQuestionLibrary::DataState() const
{
    return rowSet()->isOpen();
}

// ---------------------------------------------------------------- values

void clsQuestionLibrary::setBuilderName(const QString &loginName)
{
    setValue(QStringLiteral("BuilderName"), loginName);
    QString no;
    if (!TrimSpaces(loginName).isEmpty()) {
        m_query.OpenConnection();
        DisconnectGuard close(m_query);
        if (const auto v = m_query.lookupFieldValueEx(QStringLiteral("SELECT UserNo FROM t_User WHERE LoginName = ?"),
                                                      QStringLiteral("UserNo"), {TrimSpaces(loginName)}))
            no = NzText(*v);
    }
    setValue(QStringLiteral("Builder"), no);
}

// Accepts either a user number or a login name and returns the login name as stored. The number is
// tried first, so text that is one user's number and another's login name resolves to the first
// user. Blank or unknown text gives an empty string.
QString clsQuestionLibrary::resolveBuilder(const QString &text)
{
    const QString t = TrimSpaces(text);
    if (t.isEmpty())
        return {};
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    const QString login = QStringLiteral("LoginName");
    if (const auto v = m_query.lookupFieldValueEx(QStringLiteral("SELECT LoginName FROM t_User WHERE UserNo = ?"), login, {t}))
        return NzText(*v);
    if (const auto v = m_query.lookupFieldValueEx(QStringLiteral("SELECT LoginName FROM t_User WHERE LoginName = ?"), login, {t}))
        return NzText(*v);
    return {};
}

// Looks up a parent by number first and by name only if that fails to give exactly one row. With a
// library numbered 12 and another named "12", the text "12" therefore means the first. Opens no
// connection itself, so the caller must have done so. When nothing fits, found is not set.
clsQuestionLibrary::Parent clsQuestionLibrary::findParent(const QString &text)
{
    Parent p;
    const QString t = TrimSpaces(text);
    if (t.isEmpty())
        return p;
    const QString select = QStringLiteral("SELECT QuestionLibraryNo, Level, RootNode FROM t_QuestionLibrary WHERE ");
    RowSet *rs = m_query.QueryRecordEx(select + QStringLiteral("QuestionLibraryNo = ?"), {t});
    // A name counts only when it names one library.
    if (rs->recordCount() != 1) {
        rs = m_query.QueryRecordEx(select + QStringLiteral("QuestionLibraryName = ?"), {t});
        if (rs->recordCount() != 1)
            return p;
    }
    rs->moveFirst();
    p.no = NzText(rs->value(QStringLiteral("QuestionLibraryNo")));
    p.level = levelOf(rs->value(QStringLiteral("Level")));
    p.root = NzText(rs->value(QStringLiteral("RootNode")));
    p.found = !p.no.isEmpty();
    return p;
}

// Turns the text for a parent into ParentNode, Level and RootNode, which must always change
// together. Text that names no single library is stored as the ParentNodeIsNotExist marker, which
// parentCheck reports and WriteFields refuses to save.
void clsQuestionLibrary::setParentNode(const QString &text)
{
    const QString t = TrimSpaces(text);
    Parent p;
    QString root;
    QString rootName;
    {
        m_query.OpenConnection();
        DisconnectGuard close(m_query);
        p = findParent(t);
        if (p.found && p.level + 1 > 1) {
            // Top libraries are at level 2, so a library at level 3 has a top library as its
            // parent and takes that parent's number as root. Deeper ones inherit the root: under
            // library 5 at level 2 a child gets level 3 and root 5, and a child of that one gets
            // level 4 and again root 5.
            root = p.level + 1 == 3 ? p.no : p.root;
            if (const auto v = m_query.lookupFieldValueEx(
                    QStringLiteral("SELECT QuestionLibraryName FROM t_QuestionLibrary WHERE QuestionLibraryNo = ?"),
                    QStringLiteral("QuestionLibraryName"), {root}))
                rootName = NzText(*v);
        }
    }
    if (p.found && p.level + 1 > 1) {
        setValue(QStringLiteral("ParentNode"), p.no);
        setValue(QStringLiteral("Level"), p.level + 1);
        setValue(QStringLiteral("RootNode"), root);
    } else {
        // Both cases get level 2 and an empty root; only the parent value tells a deliberate top
        // library ("0") from text that could not be resolved. WriteFields later fills in a top
        // library's own number as its root.
        setValue(QStringLiteral("ParentNode"), isTopLevel(t) ? QStringLiteral("0") : ParentNodeIsNotExist);
        setValue(QStringLiteral("Level"), 2);
        setValue(QStringLiteral("RootNode"), QString());
    }
    m_rootNodeName = rootName;
}

// Returns an empty string both for a blank number and for one that no library has, so callers
// cannot tell the two apart.
QString clsQuestionLibrary::libraryName(const QString &no)
{
    if (TrimSpaces(no).isEmpty())
        return {};
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    const auto v = m_query.lookupFieldValueEx(
        QStringLiteral("SELECT QuestionLibraryName FROM t_QuestionLibrary WHERE QuestionLibraryNo = ?"),
        QStringLiteral("QuestionLibraryName"), {TrimSpaces(no)});
    return v ? NzText(*v) : QString();
}

// ---------------------------------------------------------------- reading

void clsQuestionLibrary::ReadRecord()
{
    RecordBase::ReadRecord();
    if (g_blnNewRecord) {
        setValue(QStringLiteral("Builder"), g_CurrentUserNo);
        setValue(QStringLiteral("BuilderName"), g_CurrentLoginName);
        setValue(QStringLiteral("BuildDate"), today());
        // The proposed parent as it stands; the window resolves it through setParentNode.
        setValue(QStringLiteral("ParentNode"), m_autoParentNode);
        m_rootNodeName.clear();
        return;
    }
    // The root's name is looked up only when the list stands on a row; otherwise the previous name
    // is kept.
    RowSet *rs = rowSet();
    if (rs->isOpen() && rs->currentRow() >= 0)
        m_rootNodeName = libraryName(RootNode());
}

// A new record is compared with the defaults from ReadRecord, an existing one with the current row
// of the list. With no current row there is nothing to compare and the answer is false.
bool clsQuestionLibrary::DataIsChanged() const
{
    // Values are brought to one form before comparing, so a difference in notation alone is no
    // change: a blank parent equals "0", and type lists are parsed and formatted again on both
    // sides.
    const auto parentOf = [](const QString &p) { return isTopLevel(p) ? QStringLiteral("0") : TrimSpaces(p); };
    const auto typesOf = [](const QString &list) { return LibraryTypes::format(LibraryTypes::parse(list)); };
    if (g_blnNewRecord) {
        return !TrimSpaces(libraryNo()).isEmpty() || !TrimSpaces(LibraryName()).isEmpty()
            || DateTimeFromText(BuildDate()).date() != Clock::now().date()
            || !LibraryTypes::parse(ContainQuestionType()).isEmpty() || !Remark().isEmpty()
            || TrimSpaces(BuilderName()) != TrimSpaces(g_CurrentLoginName)
            || parentOf(ParentNode()) != parentOf(m_autoParentNode);
    }
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return false;
    const auto stored = [rs](const char *column) { return NzText(rs->value(QString::fromLatin1(column))); };
    return TrimSpaces(libraryNo()) != stored("QuestionLibraryNo")
        || TrimSpaces(LibraryName()) != stored("QuestionLibraryName") || TrimSpaces(Builder()) != stored("Builder")
        || TrimSpaces(BuildDate()) != stored("BuildDate")
        || typesOf(ContainQuestionType()) != typesOf(stored("ContainQuestionType"))
        || parentOf(ParentNode()) != parentOf(stored("ParentNode")) || Remark() != stored("Remark");
}

// ---------------------------------------------------------------- checks

QString clsQuestionLibrary::parentBoxCheck()
{
    const QString t = TrimSpaces(m_parentBoxText);
    if (t.isEmpty())
        return {};
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    const bool known = m_query.RecordIsExistRsEx(
        QStringLiteral("SELECT 1 FROM t_QuestionLibrary WHERE QuestionLibraryName = ? OR QuestionLibraryNo = ?"), {t, t});
    return known ? QString() : QStringLiteral("QuestionLibraryNameIsNotExist");
}

// Tests the resolved parent rather than the box text. It asks the table again even for a number
// found earlier, since that library may have been deleted in the meantime.
QString clsQuestionLibrary::parentCheck()
{
    const QString p = TrimSpaces(ParentNode());
    if (isTopLevel(p))
        return {};
    if (p == ParentNodeIsNotExist)
        return QStringLiteral("QuestionLibraryNameIsNotExist");
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    return m_query.RecordIsExistRsEx(QStringLiteral("SELECT 1 FROM t_QuestionLibrary WHERE QuestionLibraryNo = ?"), {p})
        ? QString()
        : QStringLiteral("QuestionLibraryNameIsNotExist");
}

// Keeps the tree free of loops when an existing library is moved. If A holds B and B holds C,
// placing A under C walks C, B, A and meets A itself, so the move is rejected. A new record has
// nothing below it and is passed at once.
QString clsQuestionLibrary::subtreeCheck()
{
    const QString own = TrimSpaces(libraryNo());
    QString current = TrimSpaces(ParentNode());
    if (g_blnNewRecord || own.isEmpty() || isTopLevel(current))
        return {};
    // Up the parents of the proposed parent: meeting the library itself means a move under its own
    // subtree.
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    // Remembers the libraries already visited, so the walk ends even if stored parent links form a
    // ring that does not include this library.
    QSet<QString> seen;
    while (!isTopLevel(current) && !seen.contains(current.toLower())) {
        if (SameText(current, own))
            return QStringLiteral("ParentNodeIsDescendant");
        seen.insert(current.toLower());
        const auto v = m_query.lookupFieldValueEx(
            QStringLiteral("SELECT ParentNode FROM t_QuestionLibrary WHERE QuestionLibraryNo = ?"),
            QStringLiteral("ParentNode"), {current});
        if (!v)
            break;
        current = NzText(*v);
    }
    return {};
}

QString clsQuestionLibrary::builderCheck()
{
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    return m_query.RecordIsExistRsEx(QStringLiteral("SELECT 1 FROM t_User WHERE LoginName = ?"), {TrimSpaces(BuilderName())})
        ? QString()
        : QStringLiteral("BuilderIsNotExist");
}

// Returns the message key for a blank or already used number, or an empty string. The search for a
// duplicate is made only when the list is open and has rows.
QString clsQuestionLibrary::CheckLibraryNo()
{
    if (TrimSpaces(libraryNo()).isEmpty())
        return QStringLiteral("LibraryNoIsEmpty");
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->recordCount() == 0)
        return {};
    try {
        return valueTaken(QStringLiteral("QuestionLibraryNo")) ? QStringLiteral("LibraryNoIsExist") : QString();
    } catch (const std::exception &e) {
        if (const QString d = describe(e); !d.isEmpty())
            showError(d);
    }
    return {};
}

// ---------------------------------------------------------------- writing

std::optional<QString> clsQuestionLibrary::numberMask() const
{
    // Without a mask of the window's the numbering row's own BeforeCode applies.
    if (AutocodingFormat().isEmpty())
        return std::nullopt;
    return AutocodingFormat();
}

void clsQuestionLibrary::WriteFields()
{
    RowSet *rs = rowSet();
    // The old level and root must be taken before the base class writes the fields, because
    // afterwards the row holds the new values. beforeCommit compares against them to see whether
    // the libraries below need changing.
    if (!g_blnNewRecord) {
        m_oldLevel = levelOf(rs->value(QStringLiteral("Level")));
        m_oldRoot = NzText(rs->value(QStringLiteral("RootNode")));
    }
    const QString parent = isTopLevel(ParentNode()) ? QStringLiteral("0") : TrimSpaces(ParentNode());
    // Thrown before any field is written, so the unresolved marker cannot reach the table even if
    // the checks were not run.
    if (parent == ParentNodeIsNotExist)
        throw DbError(DbError::Other, QStringLiteral("clsQuestionLibrary.WriteFields"),
                      MessageSource::text(kGroup, QStringLiteral("QuestionLibraryNameIsNotExist")));
    RecordBase::WriteFields();
    // These values are set after the base class has written the fields, so that they are the ones
    // that stand. A top library, or a level below 2, becomes level 2; the type list is stored in
    // its formatted form.
    const int level = parent == QLatin1String("0") || Level() < 2 ? 2 : Level();
    m_persistent.SetFieldValue(QStringLiteral("Level"), level);
    m_persistent.SetFieldValue(QStringLiteral("ContainQuestionType"),
                               LibraryTypes::format(LibraryTypes::parse(ContainQuestionType())));
    m_persistent.SetFieldValue(QStringLiteral("ParentNode"), parent);
    // A top library is its own root. Its number is read from the row rather than from the edited
    // value, after the base class has written the row.
    m_persistent.SetFieldValue(QStringLiteral("RootNode"), parent == QLatin1String("0")
                                                               ? NzText(rs->value(QStringLiteral("QuestionLibraryNo")))
                                                               : RootNode());
}

// A new library has nothing below it. For an existing one the libraries below depend only on its
// level and root, so a save that leaves both as they were, such as a change of name, skips the
// walk through the tree.
void clsQuestionLibrary::beforeCommit(bool inserting)
{
    if (inserting)
        return;
    RowSet *rs = rowSet();
    if (levelOf(rs->value(QStringLiteral("Level"))) != m_oldLevel
        || !SameText(NzText(rs->value(QStringLiteral("RootNode"))), m_oldRoot))
        updateDescendants();
}

// Goes down the tree one level at a time from the saved library and gives every library below it a
// new level and the common root. The parent links are left alone, since only the top of the moved
// branch gets a new parent.
void clsQuestionLibrary::updateDescendants()
{
    RowSet *rs = rowSet();
    const QString own = NzText(rs->value(QStringLiteral("QuestionLibraryNo")));
    const int level = levelOf(rs->value(QStringLiteral("Level")));
    const QString root = level == 2 ? own : NzText(rs->value(QStringLiteral("RootNode")));

    // The whole table is read once and grouped by parent, which spares a query for each library
    // visited. Keys are lower-cased so that numbers differing only in case still link up.
    QMultiHash<QString, QString> children;
    {
        RowSet *all = m_query.QueryRecordEx(QStringLiteral("SELECT QuestionLibraryNo, ParentNode FROM t_QuestionLibrary"));
        const int noField = all->requireField(QStringLiteral("QuestionLibraryNo"));
        const int parentField = all->requireField(QStringLiteral("ParentNode"));
        for (int r = 0; r < all->recordCount(); ++r)
            children.insert(NzText(all->valueAt(r, parentField)).toLower(), NzText(all->valueAt(r, noField)));
    }
    // Holds each library already handled, starting with the moved one, so a ring in the stored
    // links cannot keep the loop running or update a library twice.
    QSet<QString> seen{own.toLower()};
    QList<QString> level_nodes{own};
    for (int depth = 1; !level_nodes.isEmpty(); ++depth) {
        QList<QString> next;
        for (const QString &node : std::as_const(level_nodes)) {
            for (const QString &child : children.values(node.toLower())) {
                if (seen.contains(child.toLower()))
                    continue;
                seen.insert(child.toLower());
                next.append(child);
                // depth counts the steps below the moved library. If that one is now at level 3,
                // its children get 4 and their children 5, all with the same root.
                const QString failure = m_persistent.ExecuteSQL(
                    QStringLiteral("UPDATE t_QuestionLibrary SET Level = ?, RootNode = ? WHERE QuestionLibraryNo = ?"),
                    {level + depth, root, child});
                // A failed update is raised as an exception, so the remaining libraries are not
                // updated as if nothing had happened.
                if (!failure.isEmpty())
                    throw DbError(DbError::ConnectionLost, QStringLiteral("clsQuestionLibrary.ModifyRecord"), failure);
            }
        }
        level_nodes = next;
    }
    // The set always contains the moved library itself, so more than one entry means at least one
    // library below it was rewritten. afterSaveCommitted uses this to decide whether to reload the
    // list.
    m_descendantsMoved = seen.size() > 1;
}

// Brings the edited values, the list and the navigation tree into line with the stored row. The
// steps build on each other: node keys need the stored level, and the type nodes need the
// library's node to be in place under its new key.
void clsQuestionLibrary::afterSaveCommitted(bool inserted)
{
    RowSet *rs = rowSet();
    const QString own = libraryNo();
    // The values as they were stored.
    setValue(QStringLiteral("Level"), levelOf(rs->value(QStringLiteral("Level"))));
    setValue(QStringLiteral("ParentNode"), NzText(rs->value(QStringLiteral("ParentNode"))));
    setValue(QStringLiteral("RootNode"), NzText(rs->value(QStringLiteral("RootNode"))));
    setValue(QStringLiteral("ContainQuestionType"), NzText(rs->value(QStringLiteral("ContainQuestionType"))));
    const int level = Level();
    const int oldLevel = inserted ? level : m_oldLevel;

    // Rows below a moved library changed in the table: the list reads them again.
    if (m_descendantsMoved) {
        m_descendantsMoved = false;
        RecordBase::DataSource(kTable, kListFields, QString(), QStringLiteral("QuestionLibraryNo"), own);
    }

    // Node keys contain the level, so the parent's key is built with one level less: a library at
    // level 3 looks for its parent's key at level 2. Top libraries hang under the fixed root key.
    const QString parentKey = isTopLevel(ParentNode()) ? kRootKey : libraryKey(ParentNode(), level - 1);
    const QString key = libraryKey(own, level);
    if (inserted) {
        NavigationUpkeep::AddNavigationNode(QStringLiteral("library"), parentKey, key, LibraryName());
    } else {
        const QString oldKey = libraryKey(own, oldLevel);
        // The text is changed while the node still has its old key; the move then gives it the new
        // one. In the reverse order the old key would no longer find it.
        NavigationUpkeep::SetNavigationNodeText(QStringLiteral("Library"), oldKey, LibraryName());
        NavigationUpkeep::MoveNavigationNode(QStringLiteral("Library"), parentKey, oldKey, key);
    }
    refreshTypeNodes(oldLevel);
    m_rootNodeName = libraryName(RootNode());
}

// Rebuilds the question type nodes under the library by removing those of every built-in type and
// adding back the ones it now contains, so a type that was taken off the list disappears.
void clsQuestionLibrary::refreshTypeNodes(int oldLevel)
{
    // Never reports: a node that cannot be removed or added is passed over.
    try {
        const QString own = libraryNo();
        const int level = Level();
        for (const BuiltInQuestionType &t : builtInQuestionTypes()) {
            // Type nodes sit one level below their library. After a move from level 2 to 3 their
            // keys are removed at level 3 and also at level 4, and then added at level 4. When the
            // level is unchanged, one removal covers both.
            NavigationUpkeep::RemoveNavigationNode(typeKey(own, t.no, oldLevel + 1));
            if (oldLevel != level)
                NavigationUpkeep::RemoveNavigationNode(typeKey(own, t.no, level + 1));
        }
        const QList<int> types = LibraryTypes::parse(ContainQuestionType());
        if (types.isEmpty())
            return;
        QHash<int, QString> names;
        {
            m_query.OpenConnection();
            DisconnectGuard close(m_query);
            RowSet *rs = m_query.QueryRecordEx(QStringLiteral("SELECT QuestionTypeNo, QuestionTypeName FROM t_QuestionType"));
            const int noField = rs->requireField(QStringLiteral("QuestionTypeNo"));
            const int nameField = rs->requireField(QStringLiteral("QuestionTypeName"));
            for (int r = 0; r < rs->recordCount(); ++r)
                names.insert(LibraryTypes::typeOfItem(NzText(rs->valueAt(r, noField))), NzText(rs->valueAt(r, nameField)));
        }
        // A type that has no row in t_QuestionType still gets a node, but with empty text, as
        // value() returns an empty string for a missing entry.
        for (int t : types)
            NavigationUpkeep::AddNavigationNode(QStringLiteral("QuestionType"), libraryKey(own, level),
                                                typeKey(own, t, level + 1), names.value(t));
    } catch (const std::exception &) {
    }
}

// ---------------------------------------------------------------- deleting

QString clsQuestionLibrary::deleteRefusal(const QString &no)
{
    if (m_query.RecordIsExistRsEx(QStringLiteral("SELECT 1 FROM t_QuestionLibrary WHERE ParentNode = ? LIMIT 1"), {no}))
        return childrenRefusal();
    for (const BuiltInQuestionType &t : builtInQuestionTypes())
        if (questionsIn(m_query, LibraryTypes::knownTable(t.table), no))
            return questionsRefusal();
    return {};
}

bool clsQuestionLibrary::hasQuestions(const QString &no)
{
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    for (const BuiltInQuestionType &t : builtInQuestionTypes())
        if (questionsIn(m_query, LibraryTypes::knownTable(t.table), TrimSpaces(no)))
            return true;
    return false;
}

bool clsQuestionLibrary::DeleteRecord()
{
    if (!canStart())
        return false;
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return false;
    const QString no = NzText(rs->value(QStringLiteral("QuestionLibraryNo")));
    QString refusal;
    // The check has its own block, so its guard goes out of scope before any message is shown or
    // the actual delete begins.
    try {
        m_query.OpenConnection();
        DisconnectGuard close(m_query);
        refusal = deleteRefusal(no);
    } catch (const std::exception &e) {
        showError(describe(e));
        return false;
    }
    if (!refusal.isEmpty()) {
        Prompt::message(refusal, MessageSource::sharedText(QStringLiteral("CriticalFormCaption")),
                        Prompt::Icon::Warning, Prompt::Ok);
        return false;
    }
    // The key must be built now, because number and level come from the row that is about to be
    // deleted. afterDeleteCommitted uses it to remove the node.
    m_deleteKey = libraryKey(no, levelOf(rs->value(QStringLiteral("Level"))));
    return RecordBase::DeleteRecord();
}

// Only an explicit Yes counts as consent; any other result of the prompt is a no.
bool clsQuestionLibrary::confirmDelete()
{
    const QString question = MessageSource::text(kGroup, QStringLiteral("DeleteRecord"));
    const QString title = MessageSource::text(kGroup, QStringLiteral("DeleteRecordCaption"));
    return Prompt::message(question, title, Prompt::Icon::Question, Prompt::Yes | Prompt::No) == Prompt::Yes;
}

void clsQuestionLibrary::beforeDelete()
{
    // Asked again inside the delete's transaction: another workstation may have added a child or
    // a question since.
    const QString refusal = deleteRefusal(NzText(rowSet()->value(QStringLiteral("QuestionLibraryNo"))));
    if (!refusal.isEmpty())
        throw DbError(DbError::Other, QStringLiteral("clsQuestionLibrary.DeleteRecord"), refusal);
}

// Runs after the row is gone, so it relies on the key saved by DeleteRecord. The list then moves
// to its last row, unless the deleted library was the only one.
void clsQuestionLibrary::afterDeleteCommitted()
{
    NavigationUpkeep::RemoveNavigationNode(m_deleteKey);
    RowSet *rs = rowSet();
    if (rs->recordCount() > 0)
        rs->moveLast();
}

// ---------------------------------------------------------------- question types

QList<clsQuestionLibrary::TypeItem> clsQuestionLibrary::FillQuestionType()
{
    QList<TypeItem> items;
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    RowSet *rs = m_query.QueryRecordEx(QStringLiteral("Select QuestionTypeNo,QuestionTypeName from t_QuestionType ORder By SysID"));
    const int noField = rs->requireField(QStringLiteral("QuestionTypeNo"));
    const int nameField = rs->requireField(QStringLiteral("QuestionTypeName"));
    const QString contained = ContainQuestionType();
    for (int r = 0; r < rs->recordCount(); ++r) {
        const int no = LibraryTypes::typeOfItem(NzText(rs->valueAt(r, noField)));
        // Rows whose number does not yield a type are left out.
        if (no == 0)
            continue;
        items.append({no, NzText(rs->valueAt(r, nameField)), LibraryTypes::holdsType(contained, no)});
    }
    return items;
}

// Takes the table name from t_QuestionType but passes it through knownTable before it is used in a
// query. An unknown type, a library without a number or a type without a row all give false.
bool clsQuestionLibrary::IsQuestionTypeHasQuestion(int typeNo)
{
    if (!LibraryTypes::isKnownType(typeNo) || TrimSpaces(libraryNo()).isEmpty())
        return false;
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    const auto table = m_query.lookupFieldValueEx(QStringLiteral("SELECT TableName FROM t_QuestionType WHERE QuestionTypeNo = ?"),
                                                  QStringLiteral("TableName"), {QString::number(typeNo)});
    if (!table)
        return false;
    return questionsIn(m_query, LibraryTypes::knownTable(NzText(*table)), TrimSpaces(libraryNo()));
}

// Uses a query object of its own instead of m_query. Sorting by level puts a parent ahead of its
// children, so a caller can build the tree in one pass. Rows with a blank or null parent are left
// out; top libraries stay in because they are saved with "0".
QList<clsQuestionLibrary::LibraryNode> clsQuestionLibrary::GetLibraryName()
{
    QList<LibraryNode> nodes;
    clsQueryDataAccess q;
    q.OpenConnection();
    DisconnectGuard close(q);
    RowSet *rs = q.QueryRecordEx(QStringLiteral("SELECT QuestionLibraryNo, QuestionLibraryName, Level, ParentNode "
                                                "FROM t_QuestionLibrary WHERE ParentNode <> '' ORDER BY Level, QuestionLibraryNo"));
    const int noField = rs->requireField(QStringLiteral("QuestionLibraryNo"));
    const int nameField = rs->requireField(QStringLiteral("QuestionLibraryName"));
    const int levelField = rs->requireField(QStringLiteral("Level"));
    const int parentField = rs->requireField(QStringLiteral("ParentNode"));
    nodes.reserve(rs->recordCount());
    for (int r = 0; r < rs->recordCount(); ++r)
        nodes.append({NzText(rs->valueAt(r, noField)), NzText(rs->valueAt(r, nameField)), NzText(rs->valueAt(r, parentField)),
                      levelOf(rs->valueAt(r, levelField))});
    return nodes;
}
