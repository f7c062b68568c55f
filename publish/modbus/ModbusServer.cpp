/*
 * Serves Modbus TCP clients from one thread around poll(). listen() opens the socket and starts
 * run(); each round reads from the ready clients, closes the finished ones and then takes new
 * ones. receive() cuts the bytes into frames and has replyTo() answer them. While the thread runs,
 * the connections and the libmodbus context are its own and no lock guards them, so stop() joins
 * it before it frees anything.
 */
#include "publish/modbus/ModbusServer.h"

#include "core/LogText.h"
#include "publish/modbus/ModbusReply.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace publish {

namespace {
// Closes of one peer's connections are logged once a minute at most, with how many
// there were: a stream of bad frames must not become a stream of log lines.
constexpr auto LogInterval = std::chrono::minutes(1);
// Peers remembered for that; beyond it the quiet ones are forgotten.
constexpr std::size_t MaxPeerLogs = 1024;
constexpr int Backlog = 64;

// Expects host byte order, where the top byte is the first number.
QString addressText(std::uint32_t peer) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(peer >> 24)
        .arg((peer >> 16) & 0xff)
        .arg((peer >> 8) & 0xff)
        .arg(peer & 0xff);
}
} // namespace

// Owns the libmodbus context and the table replies are read from. Both are raw pointers freed in
// the destructor, so a copy would free them twice.
struct ModbusServer::Library {
    explicit Library(const ListenAddress& address)
        : context(modbus_new_tcp(address.host.toLatin1().constData(), address.port)) {}
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() {
        modbus_mapping_free(table);
        if (context != nullptr)
            modbus_free(context); // frees only memory: the sockets are the server's
    }

    modbus_t* context;
    // Sized for discrete inputs and input registers only; the two zeros leave out coils and
    // holding registers.
    modbus_mapping_t* table =
        modbus_mapping_new(0, ModbusImage::DiscreteInputCount, 0, ModbusImage::InputRegisterCount);
};

ModbusServer::ModbusServer(std::shared_ptr<const ModbusUnits> units, ModbusClock clock,
                           ModbusLog log)
    : units_(std::move(units)), clock_(std::move(clock)), log_(std::move(log)) {}

ModbusServer::~ModbusServer() {
    stop();
}

// Keeps the clients in host byte order, the form admit() compares; text that is no IPv4 address is
// skipped. Call it before listen(), since the server's thread reads the list without a lock.
void ModbusServer::allowOnly(const QStringList& clients) {
    allowed_.clear();
    for (const QString& client : clients) {
        in_addr address{};
        if (inet_pton(AF_INET, client.toLatin1().constData(), &address) == 1)
            allowed_.push_back(ntohl(address.s_addr));
    }
}

bool ModbusServer::listen(const ListenAddress& address, QString* error) {
    stop();
    modbus_ = std::make_unique<Library>(address);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (modbus_->context == nullptr || modbus_->table == nullptr || wake_ < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        // Comes after the error text is made, as closing descriptors may change errno. stop()
        // copes with whichever of the three was created.
        stop();
        return false;
    }
    listener_ = modbus_tcp_listen(modbus_->context, Backlog);
    if (listener_ < 0) {
        *error = QString::fromLocal8Bit(modbus_strerror(errno));
        stop();
        return false;
    }
    // Accepting must not block the loop when a client is gone before it is taken.
    fcntl(listener_, F_SETFD, FD_CLOEXEC);
    fcntl(listener_, F_SETFL, fcntl(listener_, F_GETFL) | O_NONBLOCK);
    // Started last: run() uses the descriptors and the context from its first round.
    thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
    return true;
}

// May be called at any stage, even twice or after a listen() that failed halfway: descriptors go
// back to -1 and only open ones are closed.
void ModbusServer::stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        // Wakes poll(), which may be waiting without a time limit and does not see the stop
        // request. An eventfd takes exactly 8 bytes, hence the type.
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        thread_.join();
    }
    for (const auto& c : connections_)
        ::close(c->fd);
    connections_.clear();
    if (listener_ >= 0)
        ::close(listener_);
    listener_ = -1;
    if (wake_ >= 0)
        ::close(wake_);
    wake_ = -1;
    modbus_.reset();
}

void ModbusServer::run(const std::stop_token& stop) {
    std::vector<pollfd> fds;
    while (!stop.stop_requested()) {
        fds.clear();
        // The order is fixed: 0 is the wake descriptor, 1 the listener, and i + 2 belongs to
        // connections_[i].
        fds.push_back({wake_, POLLIN, 0});
        // A negative descriptor is left out by poll().
        fds.push_back({Clock::now() < acceptAgain_ ? -1 : listener_, POLLIN, 0});
        for (const auto& c : connections_)
            fds.push_back({c->fd, POLLIN, 0});
        // After a signal (EINTR) all revents are still 0, so the round goes on with nothing to
        // read.
        if (::poll(fds.data(), fds.size(), pollTimeoutMs(Clock::now())) < 0 && errno != EINTR)
            break;
        if (fds[0].revents != 0)
            break;
        const Clock::time_point now = Clock::now();
        // Each client gets one read per round, so a busy one cannot starve the others.
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            // Errors and hang-ups count too: recv() then reports them. receive() only marks a
            // connection as closing, because erasing it here would shift the others against their
            // entries in fds.
            if (fds[i + 2].revents != 0)
                receive(*connections_[i], now);
        }
        // Before accept(), so that places freed in this round are there for new clients.
        sweep(now);
        if (fds[1].revents != 0)
            accept(now);
    }
}

void ModbusServer::sweep(Clock::time_point now) {
    for (const auto& c : connections_) {
        // lastRequest moves only when a request was answered, so a client that sends bytes but
        // never finishes a frame still runs out of time.
        if (now - c->lastRequest >= idle_)
            c->closing = true; // idle: its place is for someone who asks
    }
    std::erase_if(connections_, [](const std::unique_ptr<Connection>& c) {
        if (c->closing)
            ::close(c->fd);
        return c->closing;
    });
}

int ModbusServer::pollTimeoutMs(Clock::time_point now) const {
    // The maximum stands for no deadline. With no clients and no accept pause, -1 lets poll()
    // sleep until a descriptor wakes it.
    Clock::time_point next = now < acceptAgain_ ? acceptAgain_ : Clock::time_point::max();
    if (connections_.empty() && next == Clock::time_point::max())
        return -1;
    for (const auto& c : connections_)
        next = std::min(next, c->lastRequest + idle_);
    // Rounded up: with 0.4 ms left, rounding down would give 0 and the loop would spin until the
    // deadline.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    // Capped at a minute, which also keeps the value within int; waking early only means computing
    // the wait again.
    return int(std::clamp<long long>(wait, 0, 60'000));
}

void ModbusServer::accept(Clock::time_point now) {
    // A bounded number per round: a flood of connects must not keep the clients waiting.
    for (int i = 0; i < Backlog; ++i) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&address), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or memory: the client stays in the queue and the listener stays
            // readable, so without this one-second pause poll() would return at once, over and
            // over.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                acceptAgain_ = now + std::chrono::seconds(1);
            // Also the normal end, when the queue is empty and accept4() reports EAGAIN.
            return;
        }
        admit(fd, ntohl(address.sin_addr.s_addr), now);
    }
}

// Takes ownership of fd: it is either closed here or kept in connections_. The checks that refuse
// a newcomer come before the one for a full server, so a refused client never pushes out another.
void ModbusServer::admit(int fd, std::uint32_t peer, Clock::time_point now) {
    if (!allowed_.empty() && std::find(allowed_.begin(), allowed_.end(), peer) == allowed_.end()) {
        ::close(fd); // without a word
        return;
    }
    const auto fromPeer = std::count_if(connections_.begin(), connections_.end(),
                                        [peer](const auto& c) { return c->peer == peer; });
    if (fromPeer >= MaxPerPeer) {
        ::close(fd);
        return;
    }
    // When full, the client whose last request is longest ago makes room. It is closed here
    // because sweep() will no longer see it.
    if (connections_.size() >= std::size_t(MaxClients)) {
        const auto oldest = std::min_element(
            connections_.begin(), connections_.end(),
            [](const auto& a, const auto& b) { return a->lastRequest < b->lastRequest; });
        ::close((*oldest)->fd);
        connections_.erase(oldest);
    }
    // A client gone without a word (a cable pulled) is found out in the end.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->peer = peer;
    // Counts as a request, so a new client gets the full idle time before its first one.
    c->lastRequest = now;
    connections_.push_back(std::move(c));
}

void ModbusServer::receive(Connection& c, Clock::time_point now) {
    // Appends behind the part of a frame left over from earlier reads.
    const ssize_t got = ::recv(c.fd, c.buffer.data() + c.used, c.buffer.size() - c.used, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        c.closing = true;
        return;
    }
    if (got < 0)
        return;
    c.used += std::size_t(got);
    // One read can bring several frames, answered in order. With 30 bytes and 12-byte requests,
    // two are answered and the last 6 bytes wait for the rest.
    for (;;) {
        const modbusframe::HeaderCheck check = modbusframe::checkHeader(c.buffer.data(), c.used);
        if (check.kind == modbusframe::HeaderCheck::Kind::Malformed) {
            drop(c, QString::fromLatin1(check.reason), now);
            return;
        }
        if (check.kind == modbusframe::HeaderCheck::Kind::Incomplete)
            return;
        const QDateTime time = clock_ ? clock_() : QDateTime::currentDateTimeUtc();
        // All connections share one context, so it must be pointed at this client before each
        // reply.
        modbus_set_socket(modbus_->context, c.fd);
        if (!replyTo(modbus_->context, *modbus_->table, *units_, time, c.buffer.data(),
                     check.frameSize)) {
            c.closing = true; // a client that takes no answers gets none
            return;
        }
        c.lastRequest = now;
        // Moves the rest to the front, where checkHeader() expects the next header; the ranges may
        // overlap, so memcpy() would not do.
        std::memmove(c.buffer.data(), c.buffer.data() + check.frameSize, c.used - check.frameSize);
        c.used -= check.frameSize;
    }
}

// Marks the connection for sweep() to close, whether or not a line is logged.
void ModbusServer::drop(Connection& c, const QString& why, Clock::time_point now) {
    c.closing = true;
    if (!log_)
        return;
    // Cleans up only when the table is full and the peer is new; peers already in it keep their
    // counts.
    if (peerLogs_.size() >= MaxPeerLogs && !peerLogs_.contains(c.peer)) {
        std::erase_if(peerLogs_,
                      [now](const auto& entry) { return now - entry.second.last >= LogInterval; });
        if (peerLogs_.size() >= MaxPeerLogs)
            return; // that many peers in a minute: the first of each was logged
    }
    auto [it, fresh] = peerLogs_.try_emplace(c.peer, PeerLog{now, 0});
    PeerLog& entry = it->second;
    // A fresh entry already has last set to now, so only the fresh flag lets a peer's first line
    // through. Closes at 0, 10, 20 and 70 seconds give lines at 0 and 70, the second with "2
    // more".
    if (!fresh && now - entry.last < LogInterval) {
        ++entry.unlogged;
        return;
    }
    QString line =
        QStringLiteral("Modbus TCP: closed a connection from %1: %2").arg(addressText(c.peer), why);
    if (entry.unlogged > 0)
        line += QStringLiteral(" (%1 more since the last line)").arg(entry.unlogged);
    entry = PeerLog{now, 0};
    log_(logtext::escaped(line));
}

} // namespace publish
