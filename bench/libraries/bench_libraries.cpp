// The question libraries on a bank of 2,000 libraries in a tree five levels deep, each holding the
// ten question types: opening the library window's list and building the library picker's tree,
// against a bare forward-only scan of the same rows as the floor, on SQLite and (when the test
// server is set up) on PostgreSQL. Each line carries x_floor, its time over the scan's; the aim is
// within 3 times the scan and under 150 ms.
//
// Run: scripts/with-test-pg.sh build/bench/bin/bench_libraries  (SQLite only without the server)
#include "BenchEngines.h"
#include "TransactionGuard.h"
#include "ChineseTexts.h"
#include "FoundationSchema.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "UsersSchema.h"
#include "clsQuestionLibrary.h"
#include "frmQuestionLibrary.h"
#include "frmSelectLibrary.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>

namespace {

constexpr int kLibraries = 2000;
constexpr int kTop = 6;
constexpr int kChildren = 4;   // 6, 24, 96, 384 and the rest at the fifth level

using bench::Engine;

void populate(Engine &e)
{
    clsConnection &c = e.db->connection();
    if (!c.OpenConnection().isEmpty())
        qFatal("cannot open the %s database", qPrintable(e.name));
    TransactionGuard tx(c);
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
    tx.commit();
    c.CloseConnection();
}

void floorScan(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    e->floorMs = bench::scanFloor(state, e->db->connection(), QStringLiteral("SELECT * FROM t_QuestionLibrary"), {},
                                  kLibraries);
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
    const double mean = bench::meanMs(state, [&] {
        window.ShowMe(QStringLiteral("List"), {QString()});
        QApplication::processEvents();
    });
    if (window.recordCountShown() != kLibraries || !prompts.requests().isEmpty())
        state.SkipWithError("the list did not load");
    bench::setRatio(state, mean, e->floorMs);
}

// The list's rows alone, as the record class reads them (without the grid).
void recordList(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    Prompt::Recorder prompts;
    clsQuestionLibrary lib;
    const double mean = bench::meanMs(state, [&] { lib.DataSource(); });
    if (lib.recordCount() != kLibraries || !prompts.requests().isEmpty())
        state.SkipWithError("the rows were not read");
    bench::setRatio(state, mean, e->floorMs);
}

// The picker's check-box tree, built in one pass over the libraries.
void pickerTree(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    Prompt::Recorder prompts;
    int nodes = 0;
    const double mean = bench::meanMs(state, [&](bench::Clock &clock) {
        std::optional<frmSelectLibrary> dlg;   // closed off the clock
        clock.time([&] { dlg.emplace(); });
        nodes = dlg->tree()->topLevelItemCount();
    });
    if (nodes != kTop || !prompts.requests().isEmpty())
        state.SkipWithError("the tree was not built");
    bench::setRatio(state, mean, e->floorMs);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::ChineseTexts texts;
    registerFoundationSchema();
    registerUsersSchema();
    registerQuestionBankSchema();
    bench::Engines<> engines;
    engines.build(populate, [](Engine *e) {
        // Each engine's lines run while its database is the program's connection.
        bench::add(e, "floor_forward_scan", floorScan, 10);
        bench::add(e, "library_rows", recordList, 10);
        bench::add(e, "library_list", openList, 10);
        bench::add(e, "picker_tree", pickerTree, 10);
    });
    engines.run();
    return 0;
}
