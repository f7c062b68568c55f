#pragma once

#include "core/Snapshot.h"
#include "publish/mqtt/MqttClient.h"
#include "publish/mqtt/MqttEvents.h"
#include "publish/mqtt/MqttNode.h"
#include "publish/mqtt/MqttOutbox.h"
#include "publish/mqtt/MqttSettings.h"
#include "publish/mqtt/MqttStatus.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace publish {

// One broker connection and the modules published on it, on the owner's thread:
// libmosquitto's socket is watched by socket notifiers of that thread, so an idle
// connection costs no thread of its own and no wake-up beyond the keep-alive. Only the
// connection attempt (name look-up, TCP connect, TLS set-up), which can take seconds,
// runs on a pool thread. (The library's own thread would reconnect at growing squares of
// the delay and stop for good after a TLS or look-up error.) One libmosquitto client per
// attempt: whatever the library still held for a dead connection goes with it, and the
// events it had not confirmed come back to their node's own bounded queue.
//
// The connection's status topic is retained online while connected and offline as its
// last will. The desktop's one module has it as its own status; modules sharing the
// connection of the service each say their own online and offline besides.
class MqttSession final : public QObject, private MqttOutbox {
    Q_OBJECT
public:
    using NodeId = int;
    static constexpr int MaxBackoffSeconds = 60;
    static constexpr int ConnectTimeoutMs = 10'000;

    // settings: broker, credentials, TLS, client id, keep-alive and the discovery prefix
    // whose status it listens to; each node brings its own topics.
    MqttSession(MqttSettings settings, QString password, QByteArray statusTopic,
                QObject* parent = nullptr);
    ~MqttSession() override; // stop()

    // Connects and keeps connecting until stop().
    void start();
    // Offline on every node's status and its own, then disconnects (a second at most).
    void stop();

    NodeId addNode(const MqttSettings& node);
    // The node says offline when it has a status of its own; its queued events go with it.
    void removeNode(NodeId id);
    void take(NodeId id, const Snapshot& snapshot);
    void alarm(NodeId id, const AlarmNotice& notice);

    MqttStatus status() const { return reported_; }

signals:
    void logLine(const QString& line);
    void statusChanged(const publish::MqttStatus& status);

private:
    struct Attempt;

    static void onConnect(mosquitto* client, void* self, int rc);
    static void onPublish(mosquitto* client, void* self, int mid);
    static void onMessage(mosquitto* client, void* self, const mosquitto_message* message);

    bool send(const MqttMessage& message, int* mid = nullptr) override;
    bool busy() const override;

    void connectNow();
    void attempted(const std::shared_ptr<Attempt>& attempt, int rc, int savedErrno);
    void abandonAttempt();
    void keepAlive();
    void settle(int rc, int savedErrno);
    void established();
    void endSession(const QString& why);
    void dropNotifiers();
    void sendEvents();
    void rediscover();
    void report();
    MqttNode* node(NodeId id);

    MqttSettings settings_;
    QString password_;
    QByteArray statusTopic_;
    QByteArray homeAssistantStatus_;
    MosquittoPtr client_;
    std::shared_ptr<Attempt> attempt_;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QTimer misc_;
    QTimer retry_;
    QTimer connectTimeout_;
    QTimer rediscover_;
    int backoffSeconds_ = 1;
    bool connected_ = false;
    bool stopped_ = false;

    // Set by the library's callbacks, acted on once its call has returned.
    std::optional<int> connack_;
    bool rediscoverAsked_ = false;

    std::map<NodeId, MqttNode> nodes_;
    std::vector<QByteArray> owedOffline_; // statuses of nodes removed while disconnected
    NodeId nextId_ = 1;
    std::set<NodeId> withEvents_;                 // nodes whose queue holds events
    std::unordered_map<int, NodeId> eventOwners_; // unconfirmed event -> its node
    std::set<int> goodbyes_; // offline messages the broker has not confirmed yet
    quint64 connections_ = 0;
    MqttStatus reported_;
};

} // namespace publish
