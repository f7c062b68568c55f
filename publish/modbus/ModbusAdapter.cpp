/*
 * Supplies the adapter that really serves Modbus TCP, for builds with Qt SerialBus.
 */
#include "publish/modbus/ModbusAdapter.h"

#include "publish/modbus/ModbusPublisher.h"

namespace publish {

std::unique_ptr<ModbusAdapter> makeModbusAdapter(ModbusSettings settings) {
    return std::make_unique<ModbusPublisher>(std::move(settings));
}

bool modbusAvailable() {
    return true;
}

} // namespace publish
