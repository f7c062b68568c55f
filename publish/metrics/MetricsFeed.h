#pragma once

#include "core/Snapshot.h"
#include "publish/metrics/MetricsRegistry.h"

#include <QString>
#include <memory>

namespace publish {

// One module's snapshots into a shared registry, under its node name: the `module`
// label, "zav" and the module index when no name is given. Its series leave the
// registry with it.
class MetricsFeed final : public SnapshotSink {
public:
    MetricsFeed(std::shared_ptr<MetricsRegistry> registry, QString nodeName = {});
    ~MetricsFeed() override;
    MetricsFeed(const MetricsFeed&) = delete;
    MetricsFeed& operator=(const MetricsFeed&) = delete;

    void take(const Snapshot& snapshot) override;

private:
    std::shared_ptr<MetricsRegistry> registry_;
    QString nodeName_;
    QString published_; // the name its series carry, once it has any
};

} // namespace publish
