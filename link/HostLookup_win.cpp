// The Windows build of HostLookup.cpp: the same reading of address texts and the same
// lookup thread on Winsock2, which lacks inet_aton.
#include "link/HostLookup.h"

#include <QMetaObject>
#include <QObject>
#include <QUrl>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iphlpapi.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Both lookups and numeric addresses need Winsock started, whoever comes first.
void startWinsock() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

// One part of a dotted address as inet_aton reads it: "0x" hexadecimal, a leading 0
// octal, else decimal; nothing but digits, and at most 32 bits.
std::optional<std::uint32_t> addressPart(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    int base = 10;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size() || value > 0xffffffffu)
        return std::nullopt;
    return std::uint32_t(value);
}

// inet_aton's forms: a.b.c.d, a.b.c (c 16 bits), a.b (b 24 bits) and a (32 bits).
std::optional<in_addr> inetAton(std::string_view text) {
    std::uint32_t parts[4] = {};
    int count = 0;
    for (;;) {
        const std::size_t dot = text.find('.');
        if (count == 4)
            return std::nullopt;
        const auto part = addressPart(text.substr(0, dot));
        if (!part)
            return std::nullopt;
        parts[count++] = *part;
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    std::uint32_t host = 0;
    for (int i = 0; i < count - 1; ++i) {
        if (parts[i] > 0xff)
            return std::nullopt;
        host |= parts[i] << (24 - 8 * i);
    }
    const std::uint32_t lastLimit = 0xffffffffu >> (8 * (count - 1));
    if (parts[count - 1] > lastLimit)
        return std::nullopt;
    host |= parts[count - 1];
    in_addr address{};
    address.s_addr = htonl(host);
    return address;
}

SocketAddress ipv4(in_addr address, quint16 port) {
    SocketAddress out;
    auto* a = reinterpret_cast<sockaddr_in*>(&out.storage);
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    a->sin_addr = address;
    out.size = sizeof(sockaddr_in);
    return out;
}

SocketAddress ipv6(const in6_addr& address, quint16 port) {
    SocketAddress out;
    auto* a = reinterpret_cast<sockaddr_in6*>(&out.storage);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    a->sin6_addr = address;
    out.size = sizeof(sockaddr_in6);
    return out;
}

// "address" or "address%scope", the scope an interface name or number.
std::optional<SocketAddress> numericIpv6(const QByteArray& text, quint16 port) {
    const qsizetype percent = text.indexOf('%');
    const QByteArray numbers = percent < 0 ? text : text.first(percent);
    startWinsock();
    in6_addr address{};
    if (::inet_pton(AF_INET6, numbers.constData(), &address) != 1)
        return std::nullopt;
    SocketAddress out = ipv6(address, port);
    if (percent >= 0) {
        const QByteArray scope = text.mid(percent + 1);
        bool isNumber = false;
        const uint index = scope.toUInt(&isNumber);
        reinterpret_cast<sockaddr_in6*>(&out.storage)->sin6_scope_id =
            isNumber ? index : ::if_nametoindex(scope.constData());
    }
    return out;
}

// What the system's resolver gives for the name, for a stream socket; empty when the
// name does not resolve (or is no valid host name at all).
std::vector<SocketAddress> resolve(const std::string& name, quint16 port) {
    std::vector<SocketAddress> out;
    if (name.empty())
        return out;
    startWinsock();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0)
        return out;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET)
            out.push_back(ipv4(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, port));
        else if (a->ai_family == AF_INET6)
            out.push_back(ipv6(reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr, port));
    }
    ::freeaddrinfo(found);
    return out;
}

} // namespace

std::optional<SocketAddress> numericAddress(const QString& text, quint16 port) {
    const QString trimmed = text.trimmed();
    // inet_aton stops at the first blank and takes what comes after it for nothing.
    if (trimmed.isEmpty() ||
        std::any_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    const QByteArray latin = trimmed.toLatin1();
    if (QString::fromLatin1(latin) != trimmed)
        return std::nullopt;
    if (latin.contains(':'))
        return numericIpv6(latin, port);
    // A part may carry one plus sign, which inet_aton does not take.
    QByteArray unsigned_;
    for (qsizetype i = 0; i < latin.size(); ++i) {
        if (latin[i] != '+' || (i > 0 && latin[i - 1] != '.'))
            unsigned_ += latin[i];
    }
    const auto v4 =
        inetAton(std::string_view(unsigned_.constData(), std::size_t(unsigned_.size())));
    if (!v4)
        return std::nullopt;
    return ipv4(*v4, port);
}

// Shared with the lookup's thread: the receiver while the answer is still wanted.
struct HostLookup::Ticket {
    std::mutex mutex;
    QObject* receiver;
};

HostLookup::HostLookup(QObject& receiver) : receiver_(receiver) {}

HostLookup::~HostLookup() {
    cancel();
}

void HostLookup::start(const QString& name, quint16 port, Done done) {
    cancel();
    ticket_ = std::make_shared<Ticket>();
    ticket_->receiver = &receiver_;
    // International names go to the resolver in their ASCII form; a text that has none
    // resolves to nothing.
    std::string ascii = QUrl::toAce(name.trimmed()).toStdString();
    std::thread([ticket = ticket_, ascii = std::move(ascii), port, done = std::move(done)] {
        std::vector<SocketAddress> addresses = resolve(ascii, port);
        const std::lock_guard lock(ticket->mutex);
        if (!ticket->receiver)
            return;
        // Posted while the receiver is known to live: its end removes what is still queued.
        QMetaObject::invokeMethod(
            ticket->receiver,
            [ticket, done, addresses = std::move(addresses)] {
                bool wanted = false;
                {
                    const std::lock_guard lock(ticket->mutex);
                    wanted = ticket->receiver != nullptr;
                }
                if (wanted)
                    done(addresses);
            },
            Qt::QueuedConnection);
    }).detach();
}

void HostLookup::cancel() {
    if (!ticket_)
        return;
    {
        const std::lock_guard lock(ticket_->mutex);
        ticket_->receiver = nullptr;
    }
    ticket_.reset();
}
