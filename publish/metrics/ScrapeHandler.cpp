/*
 * Builds the answer to a metrics scrape: the text of all series, gzipped where the client and the
 * build allow it. get() and head() both go through answer(), which takes the text from
 * exposition() and swaps in the packed body only when packing worked. Only get() then updates the
 * three metrics in own_, and exposition() puts those in front of the registry's series.
 */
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

#ifdef ZAV_METRICS_GZIP
bool acceptsGzip(const char* accepted) {
    return accepted != nullptr && std::strstr(accepted, "gzip") != nullptr;
}

// Empty when zlib fails: the body then goes out as it is.
std::string gzipped(const std::string& text) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // zlib wrapper.
    constexpr int GzipWindow = 16 + MAX_WBITS;
    constexpr int MemoryLevel = 9;
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GzipWindow, MemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound() gives the worst-case size for one pass, so the single deflate() call below
    // has room to finish.
    std::string out(deflateBound(&stream, uLong(text.size())), '\0');
    // zlib's interface takes a non-const input pointer; it does not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Cuts the worst-case buffer down to the bytes written; the zero padding would otherwise go
    // out behind the gzip data.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Anything but Z_STREAM_END means a truncated stream, which no client could unpack.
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

ScrapeHandler::Answer ScrapeHandler::get(const char* acceptEncoding) {
    const auto start = std::chrono::steady_clock::now();
    Answer sent = answer(acceptEncoding);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    // Counted after the answer is built, so a scrape shows the totals up to the GET before it, not
    // itself. The size is that of the body as sent, after gzip.
    bytesTransferred_.Increment(double(sent.body.size()));
    latencies_.Observe(double(took.count()));
    scrapes_.Increment();
    return sent;
}

ScrapeHandler::Answer ScrapeHandler::head(const char* acceptEncoding) const {
    return answer(acceptEncoding);
}

std::string ScrapeHandler::exposition() const {
    std::vector<prometheus::MetricFamily> families = own_.Collect();
    std::vector<prometheus::MetricFamily> series = registry_->Collect();
    families.insert(families.end(), std::make_move_iterator(series.begin()),
                    std::make_move_iterator(series.end()));
    return prometheus::TextSerializer().Serialize(families);
}

ScrapeHandler::Answer ScrapeHandler::answer([[maybe_unused]] const char* acceptEncoding) const {
    Answer out{exposition()};
#ifdef ZAV_METRICS_GZIP
    if (acceptsGzip(acceptEncoding)) {
        std::string packed = gzipped(out.body);
        // The flag changes only together with the body, so it cannot announce gzip over plain
        // text.
        if (!packed.empty()) {
            out.body = std::move(packed);
            out.gzipped = true;
        }
    }
#endif
    return out;
}

} // namespace publish
