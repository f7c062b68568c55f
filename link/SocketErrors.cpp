/*
 * Builds the number and text of a socket failure from its kind, so callers name the kind and need
 * not know either.
 */
#include "link/SocketErrors.h"

SocketError socketError(SocketFailure failure) {
    switch (failure) {
    case SocketFailure::PermissionDenied:
        return {10013, QStringLiteral("Permission denied")};
    case SocketFailure::NetworkUnreachable:
        return {10051, QStringLiteral("Network is unreachable")};
    case SocketFailure::ResetByPeer:
        return {10054, QStringLiteral("The connection is reset by remote side")};
    case SocketFailure::NoBufferSpace:
        return {10055, QStringLiteral("No buffer space is available")};
    case SocketFailure::TimedOut:
        return {10060, QStringLiteral("Connection timed out")};
    case SocketFailure::Refused:
        return {10061, QStringLiteral("Connection is forcefully rejected")};
    case SocketFailure::HostNotFound:
        return {11001, QStringLiteral("Host not found")};
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new enumerator lacks its case.
    return otherSocketError({});
}

SocketError otherSocketError(const QString& systemText) {
    return {10000, systemText};
}
