#include "publish/modbus/ModbusAdapter.h"

// A build without Qt SerialBus: the adapter exists so the settings page and the
// service report it like any adapter that cannot start.
namespace publish {

namespace {
class NoModbus final : public ModbusAdapter {
public:
    bool start() override { return false; }
    QString error() const override { return QStringLiteral("Modbus TCP: ") + noModbusText(); }
    void take(const Snapshot& /*snapshot*/) override {}
};
} // namespace

// By value as declared: the real adapter keeps its settings.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
std::unique_ptr<ModbusAdapter> makeModbusAdapter(ModbusSettings /*settings*/) {
    return std::make_unique<NoModbus>();
}

bool modbusAvailable() {
    return false;
}

} // namespace publish
