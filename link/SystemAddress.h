#pragma once

// The system's declarations of addresses and host name lookups, and inet_aton, which
// Winsock2 lacks.
#include "link/SocketHandle.h"

#ifdef _WIN32
#include <iphlpapi.h>
#else
#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#endif

#include <optional>

class QByteArray;

// A dotted IPv4 text as inet_aton reads it; nullopt for one it does not take.
std::optional<in_addr> inetAton(const QByteArray& text);
