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
    : m_settings(std::move(settings)), m_topics(m_settings),
      m_sessionStatus(std::move(sessionStatus)),
      m_saysStatus(m_sessionStatus != m_topics.status()) {}

void MqttNode::take(const Snapshot& snapshot) {
    for (QByteArray& e : m_tracker.take(snapshot))
        m_events.push(std::move(e));
    if (snapshot.link != Snapshot::Link::Paused)
        m_latest = snapshot; // a pause leaves the last values and reachability standing
}

void MqttNode::alarm(const AlarmNotice& notice) {
    m_events.push(alarmEventJson(notice));
}

// Order matters to a reader who comes with us: the program is online, then what its
// entities are, then their values.
void MqttNode::established(MqttOutbox& out) {
    if (m_saysStatus)
        out.send({m_topics.status(), Online});
    m_discovered.reset();
    m_moduleSent.reset();
    publishLatest(out, true);
}

// Discovery when what it describes has changed, the state, the module's reachability
// when it has changed. A state finding the socket still busy is left out rather than
// queued behind the others (the next cycle brings a newer one), unless it is the one a
// reconnect or a new discovery owes.
void MqttNode::publishLatest(MqttOutbox& out, bool always) {
    if (!m_latest)
        return;
    const Snapshot& s = *m_latest;
    bool owed = always;
    if (m_settings.discovery) {
        std::pair<quint8, QString> described{s.sensorOption,
                                             deviceName(s.alias, m_settings.moduleIndex)};
        if (m_discovered != described) {
            const QByteArray shared = m_saysStatus ? m_sessionStatus : QByteArray();
            for (const MqttMessage& m :
                 discoveryMessages(m_settings, described.first, described.second, shared))
                out.send(m);
            m_discovered = std::move(described);
            owed = true;
        }
    }
    if (owed || !out.busy())
        out.send({m_topics.state(), stateJson(s), 0, true});
    const bool online = s.link == Snapshot::Link::Ok;
    if (m_moduleSent != online) {
        out.send({m_topics.module(), online ? Online : Offline});
        m_moduleSent = online;
    }
}

void MqttNode::rediscover(MqttOutbox& out) {
    m_discovered.reset();
    publishLatest(out, true);
}

std::vector<int> MqttNode::sendEvents(MqttOutbox& out) {
    std::vector<int> sent;
    while (m_eventsInFlight.size() < MaxEventsInFlight) {
        std::optional<QByteArray> event = m_events.pop();
        if (!event)
            break;
        int mid = 0;
        if (!out.send({m_topics.event(), *event, 1, false}, &mid)) {
            m_events.putBack({std::move(*event)});
            break;
        }
        m_eventsInFlight.emplace_back(mid, std::move(*event));
        sent.push_back(mid);
    }
    return sent;
}

void MqttNode::confirm(int mid) {
    const auto it = std::find_if(m_eventsInFlight.begin(), m_eventsInFlight.end(),
                                 [mid](const auto& e) { return e.first == mid; });
    if (it != m_eventsInFlight.end())
        m_eventsInFlight.erase(it);
}

void MqttNode::lost() {
    std::vector<QByteArray> unconfirmed;
    for (auto& e : m_eventsInFlight)
        unconfirmed.push_back(std::move(e.second));
    m_eventsInFlight.clear();
    m_events.putBack(std::move(unconfirmed));
}

std::optional<int> MqttNode::goodbye(MqttOutbox& out) {
    int mid = 0;
    if (m_saysStatus && out.send({m_topics.status(), Offline}, &mid))
        return mid;
    return std::nullopt;
}

quint64 MqttNode::takeNewlyDropped() {
    const quint64 newly = m_events.dropped() - m_droppedReported;
    m_droppedReported = m_events.dropped();
    return newly;
}

} // namespace publish
