#pragma once

#include <QHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpServer>
#include <optional>

// The console's listening socket, in front of Qt's HTTP server: a cap on the
// connections of one peer, a time limit for a request's header and a bound on the
// size of a request, so a slow or hostile client cannot tie up the service.
class PeerGuard : public QTcpServer {
    Q_OBJECT
public:
    struct Limits {
        int connectionsPerPeer = 64;
        int headerTimeoutMs = 10000;
        qint64 maxHeaderBytes = 16 * 1024;
        qint64 maxBodyBytes = 64 * 1024;
    };

    explicit PeerGuard(Limits limits, QObject* parent = nullptr);
    ~PeerGuard() override;

    int connectionsOf(const QHostAddress& peer) const { return perPeer_.value(peer.toString()); }
    // Every connection from now on speaks TLS: the HTTP server and the stream read the
    // plain text of the same socket, under the same limits.
    void setTls(const QSslConfiguration& tls) { tls_ = tls; }
    bool tls() const { return tls_.has_value(); }

signals:
    // A WebSocket upgrade, taken from the HTTP server before it read the request: Qt
    // HttpServer 6.4 refuses every upgrade itself. The request is still unread; its
    // header comes along for the console to judge.
    void upgradeRequested(QTcpSocket* socket, const QByteArray& header);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class RequestWatch;
    void release(const QString& peer);

    const Limits limits_;
    QHash<QString, int> perPeer_;
    std::optional<QSslConfiguration> tls_;
};
