#pragma once

#include <QString>
#include <QStringList>

namespace publish {

// One Modbus TCP server, read-only, for one module. Qt's server answers only its own
// unit id, so each module of a fleet gets a server on a listen address of its own, with
// the module's unit id.
struct ModbusSettings {
    // The unit ids a Modbus server may answer; 0 and 248 up are reserved.
    static constexpr int LowestUnit = 1;
    static constexpr int HighestUnit = 247;

    QString listen = QStringLiteral("127.0.0.1:1502");
    int unit = 1;
    QStringList allow; // IPv4 addresses of the clients let in; empty lets every client in
};

// Empty when the settings can be used, otherwise what is wrong with them.
QString validate(const ModbusSettings& settings);

} // namespace publish
