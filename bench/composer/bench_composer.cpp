// Composing a paper from a bank of 10 question types × 200 chapters × 500 questions (10^6 question
// rows): the section grid for all 200 chapters and every type, and the save of a 50-question paper
// drawn by chapter (its time without the commit, and how long the numbering lock is held), each
// against one grouped count scan of the same question rows in the same run (x_floor).
// Aims: section grid ≤ 2 × floor; save under 50 ms without the commit; lock held under 20 ms.
//
// Run: scripts/with-test-pg.sh build/bench/bin/bench_composer  (SQLite only without the server)
#include "CodePage.h"
#include "FoundationSchema.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "LibraryTypes.h"
#include "RowSet.h"
#include "TestDatabase.h"
#include "TestPapersSchema.h"
#include "TextHelpers.h"
#include "UsersSchema.h"
#include "clsNewTestPaper.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kChapters = 200;
constexpr int kPerChapter = 500;
constexpr int kTypes = 10;

struct Engine {
    QString name;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Prompt::Recorder> prompts;
    double floorMs = 0;
};
std::vector<std::unique_ptr<Engine>> g_engines;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One main library with 200 chapters holding every type; 500 questions per chapter and type.
void populate(Engine &e)
{
    clsConnection &c = e.db->connection();
    c.OpenConnection();
    c.BeginTransaction();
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
        c.exec(QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                              "INSERT INTO %2 (QuestionNo, ParentNode, QuestionText, Degree) "
                              "SELECT l.QuestionLibraryNo || '-' || CAST(s.i AS VARCHAR(10)), l.QuestionLibraryNo, "
                              "'题目' || CAST(s.i AS VARCHAR(10)), s.i % 11 FROM t_QuestionLibrary l, s WHERE l.Level = 3")
                   .arg(kPerChapter)
                   .arg(table));
    }
    c.exec("INSERT INTO t_User (UserNo, UserName, LoginName) VALUES ('0008', 'Dean', 'dean')");
    c.CommitTransaction();
    if (e.db->engine() == DbEngine::PostgreSQL)
        for (int t = 0; t < kTypes; ++t)
            c.exec(QStringLiteral("ANALYZE %1").arg(LibraryTypes::tableOfType(t + 1)));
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
        const double t0 = nowMs();
        qint64 rows = 0;
        for (int t = 0; t < kTypes; ++t) {
            QSqlQuery q = c.exec(QStringLiteral("SELECT ParentNode, COUNT(QuestionNo) FROM %1 GROUP BY ParentNode")
                                     .arg(LibraryTypes::tableOfType(t + 1)));
            while (q.next())
                rows += q.value(1).toLongLong();
        }
        total += nowMs() - t0;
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
        const double t0 = nowMs();
        rows = engine->GetQuestion()->recordCount();
        total += nowMs() - t0;
        ++n;
    }
    if (rows != kChapters * kTypes)
        state.SkipWithError("section rows");
    state.counters["rows"] = rows;
    state.counters["x_floor"] = e->floorMs > 0 ? (total / n) / e->floorMs : 0;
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
    double total = 0, locked = 0, plan = 0;
    int n = 0;
    for (auto _ : state) {
        if (!engine->NewTestPaper(QString()) || engine->lastWrittenCount() != 50) {
            state.SkipWithError("save failed");
            break;
        }
        const auto t = engine->lastSaveTimings();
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
    state.counters["x_floor"] = e->floorMs > 0 ? (total / n) / e->floorMs : 0;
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
    registerTestPapersSchema();
    QList<QPair<QString, DbEngine>> engines = {{"sqlite", DbEngine::SQLite}};
    if (TestDatabase::pgConfigured())
        engines.append({"postgresql", DbEngine::PostgreSQL});
    else
        std::fprintf(stderr, "PostgreSQL: no test server (run through scripts/with-test-pg.sh); SQLite only.\n");

    for (const auto &[name, engine] : engines) {
        auto e = std::make_unique<Engine>();
        e->name = name;
        e->prompts = std::make_unique<Prompt::Recorder>();
        e->db = std::make_unique<TestDatabase>(engine);
        populate(*e);
        Engine *ep = e.get();
        const std::string n = name.toStdString();
        benchmark::RegisterBenchmark((n + "/floor_grouped_count").c_str(), floorScan, ep)->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((n + "/section_grid_200_chapters").c_str(), sectionGrid, ep)->Iterations(5)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((n + "/save_50_by_chapter").c_str(), saveByChapter, ep)->Iterations(10)->Unit(benchmark::kMillisecond);
        g_engines.push_back(std::move(e));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto &e : g_engines)
        e->db->connection().CloseConnection();
    g_engines.clear();
    return 0;
}
