#include "publish/mqtt/MqttNode.h"

#include "publish/mqtt/MqttDiscovery.h"
#include "publish/mqtt/MqttState.h"

#include <algorithm>

namespace publish {

namespace {

constexpr const char* Online = "online";
constexpr const char* Offline = "offline";

} // namespace

MqttNode::MqttNode(MqttSettings settings, QByteArray sessionStatus)
    : settings_(std::move(settings)), topics_(settings_), sessionStatus_(std::move(sessionStatus)),
      saysStatus_(sessionStatus_ != topics_.status()) {}

void MqttNode::take(const Snapshot& snapshot) {
    for (QByteArray& e : tracker_.take(snapshot))
        events_.push(std::move(e));
    if (snapshot.link != Snapshot::Link::Paused)
        latest_ = snapshot; // a pause leaves the last values and reachability standing
}

void MqttNode::alarm(const AlarmNotice& notice) {
    events_.push(alarmEventJson(notice));
}

// Order matters to a reader who comes with us: the program is online, then what its
// entities are, then their values.
void MqttNode::established(MqttOutbox& out) {
    if (saysStatus_)
        out.send({topics_.status(), Online});
    discovered_.reset();
    moduleSent_.reset();
    publishLatest(out, true);
}

// Discovery when what it describes has changed, the state, the module's reachability
// when it has changed. A state finding the socket still busy is left out rather than
// queued behind the others (the next cycle brings a newer one), unless it is the one a
// reconnect or a new discovery owes.
void MqttNode::publishLatest(MqttOutbox& out, bool always) {
    if (!latest_)
        return;
    const Snapshot& s = *latest_;
    bool owed = always;
    if (settings_.discovery) {
        std::pair<quint8, QString> described{s.sensorOption,
                                             deviceName(s.alias, settings_.moduleIndex)};
        if (discovered_ != described) {
            const QByteArray shared = saysStatus_ ? sessionStatus_ : QByteArray();
            for (const MqttMessage& m :
                 discoveryMessages(settings_, described.first, described.second, shared))
                out.send(m);
            discovered_ = std::move(described);
            owed = true;
        }
    }
    if (owed || !out.busy())
        out.send({topics_.state(), stateJson(s), 0, true});
    const bool online = s.link == Snapshot::Link::Ok;
    if (moduleSent_ != online) {
        out.send({topics_.module(), online ? Online : Offline});
        moduleSent_ = online;
    }
}

void MqttNode::rediscover(MqttOutbox& out) {
    discovered_.reset();
    publishLatest(out, true);
}

std::vector<int> MqttNode::sendEvents(MqttOutbox& out) {
    std::vector<int> sent;
    while (eventsInFlight_.size() < MaxEventsInFlight) {
        std::optional<QByteArray> event = events_.pop();
        if (!event)
            break;
        int mid = 0;
        if (!out.send({topics_.event(), *event, 1, false}, &mid)) {
            events_.putBack({std::move(*event)});
            break;
        }
        eventsInFlight_.emplace_back(mid, std::move(*event));
        sent.push_back(mid);
    }
    return sent;
}

void MqttNode::confirm(int mid) {
    const auto it = std::find_if(eventsInFlight_.begin(), eventsInFlight_.end(),
                                 [mid](const auto& e) { return e.first == mid; });
    if (it != eventsInFlight_.end())
        eventsInFlight_.erase(it);
}

void MqttNode::lost() {
    std::vector<QByteArray> unconfirmed;
    for (auto& e : eventsInFlight_)
        unconfirmed.push_back(std::move(e.second));
    eventsInFlight_.clear();
    events_.putBack(std::move(unconfirmed));
}

std::optional<int> MqttNode::goodbye(MqttOutbox& out) {
    int mid = 0;
    if (saysStatus_ && out.send({topics_.status(), Offline}, &mid))
        return mid;
    return std::nullopt;
}

quint64 MqttNode::takeNewlyDropped() {
    const quint64 newly = events_.dropped() - droppedReported_;
    droppedReported_ = events_.dropped();
    return newly;
}

} // namespace publish
