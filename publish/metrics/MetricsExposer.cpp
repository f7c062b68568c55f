#include "publish/metrics/MetricsExposer.h"

#include "publish/ListenAddress.h"
#include "publish/metrics/HeaderDeadline.h"
#include "publish/metrics/ScrapeHandler.h"

#include <QHostAddress>
#include <QtEndian>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <microhttpd.h>
#include <string>
#include <utility>
#ifndef _WIN32
#include <netinet/in.h>
#endif

namespace publish {

// What the server calls outlives it: the daemon is stopped first.
struct MetricsServer {
    MetricsServer(std::shared_ptr<MetricsRegistry> registry, std::chrono::milliseconds limit)
        : handler(std::move(registry)), deadline(limit) {}
    ~MetricsServer() {
        if (daemon != nullptr)
            MHD_stop_daemon(daemon);
    }
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    ScrapeHandler handler;
    HeaderDeadline deadline;
    MHD_Daemon* daemon = nullptr;
};

namespace {

constexpr const char* MetricsPath = "/metrics";
// What a request may bring with it, headers and all.
constexpr std::size_t RequestMemory = std::size_t{32} * 1024;

// The first thing the web server had to say on this thread since start() cleared it:
// why a bind failed, when it did. Kept off stderr, one message at most.
thread_local std::string firstServerMessage;

void keepMessage(void* /*context*/, const char* format, va_list arguments) {
    if (!firstServerMessage.empty())
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    firstServerMessage = text;
}

void trackConnection(void* context, MHD_Connection* connection, void** /*socketContext*/,
                     MHD_ConnectionNotificationCode code) {
    HeaderDeadline& deadline = static_cast<MetricsServer*>(context)->deadline;
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (info != nullptr)
            deadline.opened(connection, HeaderDeadline::Socket(info->connect_fd));
    } else {
        deadline.closed(connection);
    }
}

// The answers the endpoint gives, all closing the connection as they go: a scraper opens
// one per scrape, and none lingers between them.
MHD_Result send(MHD_Connection* connection, unsigned status, MHD_Response* response) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result sendError(MHD_Connection* connection, unsigned status, const char* reason,
                     const char* detail) {
    const std::string body = "Error " + std::to_string(status) + ": " + reason + '\n' + detail;
    MHD_Response* response = MHD_create_response_from_buffer(
        body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL,
                            "no-cache, no-store, must-revalidate, private, max-age=0");
    MHD_add_response_header(response, MHD_HTTP_HEADER_EXPIRES, "0");
    MHD_add_response_header(response, MHD_HTTP_HEADER_PRAGMA, "no-cache");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    return send(connection, status, response);
}

// Only GET and HEAD of the path itself (a query aside) get the exposition. A request
// with a body is answered before it is read; the connection then closes unread.
MHD_Result answer(void* context, MHD_Connection* connection, const char* url, const char* method,
                  const char* /*version*/, const char* /*upload*/, std::size_t* /*uploadSize*/,
                  void** /*requestContext*/) {
    MetricsServer& endpoint = *static_cast<MetricsServer*>(context);
    endpoint.deadline.requested(connection);
    if (std::strcmp(url, MetricsPath) != 0)
        return sendError(connection, MHD_HTTP_NOT_FOUND, "Not Found", "Not found\n");
    const bool get = std::strcmp(method, MHD_HTTP_METHOD_GET) == 0;
    if (!get && std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
        return sendError(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Method Not Allowed",
                         "Only GET\n");
    const char* encodings =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING);
    // HEAD gets the headers a GET would; the server leaves the body out itself.
    ScrapeHandler::Answer scrape =
        get ? endpoint.handler.get(encodings) : endpoint.handler.head(encodings);
    MHD_Response* response = MHD_create_response_from_buffer(scrape.body.size(), scrape.body.data(),
                                                             MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, ScrapeHandler::ContentType);
    if (scrape.gzipped)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
    return send(connection, MHD_HTTP_OK, response);
}

} // namespace

MetricsExposer::MetricsExposer(std::shared_ptr<MetricsRegistry> registry)
    : registry_(std::move(registry)) {}

MetricsExposer::~MetricsExposer() {
    stop();
}

bool MetricsExposer::start(const MetricsSettings& settings) {
    stop();
    error_ = validate(settings);
    if (!error_.isEmpty())
        return false;
    QString unused;
    const ListenAddress address = *parseListenAddress(settings.listen, &unused);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = qToBigEndian(address.port);
    bound.sin_addr.s_addr = qToBigEndian(QHostAddress(address.host).toIPv4Address());
    // The server's time-out counts idle seconds; the header deadline counts from the
    // accept, to the millisecond.
    const std::chrono::milliseconds limit(settings.requestTimeoutMs);
    const auto idleSeconds = unsigned((settings.requestTimeoutMs + 999) / 1000);
    auto server = std::make_unique<MetricsServer>(registry_, limit);
    firstServerMessage.clear();
    // One polling thread for every connection: a slow client holds a descriptor, no
    // thread. No Date header: the answers stay as they were.
    const unsigned flags =
        MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ERROR_LOG | MHD_USE_SUPPRESS_DATE_NO_CLOCK;
    server->daemon = MHD_start_daemon(
        flags, address.port, nullptr, nullptr, answer, server.get(),
        // First, or what comes before it goes to stderr.
        MHD_OPTION_EXTERNAL_LOGGER, keepMessage, nullptr, MHD_OPTION_SOCK_ADDR, &bound,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, unsigned(MetricsConnectionsPerPeer),
        MHD_OPTION_CONNECTION_LIMIT, unsigned(MetricsMaxConnections), MHD_OPTION_CONNECTION_TIMEOUT,
        idleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, RequestMemory,
        MHD_OPTION_NOTIFY_CONNECTION, trackConnection, server.get(), MHD_OPTION_END);
    if (server->daemon == nullptr) {
        const std::string why = firstServerMessage.empty() ? std::string("the server did not start")
                                                           : firstServerMessage;
        error_ = QStringLiteral("Prometheus: cannot listen on %1: %2")
                     .arg(address.text(), QString::fromStdString(why).trimmed());
        return false;
    }
    server_ = std::move(server);
    return true;
}

void MetricsExposer::stop() {
    server_.reset();
}

quint16 MetricsExposer::port() const {
    if (!server_)
        return 0;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(server_->daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info == nullptr ? 0 : info->port;
}

} // namespace publish
