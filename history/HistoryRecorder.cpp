#include "history/HistoryRecorder.h"

#include "history/HistorySample.h"
#include "history/Retention.h"

HistoryRecorder::HistoryRecorder(Setup setup, Clock clock, HistoryStore::FailureReport report)
    : setup_(std::move(setup)), clock_(std::move(clock)),
      store_(setup_.folder, setup_.moduleIndex, setup_.zone, std::move(report)) {
    checkDay();
}

void HistoryRecorder::take(const Snapshot& snapshot) {
    checkDay();
    if (snapshot.moduleIndex != setup_.moduleIndex)
        return;
    ring_.append(sampleOf(snapshot));
    store_.append(snapshot);
}

void HistoryRecorder::checkDay() {
    const QDate today = clock_().toTimeZone(setup_.zone).date();
    if (!today.isValid() || today == prunedDay_)
        return;
    prunedDay_ = today;
    history::pruneDayFiles(setup_.folder, setup_.moduleIndex, today, setup_.keepDays);
}
