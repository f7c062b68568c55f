#pragma once

#include "link/SocketHandle.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

// One address to connect to: IPv4 or IPv6, with the port.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t size = 0;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
    int family() const { return storage.ss_family; }
};

// An address text that needs no lookup, read as the socket has always read it: IPv4 in
// every form inet_aton takes ("127.1", "0x7f.0.0.1", octal parts), or IPv6; blanks around
// it are ignored. nullopt for a host name or anything else.
std::optional<SocketAddress> numericAddress(const QString& text, quint16 port);

// Resolves a host name on a thread of its own, so the socket can show "resolving" and
// the window keeps running meanwhile. The addresses (none: not found) are handed over on
// the receiver's thread, in the order the system gives them; nothing is handed over
// after cancel() or once the lookup has gone.
class HostLookup {
public:
    using Done = std::function<void(std::vector<SocketAddress>)>;

    explicit HostLookup(QObject& receiver);
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // Cancels a lookup still running and starts this one.
    void start(const QString& name, quint16 port, Done done);
    void cancel();

private:
    struct Ticket;

    QObject& receiver_;
    std::shared_ptr<Ticket> ticket_;
};
