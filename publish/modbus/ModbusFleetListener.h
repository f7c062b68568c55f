#pragma once

#include "publish/modbus/ModbusAdapter.h"
#include "publish/modbus/ModbusServer.h"
#include "publish/modbus/ModbusUnits.h"

#include <memory>

namespace publish {

// The service's one listener: every module with a unit id is answered on it.
class ModbusFleetListener final : public ModbusListener {
public:
    ModbusFleetListener(ModbusSettings settings, ModbusLog log, ModbusClock clock = {});

    bool start() override;
    QString error() const override { return error_; }
    std::unique_ptr<SnapshotSink> unit(int id) override;

private:
    ModbusSettings settings_;
    ModbusLog log_;
    ModbusClock clock_;
    std::shared_ptr<ModbusUnits> units_ = std::make_shared<ModbusUnits>();
    std::unique_ptr<ModbusServer> server_;
    QString error_;
};

} // namespace publish
