// The Windows build of SystemSocket.cpp: the same calls on Winsock2. The event loop's
// notifiers stand for Winsock's network events: connect done (failed or not) and room to
// write wake the write notifier, data and the peer's close wake the read notifier.
#include "link/SystemSocket.h"

#include <algorithm>
#include <climits>

namespace {

QString systemText(int error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString out = length ? QString::fromWCharArray(text, int(length)).trimmed()
                         : QStringLiteral("Winsock error %1").arg(error);
    ::LocalFree(text);
    return out;
}

// The failure the socket holds, 0 for none.
int pendingError(SOCKET socket) {
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        return lastSocketError();
    return error;
}

} // namespace

// Winsock needs its start-up once per process before any call; the program never
// gives it back, the process end does.
void startSockets() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

SocketHandle openSocket(int family) {
    // Not inherited by programs the desktop starts (the system-information program).
    const SocketHandle socket = ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                             WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket != InvalidSocket) {
        u_long nonBlocking = 1;
        ::ioctlsocket(socket, FIONBIO, &nonBlocking);
    }
    return socket;
}

void setNoDelay(SocketHandle socket) {
    const BOOL on = TRUE;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

void closeSocket(SocketHandle socket) {
    ::closesocket(socket);
}

ssize_t sendBytes(SocketHandle socket, const char* data, std::size_t size) {
    // Winsock takes an int; the rest goes in a later call, as with any partial send.
    return ::send(socket, data, int(std::min<std::size_t>(size, INT_MAX)), 0);
}

ssize_t receiveBytes(SocketHandle socket, char* data, std::size_t size) {
    return ::recv(socket, data, int(std::min<std::size_t>(size, INT_MAX)), 0);
}

int lastSocketError() {
    return ::WSAGetLastError();
}

bool interrupted(int error) {
    return error == WSAEINTR;
}

bool wouldBlock(int error) {
    return error == WSAEWOULDBLOCK;
}

std::optional<int> connectFailure(SocketHandle socket) {
    int error = lastSocketError();
    // A refusal on the same machine may be settled already; the notifier, which
    // starts watching only on the next pass of the event loop, would not hear of it.
    if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS)
        error = pendingError(socket);
    if (error == 0)
        return std::nullopt;
    return error;
}

int connectOutcome(SocketHandle socket) {
    const int error = pendingError(socket);
    if (error != 0)
        return error;
    // A failed attempt may leave no error behind: a socket with no peer has not
    // connected.
    sockaddr_storage peer{};
    int peerSize = sizeof peer;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0)
        return 0;
    return WSAECONNREFUSED;
}

int emptyReadFailure(SocketHandle socket) {
    // A reset may end in an empty read with the reset left in the socket's error (so
    // wine reports it): that is no orderly close.
    return pendingError(socket);
}

// The program's numbers are Winsock's own; where POSIX folds several reasons into one
// number, these fold the same way, so both builds show the same event.
SocketError systemSocketError(int error) {
    switch (error) {
    case WSAECONNREFUSED:
        return socketError(SocketFailure::Refused);
    case WSAEACCES:
        return socketError(SocketFailure::PermissionDenied);
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
    case WSAEHOSTDOWN:
        return socketError(SocketFailure::NetworkUnreachable);
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
    case WSAESHUTDOWN:
        return socketError(SocketFailure::ResetByPeer);
    case WSAETIMEDOUT:
        return socketError(SocketFailure::TimedOut);
    case WSAENOBUFS:
    case WSAEMFILE:
    case WSA_NOT_ENOUGH_MEMORY:
        return socketError(SocketFailure::NoBufferSpace);
    default:
        return otherSocketError(systemText(error));
    }
}
