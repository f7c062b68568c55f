#pragma once

#include "core/Snapshot.h"
#include "publish/modbus/ModbusAdapter.h"
#include "publish/modbus/ModbusImage.h"
#include "publish/modbus/ModbusServer.h"
#include "publish/modbus/ModbusSettings.h"

#include <QString>
#include <memory>

namespace publish {

// One module's snapshots served read-only over Modbus TCP.
class ModbusPublisher final : public ModbusAdapter {
public:
    explicit ModbusPublisher(ModbusSettings settings, ModbusClock clock = {});
    ~ModbusPublisher() override;
    ModbusPublisher(const ModbusPublisher&) = delete;
    ModbusPublisher& operator=(const ModbusPublisher&) = delete;

    // False with error() when the settings are wrong or the address cannot be bound;
    // the server is off then.
    bool start() override;
    void stop();

    bool isRunning() const { return server_ != nullptr; }
    QString error() const override { return error_; }

    void take(const Snapshot& snapshot) override { image_.take(snapshot); }

private:
    ModbusSettings settings_;
    ModbusClock clock_;
    ModbusImage image_;
    std::unique_ptr<ModbusServer> server_;
    QString error_;
};

} // namespace publish
