#pragma once
#include <QDateTime>
#include <functional>

// The time the program reads ("now") and the random numbers it draws come from replaceable
// sources, so a test can fix both and paper composition can be repeated.
namespace Clock {

// The current local date and time (from the installed source, else the system clock).
QDateTime now();

// Replaces the source (nullptr restores the system clock).
void setSource(std::function<QDateTime()> source);

// Milliseconds on a clock that only goes forward, for waits and time-outs (from the installed
// steady source, else the system's monotonic clock). Only differences between two reads count.
qint64 steadyMs();

// Replaces the steady source (nullptr restores the system's).
void setSteadySource(std::function<qint64()> source);

// RAII for tests: waits read the given steady source until this goes away.
class SteadySource {
public:
    explicit SteadySource(std::function<qint64()> source);
    ~SteadySource();
    SteadySource(const SteadySource &) = delete;
    SteadySource &operator=(const SteadySource &) = delete;
private:
    std::function<qint64()> m_previous;
};

// RAII pin for tests: the clock reads the given time until the pin goes away.
class Pin {
public:
    explicit Pin(const QDateTime &fixed);
    ~Pin();
    Pin(const Pin &) = delete;
    Pin &operator=(const Pin &) = delete;
private:
    std::function<QDateTime()> m_previous;
};

} // namespace Clock

namespace Random {

// A number in [0, 1).
double next();
// A whole number in [0, n); 0 when n <= 0.
int bounded(int n);
// Starts the built-in generator again from a seed (the program seeds it from the clock once).
void seed(quint64 value);
// Replaces the generator (nullptr restores the built-in one). The source returns numbers in [0, 1).
void setSource(std::function<double()> source);

} // namespace Random
