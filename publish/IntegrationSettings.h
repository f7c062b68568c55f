#pragma once

#include "publish/metrics/MetricsSettings.h"
#include "publish/modbus/ModbusSettings.h"
#include "publish/mqtt/MqttSettings.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace publish {

inline constexpr auto IntegrationSection = "Integration";

// Section [Integration] of the settings store: the three publishers of one module, each
// off until switched on. Switches are stored as 1/0. A switch or number that cannot be
// read falls back to its default with one log line; texts are kept as stored, so an
// address typed wrong keeps its adapter off with the adapter's own reason rather than
// quietly serving somewhere else. The MQTT password is never part of it.
struct IntegrationSettings {
    quint8 moduleIndex = 1; // not stored: whose section values these are

    bool mqttEnabled = false;
    QString mqttHost;
    int mqttPort = 1883;
    QString mqttBase = QStringLiteral("zav");
    QString mqttNode = QStringLiteral("zav1");
    QString mqttClientId;
    bool mqttDiscovery = true;
    QString mqttDiscoveryPrefix = QStringLiteral("homeassistant");
    QString mqttUser;
    QString mqttPasswordFile;
    bool mqttTls = false;
    QString mqttCaFile;
    QString mqttCertFile;
    QString mqttKeyFile;

    bool metricsEnabled = false;
    QString metricsListen = QStringLiteral("127.0.0.1:9713");

    bool modbusEnabled = false;
    QString modbusListen = QStringLiteral("127.0.0.1:1502");
    int modbusUnit = 1;
    QStringList modbusAllow; // empty lets every client in
    int modbusIdleSeconds = ModbusSettings::DefaultIdleSeconds;

    // The defaults for module N: node "zav<N>".
    static IntegrationSettings defaults(quint8 moduleIndex);

    using Lookup = std::function<std::optional<QString>(const QString& key)>;
    using LogLine = std::function<void(const QString& line)>;
    // `stored(key)` gives the stored text, nothing when the key is absent.
    static IntegrationSettings fromStored(quint8 moduleIndex, const Lookup& stored,
                                          const LogLine& log);
    // Every key with the text written for it.
    QMap<QString, QString> toStored() const;

    // The settings store of application "ZAV".
    static IntegrationSettings read(quint8 moduleIndex, const LogLine& log = {});
    void write() const;

    // What the adapters take. The MQTT values expire after three cycles of cycleSeconds.
    MqttSettings mqtt(int cycleSeconds) const;
    MetricsSettings metrics() const;
    ModbusSettings modbus() const;

    bool operator==(const IntegrationSettings&) const = default;
};

} // namespace publish
