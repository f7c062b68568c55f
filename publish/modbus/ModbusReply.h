#pragma once

#include "publish/modbus/ModbusUnits.h"

#include <QDateTime>
#include <cstddef>
#include <cstdint>
#include <modbus.h>

namespace publish {

// Answers one whole request frame (header checked) on the context's socket through
// libmodbus, with the registers of the unit it names as they are at `now`. Every refusal
// is decided here, before libmodbus sees the request, so its own answers (which wait and
// flush the socket on some errors) are never taken. False when the answer was not sent.
bool replyTo(modbus_t* context, modbus_mapping_t& mapping, const ModbusUnits& units,
             const QDateTime& now, const std::uint8_t* frame, std::size_t size);

} // namespace publish
