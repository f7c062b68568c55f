#pragma once

#include <QTest>
#include <array>
#include <sys/socket.h>
#include <unistd.h>

// A connected pair of local sockets: the watched end and the end the test writes to.
struct Pair {
    int watched = -1;
    int peer = -1;

    Pair() {
        std::array<int, 2> fds{};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds.data()) == 0) {
            watched = fds[0];
            peer = fds[1];
        }
    }
    ~Pair() {
        for (const int fd : {watched, peer}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    void send() const { QCOMPARE(::write(peer, "x", 1), ssize_t(1)); }
    // Takes what arrived, so the socket is no longer ready.
    void drain() const {
        std::array<char, 64> buffer{};
        while (::read(watched, buffer.data(), buffer.size()) > 0) {
        }
    }
};
