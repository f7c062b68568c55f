#pragma once

#include "core/Snapshot.h"
#include "publish/modbus/ModbusSettings.h"

#include <QString>
#include <memory>

namespace publish {

// Clients one module's server takes at a time; a silent client keeps its connection,
// so the open files a fleet needs are counted from this.
inline constexpr int ModbusMaxClients = 32;

// One module's Modbus TCP server as the program and the service run it.
class ModbusAdapter : public SnapshotSink {
public:
    // False with error() when the settings are wrong, the address cannot be bound or
    // the build has no Modbus TCP; the server is off then.
    virtual bool start() = 0;
    virtual QString error() const = 0;
};

// The only place that knows whether this build has Qt SerialBus: without it the
// adapter refuses to start with "this build has no Modbus TCP".
std::unique_ptr<ModbusAdapter> makeModbusAdapter(ModbusSettings settings);
bool modbusAvailable();

// The reason a build without Modbus TCP gives, without the adapter's name.
inline QString noModbusText() {
    return QStringLiteral("this build has no Modbus TCP");
}

} // namespace publish
