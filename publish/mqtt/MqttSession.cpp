/*
 * Drives one libmosquitto client from the Qt event loop and shares it among several nodes.
 * connectNow() hands a fresh client to a pool thread, attempted() takes it back and watches its
 * socket, and established() announces the nodes once the broker has accepted. The library's
 * callbacks mostly just note what happened; settle() acts on it after the library call has
 * returned, and it also finds lost connections and sends queued events. Failures meet in
 * endSession(), which clears all state tied to the client and starts the retry timer, while the
 * nodes live on for the next connection.
 */
#include "publish/mqtt/MqttSession.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThreadPool>
#include <algorithm>
#include <mosquitto.h>
#include <mutex>

namespace publish {

namespace {

constexpr const char* Online = "online";
constexpr const char* Offline = "offline";

// The library only sends its keep-alive ping when asked: often enough that a ping is
// never later than a quarter of the interval, where the broker allows half of it.
int keepAliveCheckMs(const MqttSettings& settings) {
    // A keep-alive of 60 s gives a check every 15000 ms; the floor of 1000 ms only matters below 4
    // s.
    return std::max(1000, settings.keepAliveSeconds * 1000 / 4);
}

} // namespace

// A client while the pool thread connects it. The session may give it up meanwhile (a
// time-out, its end): the pool thread then finds no session, and the client goes with
// the last reference.
struct MqttSession::Attempt {
    MosquittoPtr client;
    std::mutex mutex;
    MqttSession* session = nullptr; // under the mutex
};

MqttSession::MqttSession(MqttSettings settings, QString password, QByteArray statusTopic,
                         QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_password(std::move(password)),
      m_statusTopic(std::move(statusTopic)),
      m_homeAssistantStatus(m_settings.discoveryPrefix.toUtf8() + "/status") {
    // Repeats by itself, unlike the three single-shot timers below, and runs only while there is a
    // client with a socket.
    m_misc.setInterval(keepAliveCheckMs(m_settings));
    m_retry.setSingleShot(true);
    m_connectTimeout.setSingleShot(true);
    m_rediscover.setSingleShot(true);
    connect(&m_misc, &QTimer::timeout, this, &MqttSession::keepAlive);
    connect(&m_retry, &QTimer::timeout, this, &MqttSession::connectNow);
    connect(&m_connectTimeout, &QTimer::timeout, this, [this] {
        endSession(QStringLiteral("no answer from %1 within %2 s")
                       .arg(brokerName(m_settings))
                       .arg(ConnectTimeoutMs / 1000));
    });
    connect(&m_rediscover, &QTimer::timeout, this, &MqttSession::rediscover);
}

MqttSession::~MqttSession() {
    stop();
}

void MqttSession::start() {
    m_stopped = false;
    // A live client, a running attempt or a waiting retry already leads to a connection, so a
    // repeated call must not begin a second one.
    if (!m_client && !m_attempt && !m_retry.isActive())
        connectNow();
}

MqttNode* MqttSession::node(NodeId id) {
    const auto it = m_nodes.find(id);
    return it == m_nodes.end() ? nullptr : &it->second;
}

MqttSession::NodeId MqttSession::addNode(const MqttSettings& settings) {
    const NodeId id = m_nextId++;
    MqttNode& added = m_nodes.try_emplace(id, settings, m_statusTopic).first->second;
    // A node that joins late missed the session's established(), so it gets its own now. The
    // settle() below then turns on the write notifier for what this queued.
    if (m_connected)
        added.established(*this);
    settle(MOSQ_ERR_SUCCESS, 0);
    return id;
}

void MqttSession::removeNode(NodeId id) {
    MqttNode* gone = node(id);
    if (!gone)
        return;
    // The farewell needs the node's topics, so it comes before the erase. Without a connection the
    // offline status is kept in m_owedOffline and goes out at the next connect; otherwise a
    // retained "online" could stay at the broker for a node that is gone.
    if (m_connected) {
        if (const std::optional<int> mid = gone->goodbye(*this))
            m_goodbyes.insert(*mid);
    } else if (gone->saysOwnStatus())
        m_owedOffline.push_back(gone->topics().status());
    // Acknowledgements that still arrive for this node's events then find no owner and are
    // ignored.
    std::erase_if(m_eventOwners, [id](const auto& owner) { return owner.second == id; });
    m_withEvents.erase(id);
    m_nodes.erase(id);
    settle(MOSQ_ERR_SUCCESS, 0);
}

void MqttSession::take(NodeId id, const Snapshot& snapshot) {
    MqttNode* n = node(id);
    if (!n)
        return;
    // The node gets the snapshot even while disconnected, as it may raise events that have to wait
    // in the queue. Only the publishing depends on the connection.
    n->take(snapshot);
    if (n->hasQueuedEvents())
        m_withEvents.insert(id);
    if (m_connected && snapshot.link != Snapshot::Link::Paused)
        n->publishLatest(*this, false);
    // Awake for the cycle anyway: the keep-alive is looked after now, and its timer
    // only wakes the program while no cycles come.
    if (m_connected)
        keepAlive();
    else
        settle(MOSQ_ERR_SUCCESS, 0);
}

void MqttSession::keepAlive() {
    // Restarting the timer moves its next tick a full interval away, so regular cycles keep it
    // from firing.
    m_misc.start();
    const int rc = mosquitto_loop_misc(m_client.get());
    settle(rc, errno);
}

void MqttSession::alarm(NodeId id, const AlarmNotice& notice) {
    MqttNode* n = node(id);
    if (!n)
        return;
    n->alarm(notice);
    m_withEvents.insert(id);
    settle(MOSQ_ERR_SUCCESS, 0);
}

// Runs inside a library call. Ending the session here would free the client the library is still
// working with, so the code is only stored for settle().
void MqttSession::onConnect(mosquitto* /*client*/, void* self, int rc) {
    static_cast<MqttSession*>(self)->m_connack = rc;
}

// Acknowledgements carry nothing but the message id. It may belong to a farewell stop() waits for,
// to a node's event, or to some other message, which needs no action.
void MqttSession::onPublish(mosquitto* /*client*/, void* self, int mid) {
    auto* session = static_cast<MqttSession*>(self);
    session->m_goodbyes.erase(mid);
    const auto owner = session->m_eventOwners.find(mid);
    if (owner == session->m_eventOwners.end())
        return;
    if (MqttNode* n = session->node(owner->second))
        n->confirm(mid);
    session->m_eventOwners.erase(owner);
}

void MqttSession::onMessage(mosquitto* /*client*/, void* self, const mosquitto_message* message) {
    auto* session = static_cast<MqttSession*>(self);
    // The payload comes with a length and no promised terminator, hence the copy by size. The
    // comparison is exact: "offline" on the same topic does nothing.
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    if (session->m_homeAssistantStatus == message->topic && payload == Online)
        session->m_rediscoverAsked = true;
}

void MqttSession::connectNow() {
    if (m_stopped)
        return;
    QString error;
    MosquittoPtr client =
        newMosquitto(m_settings, m_settings.effectiveClientId(), m_password, this, &error);
    if (!client) {
        // Goes through the same retry path as a failed connection, so a client that cannot be
        // built is tried again after the delay.
        endSession(error);
        return;
    }
    mosquitto_connect_callback_set(client.get(), onConnect);
    mosquitto_publish_callback_set(client.get(), onPublish);
    mosquitto_message_callback_set(client.get(), onMessage);
    // The will travels in the CONNECT packet, so it has to be set before connecting. It is
    // retained with QoS 1, so late subscribers see it too.
    mosquitto_will_set(client.get(), m_statusTopic.constData(), int(qstrlen(Offline)), Offline, 1,
                       true);

    auto attempt = std::make_shared<Attempt>();
    attempt->client = std::move(client);
    attempt->session = this;
    m_attempt = attempt;
    m_connectTimeout.start(ConnectTimeoutMs);
    // The job gets copies of host, port and keep-alive and shares ownership of the attempt,
    // because the session may be gone before the connect call returns.
    QThreadPool::globalInstance()->start([attempt, host = m_settings.host.toUtf8(),
                                          port = m_settings.port,
                                          keepAlive = m_settings.keepAliveSeconds] {
        const int rc =
            mosquitto_connect_async(attempt->client.get(), host.constData(), port, keepAlive);
        // Saved at once, as locking the mutex or later calls could overwrite errno.
        const int savedErrno = errno;
        // Held while posting: abandonAttempt() has to wait for it, so the session cannot be
        // destroyed between the test and the post.
        const std::lock_guard lock(attempt->mutex);
        if (MqttSession* session = attempt->session)
            QMetaObject::invokeMethod(
                session,
                [session, attempt, rc, savedErrno] { session->attempted(attempt, rc, savedErrno); },
                Qt::QueuedConnection);
    });
}

void MqttSession::abandonAttempt() {
    if (!m_attempt)
        return;
    // Resetting under the lock relies on the pool job or its posted call still holding the
    // attempt, and with it the mutex.
    const std::lock_guard lock(m_attempt->mutex);
    m_attempt->session = nullptr;
    m_attempt.reset();
}

void MqttSession::attempted(const std::shared_ptr<Attempt>& attempt, int rc, int savedErrno) {
    // A result posted just before a time-out still arrives afterwards, perhaps when a newer
    // attempt is running; comparing the pointers tells them apart.
    if (attempt != m_attempt)
        return; // given up meanwhile
    abandonAttempt();
    m_client = std::move(attempt->client);
    // The TCP connection alone is not success. m_connectTimeout keeps running until the broker's
    // answer reaches established(), so its 10 s cover both steps.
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
    // Sets the write notifier to what the library wants. Left on, it would fire over and over, as
    // a socket is writable most of the time.
    settle(MOSQ_ERR_SUCCESS, 0);
}

// After every library call: act on what its callbacks reported, notice a connection
// that has gone, and watch for writing only while the library has something to write.
void MqttSession::settle(int rc, int savedErrno) {
    // Without a client there is nothing to drive, but a node or an alarm may have changed the
    // queue counts.
    if (!m_client) {
        report();
        return;
    }
    // Looked at before the socket: a broker that refuses usually closes as well, and its reason
    // says more than "closed".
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
    if (m_rediscoverAsked) {
        m_rediscoverAsked = false;
        // Home Assistant has restarted; every integration answers at once otherwise.
        if (m_connected && !m_rediscover.isActive())
            m_rediscover.start(QRandomGenerator::global()->bounded(500, 2500));
    }
    if (m_connected)
        sendEvents();
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(mosquitto_want_write(m_client.get()));
    report();
}

// Order matters to a reader who comes with us: the program is online, then what its
// entities are, then their values; module by module where several share it.
void MqttSession::established() {
    m_connectTimeout.stop();
    m_connected = true;
    // Reset only once the broker has accepted, so one that takes the TCP connection but refuses
    // the login still meets growing delays.
    m_backoffSeconds = 1;
    ++m_connections;
    emit logLine(QStringLiteral("MQTT: connected to %1").arg(brokerName(m_settings)));
    if (m_settings.discovery)
        mosquitto_subscribe(m_client.get(), nullptr, m_homeAssistantStatus.constData(), 1);
    send({m_statusTopic, Online});
    for (const QByteArray& status : m_owedOffline)
        send({status, Offline});
    m_owedOffline.clear();
    for (auto& [id, n] : m_nodes) {
        n.established(*this);
        const quint64 dropped = n.takeNewlyDropped();
        if (dropped == 0)
            continue;
        const QString who = n.saysOwnStatus() ? n.name() + QStringLiteral(": ") : QString();
        emit logLine(QStringLiteral("MQTT: %1%2 events dropped while the broker was away "
                                    "(the queue keeps the newest %3)")
                         .arg(who)
                         .arg(dropped)
                         .arg(EventQueue::DefaultCapacity));
    }
}

void MqttSession::dropNotifiers() {
    for (QSocketNotifier* n : {m_readNotifier, m_writeNotifier}) {
        if (n) {
            n->setEnabled(false); // its socket is closed or about to be
            n->deleteLater();     // we may be inside its own signal
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
}

void MqttSession::endSession(const QString& why) {
    m_connected = false;
    m_misc.stop();
    m_connectTimeout.stop();
    m_rediscover.stop();
    abandonAttempt();
    dropNotifiers();
    // Message ids belong to the client that is going; the next one numbers afresh, and an old
    // entry could confirm the wrong event.
    m_eventOwners.clear();
    m_goodbyes.clear();
    for (auto& [id, n] : m_nodes) {
        // Lets the node take back what was unconfirmed, so the test for queued events has to come
        // after it.
        n.lost();
        if (n.hasQueuedEvents())
            m_withEvents.insert(id);
    }
    m_client.reset();
    // An intended end leaves no retry and no log line; stop() reports the status itself.
    if (m_stopped)
        return;
    emit logLine(QStringLiteral("MQTT: %1; next try in %2 s").arg(why).arg(m_backoffSeconds));
    m_retry.start(m_backoffSeconds * 1000);
    // Successive failures wait 1, 2, 4, 8, 16, 32 and then 60 s, where doubling to 64 is capped.
    m_backoffSeconds = std::min(m_backoffSeconds * 2, MaxBackoffSeconds);
    report();
}

bool MqttSession::send(const MqttMessage& m, int* mid) {
    // An empty payload goes out as null with length 0; on a retained topic this makes the broker
    // forget the stored message.
    const int rc =
        mosquitto_publish(m_client.get(), mid, m.topic.constData(), int(m.payload.size()),
                          m.payload.isEmpty() ? nullptr : m.payload.constData(), m.qos, m.retain);
    return rc == MOSQ_ERR_SUCCESS;
}

bool MqttSession::busy() const {
    return mosquitto_want_write(m_client.get());
}

void MqttSession::sendEvents() {
    for (auto it = m_withEvents.begin(); it != m_withEvents.end();) {
        MqttNode* n = node(*it);
        if (!n) {
            it = m_withEvents.erase(it);
            continue;
        }
        // Each id is remembered with its node so that onPublish() can confirm it there. A node
        // that still has events queued stays in the set for the next settle().
        for (const int mid : n->sendEvents(*this))
            m_eventOwners.emplace(mid, *it);
        it = n->hasQueuedEvents() ? std::next(it) : m_withEvents.erase(it);
    }
}

void MqttSession::rediscover() {
    if (!m_connected)
        return;
    for (auto& [id, n] : m_nodes)
        n.rediscover(*this);
    settle(MOSQ_ERR_SUCCESS, 0);
}

void MqttSession::stop() {
    // Set first, so that endSession() below does not schedule a retry.
    m_stopped = true;
    m_retry.stop();
    if (m_client && m_connected) {
        // The last will is for a program that dies; one that ends says so itself, and
        // waits for the broker to confirm it before it leaves.
        for (auto& [id, n] : m_nodes)
            if (const std::optional<int> mid = n.goodbye(*this))
                m_goodbyes.insert(*mid);
        int mid = 0;
        if (send({m_statusTopic, Offline}, &mid))
            m_goodbyes.insert(mid);
        // The loops below drive the socket directly, without returning to the event loop.
        dropNotifiers();
        // One second for both loops together: waiting for the confirmations uses up time the
        // disconnect could have had.
        const QDeadlineTimer deadline(1000);
        int savedErrno = 0;
        while (!m_goodbyes.empty() && mosquitto_socket(m_client.get()) >= 0 &&
               !deadline.hasExpired())
            pumpOnce(m_client.get(), 50, &savedErrno);
        // A proper DISCONNECT makes the broker discard the last will; the loop after it gives the
        // packet time to leave.
        mosquitto_disconnect(m_client.get());
        while (mosquitto_socket(m_client.get()) >= 0 && !deadline.hasExpired())
            pumpOnce(m_client.get(), 50, &savedErrno);
    }
    endSession({});
    report();
}

void MqttSession::report() {
    // Filled by position, so the order must match the fields of MqttStatus. The event counts are
    // sums over the present nodes, so removing a node can lower them.
    MqttStatus now{m_connected, 0, 0, 0, m_connections};
    for (const auto& [id, n] : m_nodes) {
        now.queuedEvents += int(n.queuedEvents());
        now.droppedEvents += n.droppedEvents();
        now.unconfirmedEvents += int(n.unconfirmedEvents());
    }
    if (now == m_reported)
        return;
    m_reported = now;
    emit statusChanged(now);
}

} // namespace publish
