/*
 * Serves the local time, a steady millisecond count and random numbers, each through a
 * function-local static that may hold a replacement source; an empty one means the built-in source
 * is used. The scoped classes save the present source, install their own and put the saved one
 * back when destroyed, so nested ones must end in reverse order of creation.
 */
#include "Clock.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cmath>

namespace Clock {
namespace {
std::function<QDateTime()> &source()
{
    static std::function<QDateTime()> s;
    return s;
}
} // namespace

QDateTime now()
{
    return source() ? source()() : QDateTime::currentDateTime();
}

void setSource(std::function<QDateTime()> s) { source() = std::move(s); }

namespace {
std::function<qint64()> &steadySource()
{
    static std::function<qint64()> s;
    return s;
}
} // namespace

qint64 steadyMs()
{
    if (steadySource())
        return steadySource()();
    // Starts at the first read that finds no installed source, so that read gives about 0.
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

void setSteadySource(std::function<qint64()> s) { steadySource() = std::move(s); }

SteadySource::SteadySource(std::function<qint64()> source) : m_previous(steadySource())
{
    steadySource() = std::move(source);
}

SteadySource::~SteadySource() { steadySource() = std::move(m_previous); }

// Fixes now() only; steadyMs() keeps running.
Pin::Pin(const QDateTime &fixed) : m_previous(source())
{
    source() = [fixed] { return fixed; };
}

Pin::~Pin() { source() = std::move(m_previous); }

} // namespace Clock

namespace Random {
namespace {
std::function<double()> &source()
{
    static std::function<double()> s;
    return s;
}
QRandomGenerator &generator()
{
    static QRandomGenerator g(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch()));
    return g;
}
} // namespace

double next()
{
    double v = source() ? source()() : generator().generateDouble();
    // The negated test also catches NaN, for which every comparison is false.
    if (!(v >= 0.0) || v >= 1.0)
        v = 0.0;   // a source outside [0, 1) must not push an index past its range
    return v;
}

int bounded(int n)
{
    if (n <= 0)
        return 0;
    // With n = 3, a draw of 0.5 gives floor(1.5) = 1.
    int v = int(std::floor(next() * n));
    return v >= n ? n - 1 : v;
}

// Folds the upper 32 bits into the lower: 0x100000002 gives 2 ^ 1 = 3. An installed source is
// unaffected.
void seed(quint64 value) { generator().seed(quint32(value ^ (value >> 32))); }

void setSource(std::function<double()> s) { source() = std::move(s); }

} // namespace Random
