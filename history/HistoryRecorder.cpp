/*
 * Passes each snapshot of one module to the ring and, while recording is on, to the store, and
 * deletes day files past the retention. take() and setKeepDays() both go through checkDay(), which
 * prunes once for each new local day, remembered in prunedDay_.
 */
#include "history/HistoryRecorder.h"

#include "history/HistoryFiles.h"
#include "history/HistorySample.h"
#include "history/Retention.h"

#include <QDir>
#include <QFile>

namespace {
// Retention for names with a prefix: the store's own names after it, nothing else.
void prunePrefixed(const QString& folder, const QString& prefix, quint8 moduleIndex, QDate today,
                   int keepDays) {
    if (keepDays <= 0 || !today.isValid())
        return;
    // With keepDays 1 on 10 March the limit is 9 March: that file stays, the one of 8 March goes.
    const QDate oldestKept = today.addDays(-keepDays);
    const QDir dir(folder);
    const QStringList names = dir.entryList({prefix + QStringLiteral("ZAV*.csv")},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const auto file =
            history::parseDayFileName(QStringView(name).sliced(prefix.size()), moduleIndex);
        if (file && file->day < oldestKept)
            QFile::remove(dir.filePath(name));
    }
}
} // namespace

HistoryRecorder::HistoryRecorder(Setup setup, Clock clock, HistoryStore::FailureReport report)
    : setup_(std::move(setup)), keepDays_(setup_.keepDays), clock_(std::move(clock)),
      store_(setup_.folder, setup_.moduleIndex, setup_.zone, std::move(report)),
      days_(setup_.zone) {
    // Must come before the first append, as the store builds its path from the prefix.
    store_.setNamePrefix(setup_.namePrefix);
    checkDay();
}

void HistoryRecorder::take(const Snapshot& snapshot) {
    // Comes before the index test, so another module's snapshots also drive the retention.
    checkDay();
    if (snapshot.moduleIndex != setup_.moduleIndex)
        return;
    const HistorySample sample = sampleOf(snapshot);
    ring_.append(sample);
    if (recording_)
        store_.append(snapshot, sample.msecs);
}

void HistoryRecorder::setKeepDays(int days) {
    if (days == keepDays_)
        return;
    keepDays_ = days;
    // Without this, checkDay() would return early on a day already pruned.
    prunedDay_ = {};
    checkDay();
}

void HistoryRecorder::checkDay() {
    const QDateTime now = clock_();
    if (!now.isValid())
        return;
    const QDate today = days_.date(now.toMSecsSinceEpoch());
    if (!today.isValid() || today == prunedDay_)
        return;
    // Set before the deletion, so a file that can't be removed is tried again on the next day, not
    // with each snapshot.
    prunedDay_ = today;
    if (setup_.namePrefix.isEmpty())
        history::pruneDayFiles(setup_.folder, setup_.moduleIndex, today, keepDays_);
    else
        prunePrefixed(setup_.folder, setup_.namePrefix, setup_.moduleIndex, today, keepDays_);
}
