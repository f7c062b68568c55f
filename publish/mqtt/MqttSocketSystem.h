#pragma once

#include <QString>

namespace publish {

// The system calls under the MQTT client, the only part that differs between POSIX and
// Winsock: the text of a system error the library reports and the wait on its socket.

// The text of the number the library left in errno with MOSQ_ERR_ERRNO.
QString systemErrorText(int savedErrno);

// The text of a failed name look-up, MOSQ_ERR_EAI.
QString lookupErrorText(int code);

struct SocketReady {
    bool waited = false;   // false: the wait itself failed, nothing is known
    bool readable = false; // data, an error or a hang-up: the read finds out which
    bool writable = false;
};

// Waits up to timeoutMs for fd to be readable, or writable as well where wantWrite.
SocketReady waitForSocket(int fd, bool wantWrite, int timeoutMs);

} // namespace publish
