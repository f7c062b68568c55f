/*
 * Copies a module's state, the link status and the link's running counts field by field into one
 * Snapshot, leaving its inputs unchanged.
 */
#include "link/LinkSnapshot.h"

#include "core/LocalClock.h"
#include "core/ModuleState.h"

#include <QDateTime>

Snapshot makeSnapshot(const ModuleState& state, Snapshot::Link link, const LinkCounts& counts) {
    Snapshot s;
    s.time = localclock::now();
    s.link = link;
    s.moduleIndex = state.ModuleIndex;
    s.moduleIP = state.ModuleIP;
    s.alias = state.ModuleAlias;
    s.sensorOption = state.SensorOption;
    s.deviceValue = state.ChannelValue;
    s.sensorStatus = state.SensorStatus;
    // Opposite senses on the wire: relay 1 (warning) is on at 0, relay 2 (alarm) at 1.
    s.warningRelay = state.LastRelay1State == 0;
    // A value other than the one compared reads as off: states 0 and 0 give a warning without an
    // alarm, 1 and 1 an alarm alone.
    s.alarmRelay = state.LastRelay2State == 1;
    s.devWarnThreshold = state.DevWarnThreshold;
    s.devAlarmThreshold = state.DevAlarmThreshold;
    s.cycles = counts.cycles;
    s.socketErrors = counts.socketErrors;
    s.stalls = counts.stalls;
    s.reconnects = counts.reconnects;
    return s;
}
