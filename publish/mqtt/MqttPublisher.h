#pragma once

#include "core/Snapshot.h"
#include "publish/mqtt/MqttEvents.h"
#include "publish/mqtt/MqttSettings.h"
#include "publish/mqtt/MqttStatus.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace publish {

class MqttNodeFeed;
class MqttSession;

// The MQTT adapter of one module with a broker connection of its own, as the desktop
// program runs it: snapshots and alarm transitions in, log lines and the status back.
// Topics under <base>/<node>/: status (retained online/offline, offline also as the last
// will), module (retained, the module's reachability), state (retained JSON), event
// (QoS 1, not retained); Home Assistant discovery under its prefix.
class MqttPublisher : public QObject, public SnapshotSink {
    Q_OBJECT
public:
    using LogFunction = std::function<void(const QString& line)>;

    explicit MqttPublisher(MqttSettings settings, QObject* parent = nullptr);
    ~MqttPublisher() override; // says offline, within about a second

    // Lines for the event log; none of them carries the password.
    void setLog(LogFunction log);
    // From the desktop's secret store; takes the place of the settings' password file.
    void setPassword(const QString& password);

    // Checks the settings and the password file, then connects and keeps connecting.
    // False, with the reasons through the log, when they cannot be used.
    bool start();
    bool running() const { return session_ != nullptr; }

    void take(const Snapshot& snapshot) override;
    void alarm(const AlarmNotice& notice);

    MqttStatus status() const { return status_; }

signals:
    void statusChanged(const publish::MqttStatus& status);

private:
    void log(const QString& line) const;

    MqttSettings settings_;
    std::optional<QString> password_;
    LogFunction log_;
    std::shared_ptr<MqttSession> session_;
    std::unique_ptr<MqttNodeFeed> feed_;
    MqttStatus status_;
};

} // namespace publish
