#pragma once
#include "TestDatabase.h"

#include <QString>
#include <QVariantList>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// What every database benchmark shares: one database per engine (SQLite, and PostgreSQL when the
// test server of scripts/with-test-pg.sh is set up), a wall clock in milliseconds, the lines
// registered per engine, and the ratio to the floor measured in the same run.
namespace bench {

// One engine's database and the floor its lines are measured against. A benchmark that keeps more
// per engine derives from it.
struct Engine {
    virtual ~Engine() = default;
    QString name;   // "sqlite" or "postgresql", the prefix of the engine's lines
    std::unique_ptr<TestDatabase> db;
    double floorMs = 0;
};

double nowMs();

// SQLite, and PostgreSQL when the test server is configured (a note on stderr otherwise).
std::vector<std::pair<QString, DbEngine>> availableEngines();

// What an iteration of a line runs inside time() is on the clock; the rest of it is not.
class Clock {
public:
    template <typename Fn>
    void time(Fn &&work)
    {
        const double t0 = nowMs();
        work();
        m_ms += nowMs() - t0;
    }
    double ms() const { return m_ms; }

private:
    double m_ms = 0;
};

// Runs the line's iterations and returns the mean time of one in milliseconds (0 when none ran).
// `iteration()` is timed whole; `iteration(clock)` times only what it runs inside clock.time(),
// so that its preparation and checks stay off the clock.
template <typename Fn>
double meanMs(benchmark::State &state, Fn &&iteration)
{
    Clock clock;
    int n = 0;
    for (auto _ : state) {
        if constexpr (std::is_invocable_v<Fn &, Clock &>)
            iteration(clock);
        else
            clock.time(iteration);
        ++n;
    }
    return n > 0 ? clock.ms() / n : 0;
}

// The floor of a read: the statement run bare on the connection and every value of every row read,
// once an iteration, with the connection opened and closed around it as one operation of the
// program does when `openAround` is set. Fails the line on another row count than `rows`; sets
// x_floor to 1 and returns the mean time in milliseconds.
double scanFloor(benchmark::State &state, clsConnection &c, const QString &sql, const QVariantList &params,
                 qint64 rows, bool openAround = true);

// `meanMs` over `floorMs` as the line's x_floor counter (0 while no floor was measured).
void setRatio(benchmark::State &state, double meanMs, double floorMs);

// Registers the line "<engine>/<title>", fn(state, e, args...), with a fixed number of iterations,
// in milliseconds.
template <typename E, typename Fn, typename... Args>
void add(E *e, const std::string &title, Fn fn, int iterations, Args... args)
{
    benchmark::RegisterBenchmark((e->name.toStdString() + "/" + title).c_str(), fn, e, args...)
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
}

// The engines of one run, each made with a fresh database, filled by `populate` and given its
// lines by `lines`. They are dropped last made first, so each database hands the program's
// connection back to the one before.
template <typename E = Engine>
class Engines {
public:
    ~Engines()
    {
        while (!m_list.empty())
            m_list.pop_back();
    }

    void build(const std::function<void(E &)> &populate, const std::function<void(E *)> &lines)
    {
        for (const auto &[name, engine] : availableEngines()) {
            auto e = std::make_unique<E>();
            e->name = name;
            e->db = std::make_unique<TestDatabase>(engine);
            populate(*e);
            lines(e.get());
            m_list.push_back(std::move(e));
        }
    }

    // Runs the registered lines and shuts the library down.
    static void run()
    {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

private:
    std::vector<std::unique_ptr<E>> m_list;
};

} // namespace bench
