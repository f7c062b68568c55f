#pragma once

// The hysteresis of every condition, in one place: a single odd reading raises nothing
// and a single good one clears nothing.
namespace hysteresis {

// Sensor fault: status 2 or 3 in this many consecutive cycles raises it, status 1 in
// as many clears it.
inline constexpr int SensorFaultCycles = 2;

// Relay implausible: this many consecutive implausible cycles raise it, as many
// plausible ones clear it.
inline constexpr int ImplausibleCycles = 3;

// Relay implausible: how far (degrees Celsius) a channel must be past the relay's
// threshold before the relay state counts as wrong. The stored setting overrides it.
inline constexpr double DefaultMarginCelsius = 2.0;

} // namespace hysteresis
