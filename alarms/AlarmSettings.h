#pragma once

#include "alarms/AlarmHysteresis.h"

#include <QString>
#include <functional>
#include <optional>

// Section [Alarms] of the settings store. Each value is checked on its own; a stored
// value out of range or unreadable falls back to its default with one event-log line.
struct AlarmSettings {
    // Ranges: 10..3600 s; 0..240 min (0: no reminders); 0.5..20 degrees Celsius.
    // The two switches are stored as 1 on, 0 off.
    int unreachableSeconds = 60;
    int reminderMinutes = 15;
    bool plausibility = true;
    double plausibilityMarginCelsius = hysteresis::DefaultMarginCelsius;
    bool sound = false;

    // `stored(key)` gives the stored text, nothing when the key is absent (an absent
    // key takes its default silently).
    using Lookup = std::function<std::optional<QString>(const QString& key)>;
    using LogLine = std::function<void(const QString& line)>;
    static AlarmSettings fromStored(const Lookup& stored, const LogLine& log);

    // Reads the settings store of application "ZAV".
    static AlarmSettings read(const LogLine& log);
};
