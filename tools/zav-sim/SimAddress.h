#pragma once

#include "SimModule.h"

#include <QHostAddress>
#include <QString>
#include <optional>

// Where the emulator may listen: only on this machine. That is 127.0.0.0/8 and ::1,
// and any address put on a loopback interface (a test's own network namespace may
// give lo the program's default address).
namespace simaddress {

bool isLoopbackHost(const QHostAddress& address);

// "localhost" or a numeric address; nullopt for anything else.
std::optional<QHostAddress> parse(const QString& text);

// The address a restart takes: the current IPv4 address with the octets written
// since the last restart put in their places (no current IPv4 address: 0s).
QHostAddress withOctets(const QHostAddress& current, const SimModule::Octets& octets);

} // namespace simaddress
