#include "publish/metrics/MetricsExposer.h"

#include "publish/ListenAddress.h"
#include "publish/metrics/ScrapeHandler.h"

#include <CivetServer.h>
#include <civetweb.h>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace publish {

namespace {

constexpr const char* MetricsPath = "/metrics";

// The first thing the web server had to say on this thread since start() cleared it:
// why a bind failed, when it did ("Failed to setup server ports" only follows). Kept off
// stderr, one message at most.
thread_local std::string firstServerMessage;

int keepMessage(const mg_connection* /*connection*/, const char* message) {
    if (firstServerMessage.empty() && message != nullptr)
        firstServerMessage = message;
    return 1;
}

// A handler also answers below its path (/metrics/x, /metricsx) and any method: only
// GET and HEAD of the path itself get through.
int onlyMetrics(mg_connection* connection) {
    const mg_request_info* request = mg_get_request_info(connection);
    if (request->local_uri == nullptr || std::strcmp(request->local_uri, MetricsPath) != 0) {
        mg_send_http_error(connection, 404, "Not found\n");
        return 404;
    }
    if (std::strcmp(request->request_method, "GET") != 0 &&
        std::strcmp(request->request_method, "HEAD") != 0) {
        mg_send_http_error(connection, 405, "Only GET\n");
        return 405;
    }
    return 0;
}

const CivetCallbacks& serverCallbacks() {
    static const CivetCallbacks callbacks = [] {
        CivetCallbacks c;
        c.begin_request = onlyMetrics;
        c.log_message = keepMessage;
        return c;
    }();
    return callbacks;
}

} // namespace

MetricsExposer::MetricsExposer(std::shared_ptr<MetricsRegistry> registry)
    : registry_(std::move(registry)) {}

MetricsExposer::~MetricsExposer() = default;

bool MetricsExposer::start(const MetricsSettings& settings) {
    stop();
    error_ = validate(settings);
    if (!error_.isEmpty())
        return false;
    QString unused;
    const ListenAddress address = *parseListenAddress(settings.listen, &unused);
    std::vector<std::string> options{
        "listening_ports",
        address.text().toStdString(),
        // A connection holds a thread from its accept until its request has come, and
        // the server has no say at the accept: the header deadline bounds how long one
        // may hold it, enough threads that a few dozen silent or trickling clients leave
        // the scrapers some, and none is kept after its answer. Threads and queue stay
        // within the descriptors the service sets aside for the process itself (64).
        "num_threads",
        "32",
        "connection_queue",
        "8",
        "request_timeout_ms",
        std::to_string(settings.requestTimeoutMs),
        "enable_keep_alive",
        "no",
        "max_request_size",
        "16384",
    };
    firstServerMessage.clear();
    handler_ = std::make_unique<ScrapeHandler>(registry_);
    try {
        server_ = std::make_unique<CivetServer>(options, &serverCallbacks());
    } catch (const std::exception& e) {
        const std::string why = firstServerMessage.empty() ? e.what() : firstServerMessage;
        error_ = QStringLiteral("Prometheus: cannot listen on %1: %2")
                     .arg(address.text(), QString::fromStdString(why).trimmed());
        handler_.reset();
        return false;
    }
    server_->addHandler(MetricsPath, handler_.get());
    return true;
}

void MetricsExposer::stop() {
    server_.reset();
    handler_.reset();
}

quint16 MetricsExposer::port() const {
    if (!server_)
        return 0;
    const std::vector<int> ports = server_->getListeningPorts();
    return ports.empty() ? 0 : quint16(ports.front());
}

} // namespace publish
