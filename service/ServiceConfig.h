#pragma once

#include "alarms/AlarmSettings.h"
#include "core/HistorySettings.h"
#include "publish/modbus/ModbusSettings.h"
#include "publish/mqtt/MqttSettings.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

// What a section [module.<node>] sets: a change of any restarts that module.
struct ModuleSetup {
    QString node;
    QString address;
    QString alias;
    int modbusUnit = 0; // 0: not served over Modbus

    bool operator==(const ModuleSetup&) const = default;
};

// One module of the fleet. Where its section stands is no setting: comparing two
// compares their setups only, so a section moved in the file restarts nothing.
struct ModuleConfig : ModuleSetup {
    int line = 0; // of the section
};

// The MQTT section, shared by every module: each publishes under its own node.
struct MqttConfig {
    publish::MqttSettings settings; // node and module index left to each module
    QString password;               // read from a file, never from the configuration
    bool operator==(const MqttConfig&) const = default;
};

struct ModbusConfig {
    QString listen = QStringLiteral("127.0.0.1:1502");
    QStringList allow;
    int idleSeconds = publish::ModbusSettings::DefaultIdleSeconds;
    bool operator==(const ModbusConfig&) const = default;
};

// What every module shares: a change of any restarts them all.
struct SharedConfig {
    std::optional<MqttConfig> mqtt; // a publisher whose section is left out is off
    std::optional<QString> prometheusListen;
    std::optional<ModbusConfig> modbus;
    QString historyDir;
    int historyDays = settings::HistorySettings::DefaultDays;
    bool historyCompress = true; // finished days as .csv.gz
    AlarmSettings alarms;

    bool operator==(const SharedConfig&) const = default;
};

// Who may use the web console and how it is reached.
struct WebAccess {
    QString tlsCert; // PEM; both or neither
    QString tlsKey;
    QString usersFile;       // empty: nobody logs in, nothing is acknowledged from the console
    bool publicRead = false; // reading off loopback without a login
    bool operator==(const WebAccess&) const = default;
};

struct ServiceConfig : SharedConfig {
    QList<ModuleConfig> modules;
    // The web console's address; off while [web] is left out. Not shared: the console
    // comes and goes without restarting a module.
    std::optional<QString> webListen;
    WebAccess webAccess;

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
