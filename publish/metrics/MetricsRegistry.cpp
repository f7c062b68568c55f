/*
 * Keeps one record per module in a vector sorted by name and builds the metric families from it at
 * each scrape, all under one mutex.
 */
#include "publish/metrics/MetricsRegistry.h"

#include <algorithm>

namespace publish {

void MetricsRegistry::take(const QString& module, const Snapshot& snapshot) {
    const std::lock_guard lock(mutex_);
    auto at =
        std::lower_bound(modules_.begin(), modules_.end(), module,
                         [](const ModuleRecord& r, const QString& m) { return r.module < m; });
    // lower_bound stops at the first name not below module, so inserting there keeps the order the
    // next search depends on.
    if (at == modules_.end() || at->module != module)
        at = modules_.insert(at, ModuleRecord{module, {}, {}});
    at->latest = snapshot;
    // After a link failure lastSample still holds the time of the last good cycle, although latest
    // is already replaced.
    if (snapshot.link == Snapshot::Link::Ok)
        at->lastSample = snapshot.time;
}

void MetricsRegistry::remove(const QString& module) {
    const std::lock_guard lock(mutex_);
    std::erase_if(modules_, [&](const ModuleRecord& r) { return r.module == module; });
}

std::vector<prometheus::MetricFamily> MetricsRegistry::Collect() const {
    const std::lock_guard lock(mutex_);
    return metricFamilies(modules_);
}

} // namespace publish
