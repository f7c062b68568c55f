#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace publish {

// Ends connections whose request has not come whole within a deadline from their accept.
// The web server's own time-out counts from the last byte received, so a client that
// trickles a header byte a second would otherwise keep its connection for good. Told of
// each connection from the server's thread; a thread of its own ends the late ones by
// shutting their socket down, which the server then sees as a hang-up and closes.
class HeaderDeadline {
public:
    explicit HeaderDeadline(std::chrono::milliseconds limit);
    ~HeaderDeadline();
    HeaderDeadline(const HeaderDeadline&) = delete;
    HeaderDeadline& operator=(const HeaderDeadline&) = delete;

    // The socket as the system names it: a descriptor, on Windows a SOCKET.
    using Socket = std::uintptr_t;

    void opened(const void* connection, Socket socket);
    // Its request has come: what is left is the answer, which the server's idle
    // time-out bounds.
    void requested(const void* connection);
    // Before the server closes the socket: it is never shut down once it may be reused.
    void closed(const void* connection);

private:
    struct Pending {
        Socket socket;
        std::chrono::steady_clock::time_point deadline;
    };

    void watch();

    const std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::unordered_map<const void*, Pending> pending_;
    std::thread watcher_;
};

} // namespace publish
