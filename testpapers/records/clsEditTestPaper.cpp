/*
 * Loads one stored test paper, lets its header and question list be edited in memory, and writes
 * both back in one transaction. The question list and the candidate list are filled by column
 * position, and their Valid and NewQuestion cells tell the save whether a row is to be updated,
 * deleted, inserted or passed over. Candidates come from the library tree, so GetLibrary goes
 * before GetQuestion, and SaveQuestion then moves the ticked ones into the question list.
 * GetDefaultScore supplies the type order that becomes each row's OrderIndex and the score table
 * that SetScore reads. Savetestpaper locks the paper's row first, repeats the examined test under
 * that lock, and leaves the header row as it was if a step throws.
 */
#include "clsEditTestPaper.h"
#include "NodeKey.h"

#include "AppContext.h"
#include "Clock.h"
#include "DbError.h"
#include "DisconnectGuard.h"
#include "LibraryTree.h"
#include "LibraryTypes.h"
#include "MessageSource.h"
#include "PaperHeaderTable.h"
#include "PaperReadScope.h"
#include "Prompt.h"
#include "RowLock.h"
#include "RowSet.h"
#include "TextHelpers.h"
#include "TransactionGuard.h"
#include "clsConnection.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace {

const QString kWindow = QStringLiteral("frmEditTestPaper");
const QString kSource = QStringLiteral("clsEditTestPaper");
const QString kArrow = QStringLiteral("→");
// Statements bind at most this many values, well inside what both engines take.
constexpr int kChunk = 400;

// The header columns an examined paper keeps as they are (its validity times stay editable).
const QStringList kLockedColumns = {QStringLiteral("TestPaperType"), QStringLiteral("TestPaperName"),
                                    QStringLiteral("Degree"),        QStringLiteral("TatolScore"),
                                    QStringLiteral("PassScore"),     QStringLiteral("Remark")};

// Starts from the shared paper header definition and puts this window's own columns in its place.
// The kind and trim given here also decide how changedLockedColumns compares a typed value with
// the stored one, so changing either changes what counts as an edit of an examined paper.
RecordBase::Definition headerDefinition()
{
    using K = RecordBase::Kind;
    using T = RecordBase::Trim;
    RecordBase::Definition d = paperHeaderDefinition(kWindow);
    // These names match the columns GetTestPaperMain selects, GUID aside; a column added here has
    // to be added to that SELECT as well.
    d.columns = {
        {.name = QStringLiteral("TestPaperNo"), .number = true, .trim = T::Trailing},
        {.name = QStringLiteral("TestPaperName"), .control = QStringLiteral("txtTestPaperName"), .editable = true,
         .trim = T::Trailing},
        {.name = QStringLiteral("ValidTime"), .editable = true},
        {.name = QStringLiteral("InvalidTime"), .editable = true},
        {.name = QStringLiteral("PassScore"), .kind = K::Int, .control = QStringLiteral("tdbnbPassNumeric"),
         .editable = true},
        {.name = QStringLiteral("TatolScore"), .kind = K::Int, .control = QStringLiteral("tdbnbTatol"),
         .editable = true},
        {.name = QStringLiteral("Degree"), .kind = K::SmallInt, .control = QStringLiteral("cboDegree"),
         .editable = true},
        {.name = QStringLiteral("BuildDate")},
        {.name = QStringLiteral("Builder"), .trim = T::Trailing},
        {.name = QStringLiteral("Remark"), .control = QStringLiteral("txtRemark"), .editable = true},
        {.name = QStringLiteral("TestPaperType"), .control = QStringLiteral("cboTestPaperType"), .editable = true,
         .trim = T::Trailing},
    };
    return d;
}

// Fields of the question list and of the candidate list, in order.
enum DetailField { dPath, dNo, dMain, dTypeName, dScore, dParent, dValid, dText, dNew, dRemark, dTypeNo, dMainNo, dCount };
// The enumerators serve as column positions, so they must keep the order of the fields in
// openCandidates, just as DetailField must keep that of openDetail. The closing cCount is 10 and
// sizes a row; a new field goes before it.
enum CandidateField { cParent, cMain, cLibrary, cText, cTypeName, cScore, cValid, cNo, cTypeNo, cMainNo, cCount };

// Builds a row set from memory instead of a query: it drops the old contents, declares the fields,
// then takes over the rows. A row must hold one value per field in the same order, because the
// callers read and write cells by number.
void openFabricated(RowSet *rs, const QList<QPair<const char *, QMetaType::Type>> &fields,
                    std::vector<QVector<QVariant>> &&rows)
{
    // Closing comes first so that the fields appended below start at position 0 rather than behind
    // those of an earlier load.
    rs->close();
    for (const auto &f : fields)
        rs->appendField(QString::fromLatin1(f.first), QMetaType(f.second));
    rs->replaceRows(std::move(rows));
}

// Field order here is the order of DetailField: QuestionNo, for example, is second and dNo is 1.
// Moving one without the other would put values under the wrong names.
void openDetail(RowSet *rs, std::vector<QVector<QVariant>> &&rows)
{
    openFabricated(rs,
                   {{"QuestionPath", QMetaType::QString},
                    {"QuestionNo", QMetaType::QString},
                    {"MainLibraryName", QMetaType::QString},
                    {"QuestionTypeName", QMetaType::QString},
                    {"Score", QMetaType::Double},
                    {"ParentNode", QMetaType::QString},
                    {"Valid", QMetaType::Int},
                    {"QuestionText", QMetaType::QString},
                    {"NewQuestion", QMetaType::Int},
                    {"remark", QMetaType::QString},
                    {"QuestionTypeNo", QMetaType::QString},
                    {"QuestionLibraryNo", QMetaType::QString}},
                   std::move(rows));
}

// Field order here is the order of CandidateField. It differs from the question list, where
// QuestionNo stands at 1 and not at 7, so a position from one list must not be used on the other.
void openCandidates(RowSet *rs, std::vector<QVector<QVariant>> &&rows)
{
    openFabricated(rs,
                   {{"ParentNode", QMetaType::QString},
                    {"MainLibraryName", QMetaType::QString},
                    {"QuestionLibraryName", QMetaType::QString},
                    {"QuestionText", QMetaType::QString},
                    {"QuestionTypeName", QMetaType::QString},
                    {"Score", QMetaType::Double},
                    {"Valid", QMetaType::Int},
                    {"QuestionNo", QMetaType::QString},
                    {"QuestionTypeNo", QMetaType::QString},
                    {"QuestionLibraryNo", QMetaType::QString}},
                   std::move(rows));
}

// A row counts as kept unless its Valid reads as the number 0.
bool kept(const QVariant &valid)
{
    return Val(NzText(valid)) != 0;
}

// The text a list shows for a question: its text, or the picture note when a picture stands for it.
QString shownText(const QVariant &text, const QVariant &picture, const QString &pictureNote)
{
    return NzText(picture).isEmpty() ? NzText(text) : pictureNote;
}

// The identity of a question within a paper: number, parent node and type together. Parts are
// trimmed and lowered so that padding or case does not make two rows of one; " Q7", "L3" and "T1"
// give "q7|l3|t1". Duplicate checks compare these strings, so both sides have to be built here.
QString rowKey(const QString &questionNo, const QString &parentNode, const QString &typeNo)
{
    return questionNo.trimmed().toLower() + QLatin1Char('|') + parentNode.trimmed().toLower() + QLatin1Char('|')
        + typeNo.trimmed().toLower();
}

// Placeholders for an IN list: 3 gives "?,?,?". A count of 0 gives an empty text and so an empty
// IN list; the callers' chunk loops do not run for an empty list.
QString marks(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QLatin1Char(','));
}

// Reads (QuestionNo -> text, picture) of the given questions of one question table.
QHash<QString, QPair<QVariant, QVariant>> readQuestionTexts(const QString &table, const QStringList &numbers)
{
    // Reads in chunks, so 900 numbers take three statements of 400, 400 and 100. Result keys are
    // lowered, and a lookup has to lower its number too. A number with no row is simply absent
    // from the result, which callers must allow for.
    QHash<QString, QPair<QVariant, QVariant>> result;
    for (qsizetype from = 0; from < numbers.size(); from += kChunk) {
        const QStringList part = numbers.mid(from, kChunk);
        QVariantList params;
        for (const QString &n : part)
            params << n;
        // A table name cannot be bound as a value, so it is put into the statement's text; the
        // numbers themselves are bound.
        QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT QuestionNo, QuestionText, QuestionPicture FROM %1 "
                                                        "WHERE QuestionNo IN (%2)")
                                             .arg(table, marks(part.size())),
                                         params, kSource);
        while (q.next())
            result.insert(NzText(q.value(0)).toLower(), {q.value(1), q.value(2)});
    }
    return result;
}

} // namespace

// Every question type, read once per operation: by number and by name (the first of a name wins).
struct clsEditTestPaper::Types {
    // The table passes through LibraryTypes::knownTable in load and may be empty; users of it test
    // for that before building a statement with it.
    struct Type {
        QString no, name, table, defaultScore;
    };
    QHash<QString, Type> byNo, byName;

    void load()
    {
        // The order by SysID settles which row counts as the first when two types share a number
        // or a name.
        QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT QuestionTypeNo, QuestionTypeName, TableName, DefaultScore "
                                                        "FROM t_QuestionType ORDER BY SysID"),
                                         {}, kSource);
        while (q.next()) {
            Type t{NzText(q.value(0)), NzText(q.value(1)), LibraryTypes::knownTable(NzText(q.value(2))),
                   NzText(q.value(3))};
            if (!byNo.contains(t.no.toLower()))
                byNo.insert(t.no.toLower(), t);
            if (!byName.contains(t.name.toLower()))
                byName.insert(t.name.toLower(), t);
        }
    }
    // Returns null for an unknown number. The pointer leads into the hash, so it holds only while
    // this Types object lives and load is not run again.
    const Type *number(const QString &no) const
    {
        auto it = byNo.constFind(no.trimmed().toLower());
        return it == byNo.constEnd() ? nullptr : &it.value();
    }
    // Used by writeDetail as the fallback for a row that carries a type name but no number; the
    // result has the same lifetime as that of number().
    const Type *named(const QString &name) const
    {
        auto it = byName.constFind(NzText(name).toLower());
        return it == byName.constEnd() ? nullptr : &it.value();
    }
};

clsEditTestPaper::clsEditTestPaper(QObject *parent)
    : RecordBase(headerDefinition(), parent),
      m_detail(std::make_unique<clsPersistentDataAccess>()),
      m_candidates(std::make_unique<clsPersistentDataAccess>()),
      m_scores(std::make_unique<clsPersistentDataAccess>())
{
    // An edit made in the question grid (a score, a tick) is a change of the list.
    connect(m_detail->DataSource(), &RowSet::rowChanged, this, [this] {
        // Loading the list and followCopy write to it with m_quiet set, so those writes do not
        // count as edits.
        if (!m_quiet)
            m_listChanged = true;
    });
}

clsEditTestPaper::~clsEditTestPaper() = default;

RowSet *clsEditTestPaper::detailList() const { return m_detail->DataSource(); }
RowSet *clsEditTestPaper::candidateList() const { return m_candidates->DataSource(); }
RowSet *clsEditTestPaper::scoreTable() const { return m_scores->DataSource(); }

QString clsEditTestPaper::paperMessage(const QString &key) const
{
    return MessageSource::text(kWindow, key);
}

// ---------------------------------------------------------------- loading

bool clsEditTestPaper::IsExamined()
{
    // A paper is examined once t_Examine holds a row with its number. The answer can be out of
    // date by the time of the save, which is why Savetestpaper asks again under the paper's lock.
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    return m_query.RecordIsExistRs(QStringLiteral("t_Examine"), QStringLiteral("TestPaperNo = ?"), {m_testPaperNo});
}

// Reads the header row of m_testPaperNo. It returns false when the set did not open or has no
// current row, and then ReadRecord is not run, so the record's values are not taken from this
// load.
bool clsEditTestPaper::GetTestPaperMain()
{
    RecordBase::DataSource(QStringLiteral("t_TestPaper"),
                           QStringLiteral("GUID, TestPaperNo, TestPaperName, ValidTime, InvalidTime, PassScore, "
                                          "TatolScore, Degree, BuildDate, Builder, Remark, TestPaperType"),
                           QStringLiteral("TestPaperNo = ?"), QString(), QString(), {m_testPaperNo});
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return false;
    // The row came from the database, so the record is marked as not new before its fields are
    // read.
    g_blnNewRecord = false;
    ReadRecord();
    return true;
}

// Rebuilds the question list from the stored rows in three steps: the detail rows, then the
// question texts and library names in batches, then the finished rows joined in memory. The count
// and total are counted afresh on the way, and unsaved edits of the old list are lost.
RowSet *clsEditTestPaper::GetTestPaperDetail()
{
    m_questionCount = 0;
    m_questionTotal = 0;
    const bool wasQuiet = std::exchange(m_quiet, true);
    // Puts back the earlier value rather than false, so a caller that had already set m_quiet
    // stays quiet after this returns or throws.
    struct Restore {
        bool &flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{m_quiet, wasQuiet};

    // The score stands last, so the braces that fill this struct below take column 5, then 6, then
    // 4 of the query. Reordering the members would shift the values.
    struct Stored {
        QString path, no, typeNo, mainNo, remark, parent;
        double score = 0;
    };
    std::vector<Stored> stored;
    std::vector<QVector<QVariant>> rows;
    {
        PaperReadScope scope(kSource);
        Types types;
        types.load();
        {
            // The rows are copied out and this query ends with its block before the statements for
            // texts and names run. The order puts the types by their stored place and sorts
            // questions by number within it.
            QSqlQuery q = g_Connection->exec(
                QStringLiteral("SELECT QuestionPath, QuestionNo, QuestionTypeNo, QuestionLibraryNo, Score, remark, ParentNode "
                               "FROM t_TestPaperDetail WHERE TestPaperNo = ? ORDER BY OrderIndex, QuestionNo"),
                {m_testPaperNo}, kSource);
            while (q.next())
                stored.push_back({NzText(q.value(0)), NzText(q.value(1)), NzText(q.value(2)), NzText(q.value(3)),
                                  NzText(q.value(5)), NzText(q.value(6)), Val(NzText(q.value(4)))});
        }
        // The questions' texts, one statement per question table; the main libraries' names.
        QHash<QString, QStringList> numbersByTable;
        QStringList libraries;
        for (const Stored &s : stored) {
            // A row whose type is unknown or has no table asks for no text here; it still appears
            // in the list, with an empty text.
            if (const auto *t = types.number(s.typeNo); t && !t->table.isEmpty())
                numbersByTable[t->table].append(s.no);
            // Each library is asked for once, whatever the case or padding of its number in the
            // detail rows.
            if (!libraries.contains(s.mainNo.trimmed(), Qt::CaseInsensitive))
                libraries.append(s.mainNo.trimmed());
        }
        // Keyed by table first and question number second, so that equal numbers in two question
        // tables do not take each other's text.
        QHash<QString, QHash<QString, QPair<QVariant, QVariant>>> texts;
        for (auto it = numbersByTable.constBegin(); it != numbersByTable.constEnd(); ++it)
            texts.insert(it.key(), readQuestionTexts(it.key(), it.value()));
        QHash<QString, QString> libraryNames;
        for (qsizetype from = 0; from < libraries.size(); from += kChunk) {
            const QStringList part = libraries.mid(from, kChunk);
            QVariantList params;
            for (const QString &l : part)
                params << l;
            QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT QuestionLibraryNo, QuestionLibraryName FROM "
                                                            "t_QuestionLibrary WHERE QuestionLibraryNo IN (%1)")
                                                 .arg(marks(part.size())),
                                             params, kSource);
            while (q.next())
                libraryNames.insert(NzText(q.value(0)).toLower(), NzText(q.value(1)));
        }

        const QString pictureNote = MessageSource::sharedText(QStringLiteral("QuestionHasPicture"));
        rows.reserve(stored.size());
        for (const Stored &s : stored) {
            const auto *t = types.number(s.typeNo);
            QString text;
            if (t) {
                const auto &table = texts.value(t->table);
                const auto found = table.constFind(s.no.toLower());
                if (found != table.constEnd())
                    text = shownText(found->first, found->second, pictureNote);
            }
            QVector<QVariant> r(dCount);
            r[dPath] = s.path;
            r[dNo] = s.no;
            // A library number that was not found gives an empty name; the number itself is kept
            // in dMainNo.
            r[dMain] = libraryNames.value(s.mainNo.trimmed().toLower());
            r[dTypeName] = t ? t->name : QString();
            r[dScore] = s.score;
            r[dParent] = s.parent;
            // Valid 1 with NewQuestion 0 marks a stored row that is kept, which writeDetail
            // updates. Setting Valid to 0 later turns it into a delete.
            r[dValid] = 1;
            r[dText] = text;
            r[dNew] = 0;
            r[dRemark] = s.remark;
            // With an unknown type the stored number is carried on, since writeDetail needs it to
            // find the row again.
            r[dTypeNo] = t ? t->no : s.typeNo;
            r[dMainNo] = s.mainNo;
            rows.push_back(std::move(r));
            ++m_questionCount;
            m_questionTotal = float(double(m_questionTotal) + s.score);
        }
    }
    // This still runs with m_quiet set, as the guard gives the old value back only on return.
    openDetail(m_detail->DataSource(), std::move(rows));
    m_listChanged = false;
    // Together with the flag above this sets the starting point for listChanged: the type order
    // held now counts as the loaded one.
    m_loadedOrder = m_typeOrder;
    return m_detail->DataSource();
}

// Reads the types with their default scores and works out the order in which this paper lists
// them. It leaves the score table open for SetScore and the order in m_typeOrder for writeDetail,
// so it has to run before either can do its full work.
RowSet *clsEditTestPaper::GetDefaultScore(QStringList &typeOrder)
{
    RowSet *rs = nullptr;
    QList<QPair<QString, int>> places;
    {
        PaperReadScope scope(kSource);
        m_scores->OpenConnection();
        // The connection is given up at the end of this block, while the rows stay readable: they
        // are used further down and later by SetScore.
        DisconnectGuard detach(*m_scores);
        rs = m_scores->DataSourceEx(
            QStringLiteral("SELECT QuestionTypeName, DefaultScore FROM t_QuestionType ORDER BY SysID"));
        // Gives one pair per type and stored place, lowest place first. The join drops detail rows
        // whose type no longer exists.
        QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT DISTINCT T.QuestionTypeName, D.OrderIndex "
                                                        "FROM t_TestPaperDetail D INNER JOIN t_QuestionType T "
                                                        "ON T.QuestionTypeNo = D.QuestionTypeNo "
                                                        "WHERE D.TestPaperNo = ? ORDER BY D.OrderIndex"),
                                         {m_testPaperNo}, kSource);
        while (q.next())
            places.append({NzText(q.value(0)), q.value(1).toInt()});
    }
    typeOrder.clear();
    const int name = rs->requireField(QStringLiteral("QuestionTypeName"));
    for (int r = 0; r < rs->recordCount(); ++r)
        typeOrder.append(NzText(rs->valueAt(r, name)));
    // The paper's own types go to their stored places, in the order of those places.
    for (const auto &place : std::as_const(places)) {
        // With the types A, B, C, D and a paper that stores C at 0 and A at 1, the first swap
        // gives C, B, A, D and the second C, A, B, D. Since places are taken in rising order, a
        // type already set is not moved by a later type with another place.
        const qsizetype at = typeOrder.indexOf(place.first);
        // A place outside the list, such as 6 when five types are left, is ignored and the type
        // stays where it is.
        if (at < 0 || place.second < 0 || place.second >= typeOrder.size())
            continue;
        typeOrder.swapItemsAt(at, place.second);
    }
    rs->moveFirst();
    // Both copies start equal, so listChanged sees a new order only once m_typeOrder is altered.
    m_typeOrder = typeOrder;
    m_loadedOrder = typeOrder;
    return rs;
}

// ---------------------------------------------------------------- adding questions

bool clsEditTestPaper::GetLibrary()
{
    // Fills m_tree, whose counted leaves GetQuestion turns into statements.
    return LibraryTree::load(m_tree);
}

RowSet *clsEditTestPaper::GetQuestion()
{
    std::vector<QVector<QVariant>> rows;
    // Without counted leaves no statement is run, but the candidate list is still opened below
    // with no rows, so candidates of an earlier choice do not linger.
    const QList<CompositionTree::Leaf> leaves = m_tree.countedLeaves();
    if (!leaves.isEmpty()) {
        PaperReadScope scope(kSource);
        Types types;
        types.load();
        const int librarySet = m_tree.indexOfKey(QStringLiteral("Root_Library_1"));
        for (const CompositionTree::Leaf &leaf : leaves) {
            const auto *t = types.number(leaf.typeNo);
            if (!t || t->table.isEmpty())
                continue;
            // The main library: the leaf's ancestor directly below the library set.
            int main = m_tree.node(leaf.node).parent;
            // For a path library set, M, S, leaf the walk starts at S, sees that its parent is M
            // and not the set, moves to M and stops there. A leaf directly below M starts at M and
            // stops at once.
            while (main >= 0 && m_tree.node(main).parent >= 0 && m_tree.node(main).parent != librarySet)
                main = m_tree.node(main).parent;
            const QString mainNo = main >= 0 ? TrimSpaces(NodeKey(m_tree.node(main).key).part(1)) : QString();
            // One statement per leaf, limited to the degree the header holds now. Changing the
            // degree afterwards does not refresh the candidates; GetQuestion has to run again.
            QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT QuestionNo, QuestionText, QuestionPicture FROM %1 "
                                                            "WHERE ParentNode = ? AND Degree = ?")
                                                 .arg(t->table),
                                             {leaf.libraryNo, Degree()}, kSource);
            while (q.next()) {
                QVector<QVariant> r(cCount);
                r[cParent] = leaf.libraryNo;
                r[cMain] = TrimSpaces(leaf.mainLibrary);
                r[cLibrary] = TrimSpaces(leaf.rest);
                r[cText] = shownText(q.value(1), q.value(2), MessageSource::sharedText(QStringLiteral("QuestionHasPicture")));
                r[cTypeName] = leaf.typeName;
                // The score offered is the default of the question's type, not a value of the
                // question itself.
                r[cScore] = Val(t->defaultScore);
                // Candidates start out ticked. SaveQuestion leaves out those whose Valid has since
                // been set to 0.
                r[cValid] = 1;
                r[cNo] = NzText(q.value(0));
                r[cTypeNo] = t->no;
                r[cMainNo] = mainNo;
                rows.push_back(std::move(r));
            }
        }
    }
    openCandidates(m_candidates->DataSource(), std::move(rows));
    return m_candidates->DataSource();
}

// Moves the ticked candidates into the question list, in memory only; the database is written by
// Savetestpaper. One pass checks and a second appends, so a duplicate in the last row is refused
// before anything has been added.
bool clsEditTestPaper::SaveQuestion()
{
    RowSet *cand = m_candidates->DataSource();
    RowSet *detail = m_detail->DataSource();
    if (!cand->isOpen() || !detail->isOpen())
        return false;

    // Rows are counted from 0 but shown from 1, so the candidate at row 0 is reported as row 1.
    auto refuse = [&](int row) {
        const QString text = paperMessage(QStringLiteral("QuestionExists"))
            + QLatin1Char('\r') + paperMessage(QStringLiteral("QuestionExistsRow")).arg(row + 1)
            + QLatin1Char('\r') + paperMessage(QStringLiteral("QuestionExistsNo"))
                                      .arg(NzText(cand->valueAt(row, cNo)))
            + QLatin1Char('\r') + paperMessage(QStringLiteral("QuestionExistsText"))
                                      .arg(NzText(cand->valueAt(row, cText)));
        Prompt::message(text, g_AppTitle, Prompt::Icon::Warning);
        return false;
    };

    // The questions the list keeps already, stored or appended since the last load.
    QSet<QString> listed;
    // Rows marked as deleted are not counted here. If such a row is stored, its question is still
    // refused through the database keys below until the delete has been saved.
    for (int r = 0; r < detail->recordCount(); ++r)
        if (kept(detail->valueAt(r, dValid)))
            listed.insert(rowKey(NzText(detail->valueAt(r, dNo)), NzText(detail->valueAt(r, dParent)),
                                 NzText(detail->valueAt(r, dTypeNo))));
    // And the paper's stored rows, as the database holds them now.
    QSet<QString> stored;
    {
        PaperReadScope scope(kSource);
        stored = storedKeys();
    }
    for (int r = 0; r < cand->recordCount(); ++r) {
        if (!kept(cand->valueAt(r, cValid)))
            continue;
        const QString key = rowKey(NzText(cand->valueAt(r, cNo)), NzText(cand->valueAt(r, cParent)),
                                   NzText(cand->valueAt(r, cTypeNo)));
        if (listed.contains(key) || stored.contains(key))
            return refuse(r);
        // Adding the key at once also catches the same question standing twice among the
        // candidates.
        listed.insert(key);
    }
    for (int r = 0; r < cand->recordCount(); ++r) {
        if (!kept(cand->valueAt(r, cValid)))
            continue;
        // The two lists order their fields differently, so values are moved one by one; the
        // candidate's library path becomes the stored QuestionPath.
        QVector<QVariant> v(dCount);
        v[dPath] = cand->valueAt(r, cLibrary);
        v[dNo] = cand->valueAt(r, cNo);
        v[dMain] = cand->valueAt(r, cMain);
        v[dTypeName] = cand->valueAt(r, cTypeName);
        v[dScore] = Val(NzText(cand->valueAt(r, cScore)));
        v[dParent] = cand->valueAt(r, cParent);
        v[dValid] = 1;
        v[dText] = cand->valueAt(r, cText);
        // This mark makes writeDetail insert the row instead of looking for a stored one to
        // update.
        v[dNew] = 1;
        v[dRemark] = QString();
        v[dTypeNo] = cand->valueAt(r, cTypeNo);
        v[dMainNo] = cand->valueAt(r, cMainNo);
        appendDetailRow(v);
    }
    // Set here directly, so the result does not depend on which signals appending a row sends.
    m_listChanged = true;
    return true;
}

// Expects one value per DetailField, in that order. setValue writes to the current row, so addNew
// has to come first.
void clsEditTestPaper::appendDetailRow(const QVector<QVariant> &values)
{
    RowSet *rs = m_detail->DataSource();
    rs->addNew();
    for (int f = 0; f < values.size(); ++f)
        rs->setValue(f, values.at(f));
}

// ---------------------------------------------------------------- the question list

QSet<QString> clsEditTestPaper::storedKeys() const
{
    // Opens no read scope of its own: SaveQuestion wraps it in one, and writeDetail calls it
    // inside the save's transaction, where it also sees the changes that save has made so far.
    QSet<QString> keys;
    QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT QuestionNo, ParentNode, QuestionTypeNo FROM t_TestPaperDetail "
                                                    "WHERE TestPaperNo = ?"),
                                     {m_testPaperNo}, kSource);
    while (q.next())
        keys.insert(rowKey(NzText(q.value(0)), NzText(q.value(1)), NzText(q.value(2))));
    return keys;
}

bool clsEditTestPaper::questionIsExamined(const QString &questionNo, const QString &typeNo)
{
    // Asks about examined papers in general and not just this one: a question counts as examined
    // when a paper holding it, by number and type, has a row in t_Examine.
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    return m_query.RecordIsExistRsEx(QStringLiteral("SELECT 1 FROM t_Examine E INNER JOIN t_TestPaperDetail D "
                                                    "ON D.TestPaperNo = E.TestPaperNo "
                                                    "WHERE D.QuestionNo = ? AND D.QuestionTypeNo = ?"),
                                     {questionNo, typeNo});
}

// Fills ref from the current row and says whether the question may be edited; it changes nothing
// itself. The fields of ref are already set when an examined question is refused, so the caller
// has to go by the return value.
bool clsEditTestPaper::ModifyQuestion(QuestionRef &ref)
{
    RowSet *rs = m_detail->DataSource();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return false;
    ref.testPaperNo = m_testPaperNo;
    ref.questionNo = NzText(rs->value(dNo));
    ref.parentNode = NzText(rs->value(dParent));
    ref.typeNo = NzText(rs->value(dTypeNo));
    ref.typeName = NzText(rs->value(dTypeName));
    if (!ref.valid())
        return false;
    if (questionIsExamined(ref.questionNo, ref.typeNo)) {
        Prompt::message(paperMessage(QStringLiteral("ThisQuestionIsExaminedModify")),
                        MessageSource::sharedText(QStringLiteral("CriticalFormCaption")),
                        Prompt::Icon::Critical);
        return false;
    }
    return true;
}

// Points the list at a question's new number after it was copied, and refreshes the shown text.
// For a row already stored, t_TestPaperDetail must carry the new number by the next save, because
// writeDetail finds the row by that number and throws when it is not there.
void clsEditTestPaper::followCopy(const QString &oldQuestionNo, const QString &newQuestionNo, const QString &parentNode,
                                  const QString &typeNo)
{
    RowSet *rs = m_detail->DataSource();
    if (!rs->isOpen() || newQuestionNo.trimmed().isEmpty())
        return;
    const QString key = rowKey(oldQuestionNo, parentNode, typeNo);
    // The rows are collected before a cell is written, as writing the number changes the very key
    // the search compares.
    QList<int> rows;
    for (int r = 0; r < rs->recordCount(); ++r)
        if (rowKey(NzText(rs->valueAt(r, dNo)), NzText(rs->valueAt(r, dParent)), NzText(rs->valueAt(r, dTypeNo))) == key)
            rows.append(r);
    if (rows.isEmpty())
        return;
    // Stays empty when the type is unknown, has no table, or the new question cannot be found; the
    // number is replaced all the same.
    QString text;
    {
        PaperReadScope scope(kSource);
        Types types;
        types.load();
        if (const auto *t = types.number(typeNo); t && !t->table.isEmpty()) {
            const auto texts = readQuestionTexts(t->table, {newQuestionNo.trimmed()});
            const auto found = texts.constFind(newQuestionNo.trimmed().toLower());
            if (found != texts.constEnd())
                text = shownText(found->first, found->second, MessageSource::sharedText(QStringLiteral("QuestionHasPicture")));
        }
    }
    // Quiet, so following a copy leaves listChanged as it was; the earlier value is put back
    // afterwards.
    const bool wasQuiet = std::exchange(m_quiet, true);
    for (int r : std::as_const(rows)) {
        rs->setValueAt(r, dNo, newQuestionNo.trimmed());
        rs->setValueAt(r, dText, text);
    }
    m_quiet = wasQuiet;
}

// Marks the current question as deleted after the examined test and a confirmation. The row stays
// in the list with Valid 0, and the stored row goes when writeDetail runs.
bool clsEditTestPaper::DeleteQuestion()
{
    RowSet *rs = m_detail->DataSource();
    if (!rs->isOpen() || rs->recordCount() == 0 || rs->currentRow() < 0)
        return false;
    const QString no = NzText(rs->value(dNo));
    const QString typeNo = NzText(rs->value(dTypeNo));
    if (questionIsExamined(no, typeNo)) {
        Prompt::message(paperMessage(QStringLiteral("ThisQuestionIsExaminedDelete")),
                        MessageSource::sharedText(QStringLiteral("CriticalFormCaption")),
                        Prompt::Icon::Critical);
        return false;
    }
    const int answer = Prompt::message(
        paperMessage(QStringLiteral("DeleteQuestionConfirm")),
        MessageSource::sharedText(QStringLiteral("InformationFormCaption")),
        Prompt::Icon::Question, Prompt::Yes | Prompt::No);
    if (answer != Prompt::Yes)
        return false;
    // This acts on the current row, so it has to come before moveLast.
    rs->setValue(dValid, 0);
    m_listChanged = true;
    rs->moveLast();
    return true;
}

// Fills ref for viewing, so no examined test is made. Tab -1 means the question list and 2 the
// candidate list; another value returns false.
bool clsEditTestPaper::ShowQuestionDetail(int tab, QuestionRef &ref)
{
    RowSet *rs = tab == -1 ? m_detail->DataSource() : tab == 2 ? m_candidates->DataSource() : nullptr;
    if (!rs || !rs->isOpen() || rs->recordCount() == 0 || rs->currentRow() < 0)
        return false;
    ref.testPaperNo = m_testPaperNo;
    // Fields are read by name because the two lists hold them at different positions.
    ref.questionNo = NzText(rs->value(QStringLiteral("QuestionNo")));
    ref.parentNode = NzText(rs->value(QStringLiteral("ParentNode")));
    ref.typeNo = NzText(rs->value(QStringLiteral("QuestionTypeNo")));
    ref.typeName = NzText(rs->value(QStringLiteral("QuestionTypeName")));
    return ref.valid();
}

// Sets kept rows to the default score of their type and returns the new total. With a default of
// 5, rows scored 3 and 5 become 5 and 5 and give 10. A type without a default keeps its own
// scores, and so do all rows if GetDefaultScore has not opened the score table.
double clsEditTestPaper::SetScore()
{
    RowSet *rs = m_detail->DataSource();
    if (!rs->isOpen())
        return 0;
    QHash<QString, double> defaults;   // the first row of a name wins
    const RowSet *scores = m_scores->DataSource();
    if (scores->isOpen()) {
        const int n = scores->requireField(QStringLiteral("QuestionTypeName"));
        const int s = scores->requireField(QStringLiteral("DefaultScore"));
        for (int r = 0; r < scores->recordCount(); ++r) {
            const QString name = NzText(scores->valueAt(r, n));
            if (!defaults.contains(name))
                defaults.insert(name, Val(NzText(scores->valueAt(r, s))));
        }
    }
    double total = 0;
    for (int r = 0; r < rs->recordCount(); ++r) {
        if (!kept(rs->valueAt(r, dValid)))
            continue;
        const auto it = defaults.constFind(NzText(rs->valueAt(r, dTypeName)));
        // Comparing first leaves equal rows untouched, so setting scores that already match does
        // not mark the list as changed.
        if (it != defaults.constEnd() && Val(NzText(rs->valueAt(r, dScore))) != it.value()) {
            rs->setValueAt(r, dScore, it.value());
            m_listChanged = true;
        }
        total += Val(NzText(rs->valueAt(r, dScore)));
    }
    return total;
}

// Reads the list as it stands, unsaved edits included. Rows scored 2, 3 and 5 with the middle one
// marked deleted give count 2, deleted 1 and total 7. A closed list gives zeros.
void clsEditTestPaper::GetQuestionInfo(qint64 &count, qint64 &deleted, float &total) const
{
    count = 0;
    deleted = 0;
    total = 0;
    const RowSet *rs = m_detail->DataSource();
    if (!rs->isOpen())
        return;
    for (int r = 0; r < rs->recordCount(); ++r) {
        if (NzText(rs->valueAt(r, dValid)) != QLatin1String("0")) {
            ++count;
            total = float(double(total) + Val(NzText(rs->valueAt(r, dScore))));
        } else {
            ++deleted;
        }
    }
}

bool clsEditTestPaper::listChanged() const
{
    // The order is compared by content, so moving a type and then moving it back is not a change.
    return m_listChanged || m_typeOrder != m_loadedOrder;
}

// ---------------------------------------------------------------- saving

QStringList clsEditTestPaper::changedLockedColumns() const
{
    // Compares the record's current values with the header row still holding the loaded ones. It
    // therefore has to run before WriteFields, as it does in Savetestpaper.
    QStringList changed;
    const RowSet *rs = rowSet();
    for (const QString &column : kLockedColumns) {
        const Column &c = columnDef(column);
        // Both sides are brought to the column's kind first, so a number held as text in the row
        // does not differ from the same number in the record.
        const QVariant stored = convert(rs->value(column), c.kind);
        QVariant now = value(column);
        // Blanks typed at the end are not an edit: "Exam  " equals a stored "Exam".
        if (c.trim == Trim::Trailing)
            now = TrimTrailingBlanks(now.toString());
        // Text is compared as strings, which makes a null and an empty text equal.
        const bool differs = c.kind == Kind::Text ? stored.toString() != now.toString() : stored != now;
        if (differs)
            changed << column;
    }
    return changed;
}

// Writes the list row by row and must run inside Savetestpaper's transaction with the paper's row
// locked. It throws when a row no longer matches the database, and the rollback then undoes the
// rows written before it.
void clsEditTestPaper::writeDetail(bool examined, const Types &types)
{
    RowSet *rs = m_detail->DataSource();
    if (!rs->isOpen())
        return;
    clsConnection &c = *g_Connection;
    const QString changedElsewhere = paperMessage(
        QStringLiteral("PaperChangedElsewhere"));
    QSet<QString> removed;   // keys this save deleted (twin rows go together)
    QSet<QString> stored;    // keys the paper holds, read once under the paper's lock
    bool storedRead = false;
    // Holds the place of the latest known type. With the order A, B, C, rows of types B, X and C
    // get 1, 1 and 2; an unknown type at the very start gets 0.
    int orderIndex = 0;
    for (int r = 0; r < rs->recordCount(); ++r) {
        const QString no = NzText(rs->valueAt(r, dNo));
        const QString parent = NzText(rs->valueAt(r, dParent));
        const QString typeName = NzText(rs->valueAt(r, dTypeName));
        QString typeNo = NzText(rs->valueAt(r, dTypeNo));
        if (typeNo.isEmpty()) {
            if (const auto *t = types.named(typeName))
                typeNo = t->no;
        }
        const double score = Val(NzText(rs->valueAt(r, dScore)));
        const bool isNew = Val(NzText(rs->valueAt(r, dNew))) != 0;
        const bool keep = kept(rs->valueAt(r, dValid));
        // A type missing from the order keeps the place of the row before it.
        if (const qsizetype at = m_typeOrder.indexOf(typeName); at >= 0)
            orderIndex = int(at);
        const QString key = rowKey(no, parent, typeNo);

        // A stored row is found by paper, number, parent node and type. These cells are its key,
        // so they are not written back here; only the score and, on a paper not examined, the
        // place are.
        if (!isNew) {
            QSqlQuery q;
            if (!keep) {
                q = c.exec(QStringLiteral("DELETE FROM t_TestPaperDetail WHERE TestPaperNo = ? AND QuestionNo = ? "
                                          "AND ParentNode = ? AND QuestionTypeNo = ?"),
                           {m_testPaperNo, no, parent, typeNo}, kSource);
            } else if (examined) {
                // An examined paper keeps its type order; only the score may change.
                q = c.exec(QStringLiteral("UPDATE t_TestPaperDetail SET Score = ? WHERE TestPaperNo = ? AND QuestionNo = ? "
                                          "AND ParentNode = ? AND QuestionTypeNo = ?"),
                           {score, m_testPaperNo, no, parent, typeNo}, kSource);
            } else {
                q = c.exec(QStringLiteral("UPDATE t_TestPaperDetail SET Score = ?, OrderIndex = ? WHERE TestPaperNo = ? "
                                          "AND QuestionNo = ? AND ParentNode = ? AND QuestionTypeNo = ?"),
                           {score, orderIndex, m_testPaperNo, no, parent, typeNo}, kSource);
            }
            // One DELETE removes all stored rows with its key, so a later twin in the list finds
            // nothing. That is expected when this save removed the key; otherwise another user has
            // changed the paper, and the save stops.
            if (q.numRowsAffected() < 1 && !removed.contains(key))
                throw DbError(DbError::RowChanged, kSource, changedElsewhere);
            if (!keep)
                removed.insert(key);
            continue;
        }
        if (!keep)
            continue;   // appended and marked again: nothing to store
        // Read at the first added row, so rows deleted earlier in this loop are already missing
        // from the set. A save without added rows does not read it.
        if (!storedRead) {
            stored = storedKeys();
            storedRead = true;
        }
        if (stored.contains(key))
            throw DbError(DbError::RowChanged, kSource,
                          paperMessage(QStringLiteral("QuestionStoredMeanwhile"))
                              .arg(no));
        // The added question is kept from a delete until the save ends; one deleted since it was
        // offered is not written.
        const auto *type = types.number(typeNo);
        // A type that is unknown or has no table offers no question row to hold, so this check is
        // passed over for it.
        if (type && !type->table.isEmpty()
            && RowLock::keep(type->table, QStringLiteral("QuestionNo"), {no}, lockWaitSeconds(), kSource).isEmpty())
            throw DbError(DbError::RowChanged, kSource, paperMessage(QStringLiteral("QuestionDeletedMeanwhile")).arg(no));
        // Makes a second added row with the same key fail the test above instead of being inserted
        // twice.
        stored.insert(key);
        c.exec(QStringLiteral("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, Degree, "
                              "QuestionLibraryNo, Score, QuestionPath, ParentNode, OrderIndex) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {m_testPaperNo, no, typeNo, Degree(), NzText(rs->valueAt(r, dMainNo)), score,
                NzText(rs->valueAt(r, dPath)), parent, orderIndex},
               kSource);
    }
}

// Runs the whole save: lock the paper, test for an examination, write the header, then the
// questions, then commit. Failures inside the try are shown to the user and returned as false; on
// false the list keeps its edits and its change marks.
bool clsEditTestPaper::Savetestpaper()
{
    if (!canStart())
        return false;
    RowSet *header = rowSet();
    if (m_testPaperNo.isEmpty() || !header->isOpen() || header->currentRow() < 0) {
        showError(paperMessage(QStringLiteral("PaperNotFound")));
        return false;
    }
    // Taken before anything is altered, as the catch block needs the row and the build date as
    // they were.
    const RowSet::Bookmark row = header->bookmark();
    const RowSet::RowSnapshot before = header->snapshot(row);
    const QString buildDate = BuildDate();
    try {
        m_persistent.OpenConnection();
        TransactionGuard transaction(m_persistent);   // rolls back, the header row included, unless committed
        // The lock comes before the reads and writes below, so two saves of one paper run one
        // after the other and the second judges what the first has left.
        switch (RowLock::lock(QStringLiteral("t_TestPaper"), QStringLiteral("TestPaperNo"), m_testPaperNo,
                              lockWaitSeconds(), kSource)) {
        case RowLock::Outcome::Held:
            throw DbError(DbError::LockTimeout, kSource,
                          paperMessage(QStringLiteral("PaperLockRefused")));
        case RowLock::Outcome::Missing:
            throw DbError(DbError::RowChanged, kSource,
                          paperMessage(QStringLiteral("PaperNotFound")));
        case RowLock::Outcome::Locked:
            break;
        }
        Types types;
        types.load();
        // Asked inside the transaction, so the decision rests on the state under the lock and not
        // on an earlier IsExamined.
        const bool examined = g_Connection->exec(QStringLiteral("SELECT 1 FROM t_Examine WHERE TestPaperNo = ?"),
                                                 {m_testPaperNo}, kSource)
                                  .next();
        if (examined) {
            bool questionsChanged = m_typeOrder != m_loadedOrder;
            const RowSet *rs = m_detail->DataSource();
            for (int r = 0; rs->isOpen() && r < rs->recordCount() && !questionsChanged; ++r) {
                const bool isNew = Val(NzText(rs->valueAt(r, dNew))) != 0;
                // The two are equal exactly when the set of questions would change: a new row that
                // is kept (true, true) or a stored row that is removed (false, false). A stored
                // row kept and a new row dropped again both leave the set as it is. Score edits
                // pass.
                questionsChanged = isNew == kept(rs->valueAt(r, dValid));
            }
            if (questionsChanged || !changedLockedColumns().isEmpty())
                throw DbError(DbError::Other, kSource,
                              paperMessage(QStringLiteral("PaperExaminedLocked")));
        }
        // The build date becomes today at midnight. It has to be set before WriteFields so that it
        // goes into the row with the other values.
        setValue(QStringLiteral("BuildDate"), DateTimeText(QDateTime(Clock::now().date(), QTime(0, 0))));
        WriteFields();
        m_persistent.Update();
        writeDetail(examined, types);
        transaction.commit();
    } catch (const std::exception &e) {
        const QString description = describe(e);
        // The transaction guard has already left its scope here, so the rollback comes first. The
        // header row and the build date are then put back, while the other values typed into the
        // record stay for another try.
        header->restore({{row, before}});
        setValue(QStringLiteral("BuildDate"), buildDate);
        m_persistent.Disconnection();
        showError(description.isEmpty() ? paperMessage(QStringLiteral("SaveFailed"))
                                        : description);
        return false;
    }
    m_persistent.Disconnection();
    // The saved state is now the starting point for listChanged. The rows keep their Valid and
    // NewQuestion marks, though, so GetTestPaperDetail has to run before a further save: a row
    // still marked new would be found stored and refused.
    m_loadedOrder = m_typeOrder;
    m_listChanged = false;
    return true;
}
