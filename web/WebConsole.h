#pragma once

#include "web/FleetView.h"
#include "web/PeerGuard.h"

#include <QObject>
#include <QString>
#include <memory>

class QHttpServer;
class QWebSocketServer;
class LiveStream;
class HistoryApi;

// zavd's web console: the fleet and module pages, their assets and the JSON API under /api/v1/, and
// the live stream at /api/v1/live, all from the fleet's monitoring assembly.
class WebConsole : public QObject {
    Q_OBJECT
public:
    explicit WebConsole(const FleetView& fleet, PeerGuard::Limits limits = {},
                        QObject* parent = nullptr);
    ~WebConsole() override;

    // "host:port"; false with error() when the address does not parse or cannot be taken.
    bool start(const QString& listen);
    const QString& error() const { return error_; }
    quint16 port() const;
    int liveClients() const;
    int connectionsOf(const QHostAddress& peer) const { return guard_->connectionsOf(peer); }

private:
    void addRoutes();

    const FleetView& fleet_;
    PeerGuard* guard_;
    std::unique_ptr<QHttpServer> http_;
    std::unique_ptr<QWebSocketServer> sockets_;
    std::unique_ptr<LiveStream> live_;
    std::unique_ptr<HistoryApi> history_;
    QString error_;
};
