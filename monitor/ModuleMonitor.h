#pragma once

#include "alarms/AlarmClock.h"
#include "alarms/AlarmEngine.h"
#include "core/Snapshot.h"
#include "history/HistoryRecorder.h"
#include "monitor/SnapshotFeed.h"
#include "publish/mqtt/MqttEvents.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What watches one module, whichever face runs it (the desktop, the service): its
// snapshot feed, and once started its history, its alarms and its publishers, which
// take each snapshot in that order. Each alarm transition becomes its event-log line
// and the notice the publishers take. No toolkit: a face adds only what is its own
// (windows, tray, journal, timers) and tells the feed what its link tells it.
class ModuleMonitor final : private SnapshotSink {
public:
    struct Hooks {
        // A line the history could not write, and writing resumed with the time lost.
        HistoryStore::FailureReport historyFailed;
        // An alarm transition's event-log line, before the publishers have its notice.
        std::function<void(const QString& line, AlarmTransition::Kind kind)> alarmLine;
        // Each alarm transition whole, after its line and its notices.
        std::function<void(const AlarmTransition& transition)> transition;
        // After each snapshot all have taken, and after each alarm transition.
        std::function<void()> changed;
    };

    // The feed alone, as soon as the link is there: the link's state and counts
    // outlive the monitor.
    ModuleMonitor(const ModuleState& state, const LinkCounts& counts);
    ~ModuleMonitor() override;
    ModuleMonitor(const ModuleMonitor&) = delete;
    ModuleMonitor& operator=(const ModuleMonitor&) = delete;

    // History, alarms and publishers join the feed, after the sinks it has. The alarm
    // settings are asked for once the recorder has started, so the lines of reading
    // them follow the recorder's own. The clock outlives the monitor.
    void start(const AlarmClock& clock, const HistoryRecorder::Setup& setup, Hooks hooks,
               const std::function<AlarmSettings()>& alarmSettings);
    // They leave the feed and go, the publishers' places with them.
    void stop();

    SnapshotFeed& feed() { return feed_; }

    // A publisher takes every snapshot after the history and the alarms, and, where
    // `alarm` is given, every alarm transition's notice. Not owned: it outlives the
    // monitor or is never fed again.
    void addPublisher(SnapshotSink& sink,
                      std::function<void(const publish::AlarmNotice&)> alarm = {});

    // Time passes for the alarms without snapshots; every 500 ms.
    void tick();
    // The next balloon that is due, if any.
    std::optional<BalloonQueue::Balloon> nextBalloon() {
        return alarms_->balloons().take(clock_->elapsedMs());
    }
    // The alarms take other settings; every condition keeps its state.
    void changeAlarmSettings(const AlarmSettings& settings) { alarms_->changeSettings(settings); }

    // The latest snapshot the feed gave out; a default one before the first.
    const Snapshot& last() const { return feed_.last(); }
    HistoryRecorder& history() { return *history_; }
    const HistoryRecorder& history() const { return *history_; }
    AlarmEngine& alarms() { return *alarms_; }
    const AlarmEngine& alarms() const { return *alarms_; }
    // Between start() and stop().
    bool alarmsStarted() const { return alarms_ != nullptr; }

    // An alarm transition as the publishers take it.
    static publish::AlarmNotice noticeOf(const AlarmTransition& transition);

private:
    struct Publisher {
        SnapshotSink* sink;
        std::function<void(const publish::AlarmNotice&)> alarm;
    };

    void take(const Snapshot& snapshot) override;
    void onTransition(const AlarmTransition& transition);

    SnapshotFeed feed_;
    const AlarmClock* clock_ = nullptr;
    Hooks hooks_;
    std::unique_ptr<HistoryRecorder> history_;
    std::unique_ptr<AlarmEngine> alarms_;
    std::vector<Publisher> publishers_;
};
