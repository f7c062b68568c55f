// zav-bench-relay --listen 127.0.0.A --to 127.0.0.B [--port 50013]
//
// Stands between a client and the module emulator and forwards every chunk as it
// came, one read as one write. Each chunk gets a line on standard output with a
// time stamp in microseconds, taken on the relay's side of the client's socket:
//
//   1734696000.123456 LISTEN 127.0.0.A:50013
//   1734696000.223456 CONNECT 1
//   1734696000.323456 TX 1 SWT10117        handed to the client
//   1734696000.323501 RX 1 GETSWT200000    read from the client
//   1734696001.000000 CLOSE 1
//
// The time from a TX line to the next RX line is what the client took to answer a
// reply, plus the loopback hops, the same for every client measured this way.

#include "Args.h"
#include "Loopback.h"
#include "Stamp.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct Pair {
    int id;
    loopback::Fd client;
    loopback::Fd module;
};

// Moves one chunk from one side to the other; false when either side has gone.
bool forward(Pair& pair, bool fromClient) {
    char buffer[65536];
    const int from = fromClient ? pair.client.get() : pair.module.get();
    const int to = fromClient ? pair.module.get() : pair.client.get();
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n <= 0) {
        return n < 0 && errno == EINTR;
    }
    const std::string_view chunk(buffer, static_cast<std::size_t>(n));
    const std::string id = std::to_string(pair.id);
    if (fromClient) {
        // Stamped as read: the client's answer has arrived.
        const std::string when = stamp::now();
        const bool ok = loopback::writeAll(to, buffer, chunk.size());
        stamp::line(when, "RX", id + ' ' + stamp::escaped(chunk));
        return ok;
    }
    // Stamped as handed over, before the write: on loopback the write itself wakes
    // the client and may let it run, and answer, before the write returns.
    const std::string when = stamp::now();
    const bool ok = loopback::writeAll(to, buffer, chunk.size());
    stamp::line(when, "TX", id + ' ' + stamp::escaped(chunk));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const Args args(argc, argv);
    const int port = static_cast<int>(args.number("--port", 50013));
    const std::string listenText = args.text("--listen");
    const auto on = loopback::address(listenText, port);
    const auto to = loopback::address(args.text("--to"), port);
    if (!on || !to) {
        std::fputs("usage: zav-bench-relay --listen 127.x.y.z --to 127.x.y.z [--port N]\n"
                   "(loopback addresses only)\n",
                   stderr);
        return 2;
    }
    const loopback::Fd listener = loopback::listenOn(*on);
    if (!listener.valid()) {
        std::fprintf(stderr, "zav-bench-relay: cannot listen: %s\n", std::strerror(errno));
        return 1;
    }
    stamp::line(stamp::now(), "LISTEN", listenText + ':' + std::to_string(port));

    std::vector<Pair> pairs;
    int lastId = 0;
    for (;;) {
        std::vector<pollfd> watch{{listener.get(), POLLIN, 0}};
        for (const Pair& p : pairs) {
            watch.push_back({p.client.get(), POLLIN, 0});
            watch.push_back({p.module.get(), POLLIN, 0});
        }
        if (::poll(watch.data(), watch.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 1;
        }
        std::vector<int> gone;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const bool ok = (!watch[1 + 2 * i].revents || forward(pairs[i], true)) &&
                            (!watch[2 + 2 * i].revents || forward(pairs[i], false));
            if (!ok) {
                gone.push_back(static_cast<int>(i));
            }
        }
        for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
            stamp::line(stamp::now(), "CLOSE", std::to_string(pairs[*it].id));
            pairs.erase(pairs.begin() + *it);
        }
        if (watch[0].revents & POLLIN) {
            loopback::Fd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client.valid()) {
                continue;
            }
            const std::string when = stamp::now();
            loopback::Fd module = loopback::connectTo(*to);
            if (!module.valid()) {
                stamp::line(stamp::now(), "ERROR", std::string("module: ") + std::strerror(errno));
                continue; // the client sees its connection closed
            }
            loopback::lowDelay(client.get());
            pairs.push_back({++lastId, std::move(client), std::move(module)});
            stamp::line(when, "CONNECT", std::to_string(lastId));
        }
    }
}
