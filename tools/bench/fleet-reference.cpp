// zav-bench-fleet-reference --from 127.0.0.A --count N [--port 50013] [--seconds 60]
//
// The least a fleet poller can do: N modules on consecutive loopback addresses from
// --from, one non-blocking socket each, all in one epoll loop with one 500 ms tick,
// and per module the program's own exchanges and timing. A connection is opened at a
// tick; after the greeting the next tick reads the settings (STP1, WAR1, ALE1), which
// run on into the first measuring cycle (SWT1..SWT3, SST1, REL1), each request sent
// the moment the reply before it is read. After REL1 the module pauses eight ticks
// and its next cycle starts at the ninth. A module that leaves a request unanswered
// for 20 ticks, or whose connection ends, is connected again five ticks later, in
// read-settings mode. When the time is up every module gets END; the last line is
// "<stamp> CYCLES <completed> RECONNECTS <count>".

#include "Args.h"
#include "Chain.h"
#include "Loopback.h"
#include "Stamp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int PauseTicks = 9;     // from REL1 to the tick that starts the next cycle
constexpr int StallTicks = 20;    // an unanswered request rebuilds the link
constexpr int ReconnectTicks = 5; // from a lost link to the next connection
constexpr std::uint64_t TickTag = ~std::uint64_t(0);

struct Module {
    enum class State { Down, Connecting, Greeting, Starting, Waiting, Pausing };

    sockaddr_in address{};
    loopback::Fd fd;
    State state = State::Down;
    int ticks = 0; // in the state: since the loss, the request, or REL1
};

class Fleet {
public:
    Fleet(std::vector<Module> modules, int epoll) : modules_(std::move(modules)), epoll_(epoll) {}

    void tick();
    void ready(std::size_t index, std::uint32_t events);
    void end();

    long cycles() const { return cycles_; }
    long reconnects() const { return reconnects_; }

private:
    void connect(Module& m, std::size_t index);
    void lose(Module& m);
    void send(Module& m, std::string_view request);
    void reply(Module& m, std::string_view text);

    std::vector<Module> modules_;
    int epoll_;
    long cycles_ = 0;
    long reconnects_ = 0;
};

void Fleet::connect(Module& m, std::size_t index) {
    loopback::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return; // tried again at a later tick
    }
    loopback::lowDelay(fd.get());
    const int rc =
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&m.address), sizeof m.address);
    if (rc != 0 && errno != EINPROGRESS) {
        m.ticks = 0; // refused: wait as after a loss
        return;
    }
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT;
    ev.data.u64 = index;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd.get(), &ev) != 0) {
        return;
    }
    m.fd = std::move(fd);
    m.state = Module::State::Connecting;
    m.ticks = 0;
}

void Fleet::lose(Module& m) {
    m.fd = loopback::Fd(); // closing takes it out of the epoll set
    m.state = Module::State::Down;
    m.ticks = 0;
    ++reconnects_;
}

void Fleet::send(Module& m, std::string_view request) {
    if (::send(m.fd.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        lose(m);
        return;
    }
    m.state = Module::State::Waiting;
    m.ticks = 0;
}

void Fleet::tick() {
    for (std::size_t i = 0; i < modules_.size(); ++i) {
        Module& m = modules_[i];
        ++m.ticks;
        switch (m.state) {
        case Module::State::Down:
            if (m.ticks >= ReconnectTicks) {
                connect(m, i);
            }
            break;
        case Module::State::Starting:
            send(m, chain::Steps[0].next);
            break;
        case Module::State::Pausing:
            if (m.ticks >= PauseTicks) {
                send(m, chain::CycleStart);
            }
            break;
        case Module::State::Connecting:
        case Module::State::Greeting:
        case Module::State::Waiting:
            if (m.ticks >= StallTicks) {
                lose(m);
            }
            break;
        }
    }
}

void Fleet::reply(Module& m, std::string_view text) {
    const chain::Step* step = chain::stepFor(text);
    if (!step) {
        return; // as the program: the stall supervision rebuilds the link
    }
    if (step == &chain::Steps[0]) {
        if (m.state == Module::State::Greeting) {
            m.state = Module::State::Starting; // the settings go out at the next tick
        }
        return;
    }
    if (m.state != Module::State::Waiting) {
        return;
    }
    if (!step->next.empty()) {
        send(m, step->next);
        return;
    }
    ++cycles_;
    m.state = Module::State::Pausing;
    m.ticks = 0;
}

void Fleet::ready(std::size_t index, std::uint32_t events) {
    Module& m = modules_.at(index);
    if (!m.fd.valid()) {
        return;
    }
    if (m.state == Module::State::Connecting) {
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(m.fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0 || (events & (EPOLLERR | EPOLLHUP))) {
            lose(m);
            return;
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = index;
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, m.fd.get(), &ev);
        m.state = Module::State::Greeting;
        m.ticks = 0;
        if (!(events & EPOLLIN)) {
            return;
        }
    }
    char buffer[4096];
    const ssize_t n = ::read(m.fd.get(), buffer, sizeof buffer);
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        lose(m);
        return;
    }
    // One read is one reply, as in the program.
    reply(m, std::string_view(buffer, static_cast<std::size_t>(n)));
}

void Fleet::end() {
    for (Module& m : modules_) {
        if (m.fd.valid() && m.state != Module::State::Connecting) {
            ::send(m.fd.get(), "END", 3, MSG_NOSIGNAL);
        }
    }
}

// A fleet takes a socket per module: every descriptor the hard limit allows.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char** argv) {
    const Args args(argc, argv);
    const int port = static_cast<int>(args.number("--port", 50013));
    const auto from = loopback::address(args.text("--from"), port);
    const long count = args.number("--count", 0);
    const auto runFor = std::chrono::seconds(args.number("--seconds", 60));
    const std::uint32_t first = from ? ntohl(from->sin_addr.s_addr) : 0;
    // The whole range in 127.0.0.0/8, counted wide so that it cannot wrap.
    if (!from || count < 1 || count > 100000 ||
        static_cast<std::uint64_t>(first) + static_cast<std::uint64_t>(count) - 1 > 0x7ffffffeu) {
        std::fputs("usage: zav-bench-fleet-reference --from 127.x.y.z --count N [--port N] "
                   "[--seconds S]\n(every address in 127.0.0.0/8)\n",
                   stderr);
        return 2;
    }
    raiseDescriptorLimit();
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<Module> modules(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < modules.size(); ++i) {
        modules[i].address = *from;
        modules[i].address.sin_addr.s_addr = htonl(first + static_cast<std::uint32_t>(i));
        modules[i].ticks = ReconnectTicks - 1; // connected at the first tick
    }
    const loopback::Fd epoll(::epoll_create1(EPOLL_CLOEXEC));
    const loopback::Fd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!epoll.valid() || !timer.valid()) {
        std::fprintf(stderr, "zav-bench-fleet-reference: %s\n", std::strerror(errno));
        return 1;
    }
    const itimerspec every{{0, 500'000'000}, {0, 500'000'000}};
    ::timerfd_settime(timer.get(), 0, &every, nullptr);
    epoll_event tickEvent{};
    tickEvent.events = EPOLLIN;
    tickEvent.data.u64 = TickTag;
    ::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, timer.get(), &tickEvent);

    Fleet fleet(std::move(modules), epoll.get());
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + runFor;
    std::vector<epoll_event> events(256);
    while (Clock::now() < end) {
        const int n =
            ::epoll_wait(epoll.get(), events.data(), static_cast<int>(events.size()), 1000);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u64 == TickTag) {
                std::uint64_t expirations = 0;
                if (::read(timer.get(), &expirations, sizeof expirations) > 0) {
                    fleet.tick();
                }
            } else {
                fleet.ready(static_cast<std::size_t>(events[i].data.u64), events[i].events);
            }
        }
    }
    fleet.end();
    stamp::line(stamp::now(), "CYCLES",
                std::to_string(fleet.cycles()) + " RECONNECTS " +
                    std::to_string(fleet.reconnects()));
    return 0;
}
