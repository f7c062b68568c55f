#pragma once

#include <QString>

class EventLog;
struct ModuleState;

// The range check of the two thresholds in the unit of state.UnitCode; writes
// RangeResult and, when both are valid, WarnThreshold and AlarmThreshold.
// Runs under the trap "Zahlenberechnungs Sub".
void Zahlenberechnung(ModuleState& state, const EventLog& log, const QString& warningText,
                      const QString& alarmText);
