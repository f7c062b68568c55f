/*
 * Wraps the POSIX socket calls, with errno carrying the reason of a failure. lastSocketError() and
 * connectFailure() read errno, so they must follow the failed call before another one overwrites
 * it; connectOutcome() asks the socket instead. systemSocketError() turns such a reason into the
 * program's number and text.
 */
#include "link/SystemSocket.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

void startSockets() {}

SocketHandle openSocket(int family) {
    // Both flags take effect within the call itself, so there is no moment in which a started
    // program could inherit the descriptor.
    return ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

void setNoDelay(SocketHandle socket) {
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void closeSocket(SocketHandle socket) {
    ::close(socket);
}

ssize_t sendBytes(SocketHandle socket, const char* data, std::size_t size) {
    // A module that has gone must not end the program with SIGPIPE.
    return ::send(socket, data, size, MSG_NOSIGNAL);
}

ssize_t receiveBytes(SocketHandle socket, char* data, std::size_t size) {
    return ::recv(socket, data, size, 0);
}

int lastSocketError() {
    return errno;
}

bool interrupted(int error) {
    return error == EINTR;
}

bool wouldBlock(int error) {
    // POSIX lets these two be equal or different, so both are tested.
    return error == EAGAIN || error == EWOULDBLOCK;
}

std::optional<int> connectFailure(SocketHandle /*socket*/) {
    // Interrupted, the attempt goes on by itself.
    if (errno == EINPROGRESS || errno == EINTR)
        return std::nullopt;
    return errno;
}

// A non-blocking connect leaves its result in SO_ERROR. Reading it clears it, so ask once per
// attempt: a second call would give 0 even after a failure.
int connectOutcome(SocketHandle socket) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    return error;
}

// A reset makes recv() fail with -1 here, so an empty read needs no second look at the socket.
int emptyReadFailure(SocketHandle /*socket*/) {
    return 0;
}

// The system's reasons, in the numbers the program has always shown for them.
SocketError systemSocketError(int error) {
    switch (error) {
    case ECONNREFUSED:
    case EINVAL: // a route that drops everything
        return socketError(SocketFailure::Refused);
    case EACCES:
    case EPERM:
        return socketError(SocketFailure::PermissionDenied);
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
        return socketError(SocketFailure::NetworkUnreachable);
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
        return socketError(SocketFailure::ResetByPeer);
    case ETIMEDOUT:
        return socketError(SocketFailure::TimedOut);
    case ENOBUFS:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
        return socketError(SocketFailure::NoBufferSpace);
    default:
        return otherSocketError(QString::fromLocal8Bit(std::strerror(error)));
    }
}
