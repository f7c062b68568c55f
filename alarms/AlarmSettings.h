#pragma once

#include "alarms/AlarmHysteresis.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

// Section [Alarms] of the settings store. Each value is checked on its own; a stored
// value out of range or unreadable falls back to its default with one event-log line.
struct AlarmSettings {
    // Ranges in alarms/AlarmRanges.h: seconds, minutes, degrees Celsius. The two switches are
    // stored as 1 on, 0 off.
    int unreachableSeconds = 60;
    int reminderMinutes = 15;
    bool plausibility = true;
    double plausibilityMarginCelsius = hysteresis::DefaultMarginCelsius;
    bool sound = false;
    int flappingSwitches = 5;
    int flappingMinutes = 10;
    int pausedMinutes = 5;

    // `stored(key)` gives the stored text, nothing when the key is absent (an absent
    // key takes its default silently).
    using Lookup = std::function<std::optional<QString>(const QString& key)>;
    using LogLine = std::function<void(const QString& line)>;
    static AlarmSettings fromStored(const Lookup& stored, const LogLine& log);

    bool operator==(const AlarmSettings&) const = default;

    // Reads the settings store of application "ZAV".
    static AlarmSettings read(const LogLine& log);

    // Within every range above: what `write` accepts.
    bool valid() const;
    // The stored texts by key, the margin with "." as decimal point.
    QList<std::pair<QString, QString>> toStored() const;
    // Writes section [Alarms] of the store; refuses (false) a value out of range.
    static bool write(const AlarmSettings& settings);
};
