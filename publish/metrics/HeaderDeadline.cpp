#include "publish/metrics/HeaderDeadline.h"

#include <algorithm>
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
    const std::lock_guard lock(mutex_);
    pending_[connection] = {socket, std::chrono::steady_clock::now() + limit_};
}

void HeaderDeadline::requested(const void* connection) {
    const std::lock_guard lock(mutex_);
    pending_.erase(connection);
}

void HeaderDeadline::closed(const void* connection) {
    const std::lock_guard lock(mutex_);
    pending_.erase(connection);
}

void HeaderDeadline::watch() {
    // A late connection is ended within a tenth of the deadline after it.
    const auto tick = std::max(limit_ / 10, std::chrono::milliseconds(10));
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, tick, [this] { return stopping_; })) {
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(pending_, [now](const auto& entry) {
            if (entry.second.deadline > now)
                return false;
            shutDown(entry.second.socket);
            return true;
        });
    }
}

} // namespace publish
