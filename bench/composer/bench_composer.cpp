// Composing a paper from a bank of 10 question types × 200 chapters × 500 questions (10^6 question
// rows), with 500 knowledge points (each chapter holds five of them, each knowledge point two
// chapters) and 10 abilities spread over every chapter's questions, and degrees 0 to 10: the section
// grid for all 200 chapters and every type, the three rate sets built from it, and the save of a
// 50-question paper drawn by chapter and by each rate set (its time without the commit, and how
// long the numbering lock is held), each against one grouped count scan of the same question rows
// in the same run (x_floor).
// Aims: section grid and each rate set ≤ 2 × floor and under 300 ms; each save under 50 ms without
// the commit; lock held under 20 ms.
// For the record: the knowledge set of 10 chapters counted with one statement per knowledge point
// and chapter (5,000 statements) beside the grouped build of the same set.
//
// Run: scripts/with-test-pg.sh build/bench/bin/bench_composer  (SQLite only without the server)
#include "BenchEngines.h"
#include "TransactionGuard.h"
#include "CatalogueSchema.h"
#include "CodePage.h"
#include "FoundationSchema.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "LibraryTypes.h"
#include "RowSet.h"
#include "TestPapersSchema.h"
#include "TextHelpers.h"
#include "UsersSchema.h"
#include "clsNewTestPaper.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kChapters = 200;
constexpr int kPerChapter = 500;
constexpr int kTypes = 10;
constexpr int kKnowledge = 500;
constexpr int kAbilities = 10;

struct Engine : bench::Engine {
    Prompt::Recorder prompts;
};

// One main library with 200 chapters holding every type; 500 questions per chapter and type.
void populate(Engine &e)
{
    clsConnection &c = e.db->connection();
    c.OpenConnection();
    TransactionGuard tx(c);
    c.exec("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ParentNode, "
           "ContainQuestionType) VALUES ('0001', '数学', 2, '0', ',')");
    for (int i = 0; i < kChapters; ++i) {
        const QString no = QStringLiteral("%1").arg(i + 2, 4, 10, QLatin1Char('0'));
        c.exec("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ParentNode, "
               "ContainQuestionType) VALUES (?, ?, 3, '0001', ',1,2,3,4,5,6,7,8,9,10')",
               {no, QStringLiteral("第%1章").arg(i + 1)});
    }
    for (int t = 0; t < kTypes; ++t) {
        const QString table = LibraryTypes::tableOfType(t + 1);
        // Chapter c (0-based) holds the knowledge points 5c to 5c + 4 (modulo 500), question i the
        // point i % 5 and the ability (i / 5) % 10.
        c.exec(QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                              "INSERT INTO %2 (QuestionNo, ParentNode, QuestionText, Degree, ContentKind, Ability) "
                              "SELECT l.QuestionLibraryNo || '-' || CAST(s.i AS VARCHAR(10)), l.QuestionLibraryNo, "
                              "'题目' || CAST(s.i AS VARCHAR(10)), s.i % 11, "
                              "'知识点' || CAST(((CAST(CAST(l.QuestionLibraryNo AS VARCHAR(10)) AS INTEGER) - 2) * 5 + s.i % 5) "
                              "% %3 AS VARCHAR(10)), '能力' || CAST((s.i / 5) % %4 AS VARCHAR(10)) "
                              "FROM t_QuestionLibrary l, s WHERE l.Level = 3")
                   .arg(kPerChapter)
                   .arg(table)
                   .arg(kKnowledge)
                   .arg(kAbilities));
    }
    for (int k = 0; k < kKnowledge; ++k)
        c.exec("INSERT INTO t_Knowledge (KnowledgeNo, KnowledgeName) VALUES (?, ?)",
               {QStringLiteral("K%1").arg(k, 4, 10, QLatin1Char('0')), QStringLiteral("知识点%1").arg(k)});
    for (int a = 0; a < kAbilities; ++a)
        c.exec("INSERT INTO t_Ability (AbilityNo, AbilityName) VALUES (?, ?)",
               {QStringLiteral("A%1").arg(a, 2, 10, QLatin1Char('0')), QStringLiteral("能力%1").arg(a)});
    c.exec("INSERT INTO t_User (UserNo, UserName, LoginName) VALUES ('0008', 'Dean', 'dean')");
    tx.commit();
    if (e.db->engine() == DbEngine::PostgreSQL) {
        for (int t = 0; t < kTypes; ++t)
            c.exec(QStringLiteral("ANALYZE %1").arg(LibraryTypes::tableOfType(t + 1)));
        c.exec(QStringLiteral("ANALYZE t_Knowledge"));
    } else {
        c.exec(QStringLiteral("ANALYZE"));
    }
    c.CloseConnection();
}

// The floor: one grouped count over every question row.
void floorScan(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    clsConnection &c = e->db->connection();
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        c.OpenConnection();
        const double t0 = bench::nowMs();
        qint64 rows = 0;
        for (int t = 0; t < kTypes; ++t) {
            QSqlQuery q = c.exec(QStringLiteral("SELECT ParentNode, COUNT(QuestionNo) FROM %1 GROUP BY ParentNode")
                                     .arg(LibraryTypes::tableOfType(t + 1)));
            while (q.next())
                rows += q.value(1).toLongLong();
        }
        total += bench::nowMs() - t0;
        ++n;
        c.CloseConnection();
        if (rows != qint64(kChapters) * kPerChapter * kTypes)
            state.SkipWithError("row count");
    }
    e->floorMs = total / n;
    state.counters["x_floor"] = 1.0;
}

std::unique_ptr<clsNewTestPaper> readyEngine(const QString &mode)
{
    auto engine = std::make_unique<clsNewTestPaper>();
    engine->GetQuestionType = mode;
    engine->TestPaperName = QStringLiteral("期中考试");
    engine->TestPaperType = QStringLiteral("Exam");
    engine->Builder = QStringLiteral("dean");
    engine->TatolScore = 100;
    engine->PassScore = 60;
    engine->GetLibrary();
    engine->tree().userCheck(engine->tree().indexOfKey(QStringLiteral("Root_Library_1")), true);
    QStringList order;
    engine->GetScore(order);
    return engine;
}

void sectionGrid(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    auto engine = readyEngine(QStringLiteral("Auto"));
    double total = 0;
    int n = 0;
    int rows = 0;
    for (auto _ : state) {
        const double t0 = bench::nowMs();
        rows = engine->GetQuestion()->recordCount();
        total += bench::nowMs() - t0;
        ++n;
    }
    if (rows != kChapters * kTypes)
        state.SkipWithError("section rows");
    state.counters["rows"] = rows;
    bench::setRatio(state, total / n, e->floorMs);
}

// Saves of a 50-question paper by `method`, timed without the commit: the mean save, the time the
// numbering lock was held and the time spent choosing the questions before it.
void timeSaves(benchmark::State &state, Engine *e, clsNewTestPaper &engine, const QString &method)
{
    double total = 0, locked = 0, plan = 0;
    int n = 0;
    for (auto _ : state) {
        if (!engine.NewTestPaper(method) || engine.lastWrittenCount() != 50) {
            state.SkipWithError("save failed");
            break;
        }
        const auto t = engine.lastSaveTimings();
        plan += t.planMs;
        locked += t.lockedMs;
        total += t.planMs + t.lockedMs;
        ++n;
    }
    if (n == 0)
        return;
    state.counters["save_ms"] = total / n;
    state.counters["lock_ms"] = locked / n;
    state.counters["plan_ms"] = plan / n;
    bench::setRatio(state, total / n, e->floorMs);
}

// The rate set of a kind: 1 difficulty, 2 knowledge point, 3 knowledge point and ability.
RowSet *rateSetOf(clsNewTestPaper &engine, int kind)
{
    return kind == 1 ? engine.GetDegreeRateDataSource()
           : kind == 2 ? engine.GetKnowledgeRateDataSource()
                       : engine.GetKnowledgeAbilityDataSource();
}

// A 50-question paper: two questions from each of 25 chapter rows, the other rows none.
void saveByChapter(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    auto engine = readyEngine(QStringLiteral("Auto"));
    RowSet *rs = engine->GetQuestion();
    const int quantity = rs->requireField(QStringLiteral("ChoiceQuantity"));
    for (int r = 0; r < rs->recordCount(); ++r)
        rs->setValueAt(r, quantity, r % 80 == 0 ? QStringLiteral("2") : QStringLiteral("0"));
    timeSaves(state, e, *engine, QString());
}

// The three rate sets, each built from the section grid of all 200 chapters and every type.
void rateSet(benchmark::State &state, Engine *e, int kind)
{
    g_Connection = &e->db->connection();
    auto engine = readyEngine(QStringLiteral("Auto"));
    engine->GetQuestion();
    double total = 0;
    int n = 0;
    int rows = 0;
    for (auto _ : state) {
        const double t0 = bench::nowMs();
        RowSet *rs = rateSetOf(*engine, kind);
        rows = rs->recordCount();
        total += bench::nowMs() - t0;
        ++n;
    }
    const int expected = kind == 1 ? 3 * kTypes : kKnowledge * kTypes;
    if (rows != expected)
        state.SkipWithError("rate rows");
    state.counters["rows"] = rows;
    state.counters["ms"] = total / n;
    bench::setRatio(state, total / n, e->floorMs);
}

// A 50-question paper by rates: the difficulty set asks 5 easy questions of each type, the
// knowledge set 2 of each of 25 knowledge point and type rows, the ability set 2 of one ability in
// each of 25 rows.
void saveByRates(benchmark::State &state, Engine *e, int kind)
{
    g_Connection = &e->db->connection();
    auto engine = readyEngine(QStringLiteral("Auto"));
    engine->GetQuestion();
    RowSet *rs = rateSetOf(*engine, kind);
    if (kind == 3) {
        const QStringList hidden = engine->KnowledgeAbilityHiddenFields().split(QLatin1Char('|'));
        for (int r = 0; r < rs->recordCount(); ++r)
            for (int a = 0; a < hidden.size(); ++a)
                rs->setValueAt(r, rs->requireField(hidden[a].chopped(1)), r % 200 == 0 && a == (r / 200) % hidden.size() ? 2 : 0);
    } else {
        const int chosen = rs->requireField(QStringLiteral("选择题数"));
        for (int r = 0; r < rs->recordCount(); ++r)
            rs->setValueAt(r, chosen, kind == 1 ? (r < kTypes ? 5 : 0) : (r % 200 == 0 ? 2 : 0));
    }
    const QString word = kind == 1 ? QStringLiteral("DegreeRate") : kind == 2 ? QStringLiteral("KnowledgeRate")
                                                                              : QStringLiteral("KnowledgeAbilityRate");
    timeSaves(state, e, *engine, word);
}

// For the record: the knowledge set of 10 chapters of one type, counted cell by cell (one
// statement per knowledge point and chapter) against the grouped build of the same set.
void knowledgeByCell(benchmark::State &state, Engine *e, bool perCell)
{
    g_Connection = &e->db->connection();
    auto engine = std::make_unique<clsNewTestPaper>();
    engine->GetQuestionType = QStringLiteral("Auto");
    engine->GetLibrary();
    QStringList chapters;
    for (int i = 0; i < 10; ++i) {
        chapters << QStringLiteral("%1").arg(i + 2, 4, 10, QLatin1Char('0'));
        engine->tree().userCheck(engine->tree().indexOfKey(QStringLiteral("QuestionType_%1_1_4").arg(chapters.last())), true);
    }
    engine->GetQuestion();
    clsConnection &c = e->db->connection();
    double total = 0;
    int n = 0;
    qint64 counted = 0;
    for (auto _ : state) {
        const double t0 = bench::nowMs();
        if (perCell) {
            c.OpenConnection();
            QStringList names;
            {
                QSqlQuery q = c.exec(QStringLiteral("SELECT KnowledgeName FROM t_Knowledge ORDER BY KnowledgeNo"));
                while (q.next())
                    names << q.value(0).toString();
            }
            QSqlQuery q(c.Connection());
            q.prepare(QStringLiteral("SELECT COUNT(QuestionNo) FROM t_WebSingletonQuestion WHERE ParentNode = ? AND ContentKind = ?"));
            counted = 0;
            for (const QString &k : names)
                for (const QString &ch : chapters) {
                    q.bindValue(0, ch);
                    q.bindValue(1, k);
                    q.exec();
                    if (q.next())
                        counted += q.value(0).toLongLong();
                }
            c.CloseConnection();
        } else {
            RowSet *rs = engine->GetKnowledgeRateDataSource();
            counted = 0;
            for (int r = 0; r < rs->recordCount(); ++r)
                counted += rs->valueAt(r, rs->requireField(QStringLiteral("可选题数"))).toLongLong();
        }
        total += bench::nowMs() - t0;
        ++n;
    }
    if (counted != 10 * kPerChapter)
        state.SkipWithError("counted");
    state.counters["ms"] = total / n;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CodePage::setSource([] { return 936; });
    registerFoundationSchema();
    registerUsersSchema();
    registerQuestionBankSchema();
    registerCatalogueSchema();
    registerTestPapersSchema();
    bench::Engines<Engine> engines;
    engines.build(populate, [](Engine *e) {
        bench::add(e, "floor_grouped_count", floorScan, 3);
        bench::add(e, "section_grid_200_chapters", sectionGrid, 5);
        bench::add(e, "save_50_by_chapter", saveByChapter, 10);
        const char *kinds[] = {"", "degree", "knowledge", "knowledge_ability"};
        for (int kind = 1; kind <= 3; ++kind) {
            bench::add(e, std::string("rate_set_") + kinds[kind], rateSet, 3, kind);
            bench::add(e, std::string("save_50_by_") + kinds[kind], saveByRates, 10, kind);
        }
        bench::add(e, "record_knowledge_10_chapters_grouped", knowledgeByCell, 3, false);
        bench::add(e, "record_knowledge_10_chapters_per_cell", knowledgeByCell, 1, true);
    });
    engines.run();
    return 0;
}
