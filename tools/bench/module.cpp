// zav-bench-module --listen 127.0.0.A [--port 50013] [--answer-after-us 2000]
//                  [--spin-us 1000]
//
// A module double for the latency bench: it answers the chain's requests itself and
// stamps its own side of the link, so that a client's turnaround is taken where the
// module sees it, with no other hop in between:
//
//   1734696000.123456 LISTEN 127.0.0.A:50013
//   1734696000.223456 CONNECT 1
//   1734696000.223460 TX 1 ZAV1            stamped just before the reply is written
//   1734696000.223512 RX 1 GETSTP100000    stamped as soon as the request is read
//   1734696000.225512 TX 1 STP10           the answer, a fixed time after the request
//   1734696001.000000 CLOSE 1
//
// From a TX line to the next RX line is the client's whole turnaround: its wake-up, its
// handling of the reply and its writing of the next request. Each answer goes out a
// fixed time after its request (default 2 ms), so the client has settled, asleep as
// it is when a real module answers, before the reply arrives. For --spin-us after each
// reply the double polls for the request instead of sleeping, so that its own wake-up
// does not count as the client's. One client at a time; "END" or the client's close
// ends its connection.

#include "Args.h"
#include "Chain.h"
#include "Loopback.h"
#include "Stamp.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Writes a reply, stamped just before it goes.
bool answer(int fd, int id, std::string_view reply) {
    const std::string when = stamp::now();
    const bool ok = loopback::writeAll(fd, reply.data(), reply.size());
    stamp::line(when, "TX", std::to_string(id) + ' ' + stamp::escaped(reply));
    return ok;
}

void sleepUntil(const timespec& until) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

timespec later(timespec from, long microseconds) {
    from.tv_nsec += microseconds * 1000;
    from.tv_sec += from.tv_nsec / 1000000000;
    from.tv_nsec %= 1000000000;
    return from;
}

// Reads the next request. For a while after a reply the double keeps looking instead
// of sleeping, as a module's own loop does, so its own wake-up is no part of the
// client's turnaround.
ssize_t nextRequest(int fd, char* buffer, std::size_t size, long spinUs) {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until = later(until, spinUs);
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, size, MSG_DONTWAIT);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return n;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > until.tv_sec ||
            (now.tv_sec == until.tv_sec && now.tv_nsec >= until.tv_nsec)) {
            return ::read(fd, buffer, size);
        }
    }
}

void serve(int fd, int id, long answerAfterUs, long spinUs) {
    if (!answer(fd, id, chain::Greeting)) {
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = nextRequest(fd, buffer, sizeof buffer, spinUs);
        const int error = errno;
        timespec read{};
        clock_gettime(CLOCK_MONOTONIC, &read);
        const std::string when = stamp::now();
        if (n < 0 && error == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        // One read is one request, as the module takes it.
        const std::string_view request(buffer, static_cast<std::size_t>(n));
        stamp::line(when, "RX", std::to_string(id) + ' ' + stamp::escaped(request));
        if (request == "END") {
            return;
        }
        sleepUntil(later(read, answerAfterUs));
        if (!answer(fd, id, chain::replyTo(request))) {
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const Args args(argc, argv);
    const std::string listenText = args.text("--listen");
    const auto on = loopback::address(listenText, static_cast<int>(args.number("--port", 50013)));
    const long answerAfterUs = args.number("--answer-after-us", 2000);
    const long spinUs = args.number("--spin-us", 1000);
    if (!on || answerAfterUs < 0 || spinUs < 0) {
        std::fputs("usage: zav-bench-module --listen 127.x.y.z [--port N] "
                   "[--answer-after-us US] [--spin-us US]\n(loopback addresses only)\n",
                   stderr);
        return 2;
    }
    const loopback::Fd listener = loopback::listenOn(*on);
    if (!listener.valid()) {
        std::fprintf(stderr, "zav-bench-module: cannot listen: %s\n", std::strerror(errno));
        return 1;
    }
    stamp::line(stamp::now(), "LISTEN", listenText + ':' + args.text("--port", "50013"));
    int id = 0;
    for (;;) {
        const loopback::Fd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.valid()) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return 1;
        }
        ++id;
        loopback::lowDelay(client.get());
        stamp::line(stamp::now(), "CONNECT", std::to_string(id));
        serve(client.get(), id, answerAfterUs, spinUs);
        stamp::line(stamp::now(), "CLOSE", std::to_string(id));
    }
}
