#include "trend/TrendExport.h"

#include "history/HistoryCsv.h"

#include <QDateTime>
#include <QSaveFile>

namespace trend {
namespace {
Snapshot snapshotOf(const HistorySample& sample, const TrendSources& sources,
                    const ExportModule& module) {
    Snapshot snapshot;
    snapshot.time = QDateTime::fromMSecsSinceEpoch(sample.msecs, sources.zone);
    snapshot.link = sample.link;
    snapshot.moduleIndex = sources.moduleIndex;
    snapshot.moduleIP = module.moduleIP;
    snapshot.alias = module.alias;
    snapshot.sensorOption = sample.sensorOption;
    snapshot.deviceValue = sample.deviceValue;
    snapshot.sensorStatus = sample.sensorStatus;
    snapshot.warningRelay = sample.warningRelay;
    snapshot.alarmRelay = sample.alarmRelay;
    return snapshot;
}
} // namespace

TrendExportResult exportRange(const TrendSources& sources, const ExportModule& module,
                              qint64 fromMs, qint64 toMs, const QString& path,
                              const std::atomic_bool& cancel) {
    TrendExportResult result;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = file.errorString();
        return result;
    }
    file.write(QByteArray(history::HeaderLine) + '\n');
    const auto read = history::readHistory(
        queryFor(sources, fromMs, toMs),
        [&](const HistorySample& sample) {
            file.write(history::csvLine(snapshotOf(sample, sources, module), sources.zone));
            ++result.rows;
        },
        cancel);
    if (read.cancelled) {
        result.cancelled = true;
        file.cancelWriting();
        return result;
    }
    if (!file.commit())
        result.error = file.errorString();
    return result;
}

} // namespace trend
