#pragma once

#include "core/Snapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace publish {

// ISO 8601 with the UTC offset written out ("2024-03-31T03:00:05+02:00"), so a reader
// can tell a stale retained value from a live one without knowing our time zone.
QString isoTime(const QDateTime& time);

// "on" for the PTC code 800, "off" for 300, "unknown" for anything else.
const char* ptcState(qint16 code);

// The retained state of one module: the snapshot's time, sensor option, each channel in
// use (device value; Celsius for PT100, the PTC state for PTC; status digit and fault),
// both relays, both thresholds, reachability and the link's counters. Without a live
// cycle the module's values are null, and so is the option until a cycle ever completed.
QByteArray stateJson(const Snapshot& snapshot);

} // namespace publish
