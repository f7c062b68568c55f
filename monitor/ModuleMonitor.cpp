/*
 * Passes each snapshot from the feed to the history, the alarm engine and the publishers, and each
 * alarm transition to the hooks and the publishers' alarm handlers. The recorder and the engine
 * exist only between start() and stop(), while the feed lives as long as the monitor.
 */
#include "monitor/ModuleMonitor.h"

#include "alarms/AlarmTexts.h"

ModuleMonitor::ModuleMonitor(const ModuleState& state, const LinkCounts& counts)
    : feed_(state, counts) {}

ModuleMonitor::~ModuleMonitor() {
    stop();
}

void ModuleMonitor::start(const AlarmClock& clock, const HistoryRecorder::Setup& setup, Hooks hooks,
                          const std::function<AlarmSettings()>& alarmSettings) {
    clock_ = &clock;
    // Stored before the recorder and the engine are made, since their callbacks read hooks_.
    hooks_ = std::move(hooks);
    // The recorder only needs the instant (every tick asks for the day): UTC spares it
    // the local-time look-up, which was most of an idle tick.
    history_ = std::make_unique<HistoryRecorder>(
        setup, [&clock] { return clock.nowUtc(); },
        [this](const QString& message) {
            if (hooks_.historyFailed)
                hooks_.historyFailed(message);
        });
    alarms_ = std::make_unique<AlarmEngine>(alarmSettings(), *clock_,
                                            [this](const AlarmTransition& t) { onTransition(t); });
    // Joins the feed last, because take() uses history_ and alarms_ without a check.
    feed_.addSink(*this);
}

// Leaves the feed first, so no snapshot can arrive once the engine and the recorder are gone. The
// hooks are emptied last, as callbacks of both still read them.
void ModuleMonitor::stop() {
    feed_.removeSink(*this);
    publishers_.clear();
    alarms_.reset();
    history_.reset();
    hooks_ = {};
}

void ModuleMonitor::addPublisher(SnapshotSink& sink,
                                 std::function<void(const publish::AlarmNotice&)> alarm) {
    publishers_.push_back({&sink, std::move(alarm)});
}

// Transitions the engine reports from within its own take() reach the publishers' alarm handlers
// before those publishers get the snapshot itself.
void ModuleMonitor::take(const Snapshot& snapshot) {
    history_->take(snapshot);
    alarms_->take(snapshot);
    for (const Publisher& publisher : publishers_)
        publisher.sink->take(snapshot);
    if (hooks_.changed)
        hooks_.changed();
}

// Needs a started monitor, as alarms_ is null outside start() and stop().
void ModuleMonitor::tick() {
    alarms_->tick();
}

void ModuleMonitor::onTransition(const AlarmTransition& transition) {
    if (hooks_.alarmLine)
        hooks_.alarmLine(transition.logLine, transition.kind);
    bool noticed = false;
    publish::AlarmNotice notice;
    for (const Publisher& publisher : publishers_) {
        // A publisher added without an alarm handler takes snapshots only.
        if (!publisher.alarm)
            continue;
        // Built once, and only for a publisher that takes it.
        if (!noticed) {
            notice = noticeOf(transition);
            noticed = true;
        }
        publisher.alarm(notice);
    }
    if (hooks_.transition)
        hooks_.transition(transition);
    if (hooks_.changed)
        hooks_.changed();
}

publish::AlarmNotice ModuleMonitor::noticeOf(const AlarmTransition& transition) {
    publish::AlarmNotice notice;
    notice.kind = alarmtexts::conditionName(transition.condition);
    notice.text = transition.logLine;
    notice.time = transition.time;
    // The switch has no default, so a compiler that checks enum switches can point out a kind
    // added later.
    switch (transition.kind) {
    case AlarmTransition::Kind::Raised:
        notice.change = publish::AlarmNotice::Change::Raised;
        break;
    case AlarmTransition::Kind::Cleared:
        notice.change = publish::AlarmNotice::Change::Cleared;
        break;
    case AlarmTransition::Kind::Acknowledged:
        notice.change = publish::AlarmNotice::Change::Acknowledged;
        break;
    }
    return notice;
}
