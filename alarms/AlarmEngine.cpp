#include "alarms/AlarmEngine.h"

AlarmEngine::AlarmEngine(const AlarmSettings& settings, const AlarmClock& clock,
                         AlarmLifecycle::TransitionHandler onTransition)
    : settings_(settings), clock_(clock),
      lifecycle_(settings.reminderMinutes, balloons_, std::move(onTransition)),
      watch_(settings, clock.elapsedMs(), clock.now()) {}

void AlarmEngine::take(const Snapshot& snapshot) {
    apply(watch_.take(snapshot, clock_.elapsedMs(), clock_.now()));
    lifecycle_.remind(clock_.elapsedMs());
}

void AlarmEngine::tick() {
    apply(watch_.tick(clock_.elapsedMs()));
    lifecycle_.remind(clock_.elapsedMs());
}

void AlarmEngine::apply(const QList<ConditionWatch::Change>& changes) {
    const qint64 ms = clock_.elapsedMs();
    const QDateTime wall = clock_.now();
    for (const auto& c : changes) {
        if (c.raised)
            lifecycle_.raise(c.condition, c.channel, c.description, ms, wall);
        else
            lifecycle_.clear(c.condition, c.channel, wall);
    }
}
