#include "core/DeviceUnits.h"
#include "core/Numbers.h"
#include "core/RuntimeError.h"
#include "measure/Umrechnung.h"

#include <QTest>
#include <bit>
#include <functional>
#include <limits>
#include <optional>

// The constants are restated here on purpose: a changed factor or offset, or a caller
// whose arithmetic drifts from the written-out rule, fails these tests.
namespace {
using Conversion = std::function<void(qint16&)>;

// The result, or nothing when the conversion raised Overflow.
std::optional<qint16> outcome(const Conversion& convert, qint16 value) {
    try {
        convert(value);
        return value;
    } catch (const RuntimeError& error) {
        if (error.number != RuntimeError::Overflow().number)
            throw;
        return std::nullopt;
    }
}

bool sameBits(double a, double b) {
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

void store(qint16& value, double result) {
    value = num::toInt16(result);
}
} // namespace

Q_DECLARE_METATYPE(Conversion)

class TestDeviceUnits : public QObject {
    Q_OBJECT
private slots:
    void pair_data() {
        QTest::addColumn<double>("device");
        QTest::addColumn<double>("celsius");
        QTest::newRow("device zero") << 0.0 << -12.0;
        QTest::newRow("zero Celsius") << 44.076 << 0.0;
        QTest::newRow("one kelvin above") << 3.673 << -11.0;
        QTest::newRow("below zero device") << -3.673 << -13.0;
        QTest::newRow("100 C") << 411.376 << 100.0;
    }
    void pair() {
        QFETCH(double, device);
        QFETCH(double, celsius);
        QVERIFY(qAbs(devunits::toCelsius(device) - celsius) < 1e-12);
        QVERIFY(qAbs(devunits::fromCelsius(celsius) - device) < 1e-12);
    }

    // Bit for bit what the rule gave when each caller wrote it out.
    void pairIsTheWrittenOutRule() {
        for (int v = std::numeric_limits<qint16>::min(); v <= std::numeric_limits<qint16>::max();
             ++v) {
            const double written = double(v) / 3.673 - 12.0;
            if (!sameBits(devunits::toCelsius(qint16(v)), written))
                QFAIL(qPrintable(QStringLiteral("toCelsius(%1)").arg(v)));
        }
        // Hundredths as the history keeps them, halves and the limits of the trend.
        for (int hundredths = -40000; hundredths <= 900000; ++hundredths) {
            const double c = hundredths / 100.0;
            if (!sameBits(devunits::fromCelsius(c), (c + 12.0) * 3.673))
                QFAIL(qPrintable(QStringLiteral("fromCelsius(%1)").arg(c)));
        }
        for (const double c : {-273.15, -12.5, -0.5, 0.5, 2.5, 1e300, -1e300})
            QVERIFY(sameBits(devunits::fromCelsius(c), (c + 12.0) * 3.673));
    }

    // The display units: each conversion keeps its own rounding and 16-bit steps, so
    // every input gives the same value or the same Overflow as the written-out forms.
    void wholeUnits_data() {
        QTest::addColumn<Conversion>("conversion");
        QTest::addColumn<Conversion>("written");
        QTest::addColumn<bool>("overflows"); // somewhere in the 16-bit range
        QTest::newRow("DevToCelsius")
            << Conversion(DevToCelsius)
            << Conversion([](qint16& v) { store(v, double(v) / 3.673 - 12.0); }) << false;
        QTest::newRow("DevToFahrenheit")
            << Conversion(DevToFahrenheit)
            << Conversion([](qint16& v) { store(v, (double(v) / 3.673 - 12.0) * 1.8 + 32.0); })
            << false;
        QTest::newRow("DevToKelvin")
            << Conversion(DevToKelvin)
            << Conversion([](qint16& v) { store(v, double(v) / 3.673 - 12.0 + 273.15); }) << false;
        QTest::newRow("CelsiusToDev") << Conversion(CelsiusToDev) << Conversion([](qint16& v) {
            const qint16 t = num::addInt16(v, 12);
            store(v, double(t) * 3.673);
        }) << true;
        QTest::newRow("FahrenheitToDev")
            << Conversion(FahrenheitToDev) << Conversion([](qint16& v) {
                   const qint16 t = num::toInt16(double(num::addInt16(v, -32)) * 5.0);
                   store(v, (double(t) / 9.0 + 12.0) * 3.673);
               })
            << true;
        QTest::newRow("KelvinToDev")
            << Conversion(KelvinToDev)
            << Conversion([](qint16& v) { store(v, (double(v) - 273.15 + 12.0) * 3.673); }) << true;
    }
    void wholeUnits() {
        QFETCH(Conversion, conversion);
        QFETCH(Conversion, written);
        QFETCH(bool, overflows);
        int overflowed = 0;
        for (int v = std::numeric_limits<qint16>::min(); v <= std::numeric_limits<qint16>::max();
             ++v) {
            const auto got = outcome(conversion, qint16(v));
            if (got != outcome(written, qint16(v)))
                QFAIL(qPrintable(QStringLiteral("input %1").arg(v)));
            overflowed += got ? 0 : 1;
        }
        // Where the range runs out, the error path was compared too.
        QCOMPARE(overflowed > 0, overflows);
    }
};

QTEST_APPLESS_MAIN(TestDeviceUnits)
#include "test_deviceunits.moc"
