/*
 * Runs one Modbus TCP server for many modules. Each feed from unit() writes its module's snapshots
 * into the shared units_, which the server reads when it answers.
 */
#include "publish/modbus/ModbusFleetListener.h"

#include "publish/modbus/ModbusPublisher.h"

#include <utility>

namespace publish {

namespace {
// A module's unit, answered from the moment it is made until it goes.
class UnitFeed final : public SnapshotSink {
public:
    UnitFeed(std::shared_ptr<ModbusUnits> units, int unit) : units_(std::move(units)), unit_(unit) {
        units_->add(unit_);
    }
    // Takes the unit off the listener together with its feed; a copied feed would remove it twice,
    // hence no copies.
    ~UnitFeed() override { units_->remove(unit_); }
    UnitFeed(const UnitFeed&) = delete;
    UnitFeed& operator=(const UnitFeed&) = delete;

    void take(const Snapshot& snapshot) override { units_->take(unit_, snapshot); }

private:
    // Shared, so a feed may outlive the listener that made it.
    std::shared_ptr<ModbusUnits> units_;
    int unit_;
};
} // namespace

ModbusFleetListener::ModbusFleetListener(ModbusSettings settings, ModbusLog log, ModbusClock clock)
    : settings_(std::move(settings)), log_(std::move(log)), clock_(std::move(clock)) {}

bool ModbusFleetListener::start() {
    server_ = startModbusServer(settings_, units_, clock_, log_, &error_);
    return server_ != nullptr;
}

std::unique_ptr<SnapshotSink> ModbusFleetListener::unit(int id) {
    return std::make_unique<UnitFeed>(units_, id);
}

} // namespace publish
