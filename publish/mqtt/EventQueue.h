#pragma once

#include <QByteArray>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace publish {

// Events waiting for the broker, oldest first, at most a fixed number: when full the
// oldest goes, and is counted, so a long outage costs bounded memory and says so.
class EventQueue {
public:
    static constexpr std::size_t DefaultCapacity = 100;
    explicit EventQueue(std::size_t capacity = DefaultCapacity) : m_capacity(capacity) {}

    void push(QByteArray event);
    // Events sent but not confirmed when the connection went, older than any queued.
    void putBack(std::vector<QByteArray> older);
    std::optional<QByteArray> pop();

    std::size_t size() const { return m_events.size(); }
    quint64 dropped() const { return m_dropped; }

private:
    void trim();
    std::size_t m_capacity;
    std::deque<QByteArray> m_events;
    quint64 m_dropped = 0;
};

} // namespace publish
