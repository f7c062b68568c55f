#pragma once

#include "alarms/AlarmTypes.h"
#include "alarms/BalloonQueue.h"

#include <QList>
#include <functional>
#include <optional>
#include <vector>

// The states a raised condition goes through until it is cleared and acknowledged,
// the log lines and balloons of each step, and the reminders while nobody answers.
class AlarmLifecycle {
public:
    static constexpr std::size_t HistoryLength = 200;
    using TransitionHandler = std::function<void(const AlarmTransition&)>;

    AlarmLifecycle(int reminderMinutes, BalloonQueue& balloons, TransitionHandler onTransition);

    // `severity` where not the condition's own; `since` where the condition began before
    // now (invalid: now).
    void raise(Condition condition, quint8 channel, const QString& description, qint64 nowMs,
               const QDateTime& nowWall, std::optional<Severity> severity = std::nullopt,
               const QDateTime& since = {});
    // `unwatched`: cleared because the settings no longer watch it, which its line says.
    void clear(Condition condition, quint8 channel, const QDateTime& nowWall,
               bool unwatched = false);
    void remind(qint64 nowMs);
    // The next reminder of each waiting condition counts from now in the new rhythm.
    void setReminderMinutes(int reminderMinutes, qint64 nowMs);

    bool acknowledge(quint64 id, const QDateTime& nowWall);
    int acknowledgeAll(const QDateTime& nowWall);

    // Active or cleared-unacknowledged, newest first.
    QList<AlarmEntry> entries() const;
    // The last transitions, oldest first: HistoryLength of them unless told otherwise.
    QList<AlarmTransition> transitions() const;
    // How many transitions() keeps; 0 keeps none (a face that never shows them: two
    // hundred lines a module add up in a fleet).
    void keepTransitions(std::size_t count);
    std::size_t transitionsKept() const { return historyLength_; }
    // Red or amber while a condition is active and unacknowledged; Cleared while only
    // cleared ones wait; none otherwise.
    Badge badge() const;
    int clearedUnacknowledgedCount() const;
    // Whether the condition is active (a relay flapping, say).
    bool isActive(Condition condition) const;
    int activeCount() const;

private:
    struct Held {
        AlarmEntry entry;
        qint64 nextReminderMs = -1; // -1: no reminders
    };

    bool acknowledgeHeld(std::vector<Held>::iterator it, const QDateTime& nowWall);
    void record(AlarmTransition::Kind kind, const AlarmEntry& entry, const QDateTime& when,
                const QString& logLine);

    qint64 reminderMs_;
    BalloonQueue& balloons_;
    TransitionHandler onTransition_;
    std::vector<Held> held_;         // in raise order
    QList<AlarmTransition> history_; // allocates nothing while empty
    std::size_t historyLength_ = HistoryLength;
    quint64 nextId_ = 1;
};
