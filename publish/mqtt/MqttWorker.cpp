/*
 * Drives one MQTT session from the thread's event loop: socket notifiers and a timer call
 * libmosquitto, and settle then acts on the result and on what the callbacks recorded. An attempt
 * begins in connectNow, becomes a session in established and ends in endSession, which takes back
 * unconfirmed events and schedules the next attempt until stop forbids it. Snapshots and alarms
 * arrive at any time; their events wait in a queue for a connection, while for the state just the
 * latest snapshot is kept.
 */
#include "publish/mqtt/MqttWorker.h"

#include "publish/mqtt/MqttDiscovery.h"
#include "publish/mqtt/MqttState.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <mosquitto.h>

namespace publish {

namespace {

constexpr const char* Online = "online";
constexpr const char* Offline = "offline";

} // namespace

MqttWorker::MqttWorker(MqttSettings settings, QString password)
    : m_settings(std::move(settings)), m_password(std::move(password)), m_topics(m_settings) {
    // The timers are members, so they are destroyed and leave the child list before the QObject
    // base deletes its remaining children.
    for (QTimer* t : {&m_misc, &m_retry, &m_connectTimeout, &m_rediscover})
        t->setParent(this); // they move to the worker's thread with it
    m_misc.setInterval(1000);
    m_retry.setSingleShot(true);
    m_connectTimeout.setSingleShot(true);
    m_rediscover.setSingleShot(true);
    connect(&m_misc, &QTimer::timeout, this, [this] {
        // This call does the library's keepalive work, without which a quiet connection would time
        // out. The result gets a statement of its own so that errno is read after the call; as two
        // arguments of settle their order would be unspecified.
        const int rc = mosquitto_loop_misc(m_client.get());
        settle(rc, errno);
    });
    connect(&m_retry, &QTimer::timeout, this, &MqttWorker::connectNow);
    connect(&m_connectTimeout, &QTimer::timeout, this, [this] {
        endSession(QStringLiteral("no answer from %1 within %2 s")
                       .arg(brokerName(m_settings))
                       .arg(ConnectTimeoutMs / 1000));
    });
    connect(&m_rediscover, &QTimer::timeout, this, &MqttWorker::rediscover);
}

MqttWorker::~MqttWorker() = default;

void MqttWorker::start() {
    connectNow();
}

// Runs inside a library call, so it only records the code: acting on it can destroy the client,
// which the library is still using at this moment.
void MqttWorker::onConnect(mosquitto* /*client*/, void* self, int rc) {
    static_cast<MqttWorker*>(self)->m_connack = rc;
}

// Events go out with QoS 1, so for them this means the broker has acknowledged. The ids of other
// messages are not in the list and are passed over.
void MqttWorker::onPublish(mosquitto* /*client*/, void* self, int mid) {
    auto& inFlight = static_cast<MqttWorker*>(self)->m_eventsInFlight;
    const auto it = std::find_if(inFlight.begin(), inFlight.end(),
                                 [mid](const auto& e) { return e.first == mid; });
    if (it != inFlight.end())
        inFlight.erase(it);
}

void MqttWorker::onMessage(mosquitto* /*client*/, void* self, const mosquitto_message* message) {
    auto* worker = static_cast<MqttWorker*>(self);
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    if (worker->m_topics.homeAssistantStatus() == message->topic && payload == Online)
        worker->m_rediscoverAsked = true;
}

void MqttWorker::connectNow() {
    if (m_stopped)
        return;
    QString error;
    m_client = newMosquitto(m_settings, m_settings.effectiveClientId(), m_password, this, &error);
    if (!m_client) {
        endSession(error);
        return;
    }
    mosquitto_connect_callback_set(m_client.get(), onConnect);
    mosquitto_publish_callback_set(m_client.get(), onPublish);
    mosquitto_message_callback_set(m_client.get(), onMessage);
    const QByteArray status = m_topics.status();
    // The will travels in the connect request, so it has to be set before connecting. The broker
    // publishes it, retained, when the connection dies without a proper disconnect.
    mosquitto_will_set(m_client.get(), status.constData(), int(qstrlen(Offline)), Offline, 1, true);

    const int rc = mosquitto_connect_async(m_client.get(), m_settings.host.toUtf8().constData(),
                                           m_settings.port, m_settings.keepAliveSeconds);
    // Saved before the next library call can overwrite errno.
    const int savedErrno = errno;
    const int fd = mosquitto_socket(m_client.get());
    if (rc != MOSQ_ERR_SUCCESS || fd < 0) {
        endSession(QStringLiteral("cannot connect to %1: %2")
                       .arg(brokerName(m_settings), mosquittoErrorText(rc, savedErrno)));
        return;
    }
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] {
        const int r = mosquitto_loop_read(m_client.get(), 1);
        settle(r, errno);
    });
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] {
        const int r = mosquitto_loop_write(m_client.get(), 1);
        settle(r, errno);
    });
    m_misc.start();
    // Limits the whole wait for the broker's answer, not just the TCP connection; established and
    // endSession stop it.
    m_connectTimeout.start(ConnectTimeoutMs);
    settle(MOSQ_ERR_SUCCESS, 0);
}

// After every library call: act on what its callbacks reported, notice a connection
// that has gone, and watch for writing only while the library has something to write.
void MqttWorker::settle(int rc, int savedErrno) {
    // take and alarm come here while disconnected too; the queue they have filled still has to be
    // reported.
    if (!m_client) {
        report();
        return;
    }
    // The broker's answer is handled before rc, so that a refusal is logged with its reason and
    // not as a mere lost connection.
    if (m_connack) {
        const int code = *m_connack;
        m_connack.reset();
        if (code != 0) {
            endSession(QStringLiteral("%1 refused the connection: %2")
                           .arg(brokerName(m_settings),
                                QString::fromUtf8(mosquitto_connack_string(code))));
            return;
        }
        established();
    }
    if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(m_client.get()) < 0) {
        const QString why =
            rc == MOSQ_ERR_SUCCESS ? QStringLiteral("closed") : mosquittoErrorText(rc, savedErrno);
        endSession(
            m_connected
                ? QStringLiteral("connection to %1 lost: %2").arg(brokerName(m_settings), why)
                : QStringLiteral("cannot connect to %1: %2").arg(brokerName(m_settings), why));
        return;
    }
    // The flag is cleared even when no timer is started: a rediscovery already pending covers this
    // request too. The delay drawn below is 500 to 2499 ms.
    if (m_rediscoverAsked) {
        m_rediscoverAsked = false;
        // Home Assistant has restarted; every integration answers at once otherwise.
        if (m_connected && !m_rediscover.isActive())
            m_rediscover.start(QRandomGenerator::global()->bounded(500, 2500));
    }
    // Events are sent before the write check below, because they may be what the library then has
    // to write.
    if (m_connected)
        sendEvents();
    // An idle socket is nearly always writable, so a write notifier left on would fire without
    // pause.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(mosquitto_want_write(m_client.get()));
    report();
}

// Order matters to a reader who comes with us: the program is online, then what its
// entities are, then their values.
void MqttWorker::established() {
    m_connectTimeout.stop();
    m_connected = true;
    // Only an accepted connection resets the delay; a broker that is reachable but refuses us
    // keeps being asked less often.
    m_backoffSeconds = 1;
    ++m_connections;
    emit logLine(QStringLiteral("MQTT: connected to %1").arg(brokerName(m_settings)));
    if (m_settings.discovery) {
        const QByteArray haStatus = m_topics.homeAssistantStatus();
        mosquitto_subscribe(m_client.get(), nullptr, haStatus.constData(), 1);
    }
    send({m_topics.status(), Online});
    // Forgetting what was sent makes publishLatest send discovery and reachability again, whatever
    // the broker still holds.
    m_discovered.reset();
    m_moduleSent.reset();
    publishLatest(true);
    // dropped() counts from the start, so the difference is what was lost since the last such
    // line: 12 reported earlier and 30 now gives 18.
    if (m_events.dropped() > m_droppedReported) {
        emit logLine(QStringLiteral("MQTT: %1 events dropped while the broker was away "
                                    "(the queue keeps the newest %2)")
                         .arg(m_events.dropped() - m_droppedReported)
                         .arg(EventQueue::DefaultCapacity));
        m_droppedReported = m_events.dropped();
    }
}

void MqttWorker::dropNotifiers() {
    for (QSocketNotifier* n : {m_readNotifier, m_writeNotifier}) {
        if (n) {
            n->setEnabled(false); // its socket is closed or about to be
            n->deleteLater();     // we may be inside its own signal
        }
    }
    // Cleared at once because the deletion is deferred; stop drops the notifiers and endSession
    // then finds none left.
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
}

void MqttWorker::endSession(const QString& why) {
    m_connected = false;
    m_misc.stop();
    m_connectTimeout.stop();
    m_rediscover.stop();
    // The notifiers go before the client, whose release closes the socket they watch.
    dropNotifiers();
    std::vector<QByteArray> unconfirmed;
    // Collected in the order sent. An event the broker did receive, but whose acknowledgement was
    // lost, may be sent again, as QoS 1 allows.
    for (auto& e : m_eventsInFlight)
        unconfirmed.push_back(std::move(e.second));
    m_eventsInFlight.clear();
    m_events.putBack(std::move(unconfirmed));
    m_client.reset();
    if (m_stopped)
        return;
    emit logLine(QStringLiteral("MQTT: %1; next try in %2 s").arg(why).arg(m_backoffSeconds));
    m_retry.start(m_backoffSeconds * 1000);
    // Doubled after use, so that the log line and the timer agree. Failures in a row wait 1, 2, 4,
    // 8, 16, 32 and then 60 s each time.
    m_backoffSeconds = std::min(m_backoffSeconds * 2, MaxBackoffSeconds);
    report();
}

// True means that the library has accepted the message, not that the broker has it; for events
// onPublish reports that later.
bool MqttWorker::send(const MqttMessage& m, int* mid) {
    const int rc =
        mosquitto_publish(m_client.get(), mid, m.topic.constData(), int(m.payload.size()),
                          m.payload.isEmpty() ? nullptr : m.payload.constData(), m.qos, m.retain);
    return rc == MOSQ_ERR_SUCCESS;
}

// Discovery when what it describes has changed, the state, the module's reachability
// when it has changed. A state finding the socket still busy is left out rather than
// queued behind the others (the next cycle brings a newer one), unless it is the one a
// reconnect or a new discovery owes.
void MqttWorker::publishLatest(bool always) {
    if (!m_latest)
        return;
    const Snapshot& s = *m_latest;
    bool owed = always;
    if (m_settings.discovery) {
        // The configs depend on the sensor option and the name. A change in either sends them
        // again and makes the state owed, so that new entities get values at once.
        std::pair<quint8, QString> described{s.sensorOption,
                                             deviceName(s.alias, m_settings.moduleIndex)};
        if (m_discovered != described) {
            for (const MqttMessage& m :
                 discoveryMessages(m_settings, described.first, described.second))
                send(m);
            m_discovered = std::move(described);
            owed = true;
        }
    }
    if (owed || !mosquitto_want_write(m_client.get()))
        send({m_topics.state(), stateJson(s), 0, true});
    const bool online = s.link == Snapshot::Link::Ok;
    // An empty m_moduleSent differs from both true and false, so the first call after a reconnect
    // sends in either case.
    if (m_moduleSent != online) {
        send({m_topics.module(), online ? Online : Offline});
        m_moduleSent = online;
    }
}

void MqttWorker::sendEvents() {
    // Each acknowledgement frees a place, and the settle that follows the read fills it from the
    // queue.
    while (m_eventsInFlight.size() < MaxEventsInFlight) {
        std::optional<QByteArray> event = m_events.pop();
        if (!event)
            return;
        int mid = 0;
        if (!send({m_topics.event(), *event, 1, false}, &mid)) {
            // Popped but not accepted: it goes back and waits for a later settle, and the loop
            // ends rather than trying the same event again.
            m_events.putBack({std::move(*event)});
            return;
        }
        m_eventsInFlight.emplace_back(mid, std::move(*event));
    }
}

void MqttWorker::rediscover() {
    if (!m_connected)
        return;
    // Forces the configs out although nothing changed here. m_moduleSent is kept, so reachability
    // is not repeated.
    m_discovered.reset();
    publishLatest(true);
    settle(MOSQ_ERR_SUCCESS, 0);
}

void MqttWorker::take(const Snapshot& snapshot) {
    // The tracker sees every snapshot, pauses and outages included, so events queue up even with
    // no broker.
    for (QByteArray& e : m_tracker.take(snapshot))
        m_events.push(std::move(e));
    if (snapshot.link != Snapshot::Link::Paused)
        m_latest = snapshot; // a pause leaves the last values and reachability standing
    if (m_connected && snapshot.link != Snapshot::Link::Paused)
        publishLatest(false);
    settle(MOSQ_ERR_SUCCESS, 0);
}

void MqttWorker::alarm(const AlarmNotice& notice) {
    m_events.push(alarmEventJson(notice));
    settle(MOSQ_ERR_SUCCESS, 0);
}

void MqttWorker::stop(QThread* home) {
    // Set first: from here on connectNow returns at once and endSession neither logs nor starts
    // the retry timer.
    m_stopped = true;
    m_retry.stop();
    if (m_client && m_connected) {
        // The last will is for a program that dies; one that ends says so itself.
        send({m_topics.status(), Offline});
        mosquitto_disconnect(m_client.get());
        // The thread's event loop does not run during this wait, so the loop below moves the data
        // by hand until the library closes the socket or the second is over.
        dropNotifiers();
        const QDeadlineTimer deadline(1000);
        int savedErrno = 0;
        while (mosquitto_socket(m_client.get()) >= 0 && !deadline.hasExpired())
            pumpOnce(m_client.get(), 50, &savedErrno);
    }
    endSession({});
    m_connected = false;
    // endSession returns before its own report once m_stopped is set, so the final status goes out
    // here.
    report();
    // Has to be last: an object can only be pushed from its current thread, and afterwards it
    // belongs to home.
    moveToThread(home);
}

void MqttWorker::report() {
    const MqttStatus now{m_connected, int(m_events.size()), m_events.dropped(),
                         int(m_eventsInFlight.size()), m_connections};
    // settle comes here after every library call, so only a status that differs from the last one
    // is emitted.
    if (now == m_reported)
        return;
    m_reported = now;
    emit statusChanged(now);
}

} // namespace publish
