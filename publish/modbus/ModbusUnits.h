#pragma once

#include "core/Snapshot.h"
#include "publish/modbus/ModbusImage.h"

#include <QDateTime>
#include <array>
#include <cstdint>
#include <map>
#include <mutex>

namespace publish {

// The images of the modules one listener answers, by unit id. The measuring thread
// hands each snapshot in, the listener's thread reads at the moment of a request; the
// lock is held only to copy a snapshot in or the registers out, never across a client.
class ModbusUnits {
public:
    using Registers = std::array<std::uint16_t, ModbusImage::InputRegisterCount>;
    using Bits = std::array<std::uint8_t, ModbusImage::DiscreteInputCount>;

    void add(int unit);
    void remove(int unit);
    void take(int unit, const Snapshot& snapshot);
    // False when no module has the unit.
    bool read(int unit, const QDateTime& now, Registers& registers, Bits& bits) const;

private:
    mutable std::mutex mutex_;
    std::map<int, ModbusImage> images_;
};

} // namespace publish
