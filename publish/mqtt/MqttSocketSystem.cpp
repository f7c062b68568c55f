/*
 * Turns system and name look-up error codes into text, and reduces a poll on one descriptor to
 * three flags.
 */
#include "publish/mqtt/MqttSocketSystem.h"

#include <cstring>
#include <netdb.h>
#include <poll.h>

namespace publish {

QString systemErrorText(int savedErrno) {
    return QString::fromLocal8Bit(std::strerror(savedErrno));
}

QString lookupErrorText(int code) {
    return QString::fromLocal8Bit(gai_strerror(code));
}

SocketReady waitForSocket(int fd, bool wantWrite, int timeoutMs) {
    pollfd p{fd, short(POLLIN | (wantWrite ? POLLOUT : 0)), 0};
    if (poll(&p, 1, timeoutMs) < 0)
        return {}; // interrupted: the caller comes round again
    // On a timeout poll returns 0 and revents stays 0, so waited is true with neither flag set.
    return {true, (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0, (p.revents & POLLOUT) != 0};
}

} // namespace publish
