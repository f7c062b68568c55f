#pragma once

#include "alarms/AlarmSettings.h"
#include "publish/mqtt/MqttSettings.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

// One module of the fleet, from its section [module.<node>].
struct ModuleConfig {
    QString node;
    QString address;
    QString alias;
    int modbusUnit = 0; // 0: not served over Modbus
    int line = 0;       // of the section

    bool operator==(const ModuleConfig& other) const {
        return node == other.node && address == other.address && alias == other.alias &&
               modbusUnit == other.modbusUnit;
    }
};

// The MQTT section, shared by every module: each publishes under its own node.
struct MqttConfig {
    publish::MqttSettings settings; // node and module index left to each module
    QString password;               // read from a file, never from the configuration
    bool operator==(const MqttConfig& other) const;
};

struct ModbusConfig {
    QString listen = QStringLiteral("127.0.0.1:1502");
    QStringList allow;
    bool operator==(const ModbusConfig&) const = default;
};

struct ServiceConfig {
    QList<ModuleConfig> modules;
    std::optional<MqttConfig> mqtt; // a publisher whose section is left out is off
    std::optional<QString> prometheusListen;
    std::optional<ModbusConfig> modbus;
    QString historyDir;
    int historyDays = 90;
    AlarmSettings alarms;

    const ModuleConfig* module(const QString& node) const;
};

// A finding of the check, with the line it is about (0: the file as a whole).
struct ConfigProblem {
    enum class Level { Warning, Error };
    Level level = Level::Error;
    int line = 0;
    QString text;
};

struct ConfigLoad {
    ServiceConfig config;
    QList<ConfigProblem> problems;
    bool ok() const;
    // "<file>:<line>: error: <text>", one per problem, in line order.
    QStringList report(const QString& fileName) const;
};

// Reads and checks the file. The environment gives the state directory (the default of
// the history folder) and the credentials directory (the MQTT password).
ConfigLoad loadConfig(const QString& path,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
