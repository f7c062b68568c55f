/*
 * Keeps samples in a circular buffer: first_ is the slot of the oldest, count_ the number held,
 * and dropping a sample only moves these two.
 */
#include "history/HistoryRing.h"

#include <algorithm>

HistoryRing::HistoryRing(qsizetype capacity, qint64 spanMs)
    : capacity_(std::max<qsizetype>(capacity, 1)), spanMs_(spanMs) {
    slots_.reserve(std::size_t(capacity_));
}

void HistoryRing::append(const HistorySample& sample) {
    while (count_ > 0 && at(0).msecs < sample.msecs - spanMs_) {
        first_ = (first_ + 1) % capacity_;
        --count_;
    }
    if (count_ == capacity_) {
        first_ = (first_ + 1) % capacity_;
        --count_;
    }
    // With capacity 3 and full, the fourth sample moves first_ to 1 and lands in slot (1 + 2) % 3
    // = 0.
    const qsizetype slot = (first_ + count_) % capacity_;
    if (slot == qsizetype(slots_.size()))
        slots_.push_back(sample); // still filling the reserved room
    else
        slots_[std::size_t(slot)] = sample;
    ++count_;
}

// Binary search, which relies on times in ascending order.
qsizetype HistoryRing::firstFrom(qint64 ms) const {
    qsizetype low = 0;
    qsizetype high = count_;
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (at(mid).msecs < ms)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}
