#include "history/HistoryRecorder.h"

#include "history/HistoryFiles.h"
#include "history/HistorySample.h"
#include "history/Retention.h"

HistoryRecorder::HistoryRecorder(Setup setup, Clock clock, HistoryStore::FailureReport report)
    : setup_(std::move(setup)), keepDays_(setup_.keepDays), clock_(std::move(clock)),
      store_(setup_.folder, setup_.moduleIndex, setup_.zone, std::move(report)),
      days_(setup_.zone) {
    store_.setNamePrefix(setup_.namePrefix);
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
    prunedDay_ = today;
    history::pruneDayFiles(setup_.folder, setup_.moduleIndex, today, keepDays_, setup_.namePrefix);
}
