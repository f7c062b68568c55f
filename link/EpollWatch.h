#pragma once

#include "link/SocketWatch.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class QSocketNotifier;
class EpollWatch;

// Watches any number of sockets through one epoll set: the event loop polls the set's
// one descriptor, however many sockets there are, and a pass hands out the sockets
// that are ready, at most Batch of them (the rest come on the next pass). Level-
// triggered, so a socket still ready after its handler comes again, as with a
// notifier of its own. Linux only; one hub per thread, on that thread's event loop.
class EpollHub : public std::enable_shared_from_this<EpollHub> {
    struct Passkey {};

public:
    static constexpr int Batch = 64;

    // Null when the system gives no epoll set (out of descriptors).
    static std::shared_ptr<EpollHub> create();
    EpollHub(Passkey /*made by create()*/, int epollFd);
    ~EpollHub();
    EpollHub(const EpollHub&) = delete;
    EpollHub& operator=(const EpollHub&) = delete;

    // Watches on this hub, for PosixWinsock's factory.
    SocketWatchFactory factory();

private:
    friend class EpollWatch;

    // The key of a socket now in the set (never 0), or 0 when the system refused it.
    std::uint64_t add(EpollWatch& watch, int fd, std::uint32_t events);
    void change(int fd, std::uint64_t key, std::uint32_t events);
    void remove(int fd, std::uint64_t key);
    void onReady();

    int epoll_;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Every socket in the set, by a key of its own: a handler may end another watch or
    // put another socket in its place during a pass, and what the pass still holds for
    // the old one then finds no key.
    std::unordered_map<std::uint64_t, EpollWatch*> watches_;
    std::uint64_t nextKey_ = 1;
};
