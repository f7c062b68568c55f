#include "publish/metrics/ScrapeHandler.h"

#include "publish/metrics/MetricsRegistry.h"

#include <chrono>
#include <cstring>
#include <prometheus/text_serializer.h>
#include <utility>
#include <vector>
#ifdef ZAV_METRICS_GZIP
#include <zlib.h>
#endif

namespace publish {

namespace {

// The text format's own media type: scrapers pick their parser by it.
constexpr const char* ContentType = "text/plain; version=0.0.4; charset=utf-8";

#ifdef ZAV_METRICS_GZIP
bool acceptsGzip(const mg_connection* connection) {
    const char* accepted = mg_get_header(connection, "Accept-Encoding");
    return accepted != nullptr && std::strstr(accepted, "gzip") != nullptr;
}

// Empty when zlib fails: the body then goes out as it is.
std::string gzipped(const std::string& text) {
    z_stream stream{};
    constexpr int GzipWindow = 16 + MAX_WBITS;
    constexpr int MemoryLevel = 9;
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GzipWindow, MemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&stream, uLong(text.size())), '\0');
    // zlib's interface takes a non-const input pointer; it does not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}
#endif

} // namespace

ScrapeHandler::ScrapeHandler(std::shared_ptr<MetricsRegistry> registry)
    : registry_(std::move(registry)),
      bytesTransferred_(prometheus::BuildCounter()
                            .Name("exposer_transferred_bytes_total")
                            .Help("Transferred bytes to metrics services")
                            .Register(own_)
                            .Add({})),
      scrapes_(prometheus::BuildCounter()
                   .Name("exposer_scrapes_total")
                   .Help("Number of times metrics were scraped")
                   .Register(own_)
                   .Add({})),
      latencies_(
          prometheus::BuildSummary()
              .Name("exposer_request_latencies")
              .Help("Latencies of serving scrape requests, in microseconds")
              .Register(own_)
              .Add({}, prometheus::Summary::Quantiles{{0.5, 0.05}, {0.9, 0.01}, {0.99, 0.001}})) {}

bool ScrapeHandler::handleGet(CivetServer* /*server*/, mg_connection* connection) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t sent = respond(connection, true);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    bytesTransferred_.Increment(double(sent));
    latencies_.Observe(double(took.count()));
    scrapes_.Increment();
    return true;
}

bool ScrapeHandler::handleHead(CivetServer* /*server*/, mg_connection* connection) {
    respond(connection, false);
    return true;
}

std::string ScrapeHandler::exposition() const {
    std::vector<prometheus::MetricFamily> families = own_.Collect();
    std::vector<prometheus::MetricFamily> series = registry_->Collect();
    families.insert(families.end(), std::make_move_iterator(series.begin()),
                    std::make_move_iterator(series.end()));
    return prometheus::TextSerializer().Serialize(families);
}

std::size_t ScrapeHandler::respond(mg_connection* connection, bool withBody) const {
    std::string body = exposition();
    const char* encoding = "";
#ifdef ZAV_METRICS_GZIP
    if (acceptsGzip(connection)) {
        std::string packed = gzipped(body);
        if (!packed.empty()) {
            body = std::move(packed);
            encoding = "Content-Encoding: gzip\r\n";
        }
    }
#endif
    mg_printf(connection, "HTTP/1.1 200 OK\r\nContent-Type: %s\r\n%sContent-Length: %lu\r\n\r\n",
              ContentType, encoding, static_cast<unsigned long>(body.size()));
    if (withBody)
        mg_write(connection, body.data(), body.size());
    return body.size();
}

} // namespace publish
