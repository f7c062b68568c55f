#pragma once

#include "web/FleetView.h"
#include "web/LogLevel.h"
#include "web/PeerGuard.h"
#include "web/RecentTransitions.h"
#include "web/TlsFiles.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class ConsoleAuth;
class QHttpServer;
class QWebSocketServer;
class LiveStream;
class HistoryApi;

// zavd's web console: the fleet and module pages, their assets and the JSON API under /api/v1/, and
// the live stream at /api/v1/live, all from the fleet's monitoring assembly.
class WebConsole : public QObject {
    Q_OBJECT
public:
    explicit WebConsole(FleetView& fleet, PeerGuard::Limits limits = {}, QObject* parent = nullptr);
    ~WebConsole() override;

    // Who may log in: user -> password hash. Without any, nobody can acknowledge.
    void setUsers(const QHash<QString, QByteArray>& hashes);
    // Reading needs no login on loopback; elsewhere unless made public.
    void setPublicRead(bool publicRead) { publicRead_ = publicRead; }

    // Serves HTTPS and WSS with these; the session cookie becomes Secure.
    void setTls(const TlsFiles& tls);

    // "host:port"; false with error() when the address does not parse or cannot be taken.
    bool start(const QString& listen);
    const QString& error() const { return error_; }
    quint16 port() const;
    int liveClients() const;
    int liveHeldModules() const;
    int connectionsOf(const QHostAddress& peer) const { return guard_->connectionsOf(peer); }
    // Monotonic milliseconds for the logins' idle times and waits; a test sets its own.
    void setClock(std::function<qint64()> nowMs);

signals:
    // Logins and their failures, for the service's log; failures are warnings.
    void logLine(const QString& line, weblog::Level level);

private:
    void addRoutes();
    void addActions();

    FleetView& fleet_;
    ConsoleAuth* auth_;
    RecentTransitions transitions_;
    PeerGuard* guard_;
    std::unique_ptr<QHttpServer> http_;
    std::unique_ptr<QWebSocketServer> sockets_;
    std::unique_ptr<LiveStream> live_;
    std::unique_ptr<HistoryApi> history_;
    QString error_;
    bool publicRead_ = false;
};
