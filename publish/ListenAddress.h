#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace publish {

// Where an adapter listens: an IPv4 host and a port, written "host:port". Only IPv4, so
// an allow list compares like with like and nothing listens on a name that resolves
// somewhere unexpected.
struct ListenAddress {
    QString host;
    quint16 port = 0;

    QString text() const { return host + QLatin1Char(':') + QString::number(port); }
};

// Dotted quad, four decimal parts 0-255 without leading zeros (010 would read as octal
// to some peers).
bool isIPv4(const QString& text);

// The address, or nothing with the reason in *error.
std::optional<ListenAddress> parseListenAddress(const QString& text, QString* error);

} // namespace publish
