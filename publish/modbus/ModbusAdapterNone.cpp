#include "publish/modbus/ModbusAdapter.h"

// A build without libmodbus: the adapter exists so the settings page and the service
// report it like any adapter that cannot start.
namespace publish {

namespace {
QString refusal() {
    return QStringLiteral("Modbus TCP: ") + noModbusText();
}

class NoModbus final : public ModbusAdapter {
public:
    bool start() override { return false; }
    QString error() const override { return refusal(); }
    void take(const Snapshot& /*snapshot*/) override {}
};

class NoUnit final : public SnapshotSink {
public:
    void take(const Snapshot& /*snapshot*/) override {}
};

class NoListener final : public ModbusListener {
public:
    bool start() override { return false; }
    QString error() const override { return refusal(); }
    std::unique_ptr<SnapshotSink> unit(int /*id*/) override { return std::make_unique<NoUnit>(); }
};
} // namespace

// By value as declared: the real adapters keep what they are given.
// NOLINTBEGIN(performance-unnecessary-value-param)
std::unique_ptr<ModbusAdapter> makeModbusAdapter(ModbusSettings /*settings*/,
                                                 std::function<void(const QString&)> /*log*/) {
    return std::make_unique<NoModbus>();
}

std::unique_ptr<ModbusListener> makeModbusListener(ModbusSettings /*settings*/,
                                                   std::function<void(const QString&)> /*log*/) {
    return std::make_unique<NoListener>();
}
// NOLINTEND(performance-unnecessary-value-param)

bool modbusAvailable() {
    return false;
}

} // namespace publish
