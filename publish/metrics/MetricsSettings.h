#pragma once

#include <QString>

namespace publish {

// The scrape endpoint: one per process, shared by every module it publishes.
struct MetricsSettings {
    QString listen = QStringLiteral("127.0.0.1:9713");
    // How long a client may take from its connect to the end of its request (and, in
    // whole seconds, a stalled write may wait): a client that connects and says
    // nothing, or trickles, holds one of its peer's few connections until then. A
    // scraper sends its request at once.
    int requestTimeoutMs = 2000;
};

// Empty when the settings can be used, otherwise what is wrong with them.
QString validate(const MetricsSettings& settings);

} // namespace publish
