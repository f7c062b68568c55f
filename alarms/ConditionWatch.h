#pragma once

#include "alarms/AlarmSettings.h"
#include "alarms/AlarmTypes.h"
#include "alarms/Debounce.h"
#include "core/Snapshot.h"

#include <QDateTime>
#include <QList>
#include <array>
#include <optional>
#include <vector>

// Decides from the snapshots, and from time passing without them, when a condition
// becomes true or stops being true. Knows nothing of acknowledgements.
class ConditionWatch {
public:
    struct Change {
        Condition condition;
        quint8 channel; // 1..3 for a sensor fault, 0 otherwise
        bool raised;
        QString description;    // for a raise
        bool unwatched = false; // a clear because the settings no longer watch it
        std::optional<Severity> severity = std::nullopt; // for a raise, not the condition's own
        QDateTime since = {};                            // for a raise, where not now
    };

    // The link should be running from `startMs` on: no completed cycle within the
    // configured time from then is already "unreachable".
    ConditionWatch(const AlarmSettings& settings, qint64 startMs, const QDateTime& startWall);

    QList<Change> take(const Snapshot& snapshot, qint64 nowMs, const QDateTime& nowWall);
    QList<Change> tick(qint64 nowMs);
    // Other settings from now on, every state kept: clears only what they no longer
    // watch, and raises "unreachable" where the silence is already past the new limit.
    QList<Change> changeSettings(const AlarmSettings& settings, qint64 nowMs);

private:
    void watchRelays(const Snapshot& s, qint64 nowMs, QList<Change>& out);
    void watchSensors(const Snapshot& s, QList<Change>& out);
    void watchPlausibility(const Snapshot& s, QList<Change>& out);
    void watchReachability(qint64 nowMs, QList<Change>& out);
    void watchFlapping(int relay, qint64 nowMs, QList<Change>& out);
    void watchPause(qint64 nowMs, QList<Change>& out);
    // The raise of an implausible relay with its values, none while plausible.
    std::optional<Change> implausible(const Snapshot& s, int relay) const;

    AlarmSettings settings_;
    bool warningRelay_ = false;
    bool alarmRelay_ = false;
    std::array<Debounce, 3> sensor_;
    std::array<Debounce, 2> implausible_; // warning relay, alarm relay
    // Unreachable: counted from the last completed cycle, the start or the end of a pause.
    qint64 reachedMs_;
    QDateTime reachedWall_;
    bool paused_ = false;
    bool unreachable_ = false;
    // Each relay's switches within the flapping window, oldest first.
    // Oldest first; a vector keeps the room it needed and allocates none while empty.
    std::array<std::vector<qint64>, 2> switches_;
    std::array<bool, 2> flapping_{};
    qint64 pausedMs_ = 0;
    bool pauseRaised_ = false;
};
