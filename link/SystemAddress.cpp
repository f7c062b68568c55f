/*
 * Reads dotted IPv4 text through the system's inet_aton, where 0 means refused.
 */
#include "link/SystemAddress.h"

#include <QByteArray>

std::optional<in_addr> inetAton(const QByteArray& text) {
    in_addr address{};
    if (::inet_aton(text.constData(), &address) == 0)
        return std::nullopt;
    return address;
}
