#pragma once

#include "link/EpollLoop.h"
#include "link/SocketWatch.h"

#include <cstdint>
#include <memory>
#include <vector>

class QSocketNotifier;
class EpollWatch;

// Watches any number of sockets through one epoll set: the event loop polls the set's
// one descriptor, however many sockets there are, and a pass hands out the sockets
// that are ready, at most Batch of them (the rest come on the next pass). Level-
// triggered, so a socket still ready after its handler comes again, as with a
// notifier of its own. On a thread run by an EpollLoop the sockets go into the loop's
// own set instead, and a wake-up is one epoll_wait for everything. Linux only; one hub
// per thread, on that thread's event loop.
class EpollHub final : public std::enable_shared_from_this<EpollHub>, private EpollLoop::Client {
    struct Passkey {};

public:
    static constexpr int Batch = 64;

    // Null when the system gives no epoll set (out of descriptors).
    static std::shared_ptr<EpollHub> create();
    // `loop` null: the hub's own set, `epollFd`, polled through a notifier.
    EpollHub(Passkey /*made by create()*/, int epollFd, EpollLoop* loop);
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
    void ready(std::uint64_t key, std::uint32_t events) override;

    EpollLoop* loop_;
    int epoll_;
    std::unique_ptr<QSocketNotifier> notifier_;
    struct Slot {
        std::uint64_t key = 0; // 0: free
        EpollWatch* watch = nullptr;
    };
    // The watch under a key, or null when the key is gone.
    EpollWatch* find(std::uint64_t key) const;

    // Every socket in the set, by a key of its own: its slot here and a serial number
    // never used before, so when a handler ends another watch or puts another socket
    // in its place during a pass, what the pass still holds for the old one finds
    // nothing. Slots in a row, as the sockets are walked at every wake-up.
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::uint64_t nextSerial_ = 1;
};
