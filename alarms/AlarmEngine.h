#pragma once

#include "alarms/AlarmClock.h"
#include "alarms/AlarmLifecycle.h"
#include "alarms/AlarmSettings.h"
#include "alarms/BalloonQueue.h"
#include "alarms/ConditionWatch.h"
#include "core/Snapshot.h"

// The alarms of one module: takes its snapshots, is ticked by its owner (every 500 ms
// or so) so that time passes without them, and reports each transition through the
// handler (the owner writes its log line) and each balloon through the queue (the
// owner's tick shows what `balloons().next()` gives). Nothing is kept across a restart:
// what is still true is raised again. Other settings keep every condition as it is.
class AlarmEngine final : public SnapshotSink {
public:
    // The link should be running from construction on; the clock outlives the engine.
    AlarmEngine(const AlarmSettings& settings, const AlarmClock& clock,
                AlarmLifecycle::TransitionHandler onTransition = {});

    void take(const Snapshot& snapshot) override;
    void tick();
    // Takes other settings: every condition keeps its state, since-time and
    // acknowledgement; only what they change is raised or cleared.
    void changeSettings(const AlarmSettings& settings);

    bool acknowledge(quint64 id) { return lifecycle_.acknowledge(id, clock_.now()); }
    int acknowledgeAll() { return lifecycle_.acknowledgeAll(clock_.now()); }

    QList<AlarmEntry> entries() const { return lifecycle_.entries(); }
    QList<AlarmTransition> transitions() const { return lifecycle_.transitions(); }
    void keepTransitions(std::size_t count) { lifecycle_.keepTransitions(count); }
    std::size_t transitionsKept() const { return lifecycle_.transitionsKept(); }
    Badge badge() const { return lifecycle_.badge(); }
    int activeCount() const { return lifecycle_.activeCount(); }
    int clearedUnacknowledgedCount() const { return lifecycle_.clearedUnacknowledgedCount(); }
    // While a relay flaps, its switch notices are left to the flapping report.
    bool relayFlapping(bool alarmRelay) const {
        return lifecycle_.isActive(alarmRelay ? Condition::AlarmRelayFlapping
                                              : Condition::WarningRelayFlapping);
    }

    // Drained by the owner's tick: `balloons().next(clock.elapsedMs())`. The owner may
    // queue its own notices here too, so the spacing holds for all of them.
    BalloonQueue& balloons() { return balloons_; }

    const AlarmSettings& settings() const { return settings_; }

private:
    void apply(const QList<ConditionWatch::Change>& changes, qint64 ms, const QDateTime& wall);

    AlarmSettings settings_;
    const AlarmClock& clock_;
    BalloonQueue balloons_;
    AlarmLifecycle lifecycle_;
    ConditionWatch watch_;
};
