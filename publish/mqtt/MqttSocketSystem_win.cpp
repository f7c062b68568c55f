#include "publish/mqtt/MqttSocketSystem.h"

#include <cstring>
#include <system_error>
#include <winsock2.h>
#include <ws2tcpip.h>

// The socket wait is Winsock's WSAPoll, and the library's errors carry Winsock numbers
// where the POSIX build has errno values.

namespace publish {

QString systemErrorText(int savedErrno) {
    // The library puts WSAGetLastError() into errno for socket calls.
    if (savedErrno >= WSABASEERR)
        return QString::fromStdString(std::system_category().message(savedErrno));
    return QString::fromLocal8Bit(std::strerror(savedErrno));
}

QString lookupErrorText(int code) {
    return QString::fromStdString(std::system_category().message(code));
}

SocketReady waitForSocket(int fd, bool wantWrite, int timeoutMs) {
    WSAPOLLFD p{SOCKET(fd), short(POLLIN | (wantWrite ? POLLOUT : 0)), 0};
    if (::WSAPoll(&p, 1, timeoutMs) < 0)
        return {}; // the caller comes round again
    return {true, (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0, (p.revents & POLLOUT) != 0};
}

} // namespace publish
