#pragma once

#include "core/Snapshot.h"
#include "publish/mqtt/EventQueue.h"
#include "publish/mqtt/MqttEvents.h"
#include "publish/mqtt/MqttOutbox.h"
#include "publish/mqtt/MqttSettings.h"
#include "publish/mqtt/MqttTopics.h"

#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace publish {

// One module's topics on a broker connection, which it may share with other modules:
// what it has published, what a new connection owes and the events waiting for the
// broker. No library calls: its messages go through the outbox it is handed.
class MqttNode {
public:
    static constexpr std::size_t MaxEventsInFlight = 20;

    // settings: the node's base, name, discovery and cycle. sessionStatus: the status
    // topic of the connection (its last will). When that is not the node's own status,
    // the node says its own online and offline, and its entities are available only
    // while both are online.
    MqttNode(MqttSettings settings, QByteArray sessionStatus);

    const MqttTopics& topics() const { return topics_; }
    const QString& name() const { return settings_.node; }
    // True on a shared connection: the node says online and offline on its own status.
    bool saysOwnStatus() const { return saysStatus_; }

    // The events a snapshot carries are queued; the latest values kept for publishing.
    void take(const Snapshot& snapshot);
    void alarm(const AlarmNotice& notice);

    // A new connection: online, the discovery, then the latest state and reachability.
    void established(MqttOutbox& out);
    // What the latest snapshot owes while connected; `always` sends its state even to
    // a busy socket (a reconnect, a new discovery).
    void publishLatest(MqttOutbox& out, bool always);
    // Home Assistant asked again: the discovery once more, with the state it reads.
    void rediscover(MqttOutbox& out);
    // Queued events, as many as the bound on unconfirmed ones lets through; the ids
    // of those sent.
    std::vector<int> sendEvents(MqttOutbox& out);
    // The broker confirmed an event of this node.
    void confirm(int mid);
    // The connection went: the unconfirmed events go back to the front of the queue.
    void lost();
    // An orderly end: its own status offline; the message's id when one was sent.
    std::optional<int> goodbye(MqttOutbox& out);

    bool hasQueuedEvents() const { return events_.size() > 0; }
    std::size_t queuedEvents() const { return events_.size(); }
    std::size_t unconfirmedEvents() const { return eventsInFlight_.size(); }
    quint64 droppedEvents() const { return events_.dropped(); }
    // Events dropped since the last call, for one log line after a reconnect.
    quint64 takeNewlyDropped();

private:
    MqttSettings settings_;
    MqttTopics topics_;
    QByteArray sessionStatus_;
    bool saysStatus_;

    std::optional<Snapshot> latest_;
    std::optional<std::pair<quint8, QString>> discovered_; // option and name sent
    std::optional<bool> moduleSent_;

    EventTracker tracker_;
    EventQueue events_;
    std::deque<std::pair<int, QByteArray>> eventsInFlight_; // in the order sent
    quint64 droppedReported_ = 0;
};

} // namespace publish
