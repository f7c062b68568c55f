// The Windows build of SystemAddress.cpp: Winsock2 has no inet_aton, so its reading of
// a dotted address is done here.
#include "link/SystemAddress.h"

#include <QByteArray>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace {

// One part of a dotted address as inet_aton reads it: "0x" hexadecimal, a leading 0
// octal, else decimal; nothing but digits, and at most 32 bits.
std::optional<std::uint32_t> addressPart(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    int base = 10;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size() || value > 0xffffffffu)
        return std::nullopt;
    return std::uint32_t(value);
}

// inet_aton's forms: a.b.c.d, a.b.c (c 16 bits), a.b (b 24 bits) and a (32 bits).
std::optional<in_addr> readDotted(std::string_view text) {
    std::uint32_t parts[4] = {};
    int count = 0;
    for (;;) {
        const std::size_t dot = text.find('.');
        if (count == 4)
            return std::nullopt;
        const auto part = addressPart(text.substr(0, dot));
        if (!part)
            return std::nullopt;
        parts[count++] = *part;
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    std::uint32_t host = 0;
    for (int i = 0; i < count - 1; ++i) {
        if (parts[i] > 0xff)
            return std::nullopt;
        host |= parts[i] << (24 - 8 * i);
    }
    const std::uint32_t lastLimit = 0xffffffffu >> (8 * (count - 1));
    if (parts[count - 1] > lastLimit)
        return std::nullopt;
    host |= parts[count - 1];
    in_addr address{};
    address.s_addr = htonl(host);
    return address;
}

} // namespace

std::optional<in_addr> inetAton(const QByteArray& text) {
    return readDotted(std::string_view(text.constData(), std::size_t(text.size())));
}
