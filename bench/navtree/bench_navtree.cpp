// Building the main window's navigation tree from a bank of 2,000 libraries (each with five
// question types) and 500 groups (100 grades with 400 classes): one statement per kind of node.
// The main window's build makes a library's types when it is expanded; the export window's makes
// them all at once (second argument 1). Run bin/bench_navtree; through scripts/with-test-pg.sh it
// measures PostgreSQL as well.
#include "CodePage.h"
#include "ProgramSchema.h"
#include "TransactionGuard.h"
#include "Prompt.h"
#include "TestDatabase.h"
#include "modNavigation.h"

#include <QApplication>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

constexpr int TopLibraries = 200;
constexpr int ChildrenPerLibrary = 9;   // 200 + 1,800 = 2,000 libraries
constexpr int Grades = 100;
constexpr int ClassesPerGrade = 4;      // 100 + 400 = 500 groups

// Fills the bank through an open connection and leaves that connection closed. All rows go in
// under one transaction, and each parent is inserted before its children because they carry its
// number.
void seed(clsConnection &c)
{
    TransactionGuard tx(c);
    int no = 0;
    for (int top = 0; top < TopLibraries; ++top) {
        // The counter runs on through parents and children: the first top library is 0001, its
        // children 0002 to 0010, the next top library 0011. The last number is 2000, so four
        // digits hold them all.
        const QString parent = QStringLiteral("%1").arg(++no, 4, 10, QLatin1Char('0'));
        // A top library is its own root and sits at level 2 under parent '0'; its children take it
        // as both parent and root. Tops list types 1 to 5 and children 6 to 10, so each library
        // has five.
        c.exec(QStringLiteral("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ParentNode, "
                              "RootNode, ContainQuestionType) VALUES (?, ?, 2, '0', ?, ',1,2,3,4,5')"),
               {parent, QStringLiteral("题库%1").arg(parent), parent});
        for (int child = 0; child < ChildrenPerLibrary; ++child) {
            const QString number = QStringLiteral("%1").arg(++no, 4, 10, QLatin1Char('0'));
            c.exec(QStringLiteral("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, "
                                  "ParentNode, RootNode, ContainQuestionType) VALUES (?, ?, 3, ?, ?, ',6,7,8,9,10')"),
                   {number, QStringLiteral("子库%1").arg(number), parent, parent});
        }
    }
    // Grades and classes share one counter: the first grade is 101 with classes 102 to 105, the
    // next grade is 106, and the last class is 600.
    int group = 100;
    for (int g = 0; g < Grades; ++g) {
        const QString grade = QString::number(++group);
        c.exec(QStringLiteral("INSERT INTO t_UserGroup (GroupNo, GroupName, Remark, ParentNode) VALUES (?, ?, '', '')"),
               {grade, QStringLiteral("年级%1").arg(grade)});
        // Each group gets a matching right row, tied to it by the object number "Group_" plus the
        // group number, such as Group_101.
        c.exec(QStringLiteral("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\", Remark) "
                              "VALUES ('GroupType', 7, ?, '100000000', '')"),
               {QStringLiteral("Group_") + grade});
        for (int k = 0; k < ClassesPerGrade; ++k) {
            const QString cls = QString::number(++group);
            c.exec(QStringLiteral("INSERT INTO t_UserGroup (GroupNo, GroupName, Remark, ParentNode) VALUES (?, ?, '', ?)"),
                   {cls, QStringLiteral("班级%1").arg(cls), grade});
            c.exec(QStringLiteral("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\", Remark) "
                                  "VALUES ('GroupType', 7, ?, '010000000', '')"),
                   {QStringLiteral("Group_") + cls});
        }
    }
    tx.commit();
    c.CloseConnection();
}

// The iterator has no filter, so it also visits items under collapsed parents; the count is of
// items that exist, not of rows on view.
int countNodes(QTreeWidget &tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        ++n;
    return n;
}

// The first argument picks the engine, the second when type nodes are made. Setup stands before
// the loop and is not timed, but it runs again each time the library calls this function with a
// new iteration count.
void BM_BuildNavigationTree(benchmark::State &state)
{
    const DbEngine engine = state.range(0) == 0 ? DbEngine::SQLite : DbEngine::PostgreSQL;
    if (engine == DbEngine::PostgreSQL && !TestDatabase::pgConfigured()) {
        state.SkipWithError("no PostgreSQL server (run through scripts/with-test-pg.sh)");
        return;
    }
    const auto types = state.range(1) == 0 ? modNavigation::TypeNodes::OnExpand : modNavigation::TypeNodes::AtOnce;
    CodePage::Pin page(936);
    Prompt::Recorder prompts;
    registerProgramSchema();
    TestDatabase db(engine);
    if (!db.connection().OpenConnection().isEmpty()) {
        state.SkipWithError("database not reachable");
        return;
    }
    seed(db.connection());
    QTreeWidget tree;
    tree.resize(300, 600);
    tree.show();   // a shown view, as in the main window
    int nodes = 0;
    // One tree serves all iterations, and the count is timed along with the build.
    for (auto _ : state) {
        modNavigation::BuildNavigationTree(&tree, modNavigation::TreeContent::Full, types);
        nodes = countNodes(tree);
    }
    if (!prompts.requests().isEmpty())
        state.SkipWithError("the build reported a failure");
    state.counters["nodes"] = nodes;
    state.SetLabel(std::string(engine == DbEngine::SQLite ? "SQLite" : "PostgreSQL")
                   + (types == modNavigation::TypeNodes::AtOnce ? ", types at once" : ", types on expand"));
}

// The product gives four runs: both engines, each with types on expand and at once.
BENCHMARK(BM_BuildNavigationTree)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so the default must be set
    // first; a value already given is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
