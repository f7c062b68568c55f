#include "core/Zahlenberechnung.h"

#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/Numbers.h"

namespace {
struct Bounds {
    qint16 lower = 0; // both exclusive
    qint16 upper = 0;
};

// An unknown unit keeps both bounds 0, so nothing can pass.
Bounds boundsFor(quint8 unitCode) {
    switch (unitCode) {
    case 0:
        return {-1, 251};
    case 1:
        return {34, 483};
    case 2:
        return {274, 524};
    default:
        return {};
    }
}

// The locale's numeric test and the leading value are separate readings; all three
// conditions are evaluated even when the first fails, so the leading value of any
// text can still raise.
bool inRange(const QString& text, const Bounds& bounds) {
    const bool numeric = num::isNumeric(text);
    const bool aboveLower = num::leadingValue(text) > double(bounds.lower);
    const bool belowUpper = num::leadingValue(text) < double(bounds.upper);
    return numeric && aboveLower && belowUpper;
}
} // namespace

void Zahlenberechnung(ModuleState& state, const EventLog& log, const QString& warningText,
                      const QString& alarmText) {
    log.trap(QStringLiteral("Zahlenberechnungs Sub"), [&] {
        state.RangeResult = 0;
        const Bounds bounds = boundsFor(state.UnitCode);
        const bool warningValid = inRange(warningText, bounds);
        const bool alarmValid = inRange(alarmText, bounds);

        if (warningValid && alarmValid) {
            state.RangeResult = 1;
            state.WarnThreshold = num::toInt16(num::leadingValue(warningText));
            state.AlarmThreshold = num::toInt16(num::leadingValue(alarmText));
        } else if (warningValid) {
            state.RangeResult = 2;
        } else if (alarmValid) {
            state.RangeResult = 3;
        } else {
            state.RangeResult = 4;
        }
    });
}
