/*
 * Times a bare read of a statement as the floor, and expresses other lines' means as multiples of
 * it. scanFloor runs and drains the query on meanMs's clock, then checks the row count off it.
 * Callers keep the returned mean for setRatio, so a floor line must run before the lines compared
 * with it.
 */
#include "BenchEngines.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <chrono>
#include <cstdio>
#include <optional>

namespace bench {

double nowMs()
{
    // Steady, so setting the system time cannot skew a measurement; only differences between two
    // calls mean anything.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// Every value of every row, as a bare forward-only scan reads them; the row count.
qint64 readAll(QSqlQuery &q)
{
    const int cols = q.record().count();
    qint64 rows = 0;
    while (q.next()) {
        // DoNotOptimize keeps the compiler from discarding values nobody uses.
        for (int i = 0; i < cols; ++i)
            benchmark::DoNotOptimize(q.value(i));
        ++rows;
    }
    return rows;
}

} // namespace

double scanFloor(benchmark::State &state, clsConnection &c, const QString &sql, const QVariantList &params,
                 qint64 rows, bool openAround)
{
    const double mean = meanMs(state, [&](Clock &clock) {
        qint64 read = 0;
        std::optional<QSqlQuery> q;   // freed off the clock
        clock.time([&] {
            if (openAround)
                c.OpenConnection();
            q.emplace(c.exec(sql, params, "bench"));
            read = readAll(*q);
            if (openAround)
                c.CloseConnection();
        });
        if (read != rows)
            state.SkipWithError("row count");
    });
    state.counters["x_floor"] = 1.0;
    return mean;
}

void setRatio(benchmark::State &state, double meanMs, double floorMs)
{
    // A mean of 30 ms over a floor of 20 ms gives 1.5; the zero case avoids dividing by an
    // unmeasured floor.
    state.counters["x_floor"] = floorMs > 0 ? meanMs / floorMs : 0;
}

std::vector<std::pair<QString, DbEngine>> availableEngines()
{
    std::vector<std::pair<QString, DbEngine>> engines = {{QStringLiteral("sqlite"), DbEngine::SQLite}};
    if (TestDatabase::pgConfigured())
        engines.emplace_back(QStringLiteral("postgresql"), DbEngine::PostgreSQL);
    else
        std::fprintf(stderr, "PostgreSQL: no test server (run through scripts/with-test-pg.sh); SQLite only.\n");
    return engines;
}

} // namespace bench
