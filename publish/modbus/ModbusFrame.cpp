/*
 * Decides from the buffered bytes whether a Modbus TCP frame is complete, unfinished or malformed.
 */
#include "publish/modbus/ModbusFrame.h"

namespace publish::modbusframe {

HeaderCheck checkHeader(const std::uint8_t* data, std::size_t size) {
    HeaderCheck check;
    if (size < HeaderSize)
        return check;
    const unsigned protocol = (unsigned(data[2]) << 8) | data[3];
    const std::size_t length = (std::size_t(data[4]) << 8) | data[5];
    if (protocol != 0) {
        check.kind = HeaderCheck::Kind::Malformed;
        check.reason = "protocol id not 0";
        return check;
    }
    if (length < 2 || length > MaxPdu + 1) {
        check.kind = HeaderCheck::Kind::Malformed;
        check.reason = length < 2 ? "length too short" : "length over 254";
        return check;
    }
    // The length field counts from the unit byte, the header's last, so that byte must not be
    // counted twice: length 6 gives 7 - 1 + 6 = 12 bytes.
    check.frameSize = HeaderSize - 1 + length;
    check.kind =
        size >= check.frameSize ? HeaderCheck::Kind::Complete : HeaderCheck::Kind::Incomplete;
    return check;
}

} // namespace publish::modbusframe
