/*
 * Checks the conversions between raw device values and degrees, which change a qint16 in place and
 * raise an Overflow error when a step does not fit. Table rows cover single conversions, and
 * further tests cover warning and alarm pairs, the choice of conversion by unit code, and what is
 * left in the variables after an error. Unit codes 0, 1 and 2 stand for Celsius, Fahrenheit and
 * Kelvin; other codes leave the values alone. Since arguments are changed in place, each test
 * loads fresh variables before a call and compares them afterwards.
 */
#include "core/RuntimeError.h"
#include "measure/Umrechnung.h"

#include <QTest>

namespace {
using Conversion = void (*)(qint16&);

// Lets the data tables name a conversion by text, which also makes a readable row title. A name
// used in a table must be one of those below, because the tests call the returned pointer directly
// and nullptr is the answer for anything else.
Conversion conversionNamed(const QString& name) {
    if (name == u"DevToCelsius")
        return DevToCelsius;
    if (name == u"DevToFahrenheit")
        return DevToFahrenheit;
    if (name == u"DevToKelvin")
        return DevToKelvin;
    if (name == u"CelsiusToDev")
        return CelsiusToDev;
    if (name == u"FahrenheitToDev")
        return FahrenheitToDev;
    if (name == u"KelvinToDev")
        return KelvinToDev;
    return nullptr;
}
} // namespace

class TestUmrechnung : public QObject {
    Q_OBJECT
private slots:
    // Covers both ends of 0 to 1023, values outside it and the qint16 limits. Several rows are
    // inverse pairs: 90 °C gives 375 and 375 gives 90 again. Equal temperatures need not give
    // equal raw values, because each unit rounds on its own: 90 °C gives 375 but 363 K gives 374.
    void knownValues_data() {
        QTest::addColumn<QString>("conversion");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("expected");
        const struct {
            const char* conversion;
            int input;
            int expected;
        } rows[] = {
            {"DevToCelsius", 0, -12},        {"DevToFahrenheit", 0, 10},
            {"DevToKelvin", 0, 261},         {"DevToCelsius", 801, 206},
            {"DevToFahrenheit", 801, 403},   {"DevToKelvin", 801, 479},
            {"DevToCelsius", 1023, 267},     {"DevToFahrenheit", 1023, 512},
            {"DevToKelvin", 1023, 540},      {"DevToCelsius", -100, -39},
            {"DevToFahrenheit", -100, -39},  {"DevToKelvin", -100, 234},
            {"CelsiusToDev", 90, 375},       {"DevToCelsius", 375, 90},
            {"FahrenheitToDev", 194, 375},   {"DevToFahrenheit", 375, 194},
            {"KelvinToDev", 363, 374},       {"DevToKelvin", 374, 363},
            {"CelsiusToDev", 110, 448},      {"FahrenheitToDev", 230, 448},
            {"KelvinToDev", 383, 448},       {"CelsiusToDev", 251, 966},
            {"FahrenheitToDev", 483, 964},   {"KelvinToDev", 524, 965},
            {"CelsiusToDev", 1, 48},         {"FahrenheitToDev", 34, 48},
            {"KelvinToDev", 274, 47},        {"DevToFahrenheit", 32767, 16068},
            {"DevToCelsius", -32768, -8933},
        };
        // The title is built from the row, for example CelsiusToDev(90), so a failure points to
        // its input.
        for (const auto& row : rows)
            QTest::addRow("%s(%d)", row.conversion, row.input)
                << QString::fromLatin1(row.conversion) << row.input << row.expected;
    }
    void knownValues() {
        QFETCH(QString, conversion);
        QFETCH(int, input);
        QFETCH(int, expected);
        // The conversions take a qint16 reference, so the int from the table needs a variable of
        // that type to be changed.
        qint16 value = qint16(input);
        conversionNamed(conversion)(value);
        QCOMPARE(int(value), expected);
    }

    // Every whole degree a threshold may take survives the trip to the module and back.
    void roundTripOverThresholdRanges_data() {
        QTest::addColumn<int>("unitCode");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");
        QTest::newRow("Celsius") << 0 << 0 << 250;
        QTest::newRow("Fahrenheit") << 1 << 35 << 482;
        QTest::newRow("Kelvin") << 2 << 275 << 523;
    }
    void roundTripOverThresholdRanges() {
        QFETCH(int, unitCode);
        QFETCH(int, lowest);
        QFETCH(int, highest);
        for (int v = lowest; v <= highest; ++v) {
            qint16 warning = qint16(v);
            // The alarm runs through the same range backwards. For Celsius a warning of 10 is
            // paired with an alarm of 240, so mixing up the two arguments would be noticed
            // everywhere but at the midpoint.
            qint16 alarm = qint16(highest + lowest - v);
            UnitPairToDev(quint8(unitCode), warning, alarm);
            DevPairToUnit(quint8(unitCode), warning, alarm);
            if (warning != v || alarm != highest + lowest - v)
                QFAIL(qPrintable(QStringLiteral("%1 came back as %2").arg(v).arg(warning)));
        }
    }

    void overflowLeavesValueUnchanged_data() {
        QTest::addColumn<QString>("conversion");
        QTest::addColumn<int>("input");
        // -1 works as a marker because no row that succeeds expects it as a result.
        QTest::addColumn<int>("expected"); // -1: raises Overflow
        // The largest input that still fits, landing exactly on 32767. A degree is worth more than
        // three raw units, so the next one is already too large.
        QTest::newRow("largest Celsius") << "CelsiusToDev" << 8909 << 32767;
        QTest::newRow("one degree more") << "CelsiusToDev" << 8910 << -1;
        // Fails in the addition, before any scaling: 32760 + 12 is 32772, above the limit of
        // 32767.
        QTest::newRow("Celsius +12 step") << "CelsiusToDev" << 32760 << -1;
        QTest::newRow("lowest Celsius") << "CelsiusToDev" << -32768 << -1;
        QTest::newRow("largest Kelvin") << "KelvinToDev" << 9182 << 32766;
        QTest::newRow("Kelvin one more") << "KelvinToDev" << 9183 << -1;
        // Intermediate steps must fit too, not just the result. (6585 - 32) * 5 is 32765 and
        // passes; for 6586 the product is 32770 and raises, although the final value would be far
        // below the limit.
        QTest::newRow("Fahrenheit step fits") << "FahrenheitToDev" << 6585 << 13416;
        QTest::newRow("Fahrenheit step *5") << "FahrenheitToDev" << 6586 << -1;
        // Subtracting 32 from the lowest qint16 already leaves the range.
        QTest::newRow("Fahrenheit step -32") << "FahrenheitToDev" << -32768 << -1;
    }
    void overflowLeavesValueUnchanged() {
        QFETCH(QString, conversion);
        QFETCH(int, input);
        QFETCH(int, expected);
        qint16 value = qint16(input);
        try {
            conversionNamed(conversion)(value);
            // For a row that should raise, this comparison fails when no error comes, since the
            // value is not -1.
            QCOMPARE(int(value), expected);
        } catch (const RuntimeError& error) {
            QCOMPARE(expected, -1);
            QCOMPARE(error.bracketLine(), QStringLiteral("[6] Overflow"));
            // The result is assigned only after every step has succeeded, so the caller still
            // holds the input.
            QCOMPARE(int(value), input);
        }
    }

    // The warning is converted first: an overflow of the alarm keeps the converted warning.
    void pairConvertsWarningFirst() {
        qint16 warning = 90;
        qint16 alarm = 8910;
        // 90 is converted to 375 before 8910 overflows, and the error does not undo it.
        QVERIFY_THROWS_EXCEPTION(RuntimeError, UnitPairToDev(0, warning, alarm));
        QCOMPARE(warning, qint16(375));
        QCOMPARE(alarm, qint16(8910));

        warning = 8910;
        alarm = 90;
        // Here the warning fails at once, so the alarm is not reached and stays at 90.
        QVERIFY_THROWS_EXCEPTION(RuntimeError, UnitPairToDev(0, warning, alarm));
        QCOMPARE(warning, qint16(8910));
        QCOMPARE(alarm, qint16(90));
    }

    // 3 is the first code past the known units and 255 the largest a quint8 can hold.
    void unknownUnitLeavesValues_data() {
        QTest::addColumn<int>("unitCode");
        QTest::newRow("3") << 3;
        QTest::newRow("7") << 7;
        QTest::newRow("255") << 255;
    }
    void unknownUnitLeavesValues() {
        QFETCH(int, unitCode);
        const quint8 code = quint8(unitCode);
        qint16 value = 801;
        DevToUnit(code, value);
        QCOMPARE(value, qint16(801));
        qint16 warning = 375, alarm = 448;
        DevPairToUnit(code, warning, alarm);
        QCOMPARE(warning, qint16(375));
        QCOMPARE(alarm, qint16(448));
        warning = 8910; // would overflow in any known unit
        alarm = 90;
        UnitPairToDev(code, warning, alarm);
        QCOMPARE(warning, qint16(8910));
        QCOMPARE(alarm, qint16(90));
        // QString treats null and empty as equal, so this accepts a suffix that is a null pointer
        // as well as an empty one.
        QCOMPARE(QString::fromUtf16(unitSuffixFor(code)), QString());
    }

    // The same raw value, 801, gives a different number in each unit, so a code sent to the wrong
    // conversion is noticed.
    void dispatchByUnit() {
        const struct {
            quint8 code;
            int shown;
            const char* suffix;
        } units[] = {{0, 206, "°C"}, {1, 403, "°F"}, {2, 479, "K"}};
        for (const auto& unit : units) {
            qint16 value = 801;
            DevToUnit(unit.code, value);
            QCOMPARE(int(value), unit.shown);
            // The suffix comes as UTF-16 while the table holds UTF-8 bytes, so both are turned
            // into QString before comparing.
            QCOMPARE(QString::fromUtf16(unitSuffixFor(unit.code)), QString::fromUtf8(unit.suffix));
        }
    }
};

QTEST_GUILESS_MAIN(TestUmrechnung)
#include "test_umrechnung.moc"
