#pragma once

#include "publish/metrics/MetricsRegistry.h"
#include "publish/metrics/MetricsSettings.h"

#include <QString>
#include <QtGlobal>
#include <memory>

class CivetServer;

namespace publish {

class ScrapeHandler;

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
    // The handler outlives the server that calls it.
    std::unique_ptr<ScrapeHandler> handler_;
    std::unique_ptr<CivetServer> server_;
    QString error_;
};

} // namespace publish
