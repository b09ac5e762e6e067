// The updatable record set on 100,000 question-sized rows, against a bare forward-only scan of the
// same rows as the floor: loading, a Like filter, sorts on a text and a number column, and feeding
// the grid model, on SQLite and (when the test server is set up) on PostgreSQL. Each line carries
// x_floor, its time over the bare scan's; the load line also carries the memory the rows take
// against the size of the row data itself. scan_kept is the bare scan keeping the driver's values
// as they come (an allocation per text), to tell what holding the rows that way costs against the
// record set's blocks.
//
// Run: scripts/with-test-pg.sh build/bench/bin/bench_recordset  (SQLite only without the server)
#include "BenchEngines.h"
#include "TransactionGuard.h"
#include "RecordSetModel.h"
#include "RowSetSql.h"
#include "Schema.h"
#include "clsPersistentDataAccess.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <map>
#include <memory>

namespace {

constexpr int kRows = 100000;
const QString kSelect = QStringLiteral("Select * From t_BenchQuestion");

struct Engine : bench::Engine {
    double rowDataBytes = 0;
    std::unique_ptr<clsPersistentDataAccess> access;   // loaded once for filter, sort and model
};

size_t heapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// Text of `bytes` code-page bytes: words and Chinese characters, one row in ten holding "函数".
QString text(QRandomGenerator &rng, int bytes, bool keyword)
{
    static const QString han = QStringLiteral("已知集合求下列各式的值解方程组证明三角形面积圆周长概率统计");
    static const QStringList words = {"alpha ", "beta ", "x+y=", "f(x) ", "(1) ", "A. ", "B. ", "2024 "};
    QString s;
    int n = 0;
    if (keyword) {
        s += QStringLiteral("函数");
        n += 4;
    }
    while (n < bytes) {
        if (rng.bounded(3) == 0) {
            const QString &w = words.at(int(rng.bounded(int(words.size()))));
            s += w;
            n += int(w.size());
        } else {
            s += han.at(int(rng.bounded(int(han.size()))));
            n += 2;
        }
    }
    return s;
}

void populate(Engine &e)
{
    clsConnection &c = e.db->connection();
    if (!c.OpenConnection().isEmpty())
        qFatal("cannot open the %s database", qPrintable(e.name));
    QRandomGenerator rng(20240105);
    TransactionGuard tx(c);
    const int batch = 200;
    QString sql = QStringLiteral("Insert Into t_BenchQuestion (QuestionNo, Title, Content, Answer, Explanation, "
                                 "Difficulty, Score, Builder, BuildDate) Values ");
    QStringList marks;
    for (int i = 0; i < batch; ++i)
        marks << QStringLiteral("(?,?,?,?,?,?,?,?,?)");
    const QString full = sql + marks.join(u',');
    double dataBytes = 0;
    for (int start = 0; start < kRows; start += batch) {
        QVariantList params;
        for (int i = start; i < start + batch; ++i) {
            const QVariantList row = {QStringLiteral("Q%1").arg(i, 6, 10, QChar(u'0')),
                                      text(rng, 50 + int(rng.bounded(100)), rng.bounded(10) == 0),
                                      text(rng, 50 + int(rng.bounded(451)), false),
                                      text(rng, 50 + int(rng.bounded(100)), false),
                                      text(rng, 50 + int(rng.bounded(451)), false),
                                      int(rng.bounded(5)) + 1,
                                      double(rng.bounded(100)) / 4.0,
                                      QStringLiteral("教师%1").arg(rng.bounded(50)),
                                      QStringLiteral("2024-01-%1 08:00:00").arg(1 + rng.bounded(28), 2, 10, QChar(u'0'))};
            for (const QVariant &v : row)
                dataBytes += v.metaType().id() == QMetaType::QString ? v.toString().toUtf8().size() : 8;
            dataBytes += 8;   // the row id
            params += row;
        }
        c.exec(full, params, "bench");
    }
    tx.commit();
    e.rowDataBytes = dataBytes;
}

void floorScan(benchmark::State &state, Engine *e)
{
    e->floorMs = bench::scanFloor(state, e->db->connection(), kSelect, {}, kRows, false);
}

// Not a floor: the bare scan again, keeping every value the driver gives in one vector sized for
// the rows, each text in an allocation of its own. Measured on fresh memory, as the load is.
void keptScan(benchmark::State &state, Engine *e)
{
    clsConnection &c = e->db->connection();
    const double mean = bench::meanMs(state, [&](bench::Clock &clock) {
        std::vector<QVariant> kept;
        size_t cols = 0;
        heapInUse();
        clock.time([&] {
            QSqlQuery q = c.exec(kSelect, {}, "bench");
            cols = size_t(q.record().count());
            kept.reserve(size_t(kRows) * cols);
            while (q.next())
                for (int i = 0; i < int(cols); ++i)
                    kept.push_back(RowSetSql::storedValue(q, i));   // a text without spare room
        });
        if (cols == 0 || kept.size() != size_t(kRows) * cols)
            state.SkipWithError("row count");
    });
    bench::setRatio(state, mean, e->floorMs);
}

void load(benchmark::State &state, Engine *e)
{
    double memRatio = 0, memMB = 0;
    const double mean = bench::meanMs(state, [&](bench::Clock &clock) {
        e->access.reset();
        const size_t before = heapInUse();
        std::unique_ptr<clsPersistentDataAccess> p;
        clock.time([&] {
            p = std::make_unique<clsPersistentDataAccess>();
            p->OpenConnection();
            p->PerformEx(kSelect);
        });
        const size_t after = heapInUse();
        memMB = double(after - before) / 1e6;
        memRatio = double(after - before) / e->rowDataBytes;
        if (p->RecordCount() != kRows)
            state.SkipWithError("row count");
        e->access = std::move(p);
    });
    bench::setRatio(state, mean, e->floorMs);
    state.counters["mem_MB"] = memMB;
    state.counters["data_MB"] = e->rowDataBytes / 1e6;
    state.counters["x_data"] = memRatio;
    if (e->access)
        state.counters["rows_MB"] = double(e->access->DataSource()->approximateBytes()) / 1e6;
}

template <typename Op>
void timed(benchmark::State &state, Engine *e, Op op)
{
    if (!e->access) {   // the load line was filtered out
        e->access = std::make_unique<clsPersistentDataAccess>();
        e->access->OpenConnection();
        e->access->PerformEx(kSelect);
    }
    bench::setRatio(state, bench::meanMs(state, [&] { op(*e->access->DataSource()); }), e->floorMs);
}

void filterLike(benchmark::State &state, Engine *e)
{
    int found = 0;
    timed(state, e, [&](RowSet &rs) {
        rs.setFilter(QStringLiteral("Title Like '%函数%'"));
        found = rs.recordCount();
    });
    e->access->DataSource()->setFilter(QString());
    state.counters["rows"] = found;
}

void sortText(benchmark::State &state, Engine *e)
{
    timed(state, e, [](RowSet &rs) { rs.setSort(QStringLiteral("Content ASC")); });
}

void sortNumber(benchmark::State &state, Engine *e)
{
    timed(state, e, [](RowSet &rs) { rs.setSort(QStringLiteral("Score DESC, Difficulty")); });
    e->access->DataSource()->setSort(QString());
}

void feedModel(benchmark::State &state, Engine *e)
{
    timed(state, e, [](RowSet &rs) {
        RecordSetModel model(&rs);
        const int rows = model.rowCount(), cols = model.columnCount();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                benchmark::DoNotOptimize(model.data(model.index(r, c), Qt::DisplayRole));
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Schema::registerModule("bench-recordset", 100,
                           {{"t_BenchQuestion",
                             "CREATE TABLE t_BenchQuestion (Id {ROWID}, QuestionNo {VARCHAR(20)} NOT NULL, "
                             "Title {TEXT}, Content {TEXT}, Answer {TEXT}, Explanation {TEXT}, Difficulty {INT}, "
                             "Score {FLOAT}, Builder {VARCHAR(50)}, BuildDate {DATETIME})",
                             {},
                             {}}});
    bench::Engines<Engine> engines;
    engines.build(populate, [](Engine *e) {
        bench::add(e, "floor_forward_scan", floorScan, 3);
        bench::add(e, "scan_kept", keptScan, 3);
        bench::add(e, "load", load, 3);
        bench::add(e, "filter_like", filterLike, 5);
        bench::add(e, "sort_text", sortText, 5);
        bench::add(e, "sort_number", sortNumber, 5);
        bench::add(e, "grid_model_feed", feedModel, 3);
    });
    engines.run();
    return 0;
}
