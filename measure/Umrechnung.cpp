/*
 * Converts 16-bit values in place between device units and Celsius, Fahrenheit or Kelvin. The way
 * out goes through Celsius as a double and is rounded once at the end; the way back partly runs in
 * 16-bit steps, which can overflow before the final store does.
 */
#include "measure/Umrechnung.h"

#include "core/DeviceUnits.h"
#include "core/Numbers.h"

namespace {
constexpr double KelvinAtZeroCelsius = 273.15;

// The rounded result is range-checked before it is stored, so an Overflow leaves
// the argument as it was.
void store(qint16& value, double result) {
    value = num::toInt16(result);
}
} // namespace

void DevToCelsius(qint16& value) {
    store(value, devunits::toCelsius(value));
}

void DevToFahrenheit(qint16& value) {
    store(value, devunits::toCelsius(value) * 1.8 + 32.0);
}

void DevToKelvin(qint16& value) {
    store(value, devunits::toCelsius(value) + KelvinAtZeroCelsius);
}

// The offset is added in 16 bits, so a value near the upper limit raises Overflow here, before any
// scaling.
void CelsiusToDev(qint16& value) {
    const qint16 t = num::addInt16(value, devunits::ZeroCelsius);
    store(value, double(t) * devunits::PerKelvin);
}

// For example, 212 gives 180 * 5 = 900, and 900 / 9 = 100 Celsius. The largest value that passes
// the 16-bit step is 6585 (6553 * 5 = 32765); 6586 raises Overflow.
void FahrenheitToDev(qint16& value) {
    // 16-bit step, subtraction first: (v - 32) * 5 overflows for large values.
    const qint16 t = num::toInt16(double(num::addInt16(value, -32)) * 5.0);
    store(value, devunits::fromCelsius(double(t) / 9.0));
}

void KelvinToDev(qint16& value) {
    store(value, devunits::fromCelsius(double(value) - KelvinAtZeroCelsius));
}

void DevToUnit(quint8 unitCode, qint16& value) {
    switch (unitCode) {
    case 0:
        DevToCelsius(value);
        break;
    case 1:
        DevToFahrenheit(value);
        break;
    case 2:
        DevToKelvin(value);
        break;
    default:
        break; // unknown unit: no conversion
    }
}

// Converted one after the other: an Overflow on alarm leaves warning already converted.
void DevPairToUnit(quint8 unitCode, qint16& warning, qint16& alarm) {
    DevToUnit(unitCode, warning);
    DevToUnit(unitCode, alarm);
}

// The unit is settled before either value is touched.
void UnitPairToDev(quint8 unitCode, qint16& warning, qint16& alarm) {
    void (*toDev)(qint16&) = nullptr;
    switch (unitCode) {
    case 0:
        toDev = CelsiusToDev;
        break;
    case 1:
        toDev = FahrenheitToDev;
        break;
    case 2:
        toDev = KelvinToDev;
        break;
    default:
        return; // unknown unit: both stay as they are
    }
    toDev(warning);
    toDev(alarm);
}

const char16_t* unitSuffixFor(quint8 unitCode) {
    switch (unitCode) {
    case 0:
        return u"\u00B0C";
    case 1:
        return u"\u00B0F";
    case 2:
        return u"K";
    default:
        return u"";
    }
}
