// zav-bench-floor --to 127.0.0.A [--port 50013] [--period-ms 4500] [--seconds 60]
//                 [--first-cycle-at EPOCH-SECONDS] [--busy-us 0]
//
// The latency floor: the program's own exchanges with the module, done by the
// least a client can do, a blocking socket that sends the next request the moment
// a reply has been read. One read is one reply, as in the program. After the
// greeting it reads the settings (STP1, WAR1, ALE1) and then runs measuring cycles
// (SWT1..SWT3, SST1, REL1), one starting every period as the program's cycles do (nine
// ticks of 500 ms from one cycle's first request to the next), until the time is
// up; then it sends END. A reply it does not expect ends the run. With
// --first-cycle-at the cycles after the first one start at that wall-clock time
// and every period from it, so that the bench can keep each client's cycles apart.
// --busy-us keeps the client busy that long before each request it sends, a known
// cost added to every turnaround: the bench's own test shows its figures take it in.

#include "Args.h"
#include "Chain.h"
#include "Loopback.h"
#include "Stamp.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

bool send(int fd, std::string_view request) {
    return loopback::writeAll(fd, request.data(), request.size());
}

// Work, not sleep: the CPU stays with the client throughout.
void busyFor(std::chrono::microseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
    }
}

} // namespace

int main(int argc, char** argv) {
    const Args args(argc, argv);
    const auto to =
        loopback::address(args.text("--to"), static_cast<int>(args.number("--port", 50013)));
    const auto period = std::chrono::milliseconds(args.number("--period-ms", 4500));
    const auto runFor = std::chrono::seconds(args.number("--seconds", 60));
    const double firstCycleAt = args.decimal("--first-cycle-at", 0);
    const auto busy = std::chrono::microseconds(args.number("--busy-us", 0));
    if (!to || busy.count() < 0) {
        std::fputs("usage: zav-bench-floor --to 127.x.y.z [--port N] [--period-ms MS] "
                   "[--seconds S] [--first-cycle-at EPOCH-SECONDS] [--busy-us US]\n"
                   "(loopback addresses only)\n",
                   stderr);
        return 2;
    }
    const loopback::Fd link = loopback::connectTo(*to);
    if (!link.valid()) {
        std::fprintf(stderr, "zav-bench-floor: cannot connect: %s\n", std::strerror(errno));
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + runFor;
    auto cycleStart = Clock::now();
    // A moment already past is ignored: cycles from it would run back to back to catch up.
    std::optional<Clock::time_point> firstCycle;
    if (const auto wait = stamp::ahead(firstCycleAt)) {
        firstCycle = Clock::now() + *wait;
    }
    long cycles = 0;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(link.get(), buffer, sizeof buffer);
        if (n <= 0) {
            std::fputs("zav-bench-floor: the module closed the connection\n", stderr);
            return 1;
        }
        const std::string_view reply(buffer, static_cast<std::size_t>(n));
        const chain::Step* step = chain::stepFor(reply);
        if (!step) {
            std::fprintf(stderr, "zav-bench-floor: unexpected reply %s\n",
                         stamp::escaped(reply).c_str());
            return 1;
        }
        if (!step->next.empty()) {
            if (step->next == chain::CycleStart) {
                cycleStart = Clock::now();
            }
            busyFor(busy);
            if (!send(link.get(), step->next)) {
                return 1;
            }
            continue;
        }
        ++cycles;
        cycleStart = firstCycle ? *std::exchange(firstCycle, std::nullopt) : cycleStart + period;
        if (cycleStart >= end) {
            break;
        }
        std::this_thread::sleep_until(cycleStart);
        if (!send(link.get(), chain::CycleStart)) {
            return 1;
        }
    }
    send(link.get(), "END");
    stamp::line(stamp::now(), "CYCLES", std::to_string(cycles));
    return 0;
}
