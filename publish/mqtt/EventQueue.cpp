/*
 * A bounded first-in, first-out queue: both ways of adding end in trim(), which drops events from
 * the front.
 */
#include "publish/mqtt/EventQueue.h"

#include <utility>

namespace publish {

void EventQueue::trim() {
    while (m_events.size() > m_capacity) {
        m_events.pop_front();
        ++m_dropped;
    }
}

void EventQueue::push(QByteArray event) {
    m_events.push_back(std::move(event));
    trim();
}

// With capacity 3, two events queued and two put back, the older of the returned pair is dropped
// and counted.
void EventQueue::putBack(std::vector<QByteArray> older) {
    m_events.insert(m_events.begin(), std::make_move_iterator(older.begin()),
                    std::make_move_iterator(older.end()));
    trim();
}

std::optional<QByteArray> EventQueue::pop() {
    if (m_events.empty())
        return std::nullopt;
    QByteArray event = std::move(m_events.front());
    m_events.pop_front();
    return event;
}

} // namespace publish
