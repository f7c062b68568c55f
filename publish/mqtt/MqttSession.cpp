/*
 * Runs a broker connection as a cycle: connectNow() prepares a client and leaves the blocking
 * connect to a pool thread, attempted() takes the client back on the owner's thread, settle() sees
 * the broker's answer and calls established(), and endSession() tears the client down and arms the
 * retry timer. Library callbacks only update members; settle() acts on them after the library call
 * has returned, so code that sends or reads while the session runs ends in settle(). Nodes outlive
 * the clients, but message ids do not, so the containers keyed by them are emptied with each
 * session.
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
    // A keep-alive of 10 s gives a check every 2500 ms; the floor of 1000 ms counts only below 4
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
    : QObject(parent), settings_(std::move(settings)), password_(std::move(password)),
      statusTopic_(std::move(statusTopic)),
      homeAssistantStatus_(settings_.discoveryPrefix.toUtf8() + "/status") {
    misc_.setInterval(keepAliveCheckMs(settings_));
    retry_.setSingleShot(true);
    connectTimeout_.setSingleShot(true);
    rediscover_.setSingleShot(true);
    connect(&misc_, &QTimer::timeout, this, &MqttSession::keepAlive);
    connect(&retry_, &QTimer::timeout, this, &MqttSession::connectNow);
    connect(&connectTimeout_, &QTimer::timeout, this, [this] {
        endSession(QStringLiteral("no answer from %1 within %2 s")
                       .arg(brokerName(settings_))
                       .arg(ConnectTimeoutMs / 1000));
    });
    connect(&rediscover_, &QTimer::timeout, this, &MqttSession::rediscover);
}

MqttSession::~MqttSession() {
    stop();
}

void MqttSession::start() {
    stopped_ = false;
    // A second call changes nothing while a client, an attempt or a retry is pending; otherwise
    // two attempts could run side by side.
    if (!client_ && !attempt_ && !retry_.isActive())
        connectNow();
}

MqttNode* MqttSession::node(NodeId id) {
    const auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
}

MqttSession::NodeId MqttSession::addNode(const MqttSettings& settings) {
    const NodeId id = nextId_++;
    // The map keeps its elements in place, so this reference stays good whatever else is added.
    MqttNode& added = nodes_.try_emplace(id, settings, statusTopic_).first->second;
    if (connected_)
        added.established(*this);
    // What established() has just sent may still wait for the socket; settle() turns the write
    // notifier on for it.
    settle(MOSQ_ERR_SUCCESS, 0);
    return id;
}

void MqttSession::removeNode(NodeId id) {
    MqttNode* gone = node(id);
    if (!gone)
        return;
    // Connected, the node's offline goes out now and stop() can wait for its confirmation;
    // otherwise the topic is remembered, because the retained online of an earlier connection may
    // still stand at the broker, and established() sends the offline later.
    if (connected_) {
        if (const std::optional<int> mid = gone->goodbye(*this))
            goodbyes_.insert(*mid);
    } else if (gone->saysOwnStatus())
        owedOffline_.push_back(gone->topics().status());
    // A confirmation that arrives later for one of these ids finds no owner and is ignored.
    std::erase_if(eventOwners_, [id](const auto& owner) { return owner.second == id; });
    withEvents_.erase(id);
    nodes_.erase(id);
    settle(MOSQ_ERR_SUCCESS, 0);
}

void MqttSession::take(NodeId id, const Snapshot& snapshot) {
    MqttNode* n = node(id);
    if (!n)
        return;
    n->take(snapshot);
    if (n->hasQueuedEvents())
        withEvents_.insert(id);
    // A paused snapshot is still taken, so its events are queued, but its state is not published.
    if (connected_ && snapshot.link != Snapshot::Link::Paused)
        n->publishLatest(*this, false);
    // Awake for the cycle anyway: the keep-alive is looked after now, and its timer
    // only wakes the program while no cycles come.
    if (connected_)
        keepAlive();
    else
        settle(MOSQ_ERR_SUCCESS, 0);
}

void MqttSession::keepAlive() {
    // Restarting the timer counts the next check from now, so regular cycles keep pushing it back.
    // A client must exist here: the timer runs only from attempted() to endSession().
    misc_.start();
    const int rc = mosquitto_loop_misc(client_.get());
    settle(rc, errno);
}

void MqttSession::alarm(NodeId id, const AlarmNotice& notice) {
    MqttNode* n = node(id);
    if (!n)
        return;
    n->alarm(notice);
    withEvents_.insert(id);
    settle(MOSQ_ERR_SUCCESS, 0);
}

void MqttSession::onConnect(mosquitto* /*client*/, void* self, int rc) {
    // Only noted, because ending the session here would destroy the client inside its own call.
    static_cast<MqttSession*>(self)->connack_ = rc;
}

void MqttSession::onPublish(mosquitto* /*client*/, void* self, int mid) {
    auto* session = static_cast<MqttSession*>(self);
    session->goodbyes_.erase(mid);
    // State, discovery and status messages have no entry here; only ids returned by a node's
    // sendEvents() do.
    const auto owner = session->eventOwners_.find(mid);
    if (owner == session->eventOwners_.end())
        return;
    if (MqttNode* n = session->node(owner->second))
        n->confirm(mid);
    session->eventOwners_.erase(owner);
}

void MqttSession::onMessage(mosquitto* /*client*/, void* self, const mosquitto_message* message) {
    auto* session = static_cast<MqttSession*>(self);
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    if (session->homeAssistantStatus_ == message->topic && payload == Online)
        session->rediscoverAsked_ = true;
}

void MqttSession::connectNow() {
    if (stopped_)
        return;
    QString error;
    MosquittoPtr client =
        newMosquitto(settings_, settings_.effectiveClientId(), password_, this, &error);
    if (!client) {
        endSession(error);
        return;
    }
    mosquitto_connect_callback_set(client.get(), onConnect);
    mosquitto_publish_callback_set(client.get(), onPublish);
    mosquitto_message_callback_set(client.get(), onMessage);
    // The will travels in the connect packet, so it has to be set before the connection is made.
    mosquitto_will_set(client.get(), statusTopic_.constData(), int(qstrlen(Offline)), Offline, 1,
                       true);

    // Shared by the session and the pool task, so the client lives until both have let go of it.
    auto attempt = std::make_shared<Attempt>();
    attempt->client = std::move(client);
    attempt->session = this;
    attempt_ = attempt;
    connectTimeout_.start(ConnectTimeoutMs);
    // The task gets copies of the host, port and keep-alive, since the session may be destroyed
    // while the connect still blocks.
    QThreadPool::globalInstance()->start([attempt, host = settings_.host.toUtf8(),
                                          port = settings_.port,
                                          keepAlive = settings_.keepAliveSeconds] {
        const int rc =
            mosquitto_connect_async(attempt->client.get(), host.constData(), port, keepAlive);
        // Saved at once, as taking the lock or posting the call could overwrite errno.
        const int savedErrno = errno;
        // Held until the call is posted: abandonAttempt() needs the same lock, so the session
        // cannot go away between the check and the post.
        const std::lock_guard lock(attempt->mutex);
        if (MqttSession* session = attempt->session)
            QMetaObject::invokeMethod(
                session,
                [session, attempt, rc, savedErrno] { session->attempted(attempt, rc, savedErrno); },
                Qt::QueuedConnection);
    });
}

void MqttSession::abandonAttempt() {
    if (!attempt_)
        return;
    const std::lock_guard lock(attempt_->mutex);
    // From here on the pool task posts nothing. A call posted earlier still arrives, and
    // attempted() drops it because the attempt no longer matches.
    attempt_->session = nullptr;
    attempt_.reset();
}

void MqttSession::attempted(const std::shared_ptr<Attempt>& attempt, int rc, int savedErrno) {
    if (attempt != attempt_)
        return; // given up meanwhile
    // The connect time-out keeps running: its ten seconds cover the wait for the broker's answer
    // too, until established() stops it.
    abandonAttempt();
    // Moved in before the checks, so endSession() releases the client on failure as well.
    client_ = std::move(attempt->client);
    const int fd = mosquitto_socket(client_.get());
    if (rc != MOSQ_ERR_SUCCESS || fd < 0) {
        endSession(QStringLiteral("cannot connect to %1: %2")
                       .arg(brokerName(settings_), mosquittoErrorText(rc, savedErrno)));
        return;
    }
    readNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    writeNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, [this] {
        const int r = mosquitto_loop_read(client_.get(), 1);
        settle(r, errno);
    });
    connect(writeNotifier_, &QSocketNotifier::activated, this, [this] {
        const int r = mosquitto_loop_write(client_.get(), 1);
        settle(r, errno);
    });
    misc_.start();
    settle(MOSQ_ERR_SUCCESS, 0);
}

// After every library call: act on what its callbacks reported, notice a connection
// that has gone, and watch for writing only while the library has something to write.
void MqttSession::settle(int rc, int savedErrno) {
    // Between connections there is nothing to drive, but queue counts may have changed.
    if (!client_) {
        report();
        return;
    }
    // Looked at before rc, since a broker that refuses also closes the socket, and its code tells
    // more than "closed" would.
    if (connack_) {
        const int code = *connack_;
        connack_.reset();
        if (code != 0) {
            endSession(
                QStringLiteral("%1 refused the connection: %2")
                    .arg(brokerName(settings_), QString::fromUtf8(mosquitto_connack_string(code))));
            return;
        }
        established();
    }
    // The socket can be gone even though the call succeeded, so both are checked.
    if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(client_.get()) < 0) {
        const QString why =
            rc == MOSQ_ERR_SUCCESS ? QStringLiteral("closed") : mosquittoErrorText(rc, savedErrno);
        endSession(
            connected_
                ? QStringLiteral("connection to %1 lost: %2").arg(brokerName(settings_), why)
                : QStringLiteral("cannot connect to %1: %2").arg(brokerName(settings_), why));
        return;
    }
    if (rediscoverAsked_) {
        rediscoverAsked_ = false;
        // Home Assistant has restarted; every integration answers at once otherwise.
        if (connected_ && !rediscover_.isActive())
            rediscover_.start(QRandomGenerator::global()->bounded(500, 2500));
    }
    // Confirmations that came with this call have made room under the nodes' bounds, so waiting
    // events go now, before the write notifier is set from what the library holds.
    if (connected_)
        sendEvents();
    if (writeNotifier_)
        writeNotifier_->setEnabled(mosquitto_want_write(client_.get()));
    report();
}

// Order matters to a reader who comes with us: the program is online, then what its
// entities are, then their values; module by module where several share it.
void MqttSession::established() {
    connectTimeout_.stop();
    connected_ = true;
    // Reset only once the broker has accepted us; a broker that takes the TCP connection and then
    // refuses still meets growing delays.
    backoffSeconds_ = 1;
    ++connections_;
    emit logLine(QStringLiteral("MQTT: connected to %1").arg(brokerName(settings_)));
    if (settings_.discovery)
        mosquitto_subscribe(client_.get(), nullptr, homeAssistantStatus_.constData(), 1);
    send({statusTopic_, Online});
    for (const QByteArray& status : owedOffline_)
        send({status, Offline});
    owedOffline_.clear();
    for (auto& [id, n] : nodes_) {
        n.established(*this);
        const quint64 dropped = n.takeNewlyDropped();
        if (dropped == 0)
            continue;
        // A node without a status of its own is the connection's one module, so the line needs no
        // name.
        const QString who = n.saysOwnStatus() ? n.name() + QStringLiteral(": ") : QString();
        emit logLine(QStringLiteral("MQTT: %1%2 events dropped while the broker was away "
                                    "(the queue keeps the newest %3)")
                         .arg(who)
                         .arg(dropped)
                         .arg(EventQueue::DefaultCapacity));
    }
}

void MqttSession::dropNotifiers() {
    for (QSocketNotifier* n : {readNotifier_, writeNotifier_}) {
        if (n) {
            n->setEnabled(false); // its socket is closed or about to be
            n->deleteLater();     // we may be inside its own signal
        }
    }
    readNotifier_ = nullptr;
    writeNotifier_ = nullptr;
}

void MqttSession::endSession(const QString& why) {
    // Common end for a failed attempt, a lost connection and stop(). Cleared first, so nothing
    // below or later sends to a client that is going away.
    connected_ = false;
    misc_.stop();
    connectTimeout_.stop();
    rediscover_.stop();
    abandonAttempt();
    dropNotifiers();
    // The next client numbers its messages afresh, so an old id could match a wrong event.
    eventOwners_.clear();
    goodbyes_.clear();
    for (auto& [id, n] : nodes_) {
        // Puts unconfirmed events back in the queue, so a node that had left withEvents_ may have
        // to return to it.
        n.lost();
        if (n.hasQueuedEvents())
            withEvents_.insert(id);
    }
    // After the notifiers, as their handlers use the client and its socket.
    client_.reset();
    if (stopped_)
        return;
    // The waits run 1, 2, 4, 8, 16, 32 and then 60 s: the delay is logged and used before it is
    // doubled and capped.
    emit logLine(QStringLiteral("MQTT: %1; next try in %2 s").arg(why).arg(backoffSeconds_));
    retry_.start(backoffSeconds_ * 1000);
    backoffSeconds_ = std::min(backoffSeconds_ * 2, MaxBackoffSeconds);
    report();
}

bool MqttSession::send(const MqttMessage& m, int* mid) {
    const int rc =
        mosquitto_publish(client_.get(), mid, m.topic.constData(), int(m.payload.size()),
                          m.payload.isEmpty() ? nullptr : m.payload.constData(), m.qos, m.retain);
    // True means that the library took the message, not that the broker has it; that comes through
    // onPublish().
    return rc == MOSQ_ERR_SUCCESS;
}

bool MqttSession::busy() const {
    return mosquitto_want_write(client_.get());
}

void MqttSession::sendEvents() {
    for (auto it = withEvents_.begin(); it != withEvents_.end();) {
        MqttNode* n = node(*it);
        if (!n) {
            it = withEvents_.erase(it);
            continue;
        }
        // The ids let onPublish() find the node. A node stopped by its bound on unconfirmed events
        // stays in the set and is tried again at the next settle().
        for (const int mid : n->sendEvents(*this))
            eventOwners_.emplace(mid, *it);
        it = n->hasQueuedEvents() ? std::next(it) : withEvents_.erase(it);
    }
}

void MqttSession::rediscover() {
    if (!connected_)
        return;
    for (auto& [id, n] : nodes_)
        n.rediscover(*this);
    settle(MOSQ_ERR_SUCCESS, 0);
}

void MqttSession::stop() {
    // Set first, so that endSession() below neither logs nor arms a retry.
    stopped_ = true;
    retry_.stop();
    if (client_ && connected_) {
        // The last will is for a program that dies; one that ends says so itself, and
        // waits for the broker to confirm it before it leaves.
        for (auto& [id, n] : nodes_)
            if (const std::optional<int> mid = n.goodbye(*this))
                goodbyes_.insert(*mid);
        int mid = 0;
        if (send({statusTopic_, Offline}, &mid))
            goodbyes_.insert(mid);
        // The loops below drive the socket by hand; the notifiers would watch it a second time.
        dropNotifiers();
        // One deadline for both loops: if the confirmations take 800 ms, 200 ms are left for the
        // disconnect.
        const QDeadlineTimer deadline(1000);
        int savedErrno = 0;
        while (!goodbyes_.empty() && mosquitto_socket(client_.get()) >= 0 && !deadline.hasExpired())
            pumpOnce(client_.get(), 50, &savedErrno);
        mosquitto_disconnect(client_.get());
        while (mosquitto_socket(client_.get()) >= 0 && !deadline.hasExpired())
            pumpOnce(client_.get(), 50, &savedErrno);
    }
    endSession({});
    // endSession() returns before its own report once stopped, so the final status is sent from
    // here.
    report();
}

void MqttSession::report() {
    MqttStatus now{connected_, 0, 0, 0, connections_};
    for (const auto& [id, n] : nodes_) {
        now.queuedEvents += int(n.queuedEvents());
        now.droppedEvents += n.droppedEvents();
        now.unconfirmedEvents += int(n.unconfirmedEvents());
    }
    if (now == reported_)
        return;
    // Stored before the signal, so a slot that calls status() sees the new value and a nested
    // report() does not repeat it.
    reported_ = now;
    emit statusChanged(now);
}

} // namespace publish
