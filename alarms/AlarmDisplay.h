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

// Red and amber for what is active, strong while it asks for someone and a lighter tint
// once acknowledged; grey only for what has cleared.
enum class Tone : quint8 { Red, Amber, LightRed, LightAmber, Muted };

constexpr Tone toneOf(Severity severity, AlarmState state) {
    const bool red = isRedSeverity(severity);
    switch (state) {
    case AlarmState::ActiveUnacknowledged:
        return red ? Tone::Red : Tone::Amber;
    case AlarmState::ActiveAcknowledged:
        return red ? Tone::LightRed : Tone::LightAmber;
    case AlarmState::ClearedUnacknowledged:
        break;
    }
    return Tone::Muted;
}

// The list's order: the most severe first, then the newest, so a red fault is never
// below amber rows.
inline bool listedBefore(const AlarmEntry& a, const AlarmEntry& b) {
    if (a.active() != b.active())
        return a.active();
    if (a.severity != b.severity)
        return a.severity < b.severity;
    return a.since > b.since;
}

} // namespace alarmdisplay
