#pragma once

#include <CivetServer.h>
#include <memory>
#include <prometheus/counter.h>
#include <prometheus/registry.h>
#include <prometheus/summary.h>
#include <string>

namespace publish {

class MetricsRegistry;

// GET and HEAD of the exposition: the registry's series after the handler's own
// (scrapes, bytes, latencies), gzip where the client takes it. HEAD sends the headers a
// GET would and no body, and is not counted as a scrape.
class ScrapeHandler final : public CivetHandler {
public:
    explicit ScrapeHandler(std::shared_ptr<MetricsRegistry> registry);

    bool handleGet(CivetServer* server, mg_connection* connection) override;
    bool handleHead(CivetServer* server, mg_connection* connection) override;

private:
    // The bytes of the body as sent; the headers go out with them.
    std::size_t respond(mg_connection* connection, bool withBody) const;
    std::string exposition() const;

    std::shared_ptr<MetricsRegistry> registry_;
    prometheus::Registry own_;
    prometheus::Counter& bytesTransferred_;
    prometheus::Counter& scrapes_;
    prometheus::Summary& latencies_;
};

} // namespace publish
