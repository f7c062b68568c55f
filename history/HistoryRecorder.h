#pragma once

#include "core/Snapshot.h"
#include "history/FolderRetention.h"
#include "history/HistoryRing.h"
#include "history/HistoryStore.h"
#include "history/LocalTimeCache.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <optional>

// The history of one module: each snapshot goes into the ring (where it keeps one) and
// the day file, and day files past the retention are deleted at start and at the first
// moment seen on each new local day. Snapshots of another module index are not taken.
class HistoryRecorder : public SnapshotSink {
public:
    using Clock = std::function<QDateTime()>;
    static constexpr int DefaultKeepDays = 90;

    struct Setup {
        QString folder; // the program's: GenericDataLocation + "/ZAV/history"
        quint8 moduleIndex = 1;
        int keepDays = DefaultKeepDays; // 0 keeps every file
        QTimeZone zone = QTimeZone::systemTimeZone();
        QString namePrefix = {}; // before each file name; empty for the desktop's own names
        // The folder's, shared by the stores writing into it (a service's): it deletes
        // on its own thread and hears of each file made. Without one the recorder
        // deletes itself, at once.
        history::FolderRetention* retention = nullptr;
        // The most the ring holds; 0 keeps none (the service: nothing there reads it).
        qsizetype ringLimit = HistoryRing::DayCapacity;
        // After files went for the retention (deleted by the recorder itself): how many.
        std::function<void(int files, int keepDays)> expired = {};
    };

    HistoryRecorder(Setup setup, Clock clock, HistoryStore::FailureReport report);

    void take(const Snapshot& snapshot) override;

    // Runs the retention when the clock shows a new local day; take() calls it, and
    // the program's timer may too, for midnights that pass without snapshots.
    void checkDay();

    // Off: the ring goes on (the trend stays live), the day files are left alone.
    void setRecording(bool on) { recording_ = on; }
    bool recording() const { return recording_; }
    // A new retention applies at once.
    void setKeepDays(int days);
    int keepDays() const { return keepDays_; }

    // Null when it keeps none.
    const HistoryRing* ring() const { return ring_ ? &*ring_ : nullptr; }
    const HistoryStore& store() const { return store_; }

private:
    const Setup setup_;
    int keepDays_;
    bool recording_ = true;
    const Clock clock_;
    HistoryStore store_;
    std::optional<HistoryRing> ring_;
    history::LocalTimeCache days_;
    QDate prunedDay_;
};
