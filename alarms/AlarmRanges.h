#pragma once

// The range of each alarm setting, for every face that reads or edits them: the
// desktop's [Alarms], the service's [alarms] and the Preferences page.
namespace alarmranges {

template <typename T> struct Range {
    T lowest;
    T highest;
    // NaN lies in no range.
    constexpr bool contains(T value) const { return value >= lowest && value <= highest; }
};

inline constexpr Range<int> UnreachableSeconds{10, 3600};
inline constexpr Range<int> ReminderMinutes{0, 240}; // 0: no reminders
inline constexpr Range<double> PlausibilityMarginCelsius{0.5, 20.0};
// Flapping: more than this many relay switches within the minutes below.
inline constexpr Range<int> FlappingSwitches{2, 100};
inline constexpr Range<int> FlappingMinutes{1, 120};
// A dialog that holds the link this long raises "monitoring paused".
inline constexpr Range<int> PausedMinutes{1, 240};

} // namespace alarmranges
