#pragma once
// A steady clock for tests of waits: it moves on by a fixed step at every read and keeps what it
// answered, so a wait runs its course at once and the test sees how long it lasted on that clock.
#include "Clock.h"

#include <QList>

struct SteppingClock {
    explicit SteppingClock(qint64 stepMs)
        : source([this, stepMs] {
              reads << (reads.isEmpty() ? 0 : reads.last() + stepMs);
              return reads.last();
          })
    {
    }
    // From the first read to the last.
    qint64 span() const { return reads.isEmpty() ? 0 : reads.last() - reads.first(); }

    QList<qint64> reads;
    Clock::SteadySource source;
};
