#pragma once

#include "core/Snapshot.h"
#include "publish/mqtt/EventQueue.h"
#include "publish/mqtt/MqttClient.h"
#include "publish/mqtt/MqttEvents.h"
#include "publish/mqtt/MqttMessage.h"
#include "publish/mqtt/MqttSettings.h"
#include "publish/mqtt/MqttStatus.h"
#include "publish/mqtt/MqttTopics.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <deque>
#include <optional>
#include <utility>

struct mosquitto;
struct mosquitto_message;

namespace publish {

// The MQTT session, on a thread of its own: libmosquitto's socket watched by socket
// notifiers of that thread, so name look-ups and TLS set-up never hold up the windows.
// (The library's own thread would reconnect at growing squares of the delay and stop
// for good after a TLS or look-up error.) One libmosquitto client per connection
// attempt: whatever the library still held for a dead connection goes with it, and the
// events it had not confirmed come back to the adapter's own bounded queue.
class MqttWorker : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxBackoffSeconds = 60;
    static constexpr int ConnectTimeoutMs = 10'000;
    static constexpr std::size_t MaxEventsInFlight = 20;

    MqttWorker(MqttSettings settings, QString password);
    ~MqttWorker() override;

    // Each of these runs on the worker's thread.
    void start();
    // Says "offline", disconnects (a second at most) and hands the worker to `home`,
    // the thread that deletes it.
    void stop(QThread* home);
    void take(const Snapshot& snapshot);
    void alarm(const AlarmNotice& notice);

signals:
    void logLine(const QString& line);
    void statusChanged(const publish::MqttStatus& status);

private:
    static void onConnect(mosquitto* client, void* self, int rc);
    static void onPublish(mosquitto* client, void* self, int mid);
    static void onMessage(mosquitto* client, void* self, const mosquitto_message* message);

    void connectNow();
    void settle(int rc, int savedErrno);
    void established();
    void endSession(const QString& why);
    void dropNotifiers();
    bool send(const MqttMessage& message, int* mid = nullptr);
    void publishLatest(bool always);
    void sendEvents();
    void rediscover();
    void report();

    MqttSettings m_settings;
    QString m_password;
    MqttTopics m_topics;
    MosquittoPtr m_client;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer m_misc;
    QTimer m_retry;
    QTimer m_connectTimeout;
    QTimer m_rediscover;
    int m_backoffSeconds = 1;
    bool m_connected = false;
    bool m_stopped = false;

    // Set by the library's callbacks, acted on once its call has returned.
    std::optional<int> m_connack;
    bool m_rediscoverAsked = false;

    std::optional<Snapshot> m_latest;
    std::optional<std::pair<quint8, QString>> m_discovered; // option and name sent
    std::optional<bool> m_moduleSent;

    EventTracker m_tracker;
    EventQueue m_events;
    std::deque<std::pair<int, QByteArray>> m_eventsInFlight; // in the order sent
    quint64 m_connections = 0;
    quint64 m_droppedReported = 0;
    MqttStatus m_reported;
};

} // namespace publish
