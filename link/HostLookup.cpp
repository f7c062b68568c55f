#include "link/HostLookup.h"

#include "link/SystemAddress.h"
#include "link/SystemSocket.h"

#include <QMetaObject>
#include <QObject>
#include <QUrl>
#include <algorithm>
#include <mutex>
#include <string>
#include <thread>

namespace {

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
    // Both lookups and numeric addresses need the sockets started, whoever comes first.
    startSockets();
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
    startSockets();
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
    const auto v4 = inetAton(unsigned_);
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
