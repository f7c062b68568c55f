/*
 * Holds events in order and cuts from the front after each insertion, so the newest survive.
 */
#include "publish/mqtt/EventQueue.h"

#include <utility>

namespace publish {

void EventQueue::trim() {
    while (events_.size() > capacity_) {
        events_.pop_front();
        ++dropped_;
    }
}

void EventQueue::push(QByteArray event) {
    events_.push_back(std::move(event));
    trim();
}

void EventQueue::putBack(std::vector<QByteArray> older) {
    // With room for 100, 98 queued and 5 put back make 103, and the three oldest of those put back
    // go.
    events_.insert(events_.begin(), std::make_move_iterator(older.begin()),
                   std::make_move_iterator(older.end()));
    trim();
}

std::optional<QByteArray> EventQueue::pop() {
    if (events_.empty())
        return std::nullopt;
    QByteArray event = std::move(events_.front());
    events_.pop_front();
    return event;
}

} // namespace publish
