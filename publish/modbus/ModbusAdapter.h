#pragma once

#include "core/Snapshot.h"
#include "publish/modbus/ModbusSettings.h"

#include <QString>
#include <functional>
#include <memory>

namespace publish {

// Clients one listener takes at a time; the open files a fleet needs are counted from
// this: one listening socket and this many clients per listener.
inline constexpr int ModbusMaxClients = 32;

// The desktop's one module served over Modbus TCP.
class ModbusAdapter : public SnapshotSink {
public:
    // False with error() when the settings are wrong, the address cannot be bound or
    // the build has no Modbus TCP; the server is off then.
    virtual bool start() = 0;
    virtual QString error() const = 0;
};

// A fleet's one Modbus TCP listener, a unit per module.
class ModbusListener {
public:
    virtual ~ModbusListener() = default;
    // As ModbusAdapter::start().
    virtual bool start() = 0;
    virtual QString error() const = 0;
    // The feed of a module's unit: the unit is answered while its feed lives.
    virtual std::unique_ptr<SnapshotSink> unit(int id) = 0;
};

// The only place that knows whether this build has libmodbus: without it both refuse
// to start with "this build has no Modbus TCP". `log` hears, from the server's thread,
// the connections it closed for malformed frames, once a minute per peer at most.
std::unique_ptr<ModbusAdapter> makeModbusAdapter(ModbusSettings settings,
                                                 std::function<void(const QString&)> log = {});
std::unique_ptr<ModbusListener> makeModbusListener(ModbusSettings settings,
                                                   std::function<void(const QString&)> log = {});
bool modbusAvailable();

// The reason a build without Modbus TCP gives, without the adapter's name.
inline QString noModbusText() {
    return QStringLiteral("this build has no Modbus TCP");
}

} // namespace publish
