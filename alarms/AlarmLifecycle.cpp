/*
 * Holds conditions in held_ from their raise until they are both cleared and acknowledged, in
 * whichever order the two come. raise, clear and acknowledge move an entry between its states,
 * queue or discard its balloons and finish with record, which stores the transition and calls the
 * handler. remind repeats balloons by the steady milliseconds, while wall times go into entries
 * and transitions. Badge, counts and isActive are worked out from held_ on each call, so no second
 * state has to be kept in step.
 */
#include "alarms/AlarmLifecycle.h"

#include "alarms/AlarmTexts.h"

#include <algorithm>

namespace {
bool isRelay(Condition c) {
    return c == Condition::WarningRelay || c == Condition::AlarmRelay;
}

// The conditions worth repeating until someone answers.
bool isReminded(Condition c) {
    return c == Condition::AlarmRelay || c == Condition::SensorFault || c == Condition::Unreachable;
}

BalloonIcon raisedIcon(Severity s) {
    return isRedSeverity(s) ? BalloonIcon::Critical : BalloonIcon::Warning;
}

// While a relay flaps its own switches give no balloon: the flapping report stands for them.
std::optional<Condition> flappingOf(Condition c) {
    if (c == Condition::WarningRelay)
        return Condition::WarningRelayFlapping;
    if (c == Condition::AlarmRelay)
        return Condition::AlarmRelayFlapping;
    return std::nullopt;
}
} // namespace

AlarmLifecycle::AlarmLifecycle(int reminderMinutes, BalloonQueue& balloons,
                               TransitionHandler onTransition)
    : reminderMs_(qint64(reminderMinutes) * 60 * 1000), balloons_(balloons),
      onTransition_(std::move(onTransition)) {}

// Condition and channel together are the key, so two channels can hold the same fault side by
// side. Raising what is already active does nothing: the first description, severity and
// since-time stay, and an acknowledgement is not lost.
void AlarmLifecycle::raise(Condition condition, quint8 channel, const QString& description,
                           qint64 nowMs, const QDateTime& nowWall, std::optional<Severity> severity,
                           const QDateTime& since) {
    const auto same = [&](const Held& h) {
        return h.entry.condition == condition && h.entry.channel == channel;
    };
    const auto old = std::find_if(held_.begin(), held_.end(), same);
    if (old != held_.end()) {
        if (old->entry.active())
            return;
        // Raised again before anyone acknowledged the clear: one entry, as new.
        balloons_.discard(old->entry.id);
        held_.erase(old);
    }
    Held h;
    // A fresh id even when an older entry was replaced: an acknowledge that still carries the old
    // id finds nothing and cannot silence the new alarm.
    h.entry.id = nextId_++;
    h.entry.condition = condition;
    h.entry.channel = channel;
    h.entry.description = description;
    h.entry.severity = severity.value_or(severityOf(condition));
    // An earlier start shows only in the entry; the transition is stamped with nowWall and the
    // first reminder counts from nowMs.
    h.entry.since = since.isValid() ? since : nowWall;
    h.entry.state = AlarmState::ActiveUnacknowledged;
    if (reminderMs_ > 0 && isReminded(condition))
        h.nextReminderMs = nowMs + reminderMs_;
    held_.push_back(h);

    const QString line = alarmtexts::raisedLine(description);
    // The relays keep the notice the response handler already gives them.
    if (!isRelay(condition))
        balloons_.push(h.entry.severity, line, h.entry.id, raisedIcon(h.entry.severity));
    record(AlarmTransition::Kind::Raised, h.entry, nowWall, line);
}

void AlarmLifecycle::clear(Condition condition, quint8 channel, const QDateTime& nowWall,
                           bool unwatched) {
    // Only an active entry matches, so clearing twice, or clearing what was never raised, leaves
    // no line and no balloon.
    const auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) {
        return h.entry.condition == condition && h.entry.channel == channel && h.entry.active();
    });
    if (it == held_.end())
        return;
    AlarmEntry& e = it->entry;
    const QString line = unwatched ? alarmtexts::unwatchedLine(condition)
                                   : alarmtexts::clearedLine(condition, e.description);
    const std::optional<Condition> flapping = flappingOf(condition);
    if (!flapping || !isActive(*flapping))
        balloons_.push(e.severity, line, e.id, BalloonIcon::Information);
    // Copied because the erase below ends the life of e. The transition therefore carries the
    // entry as it was before the clear.
    const AlarmEntry before = e;
    if (e.state == AlarmState::ActiveAcknowledged) {
        held_.erase(it);
    } else {
        // Nobody has answered yet, so the entry stays in the list until acknowledged, but its
        // reminders stop.
        e.state = AlarmState::ClearedUnacknowledged;
        e.clearedAt = nowWall;
        it->nextReminderMs = -1;
    }
    record(AlarmTransition::Kind::Cleared, before, nowWall, line);
}

// With 15 minutes an alarm raised at 0 ms is due at 900,000. If the next tick comes only at
// 2,000,000, one balloon is pushed and the due time moves on to 2,700,000. The loop that moves it
// needs a reminderMs_ above 0; with reminders off, the waiting entries hold -1 and are skipped
// before it.
void AlarmLifecycle::remind(qint64 nowMs) {
    for (Held& h : held_) {
        if (h.entry.state != AlarmState::ActiveUnacknowledged || h.nextReminderMs < 0 ||
            nowMs < h.nextReminderMs)
            continue;
        balloons_.push(h.entry.severity,
                       alarmtexts::reminderBalloon(h.entry.condition, h.entry.description),
                       h.entry.id, raisedIcon(h.entry.severity));
        // Keep the rhythm of the raise; a late tick gives one reminder, not a burst.
        while (h.nextReminderMs <= nowMs)
            h.nextReminderMs += reminderMs_;
    }
}

// Time already waited is dropped: going from 60 to 15 minutes at minute 50 puts the next reminder
// at minute 65. An interval of 0 turns reminders off for the entries held now and for later
// raises.
void AlarmLifecycle::setReminderMinutes(int reminderMinutes, qint64 nowMs) {
    reminderMs_ = qint64(reminderMinutes) * 60 * 1000;
    for (Held& h : held_) {
        if (h.entry.state == AlarmState::ActiveUnacknowledged && isReminded(h.entry.condition))
            h.nextReminderMs = reminderMs_ > 0 ? nowMs + reminderMs_ : -1;
    }
}

// Takes a valid iterator into held_. Acknowledging a cleared entry erases it, so the caller must
// not use the iterator afterwards.
bool AlarmLifecycle::acknowledgeHeld(std::vector<Held>::iterator it, const QDateTime& nowWall) {
    AlarmEntry& e = it->entry;
    if (e.state == AlarmState::ActiveAcknowledged)
        return false;
    balloons_.discard(e.id);
    const QString line = alarmtexts::acknowledgedLine(e.description);
    if (e.state == AlarmState::ClearedUnacknowledged) {
        // record needs the entry after it has left the vector, hence the copy.
        const AlarmEntry before = e;
        held_.erase(it);
        record(AlarmTransition::Kind::Acknowledged, before, nowWall, line);
    } else {
        e.state = AlarmState::ActiveAcknowledged;
        e.acknowledgedAt = nowWall;
        it->nextReminderMs = -1;
        record(AlarmTransition::Kind::Acknowledged, e, nowWall, line);
    }
    return true;
}

// False both for an unknown id and for an entry acknowledged earlier.
bool AlarmLifecycle::acknowledge(quint64 id, const QDateTime& nowWall) {
    const auto it =
        std::find_if(held_.begin(), held_.end(), [id](const Held& h) { return h.entry.id == id; });
    return it != held_.end() && acknowledgeHeld(it, nowWall);
}

int AlarmLifecycle::acknowledgeAll(const QDateTime& nowWall) {
    int count = 0;
    // Walk by id: acknowledging a cleared entry removes it from the vector.
    std::vector<quint64> ids;
    for (const Held& h : held_)
        ids.push_back(h.entry.id);
    for (const quint64 id : ids)
        count += acknowledge(id, nowWall) ? 1 : 0;
    // Counts what changed: with one active, one cleared and one already acknowledged entry the
    // result is 2.
    return count;
}

QList<AlarmEntry> AlarmLifecycle::entries() const {
    QList<AlarmEntry> list;
    // held_ is in raise order, so walking it backwards gives the newest first.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it)
        list.append(it->entry);
    return list;
}

QList<AlarmTransition> AlarmLifecycle::transitions() const {
    return history_;
}

void AlarmLifecycle::keepTransitions(std::size_t count) {
    // Also applies to what is already stored: a smaller count drops the oldest at once. With 0 the
    // handler is still called, but nothing is kept.
    historyLength_ = count;
    while (std::size_t(history_.size()) > count)
        history_.removeFirst();
}

Badge AlarmLifecycle::badge() const {
    // Only what still asks for someone: active and not yet acknowledged.
    Badge badge = Badge::None;
    for (const Held& h : held_) {
        if (h.entry.state == AlarmState::ClearedUnacknowledged) {
            // The maximum relies on Badge being ordered None, Cleared, Amber: a cleared entry
            // found after an amber one must not lower the badge.
            badge = std::max(badge, Badge::Cleared);
            continue;
        }
        if (h.entry.state != AlarmState::ActiveUnacknowledged)
            continue;
        if (isRedSeverity(h.entry.severity))
            return Badge::Red;
        badge = Badge::Amber;
    }
    return badge;
}

int AlarmLifecycle::clearedUnacknowledgedCount() const {
    return int(std::count_if(held_.begin(), held_.end(), [](const Held& h) {
        return h.entry.state == AlarmState::ClearedUnacknowledged;
    }));
}

// True if one channel or more has it active; an acknowledged condition still counts.
bool AlarmLifecycle::isActive(Condition condition) const {
    return std::any_of(held_.begin(), held_.end(), [condition](const Held& h) {
        return h.entry.condition == condition && h.entry.active();
    });
}

int AlarmLifecycle::activeCount() const {
    return int(
        std::count_if(held_.begin(), held_.end(), [](const Held& h) { return h.entry.active(); }));
}

void AlarmLifecycle::record(AlarmTransition::Kind kind, const AlarmEntry& entry,
                            const QDateTime& when, const QString& logLine) {
    // The transition is a copy, and the callers have already updated held_, so the handler sees
    // the finished state.
    const AlarmTransition t{kind, entry.id, entry.condition, entry.channel,
                            when, logLine,  entry.severity};
    if (historyLength_ > 0) {
        history_.push_back(t);
        if (std::size_t(history_.size()) > historyLength_)
            history_.removeFirst();
    }
    if (onTransition_)
        onTransition_(t);
}
