#pragma once

#include <QHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpServer>
#include <optional>
#include <vector>

// The console's listening socket, in front of Qt's HTTP server: a cap on the
// connections of one peer and on all, a time limit for a request's header and a bound
// on the size of a request, so a slow or hostile client cannot tie up the service.
// At a cap, the connection that has waited longest for a request head makes way for
// the new one: a peer's idle connections never lock out its next real request (a
// browser shares its address with whatever else runs there). Open streams and
// requests under way are never the ones closed; with none to close, the newcomer is
// refused.
class RequestWatch;

class PeerGuard : public QTcpServer {
    Q_OBJECT
public:
    struct Limits {
        int connectionsPerPeer = 64;
        int connections = 1024;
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
    void enter(RequestWatch* watch);
    void leave(RequestWatch* watch);
    // Closes the longest waiting of `peer`'s connections, or of all when it is empty.
    bool makeWay(const QString& peer);

    const Limits limits_;
    QHash<QString, int> perPeer_;
    std::optional<QSslConfiguration> tls_;
    std::vector<RequestWatch*> watches_;
    quint64 waits_ = 0; // counts the waits for a head begun, to order them
};
