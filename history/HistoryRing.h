#pragma once

#include "history/HistorySample.h"

#include <QtGlobal>
#include <vector>

// The last 24 hours of samples at full resolution, for the trend window. It never
// holds more than its limit: the fastest cycle (started with "-debug") ends at most
// once per 500 ms tick, and a lost or paused row always comes with a pause of several
// ticks, so a day holds at most 2 * 86400 rows. Its room grows with what it holds
// (half as much again each time it is full) and is then reused in a circle, so memory
// is touched only for what a day of the actual cycle needs (24 bytes a sample, about
// 0.5 MB a day at the normal cycle), however many days it runs. Samples older than
// the span before the newest are dropped, and at the limit the oldest give way.
class HistoryRing {
public:
    static constexpr qint64 DaySpanMs = 24LL * 3600 * 1000;
    static constexpr qsizetype DayCapacity = 2 * 86400LL;

    explicit HistoryRing(qsizetype limit = DayCapacity, qint64 spanMs = DaySpanMs);

    void append(const HistorySample& sample);

    qsizetype size() const { return count_; }
    // The most it ever holds.
    qsizetype limit() const { return limit_; }
    // The room made so far: never below size(), never past limit().
    qsizetype capacity() const { return room_; }
    // Oldest first.
    const HistorySample& at(qsizetype i) const { return slots_[std::size_t((first_ + i) % room_)]; }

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
    // More room, the samples moved to its start in order.
    void grow();

    const qsizetype limit_;
    const qint64 spanMs_;
    // Filled up to room_, then reused; reserved room is not touched before it is used.
    std::vector<HistorySample> slots_;
    qsizetype room_ = 0;
    qsizetype first_ = 0;
    qsizetype count_ = 0;
};
