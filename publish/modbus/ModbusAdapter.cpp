/*
 * Makes the libmodbus-backed Modbus TCP servers behind the ModbusAdapter and ModbusListener
 * interfaces; nothing is bound until start().
 */
#include "publish/modbus/ModbusAdapter.h"

#include "publish/modbus/ModbusFleetListener.h"
#include "publish/modbus/ModbusPublisher.h"

namespace publish {

std::unique_ptr<ModbusAdapter> makeModbusAdapter(ModbusSettings settings,
                                                 std::function<void(const QString&)> log) {
    // The empty clock makes the server stamp each request with the current UTC time.
    return std::make_unique<ModbusPublisher>(std::move(settings), ModbusClock{}, std::move(log));
}

std::unique_ptr<ModbusListener> makeModbusListener(ModbusSettings settings,
                                                   std::function<void(const QString&)> log) {
    return std::make_unique<ModbusFleetListener>(std::move(settings), std::move(log));
}

bool modbusAvailable() {
    return true;
}

} // namespace publish
