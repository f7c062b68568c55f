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
    explicit EventQueue(std::size_t capacity = DefaultCapacity) : capacity_(capacity) {}

    void push(QByteArray event);
    // Events sent but not confirmed when the connection went, older than any queued.
    void putBack(std::vector<QByteArray> older);
    std::optional<QByteArray> pop();

    std::size_t size() const { return events_.size(); }
    quint64 dropped() const { return dropped_; }

private:
    void trim();
    std::size_t capacity_;
    std::deque<QByteArray> events_;
    quint64 dropped_ = 0;
};

} // namespace publish
