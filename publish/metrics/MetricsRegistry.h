#pragma once

#include "core/Snapshot.h"
#include "publish/metrics/MetricFamilies.h"

#include <QString>
#include <mutex>
#include <prometheus/collectable.h>
#include <vector>

namespace publish {

// The series of every module one exposer serves. Its server's thread collects while
// the program's thread takes snapshots, hence the lock. One record per module, replaced
// by each snapshot, so the series stay as many as the modules.
class MetricsRegistry final : public prometheus::Collectable {
public:
    void take(const QString& module, const Snapshot& snapshot);
    void remove(const QString& module);

    std::vector<prometheus::MetricFamily> Collect() const override;

private:
    mutable std::mutex mutex_;
    std::vector<ModuleRecord> modules_; // in the order of their names
};

} // namespace publish
