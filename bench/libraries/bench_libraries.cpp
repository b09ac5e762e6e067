// The question libraries on a bank of 2,000 libraries in a tree five levels deep, each holding the
// ten question types: opening the library window's list and building the library picker's tree,
// against a bare forward-only scan of the same rows as the floor, on SQLite and (when the test
// server is set up) on PostgreSQL. Each line carries x_floor, its time over the scan's; the aim is
// within 3 times the scan and under 150 ms.
//
// Run: scripts/with-test-pg.sh build/bench/bin/bench_libraries  (SQLite only without the server)
#include "CodePage.h"
#include "FoundationSchema.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "TestDatabase.h"
#include "UsersSchema.h"
#include "clsQuestionLibrary.h"
#include "frmQuestionLibrary.h"
#include "frmSelectLibrary.h"
#include "modLanguage.h"

#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kLibraries = 2000;
constexpr int kTop = 6;
constexpr int kChildren = 4;   // 6, 24, 96, 384 and the rest at the fifth level

struct Engine {
    QString name;
    std::unique_ptr<TestDatabase> db;
    double floorMs = 0;
};
std::vector<std::unique_ptr<Engine>> g_engines;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void populate(Engine &e)
{
    clsConnection &c = e.db->connection();
    if (!c.OpenConnection().isEmpty())
        qFatal("cannot open the %s database", qPrintable(e.name));
    c.BeginTransaction();
    struct Node {
        QString no;
        QString root;
        int level;
    };
    QList<Node> frontier;
    int made = 0;
    const auto add = [&](const QString &parent, const QString &root, int level) {
        const QString no = QStringLiteral("%1").arg(++made, 5, 10, QLatin1Char('0'));
        const QString rootNo = level == 2 ? no : root;
        c.exec(QStringLiteral("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Builder, BuildDate, "
                              "Level, ContainQuestionType, ParentNode, RootNode, Remark) "
                              "VALUES (?, ?, '000001', '2024-09-01 00:00:00', ?, ',1,2,3,4,5,6,7,8,9,10', ?, ?, '')"),
               {no, QStringLiteral("题库%1").arg(no), level, parent, rootNo}, "bench");
        return Node{no, rootNo, level};
    };
    for (int i = 0; i < kTop; ++i)
        frontier.append(add(QStringLiteral("0"), QString(), 2));
    for (int i = 0; made < kLibraries && i < frontier.size(); ++i)
        for (int k = 0; k < kChildren && made < kLibraries; ++k)
            frontier.append(add(frontier.at(i).no, frontier.at(i).root, frontier.at(i).level + 1));
    c.CommitTransaction();
    c.CloseConnection();
}

void floorScan(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        const double t0 = nowMs();
        e->db->connection().OpenConnection();
        QSqlQuery q = e->db->connection().exec(QStringLiteral("SELECT * FROM t_QuestionLibrary"), {}, "bench");
        const int cols = q.record().count();
        int rows = 0;
        while (q.next()) {
            for (int i = 0; i < cols; ++i)
                benchmark::DoNotOptimize(q.value(i));
            ++rows;
        }
        e->db->connection().CloseConnection();
        total += nowMs() - t0;
        ++n;
        if (rows != kLibraries)
            state.SkipWithError("row count");
    }
    e->floorMs = total / n;
    state.counters["x_floor"] = 1.0;
}

void report(benchmark::State &state, Engine *e, double totalMs, int n)
{
    state.counters["x_floor"] = e->floorMs > 0 ? (totalMs / n) / e->floorMs : 0;
}

// The library window's list as the List command loads it: every row with its builder's name,
// into the record set and the grid.
void openList(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    Prompt::Recorder prompts;
    frmQuestionLibrary window;
    window.resize(800, 600);
    window.show();
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        const double t0 = nowMs();
        window.ShowMe(QStringLiteral("List"), {QString()});
        QApplication::processEvents();
        total += nowMs() - t0;
        ++n;
    }
    if (window.recordCountShown() != kLibraries || !prompts.requests().isEmpty())
        state.SkipWithError("the list did not load");
    report(state, e, total, n);
}

// The list's rows alone, as the record class reads them (without the grid).
void recordList(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    Prompt::Recorder prompts;
    clsQuestionLibrary lib;
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        const double t0 = nowMs();
        lib.DataSource();
        total += nowMs() - t0;
        ++n;
    }
    if (lib.recordCount() != kLibraries || !prompts.requests().isEmpty())
        state.SkipWithError("the rows were not read");
    report(state, e, total, n);
}

// The picker's check-box tree, built in one pass over the libraries.
void pickerTree(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    Prompt::Recorder prompts;
    double total = 0;
    int n = 0;
    int nodes = 0;
    for (auto _ : state) {
        const double t0 = nowMs();
        frmSelectLibrary dlg;
        total += nowMs() - t0;
        ++n;
        nodes = dlg.tree()->topLevelItemCount();
    }
    if (nodes != kTop || !prompts.requests().isEmpty())
        state.SkipWithError("the tree was not built");
    report(state, e, total, n);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CodePage::Pin page(936);
    modLanguage::InitLanguage();
    modLanguage::InstallMessageSource();
    registerFoundationSchema();
    registerUsersSchema();
    registerQuestionBankSchema();
    QList<QPair<QString, DbEngine>> engines = {{"sqlite", DbEngine::SQLite}};
    if (TestDatabase::pgConfigured())
        engines.append({"postgresql", DbEngine::PostgreSQL});
    else
        std::fprintf(stderr, "PostgreSQL: no test server (run through scripts/with-test-pg.sh); SQLite only.\n");

    for (const auto &[name, engine] : engines) {
        auto e = std::make_unique<Engine>();
        e->name = name;
        e->db = std::make_unique<TestDatabase>(engine);
        populate(*e);
        Engine *ep = e.get();
        const std::string n = name.toStdString();
        // Each engine's lines run while its database is the program's connection.
        benchmark::RegisterBenchmark((n + "/floor_forward_scan").c_str(), floorScan, ep)->Iterations(10)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((n + "/library_rows").c_str(), recordList, ep)->Iterations(10)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((n + "/library_list").c_str(), openList, ep)->Iterations(10)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((n + "/picker_tree").c_str(), pickerTree, ep)->Iterations(10)->Unit(benchmark::kMillisecond);
        g_engines.push_back(std::move(e));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    while (!g_engines.empty())
        g_engines.pop_back();   // each database gives the connection back to the one before
    return 0;
}
