/*
 * Runs the TCP listener of one emulated module and the lifetime of its client sessions. A checked
 * address goes to openServer, which installs the listening socket; each connection then becomes a
 * SimSession sharing module_ and faults_ with the others but holding its own copy of log_, so the
 * tag has to be set before clients arrive. A timer advances the module whether or not a client is
 * connected. A restart ends the sessions first and then either moves the listener or keeps it.
 */
#include "SimServer.h"

#include "FaultSwitches.h"
#include "SimAddress.h"
#include "SimModule.h"
#include "SimSession.h"
#include "TrafficLog.h"

#include <algorithm>

namespace {
constexpr int DriftTickMs = 1000;

QString hostPort(const QHostAddress& address, quint16 port) {
    // The brackets keep the colons of an IPv6 address apart from the port, as in [::1]:50013.
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}
} // namespace

SimServer::SimServer(SimModule& module, FaultSwitches& faults, QObject* parent)
    : QObject(parent), module_(module), faults_(faults) {
    driftTimer_.setInterval(DriftTickMs);
    // Each tick passes a fixed 1000 / 1000.0 = 1.0, not the time really elapsed.
    connect(&driftTimer_, &QTimer::timeout, this,
            [this] { module_.advance(DriftTickMs / 1000.0); });
    driftTimer_.start();
}

QString SimServer::where() const {
    return hostPort(address_, port_);
}

bool SimServer::listen(const QHostAddress& address, quint16 port, QString* error) {
    if (!simaddress::isLoopbackHost(address)) {
        *error = QStringLiteral("%1 is not a loopback address").arg(address.toString());
        return false;
    }
    return openServer(address, port, error);
}

// The new listener must be listening before the old one is touched, so a failure leaves server_,
// address_ and port_ as they were.
bool SimServer::openServer(const QHostAddress& address, quint16 port, QString* error) {
    auto* server = new QTcpServer(this);
    if (!server->listen(address, port)) {
        *error = QStringLiteral("cannot listen on %1: %2")
                     .arg(hostPort(address, port), server->errorString());
        delete server;
        return false;
    }
    connect(server, &QTcpServer::newConnection, this, &SimServer::onNewConnection);
    if (server_) {
        server_->close();
        server_->deleteLater();
    }
    server_ = server;
    address_ = address;
    // Read back from the socket because port 0 lets the system choose; a restart then reuses the
    // chosen port.
    port_ = server->serverPort();
    log_.event(QStringLiteral("LISTEN"), where());
    return true;
}

void SimServer::onNewConnection() {
    // One signal may stand for several waiting connections, so the queue is drained.
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        auto* session = new SimSession(socket, nextId_++, module_, faults_, log_, this);
        connect(session, &SimSession::finished, session, &QObject::deleteLater);
        sessions_ << session;
        session->greet();
    }
    // Sessions delete themselves, which turns their QPointer null; those entries are cleared out
    // here.
    sessions_.removeAll(nullptr);
}

void SimServer::restart() {
    log_.event(QStringLiteral("RESTART"));
    for (const auto& session : std::as_const(sessions_)) {
        if (session) {
            session->drop(QStringLiteral("restart"));
        }
    }
    sessions_.clear();

    const SimModule::Octets octets = module_.takePendingOctets();
    // A single written octet is enough to try a move.
    const bool written =
        std::any_of(octets.begin(), octets.end(), [](auto o) { return o.has_value(); });
    if (written) {
        const QHostAddress next = simaddress::withOctets(address_, octets);
        if (!simaddress::isLoopbackHost(next)) {
            // Never bind outside this machine: take note and stay.
            log_.event(QStringLiteral("ADDRESS"),
                       QStringLiteral("%1 ignored: not a loopback address").arg(next.toString()));
        } else {
            log_.event(QStringLiteral("ADDRESS"), next.toString());
            if (!next.isEqual(address_)) {
                QString error;
                if (openServer(next, port_, &error)) {
                    return; // the new server has printed where it listens
                }
                // The old listener is still open here, so the LISTEN line below names the old
                // address.
                log_.event(QStringLiteral("ERROR"), error);
            }
        }
    }
    log_.event(QStringLiteral("LISTEN"), where());
}
