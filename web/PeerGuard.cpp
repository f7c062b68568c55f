#include "web/PeerGuard.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <optional>
#include <utility>

// Follows one connection's requests ahead of the HTTP server, which reads the same
// bytes after it: the header must come whole in time and announce a body within bounds.
// A WebSocket upgrade leaves the watch; the stream's own bound takes over.
class RequestWatch : public QObject {
public:
    RequestWatch(PeerGuard& guard, QTcpSocket& socket, QString peer)
        : QObject(&socket), guard_(guard), socket_(socket), peer_(std::move(peer)) {
        timer_.setSingleShot(true);
        timer_.setInterval(guard_.limits_.headerTimeoutMs);
        connect(&timer_, &QTimer::timeout, this, [this] { socket_.abort(); });
        connect(&socket_, &QTcpSocket::readyRead, this, &RequestWatch::look);
        startWaiting();
        guard_.enter(this);
    }
    ~RequestWatch() override { leave(); }

    const QString& peer() const { return peer_; }
    // Since when it waits for a request head, in the guard's order; none while a
    // request is under way, its answer is being written, or it carries a stream.
    std::optional<quint64> waitingSince() const {
        if (!waiting_ || bodyLeft_ > 0 || socket_.bytesToWrite() > 0)
            return std::nullopt;
        return since_;
    }
    // Closed to make way: its place is free at once.
    void close() {
        leave();
        socket_.abort();
    }

private:
    void leave() {
        if (std::exchange(counted_, false))
            guard_.leave(this);
    }

    void startWaiting() {
        waiting_ = true;
        since_ = ++guard_.waits_;
        timer_.start();
    }

    void refuse(const QByteArray& status) {
        waiting_ = false;
        disconnect(&socket_, nullptr, this, nullptr);
        timer_.stop();
        // Nothing more reaches the HTTP server: what it has not read is dropped.
        socket_.readAll();
        socket_.write("HTTP/1.1 " + status +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n"
                      "X-Content-Type-Options: nosniff\r\n\r\n");
        socket_.disconnectFromHost();
    }

    void look() {
        const QByteArray fresh = socket_.peek(socket_.bytesAvailable());
        qsizetype at = 0;
        while (at < fresh.size()) {
            if (bodyLeft_ > 0) {
                const qint64 take = std::min<qint64>(bodyLeft_, fresh.size() - at);
                bodyLeft_ -= take;
                at += take;
                if (bodyLeft_ == 0)
                    startWaiting();
                continue;
            }
            header_ += fresh.mid(at);
            const qsizetype end = header_.indexOf("\r\n\r\n");
            if (end < 0) {
                if (header_.size() > guard_.limits_.maxHeaderBytes)
                    refuse("431 Request Header Fields Too Large");
                return;
            }
            const qsizetype consumed = end + 4 - (header_.size() - (fresh.size() - at));
            at += consumed;
            if (!headerDone(header_.left(end)))
                return;
            header_.clear();
        }
    }

    // False when the connection is no longer the watch's.
    bool headerDone(const QByteArray& header) {
        qint64 length = 0;
        bool upgrade = false;
        for (const QByteArray& line : header.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                length = value.toLongLong(&ok);
                if (!ok || length < 0) {
                    refuse("400 Bad Request");
                    return false;
                }
            } else if (name == "transfer-encoding") {
                refuse("411 Length Required");
                return false;
            } else if (name == "upgrade" && value.toLower() == "websocket") {
                upgrade = true;
            }
        }
        if (length > guard_.limits_.maxBodyBytes) {
            refuse("413 Content Too Large");
            return false;
        }
        if (upgrade) {
            waiting_ = false;
            timer_.stop();
            // The HTTP server reads no more. It frees the request it keeps for the
            // connection when the socket is destroyed, a hook the WebSocket removes
            // with all others: it is told now, so nothing of it stays behind.
            disconnect(&socket_, &QTcpSocket::readyRead, nullptr, nullptr);
            disconnect(&socket_, &QTcpSocket::disconnected, nullptr, nullptr);
            emit socket_.destroyed(&socket_);
            disconnect(&socket_, &QObject::destroyed, nullptr, nullptr);
            emit guard_.upgradeRequested(&socket_, header);
            return false;
        }
        bodyLeft_ = length;
        // A body on its way, or a connection kept for the next request: either has
        // the same time to come.
        startWaiting();
        return true;
    }

    PeerGuard& guard_;
    QTcpSocket& socket_;
    const QString peer_;
    QTimer timer_;
    QByteArray header_;
    qint64 bodyLeft_ = 0;
    bool waiting_ = false;
    quint64 since_ = 0;
    bool counted_ = true;
};

PeerGuard::PeerGuard(Limits limits, QObject* parent) : QTcpServer(parent), limits_(limits) {}

// The connections' watches count off as they go: before the count itself.
PeerGuard::~PeerGuard() {
    qDeleteAll(findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly));
}

void PeerGuard::incomingConnection(qintptr descriptor) {
    QSslSocket* secure = tls_ ? new QSslSocket(this) : nullptr;
    QTcpSocket* socket = secure ? secure : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QString peer = socket->peerAddress().toString();
    const bool room = (perPeer_.value(peer) < limits_.connectionsPerPeer || makeWay(peer)) &&
                      (int(watches_.size()) < limits_.connections || makeWay({}));
    if (!room) {
        if (secure) {
            // No handshake spent on a connection that is refused anyway.
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                      "Connection: close\r\n\r\n");
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
        return;
    }
    new RequestWatch(*this, *socket, peer);
    if (secure) {
        secure->setSslConfiguration(*tls_);
        // A failed handshake ends the connection; the header deadline covers a slow one.
        connect(secure, &QSslSocket::sslErrors, secure, [secure] { secure->abort(); });
        secure->startServerEncryption();
    }
    // QTcpServer announces it once this returns.
    addPendingConnection(socket);
}

void PeerGuard::enter(RequestWatch* watch) {
    ++perPeer_[watch->peer()];
    watches_.push_back(watch);
}

void PeerGuard::leave(RequestWatch* watch) {
    const auto it = perPeer_.find(watch->peer());
    if (it != perPeer_.end() && --*it <= 0)
        perPeer_.erase(it);
    std::erase(watches_, watch);
}

bool PeerGuard::makeWay(const QString& peer) {
    RequestWatch* longest = nullptr;
    quint64 earliest = 0;
    for (RequestWatch* watch : watches_) {
        if (!peer.isEmpty() && watch->peer() != peer)
            continue;
        const std::optional<quint64> since = watch->waitingSince();
        if (since && (!longest || *since < earliest)) {
            longest = watch;
            earliest = *since;
        }
    }
    if (!longest)
        return false;
    longest->close();
    return true;
}
