#pragma once

#include <cstddef>
#include <cstdint>

namespace publish::modbusframe {

// A Modbus TCP frame: the 7-byte MBAP header (transaction, protocol, length, unit) and
// the PDU. The length counts the unit byte and the PDU.
inline constexpr std::size_t HeaderSize = 7;
// The longest PDU the protocol allows; a longer length is no Modbus at all.
inline constexpr std::size_t MaxPdu = 253;
inline constexpr std::size_t MaxFrame = HeaderSize + MaxPdu;

struct HeaderCheck {
    enum class Kind { Incomplete, Complete, Malformed };
    Kind kind = Kind::Incomplete;
    std::size_t frameSize = 0; // of the whole frame, once the header is in
    const char* reason = "";   // why a malformed one is refused
};

// What the first bytes of a connection's buffer hold. A header is judged as soon as it
// is in, before its PDU is waited for: a length of 0 or 1 (no function code), over 254,
// or a protocol id other than 0 is malformed.
HeaderCheck checkHeader(const std::uint8_t* data, std::size_t size);

} // namespace publish::modbusframe
