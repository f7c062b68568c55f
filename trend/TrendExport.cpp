/*
 * Copies the history records of a time range into a CSV file. Each record the reader calls back
 * with is rebuilt as a Snapshot, the form the CSV writer takes, and written through a QSaveFile,
 * which puts the target in place only at commit. Leaving before that keeps a file already at the
 * path as it was.
 */
#include "trend/TrendExport.h"

#include "history/HistoryCsv.h"
#include "history/HistoryParse.h"

#include <QDateTime>
#include <QSaveFile>

namespace trend {
namespace {
Snapshot snapshotOf(const history::HistoryRecord& record, const TrendSources& sources) {
    const HistorySample& sample = record.sample;
    Snapshot snapshot;
    snapshot.time = QDateTime::fromMSecsSinceEpoch(sample.msecs, sources.zone);
    snapshot.link = sample.link;
    snapshot.moduleIndex = sources.moduleIndex;
    snapshot.moduleIP = history::fieldText(record.moduleIP);
    snapshot.alias = history::fieldText(record.alias);
    snapshot.sensorOption = sample.sensorOption;
    snapshot.deviceValue = sample.deviceValue;
    snapshot.sensorStatus = sample.sensorStatus;
    snapshot.warningRelay = sample.warningRelay;
    snapshot.alarmRelay = sample.alarmRelay;
    return snapshot;
}
} // namespace

TrendExportResult exportRange(const TrendSources& sources, qint64 fromMs, qint64 toMs,
                              const QString& path, const std::atomic_bool& cancel) {
    TrendExportResult result;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = file.errorString();
        return result;
    }
    file.write(QByteArray(history::HeaderLine) + '\n');
    const auto read = history::readHistoryRecords(
        queryFor(sources, fromMs, toMs),
        [&](const history::HistoryRecord& record) {
            file.write(history::csvLine(snapshotOf(record, sources), sources.zone));
            ++result.rows;
        },
        cancel);
    // Tested before the commit, so that part of a range cannot replace an earlier export; rows
    // keeps the count reached so far.
    if (read.cancelled) {
        result.cancelled = true;
        file.cancelWriting();
        return result;
    }
    // The writes above go unchecked because QSaveFile remembers a failed one and then refuses the
    // commit.
    if (!file.commit())
        result.error = file.errorString();
    return result;
}

} // namespace trend
