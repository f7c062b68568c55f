#pragma once

// The system's socket declarations and its handle for a socket: a file descriptor on
// POSIX systems, a SOCKET on Windows.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

using SocketHandle = SOCKET;
inline constexpr SocketHandle InvalidSocket = INVALID_SOCKET;
#else
#include <sys/socket.h>
#include <sys/types.h>

using SocketHandle = int;
inline constexpr SocketHandle InvalidSocket = -1;
#endif
