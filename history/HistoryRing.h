#pragma once

#include "history/HistorySample.h"

#include <QtGlobal>
#include <vector>

// The last 24 hours of samples at full resolution, for the trend window. Its room is
// fixed when it is made and never grows: the fastest cycle (started with "-debug")
// ends at most once per 500 ms tick, and a lost or paused row always comes with a
// pause of several ticks, so a day holds at most 2 * 86400 rows. That room is
// reserved, not filled: memory is only touched as samples come (24 bytes each, about
// 0.5 MB a day at the normal cycle). Samples older than the span before the newest
// are dropped, and when the room is full the oldest give way.
class HistoryRing {
public:
    static constexpr qint64 DaySpanMs = 24LL * 3600 * 1000;
    static constexpr qsizetype DayCapacity = 2 * 86400LL;

    explicit HistoryRing(qsizetype capacity = DayCapacity, qint64 spanMs = DaySpanMs);

    void append(const HistorySample& sample);

    qsizetype size() const { return count_; }
    qsizetype capacity() const { return capacity_; }
    // Oldest first.
    const HistorySample& at(qsizetype i) const { return slots_[(first_ + i) % capacity_]; }

    // The index of the first sample at or after ms; size() when there is none.
    qsizetype firstFrom(qint64 ms) const;

    // The samples with fromMs <= time < toMs, oldest first.
    template <typename Visit> void visit(qint64 fromMs, qint64 toMs, Visit&& each) const {
        for (qsizetype i = 0; i < count_; ++i) {
            const HistorySample& sample = at(i);
            if (sample.msecs >= fromMs && sample.msecs < toMs)
                each(sample);
        }
    }

private:
    const qsizetype capacity_;
    const qint64 spanMs_;
    std::vector<HistorySample> slots_;
    qsizetype first_ = 0;
    qsizetype count_ = 0;
};
