/*
 * Joins the watch, which turns snapshots and passing time into changes, to the lifecycle, which
 * holds the alarms and fills the balloon queue. take and tick both fetch changes, apply them and
 * then remind; changeSettings does the same without reminding.
 */
#include "alarms/AlarmEngine.h"

AlarmEngine::AlarmEngine(const AlarmSettings& settings, const AlarmClock& clock,
                         AlarmLifecycle::TransitionHandler onTransition)
    : settings_(settings), clock_(clock),
      lifecycle_(settings.reminderMinutes, balloons_, std::move(onTransition)),
      watch_(settings, clock.elapsedMs(), clock.now()) {}

void AlarmEngine::take(const Snapshot& snapshot) {
    const qint64 ms = clock_.elapsedMs();
    const QDateTime wall = clock_.now();
    // One reading of the clock serves the watch and the lifecycle. Reminders come after the
    // changes, so a condition this snapshot clears is not repeated once more.
    apply(watch_.take(snapshot, ms, wall), ms, wall);
    lifecycle_.remind(ms);
}

// Most ticks change nothing: the wall time, costly to read, is read only for a change.
void AlarmEngine::tick() {
    const qint64 ms = clock_.elapsedMs();
    const QList<ConditionWatch::Change> changes = watch_.tick(ms);
    if (!changes.isEmpty())
        apply(changes, ms, clock_.now());
    lifecycle_.remind(ms);
}

void AlarmEngine::changeSettings(const AlarmSettings& settings) {
    const qint64 ms = clock_.elapsedMs();
    settings_ = settings;
    // Set before the changes are applied, so a condition the new settings raise already gets the
    // new reminder interval.
    lifecycle_.setReminderMinutes(settings.reminderMinutes, ms);
    const QList<ConditionWatch::Change> changes = watch_.changeSettings(settings, ms);
    if (!changes.isEmpty())
        apply(changes, ms, clock_.now());
}

void AlarmEngine::apply(const QList<ConditionWatch::Change>& changes, qint64 ms,
                        const QDateTime& wall) {
    for (const auto& c : changes) {
        if (c.raised)
            lifecycle_.raise(c.condition, c.channel, c.description, ms, wall, c.severity, c.since);
        else
            lifecycle_.clear(c.condition, c.channel, wall, c.unwatched);
    }
}
