#pragma once

#include "publish/metrics/MetricsRegistry.h"
#include "publish/metrics/MetricsSettings.h"

#include <QString>
#include <QtGlobal>
#include <memory>

namespace publish {

// The web server and what it calls, in one build's library.
struct MetricsServer;

// Connections the endpoint holds at once, from one peer and from all: more from a peer
// are closed at their accept, more in all wait in the listen queue. Each is a descriptor
// of the process's budget.
inline constexpr int MetricsConnectionsPerPeer = 4;
inline constexpr int MetricsMaxConnections = 32;
// The server's own descriptors beside its connections: the listening socket, its poll
// set and its wake-up channel.
inline constexpr int MetricsServerDescriptors = 4;

// The scrape endpoint: GET and HEAD of /metrics on the configured address, nothing else.
// It serves the registry it is given; several modules share it through their feeds.
class MetricsExposer {
public:
    explicit MetricsExposer(std::shared_ptr<MetricsRegistry> registry);
    ~MetricsExposer();
    MetricsExposer(const MetricsExposer&) = delete;
    MetricsExposer& operator=(const MetricsExposer&) = delete;

    // False with error() when the settings are wrong or the address cannot be bound;
    // the exposer is off then.
    bool start(const MetricsSettings& settings);
    void stop();

    bool isRunning() const { return server_ != nullptr; }
    quint16 port() const;
    QString error() const { return error_; }

private:
    std::shared_ptr<MetricsRegistry> registry_;
    std::unique_ptr<MetricsServer> server_;
    QString error_;
};

} // namespace publish
