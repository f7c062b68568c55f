#pragma once

#include "core/Snapshot.h"
#include "publish/modbus/ModbusAdapter.h"
#include "publish/modbus/ModbusServer.h"
#include "publish/modbus/ModbusSettings.h"
#include "publish/modbus/ModbusUnits.h"

#include <QString>
#include <memory>

namespace publish {

// One module's snapshots served read-only over Modbus TCP under its unit id.
class ModbusPublisher final : public ModbusAdapter {
public:
    explicit ModbusPublisher(ModbusSettings settings, ModbusClock clock = {}, ModbusLog log = {});
    ~ModbusPublisher() override;
    ModbusPublisher(const ModbusPublisher&) = delete;
    ModbusPublisher& operator=(const ModbusPublisher&) = delete;

    // False with error() when the settings are wrong or the address cannot be bound;
    // the server is off then.
    bool start() override;
    void stop();

    bool isRunning() const { return server_ != nullptr; }
    QString error() const override { return error_; }

    void take(const Snapshot& snapshot) override { units_->take(settings_.unit, snapshot); }

private:
    ModbusSettings settings_;
    ModbusClock clock_;
    ModbusLog log_;
    std::shared_ptr<ModbusUnits> units_ = std::make_shared<ModbusUnits>();
    std::unique_ptr<ModbusServer> server_;
    QString error_;
};

// Starts a server on the settings' address over `units`; null with the reason in
// *error. The one way both the desktop's and the fleet's listener start.
std::unique_ptr<ModbusServer> startModbusServer(const ModbusSettings& settings,
                                                std::shared_ptr<const ModbusUnits> units,
                                                ModbusClock clock, ModbusLog log, QString* error);

} // namespace publish
