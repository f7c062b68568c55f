#pragma once

#include <QtGlobal>

// The module reports temperatures in its own unit: Celsius = value / PerKelvin - 12. Every
// conversion takes its factor and offset from here; each caller keeps its own rounding.
namespace devunits {

// Device units per kelvin, so a difference of n device units is n / PerKelvin degrees.
inline constexpr double PerKelvin = 3.673;
// Device value 0 lies this many degrees below 0 °C; whole, for the forms that step in
// 16-bit integers.
inline constexpr qint16 ZeroCelsius = 12;

// Degrees Celsius of a device value, unrounded: the history keeps two decimals where
// the display shows whole degrees.
constexpr double toCelsius(double device) {
    return device / PerKelvin - ZeroCelsius;
}

// Device units of a temperature in degrees Celsius, unrounded.
constexpr double fromCelsius(double celsius) {
    return (celsius + ZeroCelsius) * PerKelvin;
}

} // namespace devunits
