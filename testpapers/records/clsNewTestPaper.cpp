#include "clsNewTestPaper.h"

#include "AppContext.h"
#include "Clock.h"
#include "CodePage.h"
#include "DbError.h"
#include "MessageSource.h"
#include "Numbering.h"
#include "Prompt.h"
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

const QString kWindow = QStringLiteral("frmNewTestPaper");
const QString kSource = QStringLiteral("clsNewTestPaper");
// Statements bind at most this many values, well inside what both engines take.
constexpr int kChunk = 400;

QString msg(const QString &key, const QString &fallback)
{
    return MessageSource::text(kWindow, key, fallback);
}

QString sharedMsg(const QString &key, const QString &fallback)
{
    return MessageSource::sharedText(key, fallback);
}

// The text of a single-precision number in its shortest form ("2.5", "100").
QString singleText(float value)
{
    return QString::number(double(value), 'g', 7);
}

// Sum rule of the totals: added in double precision, kept in single precision.
float addSingle(float sum, double value)
{
    return float(double(sum) + value);
}

// A question type as the save and the builders need it.
struct TypeInfo {
    QString no;
    QString name;
    QString table;      // the built-in name of its question table, "" when it names none
    QString defaultScore;
};

// Every type, read once: by number and by name (the first type of a name wins).
struct TypeCache {
    QHash<QString, TypeInfo> byNo;
    QHash<QString, TypeInfo> byName;

    void load()
    {
        QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT QuestionTypeNo, QuestionTypeName, TableName, DefaultScore "
                                                        "FROM t_QuestionType ORDER BY SysID"),
                                         {}, kSource);
        while (q.next()) {
            TypeInfo t;
            t.no = NzText(q.value(0));
            t.name = NzText(q.value(1));
            t.table = LibraryTypes::knownTable(NzText(q.value(2)));
            t.defaultScore = NzText(q.value(3));
            if (!byNo.contains(t.no.toLower()))
                byNo.insert(t.no.toLower(), t);
            if (!byName.contains(t.name.toLower()))
                byName.insert(t.name.toLower(), t);
        }
    }
    const TypeInfo *number(const QString &no) const
    {
        auto it = byNo.constFind(TrimSpaces(no).toLower());
        return it == byNo.constEnd() ? nullptr : &it.value();
    }
    const TypeInfo *named(const QString &name) const
    {
        auto it = byName.constFind(NzText(name).toLower());
        return it == byName.constEnd() ? nullptr : &it.value();
    }
};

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
    QHash<QString, std::vector<ChapterQuestion>> result;
    const QString columns = withText ? QStringLiteral("ParentNode, QuestionNo, QuestionText, QuestionPicture")
                                     : QStringLiteral("ParentNode, QuestionNo");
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
                cq.text = picture.isEmpty() ? NzText(q.value(2)) : QStringLiteral("Have Picture");
            }
            result[NzText(q.value(0)).toLower()].push_back(std::move(cq));
        }
    }
    return result;
}

// Question counts of chapters in one table, one grouped statement per chunk of chapters.
QHash<QString, qint64> countChapters(const QString &table, const QStringList &chapters)
{
    QHash<QString, qint64> result;
    for (qsizetype from = 0; from < chapters.size(); from += kChunk) {
        const QStringList part = chapters.mid(from, kChunk);
        QVariantList params;
        QStringList marks;
        for (const QString &c : part) {
            params << c;
            marks << QStringLiteral("?");
        }
        QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT ParentNode, COUNT(QuestionNo) AS Count FROM %1 "
                                                        "WHERE ParentNode IN (%2) GROUP BY ParentNode")
                                             .arg(table, marks.join(QLatin1Char(','))),
                                         params, kSource);
        while (q.next())
            result[NzText(q.value(0)).toLower()] += q.value(1).toLongLong();
    }
    return result;
}

// Opens the shared connection for a read and closes it again unless a caller had it open.
class ReadScope {
public:
    ReadScope()
    {
        if (!g_Connection)
            throw DbError(DbError::Unreachable, kSource, QStringLiteral("与数据库的连接没有建立。"));
        m_openedHere = !g_Connection->isOpen();
        const QString error = g_Connection->OpenConnection();
        if (!error.isEmpty())
            throw DbError(DbError::Unreachable, kSource, error);
    }
    ~ReadScope()
    {
        if (m_openedHere && g_Connection && !g_Connection->inTransaction())
            g_Connection->CloseConnection();
    }
    ReadScope(const ReadScope &) = delete;
    ReadScope &operator=(const ReadScope &) = delete;

private:
    bool m_openedHere = false;
};

} // namespace

struct clsNewTestPaper::Plan {
    std::vector<DetailRow> rows;
    qint64 wanted = 0;
    double score = 0;
    QString mainLibraryNo;     // of the first chapter that gives the paper a question
};

clsNewTestPaper::clsNewTestPaper(QObject *parent)
    : QObject(parent),
      m_grid(std::make_unique<clsPersistentDataAccess>()),
      m_scores(std::make_unique<clsPersistentDataAccess>()),
      m_lookup(std::make_unique<clsQueryDataAccess>())
{
}

clsNewTestPaper::~clsNewTestPaper() = default;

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
    if (GetQuestionType == QLatin1String("Auto"))
        return buildSectionGrid(leaves);
    return buildManualGrid(leaves);
}

RowSet *clsNewTestPaper::buildSectionGrid(const QList<CompositionTree::Leaf> &leaves)
{
    RowSet *rs = m_grid->DataSource();
    rs->close();
    const QMetaType text(QMetaType::QString);
    rs->appendField(QStringLiteral("QuestionLibraryNo"), text);
    rs->appendField(QStringLiteral("MainLibraryName"), text);
    rs->appendField(QStringLiteral("QuestionLibraryName"), text);
    rs->appendField(QStringLiteral("QuestionTypeName"), text);
    rs->appendField(QStringLiteral("Count"), QMetaType(QMetaType::LongLong));
    rs->appendField(QStringLiteral("Score"), text);
    rs->appendField(QStringLiteral("ChoiceQuantity"), text);
    rs->appendField(QStringLiteral("ChoicePercent"), text);
    rs->appendField(QStringLiteral("QuestionNo"), text);
    rs->open();

    if (!leaves.isEmpty()) {
        ReadScope scope;
        TypeCache types;
        types.load();
        // One grouped count per question table over the chapters ticked under it.
        QHash<QString, QStringList> chaptersByTable;
        for (const CompositionTree::Leaf &leaf : leaves) {
            const TypeInfo *t = types.number(leaf.typeNo);
            if (!t || t->table.isEmpty())
                throw DbError(DbError::Other, kSource, QStringLiteral("题目类型“%1”没有它的题目表。").arg(leaf.typeName));
            chaptersByTable[t->table].append(leaf.libraryNo);
        }
        QHash<QString, QHash<QString, qint64>> counts;
        for (auto it = chaptersByTable.constBegin(); it != chaptersByTable.constEnd(); ++it)
            counts.insert(it.key(), countChapters(it.key(), it.value()));

        std::vector<QVector<QVariant>> rows;
        for (const CompositionTree::Leaf &leaf : leaves) {
            const TypeInfo *t = types.number(leaf.typeNo);
            if (t->defaultScore.isEmpty())
                throw DbError(DbError::Other, kSource, QStringLiteral("题目类型“%1”没有默认分数。").arg(leaf.typeName));
            const qint64 count = counts.value(t->table).value(leaf.libraryNo.toLower());
            if (count <= 0)
                continue;
            rows.push_back({TrimSpaces(leaf.libraryNo), TrimSpaces(leaf.mainLibrary), TrimSpaces(leaf.rest), leaf.typeName,
                            count, singleText(float(Val(t->defaultScore))), QString::number(count),
                            QStringLiteral("100%"), QString()});
        }
        rs->reserveRows(qsizetype(rows.size()));
        for (auto &r : rows)
            rs->appendLoadedRow(std::move(r));
        rs->finishLoad();
    }
    if (rs->recordCount() == 0)
        Prompt::message(sharedMsg(QStringLiteral("AutoGetQuestionSelectQuestionIsZero"),
                                  QStringLiteral("所选试题题数为0或未选择试题,请正确选择!")),
                        sharedMsg(QStringLiteral("InformationFormCaption"), QStringLiteral("系统信息")),
                        Prompt::Icon::Information);
    return rs;
}

RowSet *clsNewTestPaper::buildManualGrid(const QList<CompositionTree::Leaf> &leaves)
{
    RowSet *rs = m_grid->DataSource();
    rs->close();
    const QMetaType text(QMetaType::QString);
    rs->appendField(QStringLiteral("QuestionLibraryNo"), text);
    rs->appendField(QStringLiteral("MainLibraryName"), text);
    rs->appendField(QStringLiteral("QuestionLibraryName"), text);
    rs->appendField(QStringLiteral("QuestionText"), text);
    rs->appendField(QStringLiteral("QuestionTypeName"), text);
    rs->appendField(QStringLiteral("Score"), text);
    rs->appendField(QStringLiteral("Valid"), QMetaType(QMetaType::Int));
    rs->appendField(QStringLiteral("QuestionNo"), text);
    rs->open();
    if (leaves.isEmpty())
        return rs;

    ReadScope scope;
    TypeCache types;
    types.load();
    QHash<QString, QStringList> chaptersByTable;
    for (const CompositionTree::Leaf &leaf : leaves) {
        const TypeInfo *t = types.number(leaf.typeNo);
        if (!t || t->table.isEmpty())
            throw DbError(DbError::Other, kSource, QStringLiteral("题目类型“%1”没有它的题目表。").arg(leaf.typeName));
        chaptersByTable[t->table].append(leaf.libraryNo);
    }
    QHash<QString, QHash<QString, std::vector<ChapterQuestion>>> questions;
    for (auto it = chaptersByTable.constBegin(); it != chaptersByTable.constEnd(); ++it)
        questions.insert(it.key(), readChapters(it.key(), it.value(), true));

    std::vector<QVector<QVariant>> rows;
    for (const CompositionTree::Leaf &leaf : leaves) {
        const TypeInfo *t = types.number(leaf.typeNo);
        if (t->defaultScore.isEmpty())
            throw DbError(DbError::Other, kSource, QStringLiteral("题目类型“%1”没有默认分数。").arg(leaf.typeName));
        const QString score = singleText(float(Val(t->defaultScore)));
        const auto &list = questions[t->table][leaf.libraryNo.toLower()];
        for (const ChapterQuestion &q : list)
            rows.push_back({TrimSpaces(leaf.libraryNo), TrimSpaces(leaf.mainLibrary), TrimSpaces(leaf.path), q.text,
                            leaf.typeName, score, 1, q.no});
    }
    rs->reserveRows(qsizetype(rows.size()));
    for (auto &r : rows)
        rs->appendLoadedRow(std::move(r));
    rs->finishLoad();
    return rs;
}

bool clsNewTestPaper::IsAutoDataSource() const
{
    return !m_grid->DataSource()->hasFieldExactly(QStringLiteral("Valid"));
}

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
        rs = m_scores->DataSourceEx(QStringLiteral("Select QuestionTypeName,DefaultScore from t_QuestionType Order by SysID"));
        m_scores->Disconnection();
    }
    typeOrder.clear();
    const int name = rs->requireField(QStringLiteral("QuestionTypeName"));
    for (int r = 0; r < rs->recordCount(); ++r)
        typeOrder.append(NzText(rs->valueAt(r, name)));
    m_typeOrder = typeOrder;
    return rs;
}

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
        const auto it = defaults.constFind(NzText(rs->valueAt(r, typeField)));
        if (it != defaults.constEnd())
            rs->setValueAt(r, scoreField, it.value());
        sum += Val(NzText(rs->valueAt(r, scoreField)));
    }
    rs->moveFirst();
    return sum;
}

bool clsNewTestPaper::RecordIsExist(const QString &strTableName, const QString &strCondition, const QVariantList &params)
{
    m_lookup->OpenConnection();
    bool found = false;
    try {
        found = m_lookup->RecordIsExistRs(strTableName, strCondition, params);
    } catch (...) {
        m_lookup->Disconnection();
        throw;
    }
    m_lookup->Disconnection();
    return found;
}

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

void clsNewTestPaper::planDetails(Plan &plan)
{
    RowSet *rs = m_grid->DataSource();
    if (!rs->isOpen())
        return;
    const bool automatic = GetQuestionType == QLatin1String("Auto");
    TypeCache types;
    types.load();

    // Main libraries by number: each chapter's top library (Level 2), found through its parents.
    QHash<QString, QPair<QString, int>> libraries;   // no -> (parent, level)
    {
        QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT QuestionLibraryNo, ParentNode, Level FROM t_QuestionLibrary"),
                                         {}, kSource);
        while (q.next())
            libraries.insert(NzText(q.value(0)).toLower(), {NzText(q.value(1)), q.value(2).toInt()});
    }
    auto mainLibraryOf = [&](const QString &chapter) {
        QString no = chapter;
        for (int depth = 0; depth < 10000; ++depth) {
            const auto it = libraries.constFind(no.toLower());
            if (it == libraries.constEnd())
                return QString();
            if (it->second <= 2)
                return no;
            no = it->first;
        }
        return QString();
    };

    const int chapterField = rs->requireField(QStringLiteral("QuestionLibraryNo"));
    const int typeField = rs->requireField(QStringLiteral("QuestionTypeName"));
    const int scoreField = rs->requireField(QStringLiteral("Score"));
    const int pathField = rs->requireField(QStringLiteral("QuestionLibraryName"));
    const int noField = rs->requireField(QStringLiteral("QuestionNo"));
    const int validField = automatic ? -1 : rs->requireField(QStringLiteral("Valid"));
    const int quantityField = automatic ? rs->requireField(QStringLiteral("ChoiceQuantity")) : -1;

    struct Wanted {
        DetailRow row;
        qint64 count = 0;
        QString table;
    };
    std::vector<Wanted> wanted;
    QSet<QString> taken;   // "type|question": no question goes into a paper twice
    auto keyOf = [](const QString &type, const QString &question) {
        return type.toLower() + QLatin1Char('|') + question.toLower();
    };

    int orderIndex = 0;
    for (int r = 0; r < rs->recordCount(); ++r) {
        const QString typeName = NzText(rs->valueAt(r, typeField));
        const TypeInfo *t = types.named(typeName);
        if (!t)
            throw DbError(DbError::Other, kSource, QStringLiteral("题目类型“%1”不存在。").arg(typeName));
        // The type's place in the paper; a type missing from the order goes after every listed one.
        orderIndex = int(m_typeOrder.indexOf(typeName));
        if (orderIndex < 0)
            orderIndex = int(m_typeOrder.size());
        DetailRow row;
        row.typeNo = t->no;
        row.parentNode = NzText(rs->valueAt(r, chapterField));
        row.mainLibraryNo = mainLibraryOf(row.parentNode);
        row.score = Val(NzText(rs->valueAt(r, scoreField)));
        row.path = NzText(rs->valueAt(r, pathField));
        row.orderIndex = orderIndex;
        if (!automatic) {
            if (Val(NzText(rs->valueAt(r, validField))) == 0)
                continue;
            ++plan.wanted;
            row.questionNo = NzText(rs->valueAt(r, noField));
            if (row.questionNo.isEmpty() || taken.contains(keyOf(row.typeNo, row.questionNo)))
                continue;
            taken.insert(keyOf(row.typeNo, row.questionNo));
            plan.score += row.score;
            plan.rows.push_back(row);
            continue;
        }
        if (t->table.isEmpty())
            throw DbError(DbError::Other, kSource, QStringLiteral("题目类型“%1”没有它的题目表。").arg(typeName));
        const double q = RoundHalfEven(Val(NzText(rs->valueAt(r, quantityField))));
        if (!(q >= 1))
            continue;
        wanted.push_back({row, q > 2e9 ? qint64(2e9) : qint64(q), t->table});
        plan.wanted += wanted.back().count;
    }
    if (wanted.empty())
        return;

    // The pools: every chapter's questions of the type, one statement per table and chunk.
    QHash<QString, QStringList> chaptersByTable;
    for (const Wanted &w : wanted)
        chaptersByTable[w.table].append(w.row.parentNode);
    QHash<QString, QHash<QString, std::vector<ChapterQuestion>>> pools;
    for (auto it = chaptersByTable.constBegin(); it != chaptersByTable.constEnd(); ++it) {
        QStringList chapters = it.value();
        chapters.removeDuplicates();
        pools.insert(it.key(), readChapters(it.key(), chapters, false));
    }

    // A fair draw: every candidate left is equally likely, each taken at most once.
    std::vector<QString> candidates;
    for (const Wanted &w : wanted) {
        candidates.clear();
        const auto &pool = pools[w.table][w.row.parentNode.toLower()];
        candidates.reserve(pool.size());
        for (const ChapterQuestion &cq : pool)
            if (!taken.contains(keyOf(w.row.typeNo, cq.no)))
                candidates.push_back(cq.no);
        // The server's order is not fixed: the draw starts from one order, so a seed repeats it.
        std::sort(candidates.begin(), candidates.end());
        for (QString &no : draw(candidates, w.count)) {
            DetailRow row = w.row;
            row.questionNo = std::move(no);
            taken.insert(keyOf(row.typeNo, row.questionNo));
            plan.score += row.score;
            plan.rows.push_back(std::move(row));
        }
    }
}

std::vector<QString> clsNewTestPaper::draw(std::vector<QString> &candidates, qint64 wanted)
{
    std::vector<QString> drawn;
    while (wanted > 0 && !candidates.empty()) {
        // Any position, the last one included, with the same chance; the taken entry's place is
        // filled by the last one, so each draw costs the same however long the list.
        const int count = int(std::min<size_t>(candidates.size(), size_t(INT_MAX)));
        const size_t at = size_t(Random::bounded(count));
        drawn.push_back(std::move(candidates[at]));
        if (at + 1 != candidates.size())
            candidates[at] = std::move(candidates.back());
        candidates.pop_back();
        --wanted;
    }
    return drawn;
}

void clsNewTestPaper::writePaper(const Plan &plan, const QString &number)
{
    try {
        insertRows(plan, number);
    } catch (const DbError &e) {
        // A refused statement is told in the words every writer of the program uses.
        if (e.number() == DbError::ConnectionLost)
            throw;
        throw DbError(e.number(), e.source(),
                      e.number() == DbError::TooLong ? QStringLiteral("题目内容太长,无法保存!")
                                                     : QStringLiteral("执行错误,请联系管理员!"));
    }
}

void clsNewTestPaper::insertRows(const Plan &plan, const QString &number)
{
    clsConnection &c = *g_Connection;
    const bool shortOfWish = qint64(plan.rows.size()) < plan.wanted;
    double total = TatolScore;
    double pass = PassScore;
    if (shortOfWish) {
        // The header tells what the paper holds: the total of the questions written, and the pass
        // mark in the proportion the teacher gave it.
        const double written = plan.score;
        pass = TatolScore > 0 ? RoundHalfEven(PassScore * written / TatolScore) : RoundHalfEven(written * 0.6);
        total = written;
    }
    const QDateTime today(Clock::now().date(), QTime(0, 0));
    auto dateOrNull = [](const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    c.exec(QStringLiteral("INSERT INTO t_TestPaper (GUID, TestPaperNo, TestPaperName, ValidTime, InvalidTime, PassScore, "
                          "TatolScore, Degree, BuildDate, Builder, Remark, TestPaperType, QuestionLibraryNo) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {GUID, number, TrimSpaces(TestPaperName), dateOrNull(ValidTime), dateOrNull(InvalidTime), pass, total, Degree,
            DateTimeText(today), Builder, Remark, TestPaperType, plan.mainLibraryNo},
           kSource);

    // One statement, prepared once, for every question row.
    QSqlQuery q(c.Connection());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, Degree, "
                                  "QuestionLibraryNo, Score, QuestionPath, ParentNode, OrderIndex) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        c.raiseStatementError(q.lastError(), kSource);
    for (const DetailRow &row : plan.rows) {
        q.bindValue(0, number);
        q.bindValue(1, row.questionNo);
        q.bindValue(2, row.typeNo);
        q.bindValue(3, Degree);
        q.bindValue(4, row.mainLibraryNo);
        q.bindValue(5, row.score);
        q.bindValue(6, row.path);
        q.bindValue(7, row.parentNode);
        q.bindValue(8, row.orderIndex);
        if (!q.exec())
            c.raiseStatementError(q.lastError(), kSource);
    }
}

bool clsNewTestPaper::NewTestPaper(const QString &strState)
{
    const QString title = QStringLiteral("系统信息");
    const QString failed = QStringLiteral("新增失败!");
    m_wanted = 0;
    m_written = 0;
    m_writtenScore = 0;

    const QString method = strState.toLower();
    if (!strState.isEmpty() && method != QLatin1String("sectionrate")) {
        Prompt::message(msg(QStringLiteral("UnknownSelectMethod"), QStringLiteral("无法识别的选题方式,试卷没有保存。")),
                        title, Prompt::Icon::Critical);
        return false;
    }

    // A teacher builds his own papers; administrators may name another builder.
    if (g_CurrentUserLevel >= 3)
        Builder = g_CurrentLoginName;

    using Steady = std::chrono::steady_clock;
    auto msSince = [](Steady::time_point t) { return std::chrono::duration<double, std::milli>(Steady::now() - t).count(); };
    m_timings = {};
    const Steady::time_point planStart = Steady::now();
    Plan plan;
    try {
        ReadScope scope;
        {
            QSqlQuery q = g_Connection->exec(QStringLiteral("Select NewID() as GUID"), {}, kSource);
            GUID = q.next() ? TrimSpaces(q.value(0).toString()) : QString();
        }
        planDetails(plan);
    } catch (const DbError &e) {
        if (!e.description().isEmpty())
            Prompt::critical(e.description(), g_AppTitle);
        Prompt::message(failed, title, Prompt::Icon::Critical);
        return false;
    }
    m_wanted = plan.wanted;
    m_timings.planMs = msSince(planStart);
    if (!plan.rows.empty())
        plan.mainLibraryNo = plan.rows.front().mainLibraryNo;
    if (plan.rows.empty()) {
        Prompt::message(msg(QStringLiteral("NoQuestionWritten"), QStringLiteral("没有可以写入试卷的试题,试卷没有保存。")),
                        title, Prompt::Icon::Information);
        return false;
    }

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
    m_written = qint64(plan.rows.size());
    m_writtenScore = plan.score;
    return true;
}
