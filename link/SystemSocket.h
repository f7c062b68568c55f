#pragma once

#include "link/SocketErrors.h"
#include "link/SocketHandle.h"

#include <cstddef>
#include <optional>

// The socket calls in which POSIX and Winsock2 differ, as PosixWinsock makes them. Error
// numbers are the system's own (errno, Winsock's last error); systemSocketError() turns
// them into the program's.

// Once per process before any socket call; the process end gives it back.
void startSockets();
// A non-blocking TCP socket of the address family, InvalidSocket where the system has none.
SocketHandle openSocket(int family);
void setNoDelay(SocketHandle socket);
void closeSocket(SocketHandle socket);

ssize_t sendBytes(SocketHandle socket, const char* data, std::size_t size);
ssize_t receiveBytes(SocketHandle socket, char* data, std::size_t size);

// The reason of the last call that failed.
int lastSocketError();
bool interrupted(int error);
bool wouldBlock(int error);
// After a connect that has not connected at once: nullopt while the attempt goes on,
// else why it failed.
std::optional<int> connectFailure(SocketHandle socket);
// Once the socket of an attempt is writable: 0 connected, else why not.
int connectOutcome(SocketHandle socket);
// What an empty read means: 0 the peer's orderly close, else the failure.
int emptyReadFailure(SocketHandle socket);

SocketError systemSocketError(int error);
