#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// What the alarm engine watches and what it hands to its owner.

enum class Condition : quint8 {
    WarningRelay,
    AlarmRelay,
    SensorFault, // per channel in use
    Unreachable,
    WarningRelayImplausible,
    AlarmRelayImplausible,
    WarningRelayFlapping,
    AlarmRelayFlapping,
    MonitoringPaused, // a dialog has held the link too long
};

// Lower ranks first: a burst of balloons never hides the worst behind the rest.
enum class Severity : quint8 {
    AlarmRelay,
    Unreachable,
    SensorFault,
    WarningRelay,
    Implausible,
};

constexpr Severity severityOf(Condition c) {
    switch (c) {
    case Condition::AlarmRelay:
    case Condition::AlarmRelayFlapping:
        return Severity::AlarmRelay;
    case Condition::Unreachable:
    case Condition::MonitoringPaused: // nothing is watched meanwhile
        return Severity::Unreachable;
    case Condition::SensorFault:
        return Severity::SensorFault;
    case Condition::WarningRelay:
    case Condition::WarningRelayFlapping:
        return Severity::WarningRelay;
    case Condition::WarningRelayImplausible:
    case Condition::AlarmRelayImplausible:
        break;
    }
    return Severity::Implausible;
}

// A condition in the normal state has no entry at all.
enum class AlarmState : quint8 {
    ActiveUnacknowledged,
    ActiveAcknowledged,
    ClearedUnacknowledged,
};

// One condition as the owner lists it.
struct AlarmEntry {
    quint64 id = 0; // new at every raise, so a stale acknowledgement misses a later raise
    Condition condition = Condition::WarningRelay;
    quint8 channel = 0; // 1..3 for a sensor fault, 0 otherwise
    QString description;
    // The condition's own, unless its direction changes it (an implausible relay that
    // failed to trip is as bad as the alarm itself).
    Severity severity = Severity::WarningRelay;
    QDateTime since; // raised at; for "unreachable" the last moment the module answered
    AlarmState state = AlarmState::ActiveUnacknowledged;
    QDateTime acknowledgedAt; // invalid until acknowledged
    QDateTime clearedAt;      // invalid while active

    bool active() const { return state != AlarmState::ClearedUnacknowledged; }
};

struct AlarmTransition {
    enum class Kind : quint8 { Raised, Cleared, Acknowledged };
    Kind kind = Kind::Raised;
    quint64 id = 0;
    Condition condition = Condition::WarningRelay;
    quint8 channel = 0;
    QDateTime time;
    QString logLine; // the event-log line, as written
    Severity severity = Severity::WarningRelay;
};

// Red and amber while a condition waits for someone; Cleared (outlined) while only
// cleared ones wait, so what came and went overnight still shows in the morning.
enum class Badge : quint8 { None, Cleared, Amber, Red };

// Red while unacknowledged, as the badge counts it.
constexpr bool isRedSeverity(Severity s) {
    return s <= Severity::SensorFault;
}

enum class BalloonIcon : quint8 { Information, Warning, Critical };
