/*
 * Runs one module's Modbus server: start() checks the settings, sets up a new server over image_
 * and keeps it only if it can listen, while snapshots reach image_ whether or not a server runs.
 */
#include "publish/modbus/ModbusPublisher.h"

#include "publish/ListenAddress.h"

#include <utility>

namespace publish {

ModbusPublisher::ModbusPublisher(ModbusSettings settings, ModbusClock clock)
    : settings_(std::move(settings)), clock_(std::move(clock)) {}

ModbusPublisher::~ModbusPublisher() {
    stop();
}

bool ModbusPublisher::start() {
    stop();
    error_ = validate(settings_);
    if (!error_.isEmpty())
        return false;
    QString unused;
    // The dereference relies on validate() having parsed the same text just before.
    const ListenAddress address = *parseListenAddress(settings_.listen, &unused);
    // The server keeps a reference to image_, so it must not outlive this object; the image and
    // its heartbeat carry on across a restart.
    auto server = std::make_unique<ModbusServer>(image_, clock_);
    server->setServerAddress(settings_.unit);
    server->allowOnly(settings_.allow);
    server->setConnectionParameter(QModbusDevice::NetworkAddressParameter, address.host);
    server->setConnectionParameter(QModbusDevice::NetworkPortParameter, address.port);
    if (!server->connectDevice()) {
        error_ = QStringLiteral("Modbus TCP: cannot listen on %1: %2")
                     .arg(address.text(), server->errorString());
        return false;
    }
    server_ = std::move(server);
    return true;
}

void ModbusPublisher::stop() {
    if (server_)
        server_->disconnectDevice();
    server_.reset();
}

} // namespace publish
