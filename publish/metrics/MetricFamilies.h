#pragma once

#include "core/Snapshot.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <prometheus/metric_family.h>
#include <vector>

namespace publish {

// What the exposer knows of one module: the last snapshot of any kind, and when the
// last cycle completed.
struct ModuleRecord {
    QString module; // the value of the `module` label
    Snapshot latest;
    std::optional<QDateTime> lastSample;
};

// The metric families of every module, each family holding the series of all of them.
// Values come only from a completed cycle: after a link event the module's value series
// are left out and zav_module_up is 0, so nothing stale is scraped as live.
std::vector<prometheus::MetricFamily> metricFamilies(const std::vector<ModuleRecord>& modules);

} // namespace publish
