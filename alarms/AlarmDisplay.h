#pragma once

#include "alarms/AlarmTypes.h"

#include <QString>

// How a person sees an alarm, whatever shows it: the words for its state, the colour
// it deserves, the tray tip's count.
namespace alarmdisplay {

inline QString stateText(AlarmState state) {
    switch (state) {
    case AlarmState::ActiveUnacknowledged:
        return QStringLiteral("Active, not acknowledged");
    case AlarmState::ActiveAcknowledged:
        return QStringLiteral("Active, acknowledged");
    case AlarmState::ClearedUnacknowledged:
        return QStringLiteral("Cleared, not acknowledged");
    }
    return {};
}

// Red and amber only for what still asks for someone, as the tray badge does; an
// acknowledged or cleared alarm steps back.
enum class Tone : quint8 { Red, Amber, Muted };

constexpr Tone toneOf(Condition condition, AlarmState state) {
    if (state != AlarmState::ActiveUnacknowledged)
        return Tone::Muted;
    return severityOf(condition) <= Severity::SensorFault ? Tone::Red : Tone::Amber;
}

} // namespace alarmdisplay
