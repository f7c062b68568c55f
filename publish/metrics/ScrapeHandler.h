#pragma once

#include <memory>
#include <prometheus/counter.h>
#include <prometheus/registry.h>
#include <prometheus/summary.h>
#include <string>

namespace publish {

class MetricsRegistry;

// The exposition a scrape gets: the registry's series after the handler's own (scrapes,
// bytes, latencies), gzip where the client takes it. The web server around it only
// routes and sends.
class ScrapeHandler {
public:
    // The text format's own media type: scrapers pick their parser by it.
    static constexpr const char* ContentType = "text/plain; version=0.0.4; charset=utf-8";

    struct Answer {
        std::string body;
        bool gzipped = false;
    };

    explicit ScrapeHandler(std::shared_ptr<MetricsRegistry> registry);

    // acceptEncoding is the request's Accept-Encoding, null when it has none. A GET is
    // counted as a scrape; a HEAD gets the same answer, whose body is not sent, and is not.
    Answer get(const char* acceptEncoding);
    Answer head(const char* acceptEncoding) const;

private:
    Answer answer(const char* acceptEncoding) const;
    std::string exposition() const;

    std::shared_ptr<MetricsRegistry> registry_;
    prometheus::Registry own_;
    prometheus::Counter& bytesTransferred_;
    prometheus::Counter& scrapes_;
    prometheus::Summary& latencies_;
};

} // namespace publish
