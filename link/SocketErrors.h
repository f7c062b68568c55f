#pragma once

#include <QString>

// The numbers and descriptions of the socket's error event, the same whichever socket
// layer reports them, and stable (Winsock-style):
//   10013 "Permission denied"                       the system refused the socket
//   10051 "Network is unreachable"                  no route to the module
//   10054 "The connection is reset by remote side"  the module reset a standing link
//   10055 "No buffer space is available"            out of sockets or memory
//   10060 "Connection timed out"                    no connection within the time-out
//   10061 "Connection is forcefully rejected"       nothing listens at the address
//   11001 "Host not found"                          the host name does not resolve
//   10000 the system's own text                     any other socket failure
struct SocketError {
    int number;
    QString description;

    friend bool operator==(const SocketError&, const SocketError&) = default;
};

enum class SocketFailure {
    PermissionDenied,
    NetworkUnreachable,
    ResetByPeer,
    NoBufferSpace,
    TimedOut,
    Refused,
    HostNotFound,
};

SocketError socketError(SocketFailure failure);
// A failure without a number of its own, described in the system's words.
SocketError otherSocketError(const QString& systemText);
