/*
 * Keeps a deadline for each connection that still owes its request and shuts down the sockets of
 * those that run out. The server's callbacks add and erase entries in one map under a mutex, while
 * the watcher thread sleeps until the earliest deadline, ends what is due and works out the next.
 */
#include "publish/metrics/HeaderDeadline.h"

#include <algorithm>
#include <optional>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace publish {

namespace {

// Both ways: the server's next read sees the end and closes the socket itself.
void shutDown(HeaderDeadline::Socket socket) {
#ifdef _WIN32
    ::shutdown(SOCKET(socket), SD_BOTH);
#else
    ::shutdown(int(socket), SHUT_RDWR);
#endif
}

} // namespace

// The watcher is the last member to be built, so the mutex, the flag and the map exist before its
// thread uses them.
HeaderDeadline::HeaderDeadline(std::chrono::milliseconds limit)
    : limit_(limit), watcher_([this] { watch(); }) {}

HeaderDeadline::~HeaderDeadline() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    watcher_.join();
}

void HeaderDeadline::opened(const void* connection, Socket socket) {
    {
        const std::lock_guard lock(mutex_);
        pending_[connection] = {socket, std::chrono::steady_clock::now() + limit_};
    }
    wake_.notify_one();
}

void HeaderDeadline::requested(const void* connection) {
    const std::lock_guard lock(mutex_);
    pending_.erase(connection);
}

void HeaderDeadline::closed(const void* connection) {
    const std::lock_guard lock(mutex_);
    pending_.erase(connection);
}

// Asleep while no connection waits for its request, otherwise until the first deadline.
void HeaderDeadline::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> next;
        std::erase_if(pending_, [&](const auto& entry) {
            if (entry.second.deadline <= now) {
                // Done with the mutex held: closed() waits until the shutdown is over, so the
                // server cannot close the socket in between.
                shutDown(entry.second.socket);
                return true;
            }
            next = next ? std::min(*next, entry.second.deadline) : entry.second.deadline;
            return false;
        });
        // A wake-up for whatever reason only leads to another pass, which looks at the map afresh.
        if (next)
            wake_.wait_until(lock, *next);
        else
            wake_.wait(lock);
    }
}

} // namespace publish
