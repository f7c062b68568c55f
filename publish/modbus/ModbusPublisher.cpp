/*
 * Starts Modbus TCP servers from settings, and serves a single module's snapshots through one. The
 * unit is added on construction, so snapshots can be taken before start() and across restarts.
 */
#include "publish/modbus/ModbusPublisher.h"

#include "publish/ListenAddress.h"

#include <utility>

namespace publish {

std::unique_ptr<ModbusServer> startModbusServer(const ModbusSettings& settings,
                                                std::shared_ptr<const ModbusUnits> units,
                                                ModbusClock clock, ModbusLog log, QString* error) {
    *error = validate(settings);
    if (!error->isEmpty())
        return {};
    QString unused;
    // Dereferenced without a check: validate() has to refuse every listen text that this cannot
    // parse.
    const ListenAddress address = *parseListenAddress(settings.listen, &unused);
    auto server =
        std::make_unique<ModbusServer>(std::move(units), std::move(clock), std::move(log));
    // Set before listen(), which starts the thread that reads them.
    server->allowOnly(settings.allow);
    server->setIdleSeconds(settings.idleSeconds);
    QString reason;
    if (!server->listen(address, &reason)) {
        *error = QStringLiteral("Modbus TCP: cannot listen on %1: %2").arg(address.text(), reason);
        return {};
    }
    return server;
}

ModbusPublisher::ModbusPublisher(ModbusSettings settings, ModbusClock clock, ModbusLog log)
    : settings_(std::move(settings)), clock_(std::move(clock)), log_(std::move(log)) {
    units_->add(settings_.unit);
}

ModbusPublisher::~ModbusPublisher() {
    stop();
}

bool ModbusPublisher::start() {
    // The old server has to release its address before the new one can bind it.
    stop();
    server_ = startModbusServer(settings_, units_, clock_, log_, &error_);
    return server_ != nullptr;
}

void ModbusPublisher::stop() {
    server_.reset();
}

} // namespace publish
