#include "publish/metrics/MetricsExposer.h"

#include "publish/ListenAddress.h"

#include <CivetServer.h>
#include <civetweb.h>
#include <cstring>
#include <exception>
#include <prometheus/exposer.h>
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

// The exposer's handler also answers below its path (/metrics/x, /metricsx) and any
// method: only GET and HEAD of the path itself get through.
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
        // A few idle or slow clients must not hold every thread while Prometheus scrapes.
        "num_threads",
        "8",
        "request_timeout_ms",
        std::to_string(settings.requestTimeoutMs),
        "enable_keep_alive",
        "no",
        "max_request_size",
        "16384",
    };
    firstServerMessage.clear();
    try {
        exposer_ = std::make_unique<prometheus::Exposer>(std::move(options), &serverCallbacks());
    } catch (const std::exception& e) {
        const std::string why = firstServerMessage.empty() ? e.what() : firstServerMessage;
        error_ = QStringLiteral("Prometheus: cannot listen on %1: %2")
                     .arg(address.text(), QString::fromStdString(why).trimmed());
        return false;
    }
    exposer_->RegisterCollectable(registry_, MetricsPath);
    return true;
}

void MetricsExposer::stop() {
    exposer_.reset();
}

quint16 MetricsExposer::port() const {
    if (!exposer_)
        return 0;
    const std::vector<int> ports = exposer_->GetListeningPorts();
    return ports.empty() ? 0 : quint16(ports.front());
}

} // namespace publish
