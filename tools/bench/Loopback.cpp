/*
 * Opens and writes TCP sockets for use within this machine. A caller turns text into an address
 * first, and that is where the loopback range is checked; connectTo and listenOn take what they
 * are given. Both hand back an owning Fd, invalid on failure with errno telling why.
 */
#include "Loopback.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loopback {

std::optional<sockaddr_in> address(const std::string& text, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (port < 1 || port > 65535 || inet_pton(AF_INET, text.c_str(), &a.sin_addr) != 1) {
        return std::nullopt;
    }
    if ((ntohl(a.sin_addr.s_addr) >> 24) != 127) {
        return std::nullopt;
    }
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void lowDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

namespace {

// Gives up the descriptor and keeps the errno of the call that failed.
Fd failed(Fd& fd) {
    // Closing the socket may overwrite errno, so it is saved across the assignment.
    const int error = errno;
    fd = Fd();
    errno = error;
    return Fd();
}
} // namespace

Fd connectTo(const sockaddr_in& to) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return fd;
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        return failed(fd);
    }
    lowDelay(fd.get());
    return fd;
}

Fd listenOn(const sockaddr_in& on) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return fd;
    }
    const int reuse = 1;
    setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&on), sizeof on) != 0 ||
        ::listen(fd.get(), 8) != 0) {
        return failed(fd);
    }
    return fd;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        // send may take only part of the bytes; the rest goes in the next round.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace loopback
