#pragma once

#include "publish/IntegrationSettings.h"
#include "publish/Publishers.h"
#include "publish/mqtt/MqttEvents.h"

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace publish {

class MetricsExposer;
class MetricsFeed;
class MetricsRegistry;
class ModbusAdapter;
class MqttPublisher;
struct MqttStatus;

// The publishers of one module as the program runs them: each adapter switched on in
// the settings is started; one whose settings are wrong or whose port is taken stays
// off with one log line and a status text saying why, and the others run on. Takes the
// module's snapshots once and hands each to the adapters that run.
class PublisherSet final : public Publishers {
    Q_OBJECT
public:
    using LogFunction = std::function<void(const QString& line)>;

    // cycleSeconds: the program's measuring cycle, from which MQTT values expire.
    PublisherSet(int cycleSeconds, LogFunction log, QObject* parent = nullptr);
    ~PublisherSet() override;

    // The password from the secret store, nothing when it holds none (the password file
    // is used then). Taken at the next restart, which restarts MQTT when it differs from
    // the one in use: set it first, then restart, so a page that changes both reconnects once.
    void setMqttPassword(const std::optional<QString>& password) override;

    // Starts what the settings switch on and stops the rest. An adapter whose settings
    // did not change and that runs is left running, so applying one page section does
    // not drop the others' clients.
    void restart(const IntegrationSettings& settings) override;
    void stop() override;

    bool isRunning(Adapter adapter) const override;
    // One line for the settings page: off, running where, or why it could not start.
    QString statusText(Adapter adapter) const override;

    void take(const Snapshot& snapshot) override;
    void alarm(const AlarmNotice& notice) override;

private:
    void restartMqtt();
    void restartMetrics();
    void restartModbus();
    void stopMqtt();
    void onMqttStatus(const MqttStatus& status);
    void onMqttLine(const QString& line);
    void setStatus(Adapter adapter, const QString& text);
    void refused(Adapter adapter, const QString& reason);

    const int cycleSeconds_;
    const LogFunction log_;
    std::optional<IntegrationSettings> settings_;
    std::optional<QString> mqttPassword_;
    std::optional<QString> mqttPasswordInUse_;
    std::optional<Snapshot> last_;

    std::unique_ptr<MqttPublisher> mqtt_;
    QString mqttBroker_;
    QString mqttLastLine_;
    QStringList mqttStartLines_;
    bool mqttStarting_ = false;

    std::shared_ptr<MetricsRegistry> registry_;
    std::unique_ptr<MetricsFeed> feed_;
    std::unique_ptr<MetricsExposer> exposer_;

    std::unique_ptr<ModbusAdapter> modbus_;

    std::array<QString, 3> status_;
};

} // namespace publish
