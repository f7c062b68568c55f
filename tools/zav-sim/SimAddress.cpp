/*
 * Decides which addresses count as this machine's own, reads them from text and works out the
 * address after a restart.
 */
#include "SimAddress.h"

#include <QNetworkInterface>

namespace simaddress {

bool isLoopbackHost(const QHostAddress& address) {
    if (address.isLoopback()) {
        return true;
    }
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        if (!iface.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().isEqual(address)) {
                return true;
            }
        }
    }
    return false;
}

std::optional<QHostAddress> parse(const QString& text) {
    if (text == QLatin1String("localhost")) {
        return QHostAddress(QHostAddress::LocalHost);
    }
    QHostAddress address;
    if (!address.setAddress(text)) {
        return std::nullopt;
    }
    return address;
}

QHostAddress withOctets(const QHostAddress& current, const SimModule::Octets& octets) {
    bool isV4 = false;
    quint32 value = current.toIPv4Address(&isV4);
    if (!isV4) {
        value = 0;
    }
    for (int i = 0; i < 4; ++i) {
        if (const auto& o = octets.at(std::size_t(i))) {
            const int shift = 24 - 8 * i;
            value = (value & ~(0xffu << shift)) | (quint32(*o) << shift);
        }
    }
    return QHostAddress(value);
}

} // namespace simaddress
