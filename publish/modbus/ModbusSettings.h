#pragma once

#include <QString>
#include <QStringList>

namespace publish {

// One Modbus TCP listener, read-only. It answers the unit id of each module it serves,
// so a fleet's modules share one listen address; the desktop's has its one module.
struct ModbusSettings {
    // The unit ids a Modbus server may answer; 0 and 248 up are reserved.
    static constexpr int LowestUnit = 1;
    static constexpr int HighestUnit = 247;
    // A connection without a request for this long is closed.
    static constexpr int DefaultIdleSeconds = 60;
    static constexpr int LowestIdleSeconds = 1;
    static constexpr int HighestIdleSeconds = 3600;

    QString listen = QStringLiteral("127.0.0.1:1502");
    int unit = 1;      // the desktop's module; the service gives each module its own
    QStringList allow; // IPv4 addresses of the clients let in; empty lets every client in
    int idleSeconds = DefaultIdleSeconds;
};

// Empty when the settings can be used, otherwise what is wrong with them.
QString validate(const ModbusSettings& settings);

} // namespace publish
