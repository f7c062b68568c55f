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
        return Severity::AlarmRelay;
    case Condition::Unreachable:
        return Severity::Unreachable;
    case Condition::SensorFault:
        return Severity::SensorFault;
    case Condition::WarningRelay:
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
    QDateTime since; // raised at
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
};

enum class Badge : quint8 { None, Amber, Red };
