/*
 * Joins the console's parts around one listening socket: HTTP routes and a live WebSocket stream,
 * both fed by the same FleetView and both subject to ConsoleAuth. The constructor wires signals
 * and routes, the setters adjust login and TLS, and start() fixes the read rule, listens and then
 * binds the HTTP server. A request runs through its route's lambda, which asks auth_ where access
 * is limited, and its response gains the security headers in afterRequest. An upgrade leaves that
 * path at the guard and goes through sockets_ to live_. Alarm transitions gather in transitions_
 * for the alarms route.
 */
#include "web/WebConsole.h"

#include "publish/ListenAddress.h"
#include "web/ConsoleAuth.h"
#include "web/HistoryApi.h"
#include "web/LiveStream.h"
#include "web/ModuleJson.h"
#include "web/ReadAccess.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// No inline script or style anywhere: the page's code is its one file.
constexpr const char* Policy = "default-src 'none'; script-src 'self'; style-src 'self'; "
                               "img-src 'self'; connect-src 'self'; base-uri 'none'; "
                               "form-action 'self'; frame-ancestors 'none'";

struct Header {
    const char* name;
    const char* value;
};
// Shared by secure() and the missing handler, so both kinds of answer carry the same set.
// X-Frame-Options repeats the policy's frame-ancestors for browsers that do not know that
// directive.
constexpr Header SecurityHeaders[] = {
    {"Content-Security-Policy", Policy}, {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},  {"X-Frame-Options", "DENY"},
    {"Cache-Control", "no-store"},
};

void secure(QHttpServerResponse& response) {
    for (const Header& h : SecurityHeaders)
        response.setHeader(h.name, h.value);
}

QByteArray jsonBody(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QHttpServerResponse
json(const QJsonObject& o,
     QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok) {
    return QHttpServerResponse("application/json", jsonBody(o), status);
}

QHttpServerResponse notFound() {
    return json({{QStringLiteral("error"), QStringLiteral("not found")}},
                QHttpServerResponder::StatusCode::NotFound);
}

// Only these, from the compiled-in resources: no path of a request reaches a folder.
struct Asset {
    // A route pattern, not just a literal path: ModulePage has an <arg> in it.
    const char* path;
    const char* resource;
    const char* type;
};
// Kept out of Assets because its handler takes the node as an extra argument, which the loop's
// lambda does not.
constexpr Asset ModulePage = {"/module/<arg>", ":/web/module.html", "text/html; charset=utf-8"};
constexpr Asset Assets[] = {
    {"/", ":/web/index.html", "text/html; charset=utf-8"},
    {"/login", ":/web/login.html", "text/html; charset=utf-8"},
    {"/login.js", ":/web/login.js", "text/javascript; charset=utf-8"},
    {"/app.css", ":/web/app.css", "text/css; charset=utf-8"},
    {"/common.js", ":/web/common.js", "text/javascript; charset=utf-8"},
    {"/app.js", ":/web/app.js", "text/javascript; charset=utf-8"},
    {"/alarms", ":/web/alarms.html", "text/html; charset=utf-8"},
    {"/alarms.js", ":/web/alarms.js", "text/javascript; charset=utf-8"},
    {"/module.css", ":/web/module.css", "text/css; charset=utf-8"},
    {"/module.js", ":/web/module.js", "text/javascript; charset=utf-8"},
    {"/dygraph.min.js", ":/web/dygraph.min.js", "text/javascript; charset=utf-8"},
    {"/dygraph.min.css", ":/web/dygraph.min.css", "text/css; charset=utf-8"},
    {"/favicon.svg", ":/web/favicon.svg", "image/svg+xml"},
};

// Read anew for each request; a resource missing from the build gives a 404 rather than an empty
// page.
QHttpServerResponse asset(const Asset& a) {
    QFile file(QString::fromLatin1(a.resource));
    if (!file.open(QIODevice::ReadOnly))
        return notFound();
    return QHttpServerResponse(a.type, file.readAll());
}

// Served without a login, so the login page can be drawn.
bool alwaysServed(const Asset& a) {
    // Whatever the login page loads must be listed here; otherwise, where reading needs a login,
    // its request is answered with a redirect to /login instead of the file.
    static const QByteArrayList open{"/login", "/login.js", "/app.css", "/common.js",
                                     "/favicon.svg"};
    return open.contains(QByteArray(a.path));
}

// Back to the page once logged in.
QHttpServerResponse toLogin(const QHttpServerRequest& request) {
    QHttpServerResponse r(QHttpServerResponder::StatusCode::Found);
    // Only the path is kept, not the query. Slashes are encoded too: /module/a becomes
    // /login?next=%2Fmodule%2Fa.
    r.setHeader("Location", "/login?next=" + QUrl::toPercentEncoding(request.url().path()));
    return r;
}

} // namespace

// The WebSocket server runs in non-secure mode even with TLS on, because the guard's sockets
// already deliver decrypted text.
WebConsole::WebConsole(FleetView& fleet, PeerGuard::Limits limits, QObject* parent)
    : QObject(parent), fleet_(fleet), auth_(new ConsoleAuth(this)),
      guard_(new PeerGuard(limits, this)), http_(std::make_unique<QHttpServer>()),
      sockets_(std::make_unique<QWebSocketServer>(QStringLiteral("zavd"),
                                                  QWebSocketServer::NonSecureMode)),
      live_(std::make_unique<LiveStream>(fleet)),
      history_(
          std::make_unique<HistoryApi>(fleet, secure, [this](const QHttpServerRequest& request) {
              return auth_->refuseRead(request);
          })) {
    fleet_.onTransition(
        [this](const QString& node, const AlarmTransition& t) { transitions_.add(node, t); });
    addRoutes();
    connect(auth_, &ConsoleAuth::logLine, this, &WebConsole::logLine);
    connect(auth_, &ConsoleAuth::sessionEnded, live_.get(), &LiveStream::endSession);
    connect(guard_, &PeerGuard::upgradeRequested, this,
            [this](QTcpSocket* socket, const QByteArray& header) {
                // Judged before the handshake. The HTTP server never sees this request, so the
                // refusal is written to the socket by hand; disconnectFromHost() sends what is
                // still buffered before it closes.
                if (!auth_->mayRead(header)) {
                    socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n"
                                  "Connection: close\r\n\r\n");
                    socket->disconnectFromHost();
                    return;
                }
                sockets_->handleConnection(socket);
                // The handshake is read on the socket's next news; what came is there already.
                QTimer::singleShot(0, socket, [socket] { emit socket->readyRead(); });
            });
    connect(sockets_.get(), &QWebSocketServer::newConnection, this, [this] {
        // Drains the queue, so that no connection is left waiting for another signal.
        while (sockets_->hasPendingConnections()) {
            std::unique_ptr<QWebSocket> socket(sockets_->nextPendingConnection());
            // The server is the socket's parent and would delete it as well; without a parent the
            // unique_ptr is the sole owner.
            socket->setParent(nullptr);
            // The check at the upgrade looked at the right to read, not at the path, so other
            // paths are turned away here.
            if (socket->requestUrl().path() != QLatin1String("/api/v1/live")) {
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
                // release() comes first so that the unique_ptr does not delete the socket at the
                // end of this pass; deleteLater() leaves that to the event loop.
                socket.release()->deleteLater();
                continue;
            }
            // The session may have ended since the upgrade was let through.
            const auto session = auth_->readerSession(socket->request().rawHeader("Cookie"));
            if (!session) {
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
                socket.release()->deleteLater();
                continue;
            }
            // The session goes along so that sessionEnded, connected to endSession above, can be
            // matched to this stream.
            live_->add(std::move(socket), *session);
        }
    });
}

// The fleet is only borrowed and may outlive the console. Its callback captures this, so an empty
// one replaces it before the members go.
WebConsole::~WebConsole() {
    fleet_.onTransition({});
}

void WebConsole::setClock(std::function<qint64()> nowMs) {
    auth_->setClock(std::move(nowMs));
}

// Call before start(): the guard applies the configuration only to connections that arrive
// afterwards. The cookie setting changes together with the transport.
void WebConsole::setTls(const TlsFiles& tls) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(tls.chain);
    config.setPrivateKey(tls.key);
    // Clients are not asked for a certificate of their own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    guard_->setTls(config);
    auth_->setSecureCookie(true);
}

void WebConsole::setUsers(const QHash<QString, QByteArray>& hashes) {
    auth_->setUsers(hashes);
}

void WebConsole::addRoutes() {
    using Method = QHttpServerRequest::Method;
    for (const Asset& a : Assets)
        http_->route(QString::fromLatin1(a.path), Method::Get,
                     [this, a](const QHttpServerRequest& request) {
                         // alwaysServed comes first: a refused /login would otherwise redirect to
                         // itself without end. For pages the refusal's own response is dropped in
                         // favour of the redirect, while the API routes return it.
                         if (!alwaysServed(a) && auth_->refuseRead(request))
                             return toLogin(request);
                         return asset(a);
                     });
    // One page for every node: its script reads the node from the path.
    http_->route(QString::fromLatin1(ModulePage.path), Method::Get,
                 [this](const QString&, const QHttpServerRequest& request) {
                     if (auth_->refuseRead(request))
                         return toLogin(request);
                     return asset(ModulePage);
                 });
    history_->addRoutes(*http_);
    http_->route(QStringLiteral("/api/v1/session"), Method::Get,
                 [this](const QHttpServerRequest& request) { return auth_->session(request); });
    http_->route(QStringLiteral("/api/v1/modules"), Method::Get,
                 [this](const QHttpServerRequest& request) {
                     // The response type can only be moved, and the optional's content is not
                     // moved by itself on return, hence the explicit std::move.
                     if (auto refused = auth_->refuseRead(request))
                         return std::move(*refused);
                     QJsonArray modules;
                     webjson::Summary summary;
                     // One pass fills both, so the summary counts exactly the modules listed
                     // beside it.
                     fleet_.forEach([&](const ModuleView& view) {
                         modules.append(webjson::module(view));
                         summary.add(view);
                     });
                     return json({{QStringLiteral("summary"), summary.json()},
                                  {QStringLiteral("modules"), modules}});
                 });
    http_->route(QStringLiteral("/api/v1/modules/<arg>"), Method::Get,
                 [this](const QString& node, const QHttpServerRequest& request) {
                     if (auto refused = auth_->refuseRead(request))
                         return std::move(*refused);
                     // An unknown node gets the same JSON 404 as a missing resource.
                     const std::optional<ModuleView> view = fleet_.find(node);
                     return view ? json(webjson::module(*view)) : notFound();
                 });
    http_->route(QStringLiteral("/api/v1/alarms"), Method::Get,
                 [this](const QHttpServerRequest& request) {
                     if (auto refused = auth_->refuseRead(request))
                         return std::move(*refused);
                     return json({{QStringLiteral("alarms"), webjson::fleetAlarms(fleet_)},
                                  {QStringLiteral("transitions"), transitions_.json()}});
                 });
    addActions();
    // Covers what the route lambdas return, so a new route of that kind needs no header code of
    // its own.
    http_->afterRequest([](QHttpServerResponse&& response) {
        secure(response);
        return std::move(response);
    });
    // Writes straight to the responder and returns no response for afterRequest to work on, so it
    // sets the security headers itself. The order is fixed: status line, headers, then body.
    http_->setMissingHandler([](const QHttpServerRequest&, QHttpServerResponder&& responder) {
        responder.writeStatusLine(QHttpServerResponder::StatusCode::NotFound);
        const QByteArray body = jsonBody({{QStringLiteral("error"), QStringLiteral("not found")}});
        responder.writeHeader("Content-Type", "application/json");
        responder.writeHeader("Content-Length", QByteArray::number(body.size()));
        for (const Header& h : SecurityHeaders)
            responder.writeHeader(h.name, h.value);
        responder.writeBody(body);
    });
}

// The routes that change something, all POST. Login alone skips refusePost, since it must be
// reachable without a session; a new action should begin with that check as the others do.
void WebConsole::addActions() {
    using Method = QHttpServerRequest::Method;
    http_->route(QStringLiteral("/api/v1/login"), Method::Post,
                 [this](const QHttpServerRequest& request) { return auth_->login(request); });
    http_->route(QStringLiteral("/api/v1/logout"), Method::Post,
                 [this](const QHttpServerRequest& request) {
                     if (auto refused = auth_->refusePost(request))
                         return std::move(*refused);
                     return auth_->logout(request);
                 });
    http_->route(QStringLiteral("/api/v1/alarms/ack"), Method::Post,
                 [this](const QHttpServerRequest& request) {
                     if (auto refused = auth_->refusePost(request))
                         return std::move(*refused);
                     return json({{QStringLiteral("acknowledged"), fleet_.acknowledgeAll()}});
                 });
    http_->route(
        QStringLiteral("/api/v1/alarms/<arg>/ack"), Method::Post,
        [this](const QString& id, const QHttpServerRequest& request) {
            if (auto refused = auth_->refusePost(request))
                return std::move(*refused);
            // A page may send the id's colon encoded.
            const auto alarm = webjson::parseAlarmId(QUrl::fromPercentEncoding(id.toUtf8()));
            // A malformed id and an alarm the fleet does not acknowledge give the same 404. The ||
            // keeps acknowledge() from running on an id that did not parse.
            if (!alarm || !fleet_.acknowledge(alarm->first, alarm->second))
                return json({{QStringLiteral("error"), QStringLiteral("no such alarm waiting")}},
                            QHttpServerResponder::StatusCode::NotFound);
            return json({{QStringLiteral("acknowledged"), 1}});
        });
}

// On failure the reason is left in error_ and the HTTP server stays unbound.
bool WebConsole::start(const QString& listen) {
    QString problem;
    const auto address = publish::parseListenAddress(listen, &problem);
    if (!address) {
        error_ = QStringLiteral("web console: listen: ") + problem;
        return false;
    }
    // Set before listening, so the first request already meets the right rule. publicRead_ is read
    // only here in this code path, so it must be set before start().
    auth_->setReadNeedsLogin(readNeedsLogin(address->host, publicRead_));
    if (!guard_->listen(QHostAddress(address->host), address->port)) {
        error_ = QStringLiteral("web console: cannot listen on %1: %2")
                     .arg(listen, guard_->errorString());
        return false;
    }
    // bind() expects a server that is already listening, so it follows listen().
    http_->bind(guard_);
    return true;
}

// The port actually bound, which matters when the system picks it; zero while the guard is not
// listening.
quint16 WebConsole::port() const {
    return guard_->serverPort();
}

int WebConsole::liveClients() const {
    return live_->clientCount();
}

int WebConsole::liveHeldModules() const {
    return live_->heldModules();
}
