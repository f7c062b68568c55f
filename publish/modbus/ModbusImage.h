#pragma once

#include "core/Snapshot.h"

#include <QDateTime>
#include <QtGlobal>
#include <optional>

namespace publish {

// The module as a SCADA system reads it over Modbus: input registers and discrete
// inputs, computed from the last snapshot when they are read.
//
// Input registers: 0-2 channel 1-3 in 0.1 degrees Celsius, 3-5 their device values,
// 6-8 their sensor status digits, 9 the sensor option, 10-11 warning and alarm
// threshold in 0.1 degrees Celsius, 12 relays (bit 0 warning, bit 1 alarm), 13 module
// reachable, 14 age of the last sample in seconds, 15 heartbeat (+1 per cycle).
// Discrete inputs: 0 warning relay, 1 alarm relay, 2 module reachable, 3-5 sensor
// fault of channel 1-3, 6-8 PTC on of channel 1-3.
class ModbusImage {
public:
    static constexpr int InputRegisterCount = 16;
    static constexpr int DiscreteInputCount = 9;
    // What a register holds when its value is not there (channel not in use, a PTC
    // channel's temperature, the module unreachable): -32768, out of any real range.
    static constexpr quint16 NotAvailable = 0x8000;
    static constexpr quint16 AgeLimit = 65535;

    void take(const Snapshot& snapshot);

    // Addresses outside the map read as 0; the server refuses them before.
    quint16 inputRegister(int address, const QDateTime& now) const;
    bool discreteInput(int address) const;

private:
    quint16 channelRegister(int address) const;
    quint16 ageSeconds(const QDateTime& now) const;

    Snapshot latest_;
    bool reachable_ = false;
    std::optional<QDateTime> lastSample_;
    quint16 heartbeat_ = 0;
};

} // namespace publish
