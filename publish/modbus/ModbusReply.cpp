/*
 * Answers one Modbus request from a unit's current values. Each check ends in its own exception
 * code, and their order decides which one a request with several errors gets: unit, function,
 * request length, count, then address range. Only a request that passes them all reaches
 * modbus_reply().
 */
#include "publish/modbus/ModbusReply.h"

#include "publish/modbus/ModbusFrame.h"

#include <algorithm>

namespace publish {

namespace {
// Function code, first address, count.
constexpr std::size_t ReadPdu = 5;

// Modbus sends 16-bit values high byte first.
int word(const std::uint8_t* at) {
    return (int(at[0]) << 8) | at[1];
}

bool refuse(modbus_t* context, const std::uint8_t* frame, unsigned exception) {
    return modbus_reply_exception(context, frame, exception) > 0;
}
} // namespace

bool replyTo(modbus_t* context, modbus_mapping_t& mapping, const ModbusUnits& units,
             const QDateTime& now, const std::uint8_t* frame, std::size_t size) {
    // The unit is the header's last byte and the function code the PDU's first, so the frame must
    // hold at least 8 bytes.
    const int unit = frame[modbusframe::HeaderSize - 1];
    const int function = frame[modbusframe::HeaderSize];
    ModbusUnits::Registers registers{};
    ModbusUnits::Bits bits{};
    if (!units.read(unit, now, registers, bits))
        return refuse(context, frame, MODBUS_EXCEPTION_GATEWAY_TARGET);
    if (function != MODBUS_FC_READ_INPUT_REGISTERS && function != MODBUS_FC_READ_DISCRETE_INPUTS)
        return refuse(context, frame, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
    if (size - modbusframe::HeaderSize != ReadPdu)
        return refuse(context, frame, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);

    const bool isRegisters = function == MODBUS_FC_READ_INPUT_REGISTERS;
    const int first = word(frame + modbusframe::HeaderSize + 1);
    const int count = word(frame + modbusframe::HeaderSize + 3);
    const int most = isRegisters ? MODBUS_MAX_READ_REGISTERS : MODBUS_MAX_READ_BITS;
    const int end = isRegisters ? int(registers.size()) : int(bits.size());
    if (count < 1 || count > most)
        return refuse(context, frame, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
    // The sum is an int, so it cannot wrap at 16 bits. With 16 registers, first 10 and count 6 end
    // at 16 and pass; count 7 is refused.
    if (first + count > end)
        return refuse(context, frame, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);

    // The mapping is shared by all units and refilled for every request, so nothing of the
    // previous unit is left in it.
    std::copy(registers.begin(), registers.end(), mapping.tab_input_registers);
    std::copy(bits.begin(), bits.end(), mapping.tab_input_bits);
    return modbus_reply(context, frame, int(size), &mapping) > 0;
}

} // namespace publish
