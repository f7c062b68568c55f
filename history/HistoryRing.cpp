/*
 * Keeps the newest samples in a circular buffer whose index 0 is the oldest. append() drops
 * samples past the span, then one more at the limit, and grows the room only if it is still full.
 * firstFrom() is a binary search, so it needs samples appended in time order.
 */
#include "history/HistoryRing.h"

#include <algorithm>

namespace {
// The first room: small enough for a ring that stays nearly empty.
constexpr qsizetype FirstRoom = 64;
} // namespace

HistoryRing::HistoryRing(qsizetype limit, qint64 spanMs)
    : limit_(std::max<qsizetype>(limit, 1)), spanMs_(spanMs) {}

void HistoryRing::append(const HistorySample& sample) {
    while (count_ > 0 && at(0).msecs < sample.msecs - spanMs_) {
        first_ = (first_ + 1) % room_;
        --count_;
    }
    if (count_ == limit_) {
        first_ = (first_ + 1) % room_;
        --count_;
    }
    // At the limit a slot was freed above, so grow() is called only while room_ is below limit_.
    if (count_ == room_)
        grow();
    const qsizetype slot = (first_ + count_) % room_;
    if (slot == qsizetype(slots_.size()))
        slots_.push_back(sample); // still filling the room
    else
        slots_[std::size_t(slot)] = sample;
    ++count_;
}

void HistoryRing::grow() {
    // Rooms run 64, 96, 144 and so on, capped at the limit.
    const qsizetype room = std::min(limit_, std::max(FirstRoom, room_ + room_ / 2));
    std::vector<HistorySample> moved;
    moved.reserve(std::size_t(room));
    for (qsizetype i = 0; i < count_; ++i)
        moved.push_back(at(i));
    // Only after the copy, as at() reads through the old first_ and room_.
    slots_.swap(moved);
    room_ = room;
    first_ = 0;
}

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
