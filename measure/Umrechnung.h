#pragma once

#include <QtGlobal>

// Conversions between device units (core/DeviceUnits.h) and the display
// units. Each replaces its argument(s) in place; an out-of-range result raises
// Overflow and leaves the argument unchanged.
void DevToCelsius(qint16& value);
void DevToFahrenheit(qint16& value);
void DevToKelvin(qint16& value);
void CelsiusToDev(qint16& value);
void FahrenheitToDev(qint16& value);
void KelvinToDev(qint16& value);

// By unitCode (0 Celsius, 1 Fahrenheit, 2 Kelvin; any other leaves values unchanged).
void DevToUnit(quint8 unitCode, qint16& value);
void DevPairToUnit(quint8 unitCode, qint16& warning, qint16& alarm);
void UnitPairToDev(quint8 unitCode, qint16& warning, qint16& alarm);

// "°C", "°F", "K"; empty for other codes.
const char16_t* unitSuffixFor(quint8 unitCode);
