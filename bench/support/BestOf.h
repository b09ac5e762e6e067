#pragma once
#include <QElapsedTimer>
#include <QtGlobal>
#include <cstdio>
#include <functional>

// For the benchmarks that time whole tasks themselves rather than through the benchmark library:
// the best of a few runs, and one line per measurement with the floor and the ratio to it.
namespace bench {

inline double bestOf(int runs, const std::function<void()> &work)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        best = qMin(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

inline void report(const char *what, double ours, double floor, int width = 40)
{
    std::printf("%-*s %10.1f ms   floor %10.1f ms   ratio %.2f\n", width, what, ours, floor,
                floor > 0 ? ours / floor : 0.0);
    std::fflush(stdout);
}

} // namespace bench
