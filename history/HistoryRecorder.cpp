/*
 * Passes each snapshot of one module to an optional in-memory ring and to the day files, and
 * starts the retention once per local day. take() checks the day first, then converts the snapshot
 * once, so ring and file use the same instant. The clock alone decides the day for pruning, while
 * the store dates its files by the snapshot's time.
 */
#include "history/HistoryRecorder.h"

#include "history/HistoryFiles.h"
#include "history/HistorySample.h"
#include "history/Retention.h"

HistoryRecorder::HistoryRecorder(Setup setup, Clock clock, HistoryStore::FailureReport report)
    : setup_(std::move(setup)), keepDays_(setup_.keepDays), clock_(std::move(clock)),
      store_(setup_.folder, setup_.moduleIndex, setup_.zone, std::move(report)),
      days_(setup_.zone) {
    store_.setNamePrefix(setup_.namePrefix);
    // The callbacks keep this raw pointer and checkDay() uses it too, so the retention must live
    // as long as snapshots are taken.
    if (auto* retention = setup_.retention) {
        store_.setFileMade([retention](const QString& name) { retention->added(name); });
        store_.setDayFinished([retention](const QString& name) { retention->finished(name); });
    }
    if (setup_.ringLimit > 0)
        ring_.emplace(setup_.ringLimit);
    checkDay();
}

void HistoryRecorder::take(const Snapshot& snapshot) {
    checkDay();
    if (snapshot.moduleIndex != setup_.moduleIndex)
        return;
    const HistorySample sample = sampleOf(snapshot);
    if (ring_)
        ring_->append(sample);
    if (recording_)
        store_.append(snapshot, sample.msecs);
}

void HistoryRecorder::setKeepDays(int days) {
    if (days == keepDays_)
        return;
    keepDays_ = days;
    // A null date equals no valid day, so checkDay() prunes again even if today was done.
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
    // Noted before pruning: a file that could not be deleted waits for the next day or a changed
    // retention.
    prunedDay_ = today;
    if (setup_.retention)
        setup_.retention->prune(history::seriesName(setup_.namePrefix, setup_.moduleIndex), today,
                                keepDays_);
    else if (const int files = history::pruneDayFiles(setup_.folder, setup_.moduleIndex, today,
                                                      keepDays_, setup_.namePrefix);
             files > 0 && setup_.expired)
        setup_.expired(files, keepDays_);
}
