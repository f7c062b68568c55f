/*
 * Passes each snapshot to the shared registry under one name, and removes that name's record when
 * the name changes or the feed is destroyed.
 */
#include "publish/metrics/MetricsFeed.h"

#include <utility>

namespace publish {

MetricsFeed::MetricsFeed(std::shared_ptr<MetricsRegistry> registry, QString nodeName)
    : registry_(std::move(registry)), nodeName_(std::move(nodeName)) {}

MetricsFeed::~MetricsFeed() {
    if (!published_.isEmpty())
        registry_->remove(published_);
}

void MetricsFeed::take(const Snapshot& snapshot) {
    const QString name = nodeName_.isEmpty()
                             ? QStringLiteral("zav") + QString::number(snapshot.moduleIndex)
                             : nodeName_;
    // Without a node name the label follows moduleIndex: going from 1 to 2 removes zav1 before
    // zav2 is added.
    if (name != published_ && !published_.isEmpty())
        registry_->remove(published_);
    published_ = name;
    registry_->take(name, snapshot);
}

} // namespace publish
