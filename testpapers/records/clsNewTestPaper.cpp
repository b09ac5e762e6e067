/*
 * Builds a new test paper from the ticked chapters of the library tree and stores it. GetQuestion
 * fills one shared grid, either with one row per chapter and question type carrying a quantity, or
 * with one row per question carrying a tick, depending on GetQuestionType. NewTestPaper first
 * plans in memory: planDetails turns the grid into detail rows, drawing questions at random in
 * automatic mode, while the rate methods have their own planning. It then stores the plan under a
 * new paper number, where writePaper locks the drawn questions, drops those deleted meanwhile and
 * inserts header and details. GetScore has to run before SetScore and before the save, since it
 * fills both the default scores and the type order that gives each detail row its OrderIndex.
 */
#include "clsNewTestPaper.h"

#include "AppContext.h"
#include "ComposerPlan.h"
#include "ComposerSupport.h"
#include "Clock.h"
#include "CodePage.h"
#include "DbError.h"
#include "MessageSource.h"
#include "Numbering.h"
#include "Prompt.h"
#include "RowLock.h"
#include "LibraryTree.h"
#include "LibraryTypes.h"
#include "RowSet.h"
#include "TextHelpers.h"
#include "clsConnection.h"
#include "clsPersistentDataAccess.h"
#include "clsQueryDataAccess.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <climits>
#include <vector>

namespace {

using namespace ComposerSupport;

const QString kWindow = QStringLiteral("frmNewTestPaper");

QString msg(const QString &key)
{
    return MessageSource::text(kWindow, key);
}

QString sharedMsg(const QString &key)
{
    return MessageSource::sharedText(key);
}

// The text of a single-precision number in its shortest form ("2.5", "100").
QString singleText(float value)
{
    // Seven significant digits hide the noise of widening: 0.1 held as a float becomes
    // 0.10000000149 as a double, yet is written "0.1".
    return QString::number(double(value), 'g', 7);
}

// Sum rule of the totals: added in double precision, kept in single precision.
float addSingle(float sum, double value)
{
    // The sum is rounded to single precision after each addition, not once at the end, so a total
    // depends on the order of the rows.
    return float(double(sum) + value);
}

// The chapters' questions of one table, read with as few statements as the chapters allow:
// question numbers (and, when asked, the text shown in the manual grid) by chapter, each chapter's
// questions in the order the server returns them.
struct ChapterQuestion {
    QString no;
    QString text;
};
QHash<QString, std::vector<ChapterQuestion>> readChapters(const QString &table, const QStringList &chapters,
                                                         bool withText)
{
    // Keys are the chapter numbers in lower case, so a caller has to lower its own number before
    // looking it up.
    QHash<QString, std::vector<ChapterQuestion>> result;
    const QString columns = withText ? QStringLiteral("ParentNode, QuestionNo, QuestionText, QuestionPicture")
                                     : QStringLiteral("ParentNode, QuestionNo");
    // Chapters go to the server kChunk at a time, which bounds the number of parameters in one
    // statement; an empty chapter list sends none.
    for (qsizetype from = 0; from < chapters.size(); from += kChunk) {
        const QStringList part = chapters.mid(from, kChunk);
        QVariantList params;
        QStringList marks;
        for (const QString &c : part) {
            params << c;
            marks << QStringLiteral("?");
        }
        QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT %1 FROM %2 WHERE ParentNode IN (%3)")
                                             .arg(columns, table, marks.join(QLatin1Char(','))),
                                         params, kSource);
        while (q.next()) {
            ChapterQuestion cq;
            cq.no = NzText(q.value(1));
            if (withText) {
                const QString picture = NzText(q.value(3));
                // A question with a picture shows the fixed notice instead of its text, even when
                // it has text too.
                cq.text = picture.isEmpty() ? NzText(q.value(2)) : sharedMsg(QStringLiteral("QuestionHasPicture"));
            }
            result[NzText(q.value(0)).toLower()].push_back(std::move(cq));
        }
    }
    return result;
}

// A field of a selection grid.
struct GridField {
    const char *name;
    QMetaType::Type type = QMetaType::QString;
};

// The grid emptied and laid out anew with the fields given.
RowSet *resetGrid(RowSet *rs, std::initializer_list<GridField> fields)
{
    rs->close();
    for (const GridField &f : fields)
        rs->appendField(QString::fromLatin1(f.name), QMetaType(f.type));
    rs->open();
    return rs;
}

// The ticked chapters under each question table; a type without its table is refused.
QHash<QString, QStringList> chaptersByTable(const QList<CompositionTree::Leaf> &leaves, const TypeCache &types)
{
    QHash<QString, QStringList> chapters;
    for (const CompositionTree::Leaf &leaf : leaves) {
        // Passing each leaf's type through withTable here lets both grid builders dereference the
        // same types later without testing for null.
        chapters[withTable(types.number(leaf.typeNo), leaf.typeName).table].append(leaf.libraryNo);
    }
    return chapters;
}

// The default score of a type as the grids show it; a type without one is refused.
QString defaultScoreText(const TypeInfo &type, const QString &typeName)
{
    // A missing default score stops the whole grid with an error instead of showing a score of
    // zero. A score stored as "2.50" comes out as "2.5".
    if (type.defaultScore.isEmpty())
        throw DbError(DbError::Other, kSource, MessageSource::sharedText(QStringLiteral("QuestionTypeNoDefaultScore")).arg(typeName));
    return singleText(float(Val(type.defaultScore)));
}

} // namespace

clsNewTestPaper::clsNewTestPaper(QObject *parent)
    : QObject(parent),
      m_grid(std::make_unique<clsPersistentDataAccess>()),
      m_scores(std::make_unique<clsPersistentDataAccess>()),
      m_lookup(std::make_unique<clsQueryDataAccess>())
{
}

// Defined here because destroying the unique_ptr members needs the complete data access classes,
// whose headers are included above.
clsNewTestPaper::~clsNewTestPaper() = default;

// The same row set serves both modes: each GetQuestion closes it and lays it out with other
// fields, so field positions must not be remembered across calls.
RowSet *clsNewTestPaper::selectionGrid() const { return m_grid->DataSource(); }
RowSet *clsNewTestPaper::defaultScoreGrid() const { return m_scores->DataSource(); }

// --- the library tree ---

bool clsNewTestPaper::GetLibrary()
{
    return LibraryTree::load(m_tree);
}

// --- selection grids ---

RowSet *clsNewTestPaper::GetQuestion()
{
    const QList<CompositionTree::Leaf> leaves = m_tree.countedLeaves();
    // The comparison is exact: "Auto" gives the section grid and any other value counts as manual,
    // as in the other methods that test GetQuestionType.
    if (GetQuestionType == QLatin1String("Auto"))
        return buildSectionGrid(leaves);
    return buildManualGrid(leaves);
}

// Makes one row per leaf that has questions, at first choosing all of them. A chapter with 12
// questions of a type scored 2.5 gives Count 12, Score "2.5", ChoiceQuantity "12" and
// ChoicePercent "100%"; QuestionNo stays empty because the questions are drawn at the save.
RowSet *clsNewTestPaper::buildSectionGrid(const QList<CompositionTree::Leaf> &leaves)
{
    // The values of each row pushed below follow this order of fields, so a field added or moved
    // here needs the same change there.
    RowSet *rs = resetGrid(m_grid->DataSource(), {{"QuestionLibraryNo"},
                                                 {"MainLibraryName"},
                                                 {"QuestionLibraryName"},
                                                 {"QuestionTypeName"},
                                                 {"Count", QMetaType::LongLong},
                                                 {"Score"},
                                                 {"ChoiceQuantity"},
                                                 {"ChoicePercent"},
                                                 {"QuestionNo"}});
    if (!leaves.isEmpty()) {
        // The scope lives in this block so that it has ended before the message further down waits
        // for the user.
        ReadScope scope;
        TypeCache types;
        types.load();
        // One grouped count per question table over the chapters ticked under it.
        const QHash<QString, QStringList> chapters = chaptersByTable(leaves, types);
        // Counts are held by table, then by chapter. The lookup below lowers the leaf's chapter
        // number, so it relies on lower-case chapters from groupedCounts.
        QHash<QString, QHash<QString, qint64>> counts;
        for (auto it = chapters.constBegin(); it != chapters.constEnd(); ++it) {
            QHash<QString, qint64> &byChapter = counts[it.key()];
            for (const GroupCount &g : groupedCounts(it.key(), it.value(), Grouping::Chapter))
                byChapter[g.chapter] += g.count;
        }

        std::vector<QVector<QVariant>> rows;
        for (const CompositionTree::Leaf &leaf : leaves) {
            const TypeInfo *t = types.number(leaf.typeNo);
            // The default score is fetched before the count is looked at, so a type without one is
            // refused even when the chapter holds no questions.
            const QString score = defaultScoreText(*t, leaf.typeName);
            const qint64 count = counts.value(t->table).value(leaf.libraryNo.toLower());
            if (count <= 0)
                continue;
            rows.push_back({TrimSpaces(leaf.libraryNo), TrimSpaces(leaf.mainLibrary), TrimSpaces(leaf.rest), leaf.typeName,
                            count, score, QString::number(count), QStringLiteral("100%"), QString()});
        }
        loadRows(rs, rows);
    }
    // Reached with nothing ticked as well as with ticked chapters that are all empty; the manual
    // grid gives no such message.
    if (rs->recordCount() == 0)
        Prompt::message(sharedMsg(QStringLiteral("AutoGetQuestionSelectQuestionIsZero")),
                        sharedMsg(QStringLiteral("InformationFormCaption")),
                        Prompt::Icon::Information);
    return rs;
}

// Makes one row per question of the ticked leaves, each with Valid 1, so the teacher starts with
// everything chosen and unticks. The Valid field is also what marks the grid as manual for
// IsAutoDataSource and gridMatchesMode.
RowSet *clsNewTestPaper::buildManualGrid(const QList<CompositionTree::Leaf> &leaves)
{
    RowSet *rs = resetGrid(m_grid->DataSource(), {{"QuestionLibraryNo"},
                                                 {"MainLibraryName"},
                                                 {"QuestionLibraryName"},
                                                 {"QuestionText"},
                                                 {"QuestionTypeName"},
                                                 {"Score"},
                                                 {"Valid", QMetaType::Int},
                                                 {"QuestionNo"}});
    if (leaves.isEmpty())
        return rs;

    ReadScope scope;
    TypeCache types;
    types.load();
    const QHash<QString, QStringList> chapters = chaptersByTable(leaves, types);
    QHash<QString, QHash<QString, std::vector<ChapterQuestion>>> questions;
    for (auto it = chapters.constBegin(); it != chapters.constEnd(); ++it)
        questions.insert(it.key(), readChapters(it.key(), it.value(), true));

    std::vector<QVector<QVariant>> rows;
    for (const CompositionTree::Leaf &leaf : leaves) {
        const TypeInfo *t = types.number(leaf.typeNo);
        const QString score = defaultScoreText(*t, leaf.typeName);
        // A chapter without questions gets an empty list here and so adds no row. The reference is
        // used only within this pass, because a later insertion into the hash may move the lists.
        const auto &list = questions[t->table][leaf.libraryNo.toLower()];
        for (const ChapterQuestion &q : list)
            rows.push_back({TrimSpaces(leaf.libraryNo), TrimSpaces(leaf.mainLibrary), TrimSpaces(leaf.path), q.text,
                            leaf.typeName, score, 1, q.no});
    }
    loadRows(rs, rows);
    return rs;
}

bool clsNewTestPaper::IsAutoDataSource() const
{
    // Judges by the fields the grid really has, not by GetQuestionType, which can change after the
    // grid was built.
    return !m_grid->DataSource()->hasFieldExactly(QStringLiteral("Valid"));
}

// Guards the totals against a grid built in the other mode: after a switch of GetQuestionType the
// expected field is missing until GetQuestion runs again. A closed or empty grid does not match
// either.
bool clsNewTestPaper::gridMatchesMode() const
{
    const RowSet *rs = m_grid->DataSource();
    if (!rs->isOpen() || rs->recordCount() < 1)
        return false;
    return rs->hasFieldExactly(GetQuestionType == QLatin1String("Auto") ? QStringLiteral("ChoiceQuantity")
                                                                       : QStringLiteral("Valid"));
}

void clsNewTestPaper::GetQuestionCountAndScore(qint64 &count, float &score, const QString &method)
{
    count = 0;
    score = 0;
    if (GetQuestionType == QLatin1String("Auto") && rateTotals(method, count, score))
        return;
    if (!gridMatchesMode())
        return;
    RowSet *rs = m_grid->DataSource();
    if (GetQuestionType != QLatin1String("Auto")) {
        const int valid = rs->requireField(QStringLiteral("Valid"));
        const int scoreField = rs->requireField(QStringLiteral("Score"));
        for (int r = 0; r < rs->recordCount(); ++r) {
            if (Val(NzText(rs->valueAt(r, valid))) == 0)
                continue;
            ++count;
            score = addSingle(score, Val(NzText(rs->valueAt(r, scoreField))));
        }
    } else if (SameText(TrimSpaces(method), QStringLiteral("Section"))) {
        const int quantity = rs->requireField(QStringLiteral("ChoiceQuantity"));
        const int scoreField = rs->requireField(QStringLiteral("Score"));
        for (int r = 0; r < rs->recordCount(); ++r) {
            const double q = Val(NzText(rs->valueAt(r, quantity)));
            // The count is rounded half to even after each row, so a quantity of 2.5 takes a count
            // of 0 to 2, while the score uses the quantity unrounded.
            count = qint64(RoundHalfEven(double(count) + q));
            score = addSingle(score, q * Val(NzText(rs->valueAt(r, scoreField))));
        }
    }
    // A grid whose cursor stood before its first or after its last row ends on its last row.
    if (rs->currentRow() < 0)
        rs->moveLast();
}

// --- default scores ---

RowSet *clsNewTestPaper::GetScore(QStringList &typeOrder)
{
    RowSet *rs = nullptr;
    {
        ReadScope scope;
        m_scores->OpenConnection();
        // Sorting by SysID fixes the order of the types, which becomes the default order of the
        // paper. The rows are read further down after the disconnection, from the row set's own
        // copy.
        rs = m_scores->DataSourceEx(QStringLiteral("Select QuestionTypeName,DefaultScore from t_QuestionType Order by SysID"));
        m_scores->Disconnection();
    }
    typeOrder.clear();
    const int name = rs->requireField(QStringLiteral("QuestionTypeName"));
    for (int r = 0; r < rs->recordCount(); ++r)
        typeOrder.append(NzText(rs->valueAt(r, name)));
    // planDetails takes a type's OrderIndex from its place in this list. While the list is empty,
    // every type gets index 0.
    m_typeOrder = typeOrder;
    return rs;
}

// Writes the default score of its type into each grid row and returns the sum of the Score column
// in double precision. The sum takes in unticked rows and leaves quantities out: section rows
// scored 2.5 and 2 give 4.5 whatever their quantities. A closed grid returns -1, which sets it
// apart from an empty one returning 0.
double clsNewTestPaper::SetScore()
{
    RowSet *rs = m_grid->DataSource();
    if (!rs->isOpen())
        return -1;
    const RowSet *scores = m_scores->DataSource();
    const int typeField = rs->requireField(QStringLiteral("QuestionTypeName"));
    const int scoreField = rs->requireField(QStringLiteral("Score"));
    QHash<QString, QString> defaults;   // first row of each name wins
    if (scores->isOpen()) {
        const int n = scores->requireField(QStringLiteral("QuestionTypeName"));
        const int s = scores->requireField(QStringLiteral("DefaultScore"));
        for (int r = 0; r < scores->recordCount(); ++r) {
            const QString key = NzText(scores->valueAt(r, n));
            if (!defaults.contains(key))
                defaults.insert(key, singleText(float(Val(NzText(scores->valueAt(r, s))))));
        }
    }
    double sum = 0;
    for (int r = 0; r < rs->recordCount(); ++r) {
        // Type names are matched exactly, case included. A row without a match keeps its present
        // score, which still counts in the sum.
        const auto it = defaults.constFind(NzText(rs->valueAt(r, typeField)));
        if (it != defaults.constEnd())
            rs->setValueAt(r, scoreField, it.value());
        sum += Val(NzText(rs->valueAt(r, scoreField)));
    }
    rs->moveFirst();
    return sum;
}

bool clsNewTestPaper::BuilderExists(const QString &loginName)
{
    return RecordIsExist(QStringLiteral("t_User"), QStringLiteral("LoginName = ?"), {loginName});
}

bool clsNewTestPaper::RecordIsExist(const QString &strTableName, const QString &strCondition, const QVariantList &params)
{
    m_lookup->OpenConnection();
    bool found = false;
    // The connection has to be released on both ways out, so an error is caught just long enough
    // to disconnect and then goes on to the caller.
    try {
        found = m_lookup->RecordIsExistRs(strTableName, strCondition, params);
    } catch (...) {
        m_lookup->Disconnection();
        throw;
    }
    m_lookup->Disconnection();
    return found;
}

// Identifies the question under the grid's cursor. On False the reference may be partly filled: a
// row of the section grid has an empty QuestionNo, so library and type are set before the last
// test fails.
bool clsNewTestPaper::currentQuestion(QuestionRef &ref)
{
    RowSet *rs = m_grid->DataSource();
    if (!rs->isOpen() || rs->recordCount() == 0 || rs->currentRow() < 0)
        return false;
    const int no = rs->fieldIndex(QStringLiteral("QuestionNo"));
    if (no < 0)
        return false;
    ref.libraryNo = NzText(rs->value(QStringLiteral("QuestionLibraryNo")));
    ref.questionNo = NzText(rs->value(no));
    ReadScope scope;
    TypeCache types;
    types.load();
    const TypeInfo *t = types.named(NzText(rs->value(QStringLiteral("QuestionTypeName"))));
    if (!t)
        return false;
    ref.typeNo = t->no;
    return !ref.questionNo.isEmpty();
}

// --- saving ---

void clsNewTestPaper::Plan::load()
{
    types.load();
    // The whole library table is read once, so mainLibraryOf can climb the tree in memory for each
    // row without further statements. Keys are lower-case library numbers, values the parent and
    // the level.
    QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT QuestionLibraryNo, ParentNode, Level FROM t_QuestionLibrary"),
                                     {}, kSource);
    while (q.next())
        libraries.insert(NzText(q.value(0)).toLower(), {NzText(q.value(1)), q.value(2).toInt()});
}

// Climbs from a chapter through its parents to the first library of level 2 or less. A chapter at
// level 4 whose parent is at level 3 and grandparent at level 2 yields the grandparent. A chapter
// or parent missing from the table yields an empty text.
QString clsNewTestPaper::Plan::mainLibraryOf(const QString &chapter) const
{
    QString no = chapter;
    // The limit on steps ends the climb when parents refer to each other in a circle.
    for (int depth = 0; depth < 10000; ++depth) {
        const auto it = libraries.constFind(no.toLower());
        if (it == libraries.constEnd())
            return QString();
        if (it->second <= 2)
            return no;
        no = it->first;
    }
    return QString();
}

// Adds a row unless its question is already in the plan. The key joins type and number in lower
// case, so "Q1" and "q1" of one type are the same question, while the same number under another
// type is not. Refused rows leave the score untouched, which keeps it equal to the sum over rows.
bool clsNewTestPaper::Plan::take(DetailRow row)
{
    const QString key = row.typeNo.toLower() + QLatin1Char('|') + row.questionNo.toLower();
    // An empty number stands for a drawn place at which no question was found.
    if (row.questionNo.isEmpty() || taken.contains(key))
        return false;
    taken.insert(key);
    score += row.score;
    rows.push_back(std::move(row));
    return true;
}

// Turns the grid into the plan. Manual rows are taken directly; automatic rows become wants, each
// with its own pool holding one chapter, which drawWants fills at the end. The wanted count
// records what was asked for, so fewer rows than wanted later tells insertRows that the paper came
// out short.
void clsNewTestPaper::planDetails(Plan &plan)
{
    RowSet *rs = m_grid->DataSource();
    if (!rs->isOpen())
        return;
    const bool automatic = GetQuestionType == QLatin1String("Auto");
    plan.load();

    const int chapterField = rs->requireField(QStringLiteral("QuestionLibraryNo"));
    const int typeField = rs->requireField(QStringLiteral("QuestionTypeName"));
    const int scoreField = rs->requireField(QStringLiteral("Score"));
    const int pathField = rs->requireField(QStringLiteral("QuestionLibraryName"));
    const int noField = rs->requireField(QStringLiteral("QuestionNo"));
    const int validField = automatic ? -1 : rs->requireField(QStringLiteral("Valid"));
    const int quantityField = automatic ? rs->requireField(QStringLiteral("ChoiceQuantity")) : -1;

    // By chapter, each row draws from its own chapter's questions of the type.
    std::vector<ComposerWant> wants;
    // Each pool is allocated on its own because the wants keep raw pointers to them, which must
    // stay valid while this vector grows.
    std::vector<std::unique_ptr<Pool>> pools;
    std::vector<Bucket> buckets;   // one per want, counted before it joins its pool
    QHash<QString, QStringList> chaptersByTable;

    int orderIndex = 0;
    for (int r = 0; r < rs->recordCount(); ++r) {
        const QString typeName = NzText(rs->valueAt(r, typeField));
        const TypeInfo *t = plan.types.named(typeName);
        if (!t)
            throw DbError(DbError::Other, kSource, MessageSource::sharedText(QStringLiteral("QuestionTypeMissing")).arg(typeName));
        // The type's place in the paper; a type missing from the order goes after every listed one.
        orderIndex = int(m_typeOrder.indexOf(typeName));
        if (orderIndex < 0)
            orderIndex = int(m_typeOrder.size());
        DetailRow row;
        row.typeNo = t->no;
        row.parentNode = NzText(rs->valueAt(r, chapterField));
        row.mainLibraryNo = plan.mainLibraryOf(row.parentNode);
        row.score = Val(NzText(rs->valueAt(r, scoreField)));
        row.path = NzText(rs->valueAt(r, pathField));
        row.orderIndex = orderIndex;
        if (!automatic) {
            if (Val(NzText(rs->valueAt(r, validField))) == 0)
                continue;
            // Counted before take, so a question refused as a duplicate still shows up as a
            // shortfall.
            ++plan.wanted;
            row.questionNo = NzText(rs->valueAt(r, noField));
            plan.take(std::move(row));
            continue;
        }
        // Only automatic rows need the question table, since their questions are still to be drawn
        // from it.
        withTable(t, typeName);
        // Half rounds to even: "2.5" asks for 2 questions, "3.5" for 4, and "0.5" for 0, which the
        // next test skips.
        const double q = RoundHalfEven(Val(NzText(rs->valueAt(r, quantityField))));
        if (!(q >= 1))
            continue;
        pools.push_back(std::make_unique<Pool>());
        ComposerWant w;
        w.row = row;
        w.table = t->table;
        // The cap comes before the conversion because turning a double beyond the range of qint64
        // into one is undefined.
        w.count = q > 2e9 ? qint64(2e9) : qint64(q);
        w.pool = pools.back().get();
        Bucket b;
        b.chapter = row.parentNode;
        // The grid row is remembered so that drawWants can read the chapter and path of a drawn
        // question from it; the grid must not be rebuilt in between.
        b.sectionRow = r;
        buckets.push_back(std::move(b));
        wants.push_back(std::move(w));
        chaptersByTable[t->table].append(row.parentNode);
        plan.wanted += wants.back().count;
    }
    if (wants.empty())
        return;

    // Every chapter counted afresh, one grouped statement per table and chunk.
    QHash<QString, qint64> counts;   // table|chapter
    for (auto it = chaptersByTable.begin(); it != chaptersByTable.end(); ++it) {
        // A chapter named by several rows must be counted once: listed twice it could fall into
        // two chunks and be added twice by the sum below.
        it.value().removeDuplicates();
        for (const GroupCount &g : groupedCounts(it.key(), it.value(), Grouping::Chapter))
            counts[it.key() + QLatin1Char('|') + g.chapter] += g.count;
    }
    for (size_t i = 0; i < wants.size(); ++i) {
        // Wants and buckets were pushed together, so the same index belongs to the same grid row.
        // The chapter is read before the bucket is moved into the pool, and a chapter missing from
        // the counts gets 0.
        Bucket &b = buckets[i];
        b.count = counts.value(wants[i].table + QLatin1Char('|') + b.chapter.toLower());
        wants[i].pool->add(std::move(b));
    }
    drawWants(plan, wants);
}

// Works in two passes so that the places of all wants can be fetched together by table. With whole
// set, a single place without a question makes it return false before anything is taken into the
// plan, though the pools have already been drawn from.
bool clsNewTestPaper::drawWants(Plan &plan, std::vector<ComposerWant> &wants, bool whole)
{
    // Every want draws its places first; then the questions at those places are fetched, one
    // statement per table and chunk.
    QHash<QString, std::vector<Pick>> picksByTable;
    std::vector<std::vector<std::pair<QString, size_t>>> drawnOf(wants.size());   // (table, pick index)
    for (size_t i = 0; i < wants.size(); ++i) {
        ComposerWant &w = wants[i];
        for (const auto &[bucket, offset] : w.pool->draw(w.count)) {
            const Bucket *b = &w.pool->bucket(bucket);
            std::vector<Pick> &picks = picksByTable[w.table];
            // The size before the push is the index of the new pick. If the first want draws two
            // places and the second one from the same table, they get 0 and 1, then 2, which later
            // find their numbers in the fetched list.
            drawnOf[i].emplace_back(w.table, picks.size());
            picks.push_back({b, offset});
        }
    }
    QHash<QString, std::vector<QString>> fetched;
    for (auto it = picksByTable.constBegin(); it != picksByTable.constEnd(); ++it)
        fetched.insert(it.key(), fetchPicks(it.key(), it.value()));
    if (whole)
        for (const std::vector<QString> &questions : std::as_const(fetched))
            if (std::any_of(questions.begin(), questions.end(), [](const QString &q) { return q.isEmpty(); }))
                return false;

    RowSet *grid = m_grid->DataSource();
    const int chapterField = grid->requireField(QStringLiteral("QuestionLibraryNo"));
    const int pathField = grid->requireField(QStringLiteral("QuestionLibraryName"));
    for (size_t i = 0; i < wants.size(); ++i) {
        for (const auto &[table, index] : drawnOf[i]) {
            // Chapter and path come from the grid row of the bucket drawn from, not from the want,
            // so a pool over several chapters still records where each question came from. Pools
            // made by planDetails hold one bucket, and there both agree.
            const Bucket *b = picksByTable[table][index].bucket;
            DetailRow row = wants[i].row;
            row.parentNode = NzText(grid->valueAt(b->sectionRow, chapterField));
            row.path = NzText(grid->valueAt(b->sectionRow, pathField));
            row.mainLibraryNo = plan.mainLibraryOf(row.parentNode);
            row.questionNo = fetched[table][index];
            // An empty number or a question already planned is refused here, so the plan may end
            // with fewer rows than wanted.
            plan.take(std::move(row));
        }
    }
    return true;
}

// Draws without repetition by using up the caller's list. From A, B, C, D with position 1, B is
// drawn, D moves into its place and A, D, C remain. It returns fewer than wanted once the list is
// empty, and nothing for a wanted number of zero or less.
std::vector<QString> clsNewTestPaper::draw(std::vector<QString> &candidates, qint64 wanted)
{
    std::vector<QString> drawn;
    while (wanted > 0 && !candidates.empty()) {
        // Any position, the last one included, with the same chance; the taken entry's place is
        // filled by the last one, so each draw costs the same however long the list.
        const int count = int(std::min<size_t>(candidates.size(), size_t(INT_MAX)));
        const size_t at = size_t(Random::bounded(count));
        drawn.push_back(std::move(candidates[at]));
        // When the last entry itself is drawn there is nothing to fill, and moving it onto itself
        // must be avoided.
        if (at + 1 != candidates.size())
            candidates[at] = std::move(candidates.back());
        candidates.pop_back();
        --wanted;
    }
    return drawn;
}

void clsNewTestPaper::keepDrawnQuestions(Plan &plan)
{
    // By table: the questions drawn, kept from a delete until the save ends; a question deleted
    // since it was drawn leaves the paper, which then holds fewer questions than asked for (the
    // composer tells the teacher so), and never a row for a question that is gone.
    QHash<QString, QStringList> byTable;
    for (const DetailRow &row : plan.rows)
        if (const ComposerSupport::TypeInfo *t = plan.types.number(row.typeNo); t && !t->table.isEmpty())
            byTable[t->table] << row.questionNo;
    QHash<QString, QSet<QString>> stored;
    // The numbers handed back are compared below after trimming and lowering, the form in which
    // the set has to hold them.
    for (auto it = byTable.constBegin(); it != byTable.constEnd(); ++it)
        stored.insert(it.key(), RowLock::keep(it.key(), QStringLiteral("QuestionNo"), it.value(), lockWaitSeconds, kSource));
    std::vector<DetailRow> kept;
    kept.reserve(plan.rows.size());
    double score = 0;
    for (DetailRow &row : plan.rows) {
        const ComposerSupport::TypeInfo *t = plan.types.number(row.typeNo);
        // Rows whose type has no table were not locked above and stay in the plan unchecked.
        if (t && !t->table.isEmpty() && !stored.value(t->table).contains(row.questionNo.trimmed().toLower()))
            continue;
        score += row.score;
        kept.push_back(std::move(row));
    }
    // Rows and score are replaced together so they stay in step; the wanted count is left alone,
    // which lets insertRows notice the shortfall.
    plan.rows = std::move(kept);
    plan.score = score;
    // With no question left the error prevents a header without details from being written.
    if (plan.rows.empty())
        throw DbError(DbError::RowChanged, kSource, msg(QStringLiteral("DrawnQuestionsDeleted")));
}

void clsNewTestPaper::writePaper(Plan &plan, const QString &number)
{
    // The questions are locked before the first insert, and outside the try block, so its own
    // message about deleted questions reaches the user unchanged.
    keepDrawnQuestions(plan);
    try {
        insertRows(plan, number);
    } catch (const DbError &e) {
        // A refused statement is told in the words every writer of the program uses; a failure
        // of the server or another user's hold already says what happened.
        if (e.liesElsewhere())
            throw;
        // The number and source of the first error are kept for the caller; only the words change,
        // with a separate text for a value that is too long.
        throw DbError(e.number(), e.source(),
                      e.number() == DbError::TooLong ? MessageSource::sharedText(QStringLiteral("QuestionTextTooLong"))
                                                     : MessageSource::sharedText(QStringLiteral("StatementFailedAskAdmin")));
    }
}

// Writes the header, then the detail rows. Total and pass mark are the teacher's own unless the
// plan takes them from its rows or came out short of what was wanted.
void clsNewTestPaper::insertRows(const Plan &plan, const QString &number)
{
    clsConnection &c = *g_Connection;
    double total = TatolScore;
    double pass = PassScore;
    if (plan.totalsFromRows) {
        // A paper drawn by rates scores what was written; it passes at 60 % of that.
        total = plan.score;
        // Written questions worth 80 in all give a pass mark of 48.
        pass = total * 60 / 100;
    } else if (qint64(plan.rows.size()) < plan.wanted) {
        // The header tells what the paper holds: the total of the questions written, and the pass
        // mark in the proportion the teacher gave it, with its fraction as every mode keeps it.
        const double written = plan.score;
        // With a total of 100, a pass mark of 60 and questions worth 90 written, the pass mark
        // becomes 60 * 90 / 100 = 54 and the total 90. A given total of zero would divide by zero,
        // so 60 % of the written score is used then.
        pass = TatolScore > 0 ? PassScore * written / TatolScore : written * 60 / 100;
        total = written;
    }
    const QDateTime today(Clock::now().date(), QTime(0, 0));
    // An empty date is stored as NULL rather than as an empty text.
    auto dateOrNull = [](const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    c.exec(QStringLiteral("INSERT INTO t_TestPaper (GUID, TestPaperNo, TestPaperName, ValidTime, InvalidTime, PassScore, "
                          "TatolScore, Degree, BuildDate, Builder, Remark, TestPaperType, QuestionLibraryNo) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {GUID, number, TrimSpaces(TestPaperName), dateOrNull(ValidTime), dateOrNull(InvalidTime), pass, total, Degree,
            DateTimeText(today), Builder, Remark, TestPaperType, plan.mainLibraryNo},
           kSource);

    // The question rows, several to a statement.
    constexpr size_t kRowsPerStatement = kChunk / 9;
    const QString head = QStringLiteral("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, Degree, "
                                        "QuestionLibraryNo, Score, QuestionPath, ParentNode, OrderIndex) VALUES ");
    const QString values = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Each row binds nine parameters, so kChunk / 9 rows keep a statement within kChunk
    // parameters. A column added to the details must change the 9 here, the one in reserve and the
    // marks above.
    for (size_t from = 0; from < plan.rows.size(); from += kRowsPerStatement) {
        const size_t to = std::min(plan.rows.size(), from + kRowsPerStatement);
        QStringList tuples;
        QVariantList params;
        params.reserve(qsizetype(to - from) * 9);
        for (size_t i = from; i < to; ++i) {
            const DetailRow &row = plan.rows[i];
            tuples << values;
            // The main library goes into QuestionLibraryNo and the chapter itself into ParentNode;
            // the order must match the column list in head.
            params << number << row.questionNo << row.typeNo << Degree << row.mainLibraryNo << row.score << row.path
                   << row.parentNode << row.orderIndex;
        }
        c.exec(head + tuples.join(QStringLiteral(", ")), params, kSource);
    }
}

// Plans the paper, then stores it under a new number; True only when it is stored, and each
// failure is told to the user. The method name is taken without regard to case, and an empty one
// works like "SectionRate". The last paper number changes only on success, so after a failure it
// still names the paper stored before.
bool clsNewTestPaper::NewTestPaper(const QString &strState)
{
    const QString title = MessageSource::sharedText(QStringLiteral("InformationFormCaption"));
    const QString failed = MessageSource::sharedText(QStringLiteral("AddFailed"));
    // Cleared first so that a failed attempt does not show the figures of the previous paper.
    m_wanted = 0;
    m_written = 0;
    m_writtenScore = 0;

    const QString method = strState.toLower();
    const bool byRates = method == QLatin1String("degreerate") || method == QLatin1String("knowledgerate")
                         || method == QLatin1String("knowledgeabilityrate");
    if (!strState.isEmpty() && method != QLatin1String("sectionrate") && !byRates) {
        Prompt::message(msg(QStringLiteral("UnknownSelectMethod")),
                        title, Prompt::Icon::Critical);
        return false;
    }

    // A teacher builds his own papers; administrators may name another builder.
    if (g_CurrentUserLevel >= 3)
        Builder = g_CurrentLoginName;

    using Steady = std::chrono::steady_clock;
    // A steady clock keeps the measured times right when the system time is changed meanwhile.
    auto msSince = [](Steady::time_point t) { return std::chrono::duration<double, std::milli>(Steady::now() - t).count(); };
    m_timings = {};
    const Steady::time_point planStart = Steady::now();
    Plan plan;
    try {
        ReadScope scope;
        {
            // The inner block destroys this query before planning sends further statements over
            // the same connection.
            QSqlQuery q = g_Connection->exec(QStringLiteral("Select NewID() as GUID"), {}, kSource);
            GUID = q.next() ? TrimSpaces(q.value(0).toString()) : QString();
        }
        // A rate method applies in automatic mode alone; with a manual grid the ticked questions
        // are planned as usual.
        if (byRates && GetQuestionType == QLatin1String("Auto")) {
            checkRateNames(method);
            planRateDetails(plan, method);
        } else {
            planDetails(plan);
        }
    } catch (const DbError &e) {
        // The user first sees the particular reason, when there is one, and then the general
        // message that the paper was not added.
        if (!e.description().isEmpty())
            Prompt::critical(e.description(), g_AppTitle);
        Prompt::message(failed, title, Prompt::Icon::Critical);
        return false;
    }
    m_wanted = plan.wanted;
    m_timings.planMs = msSince(planStart);
    // The paper as a whole is filed under the main library of its first planned question.
    if (!plan.rows.empty())
        plan.mainLibraryNo = plan.rows.front().mainLibraryNo;
    // Checked before a number is requested, so an empty plan does not touch the paper table.
    if (plan.rows.empty()) {
        Prompt::message(msg(QStringLiteral("NoQuestionWritten")),
                        title, Prompt::Icon::Information);
        return false;
    }

    // Measured from before the numbering starts, so the time recorded includes any wait for its
    // lock. It is set only when writePaper returns without an error.
    const Steady::time_point lockStart = Steady::now();
    const Numbering::Result r = Numbering::insertNumbered(
        QStringLiteral("t_TestPaper"),
        [&](const QString &number) {
            writePaper(plan, number);
            m_timings.lockedMs = msSince(lockStart);
        },
        std::nullopt,
        lockWaitSeconds);
    if (!r.ok()) {
        Prompt::message(failed, title, Prompt::Icon::Critical);
        return false;
    }
    m_lastPaperNo = r.number;
    // writePaper may have dropped questions from the plan, so these figures are read after it and
    // tell what was stored; compared with m_wanted they show a shortfall.
    m_written = qint64(plan.rows.size());
    m_writtenScore = plan.score;
    return true;
}
