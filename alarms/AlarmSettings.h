#pragma once

#include "alarms/AlarmHysteresis.h"

#include <QString>
#include <functional>
#include <optional>

// Section [Alarms] of the settings store. Each value is checked on its own; a stored
// value out of range or unreadable falls back to its default with one event-log line.
struct AlarmSettings {
    int unreachableSeconds = 60;                                         // 10..3600
    int reminderMinutes = 15;                                            // 0..240, 0: no reminders
    bool plausibility = true;                                            // stored 1 on, 0 off
    double plausibilityMarginCelsius = hysteresis::DefaultMarginCelsius; // 0.5..20
    bool sound = false;                                                  // stored 1 on, 0 off

    // `stored(key)` gives the stored text, nothing when the key is absent (an absent
    // key takes its default silently).
    using Lookup = std::function<std::optional<QString>(const QString& key)>;
    using LogLine = std::function<void(const QString& line)>;
    static AlarmSettings fromStored(const Lookup& stored, const LogLine& log);

    // Reads the settings store of application "ZAV".
    static AlarmSettings read(const LogLine& log);
};
