#pragma once

#include <netinet/in.h>
#include <optional>
#include <string>
#include <utility>

// Sockets for the bench tools, which talk to this machine only: every address they
// take must lie in 127.0.0.0/8.
namespace loopback {

// A dotted 127.x.y.z address and a port; nullopt for anything else.
std::optional<sockaddr_in> address(const std::string& text, int port);

// An owned file descriptor, closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Small writes go out at once (Nagle's delay off).
void lowDelay(int fd);

// A connected TCP socket with Nagle's delay off, or an invalid Fd (errno set).
Fd connectTo(const sockaddr_in& to);
// A listening TCP socket, or an invalid Fd (errno set).
Fd listenOn(const sockaddr_in& on);

// Writes all of the bytes; false when the peer has gone.
bool writeAll(int fd, const char* data, std::size_t size);

} // namespace loopback
