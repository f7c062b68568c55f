/*
 * Runs the two number parsers of the settings over tables of texts. wholeNumber gets its inclusive
 * range from each row, decimalNumber a fixed one of 0.5 to 20. Both return an optional, which the
 * tests flatten to -1 for a refused text so that one column can hold either outcome. The
 * whole-number rows add up to a strict rule: one to nine ASCII digits and nothing else, with a
 * value inside the range.
 */
#include "core/SettingsNumber.h"

#include <QTest>
#include <limits>

// The number rule of every settings section. The sections' own tests pin what each
// makes of a refused value (its default and a log line, or an error with the line).
class TestSettingsNumber : public QObject {
    Q_OBJECT
private slots:
    void wholeNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");
        QTest::addColumn<int>("read"); // -1: refused (no range here reaches below 0)
        QTest::newRow("low edge") << "10" << 10 << 3600 << 10;
        QTest::newRow("high edge") << "3600" << 10 << 3600 << 3600;
        QTest::newRow("below") << "9" << 10 << 3600 << -1;
        QTest::newRow("above") << "3601" << 10 << 3600 << -1;
        QTest::newRow("zero allowed") << "0" << 0 << 240 << 0;
        QTest::newRow("leading zeros") << "0030" << 0 << 36500 << 30;
        // The length limit counts leading zeros: these nine characters give 30, while the next row
        // has one zero more and is refused although its value is the same.
        QTest::newRow("nine digits") << "000000030" << 0 << 36500 << 30;
        QTest::newRow("ten digits") << "0000000030" << 0 << 36500 << -1;
        QTest::newRow("port high edge") << "65535" << 1 << 65535 << 65535;
        QTest::newRow("port too big") << "65536" << 1 << 65535 << -1;
        QTest::newRow("beyond int") << "99999999999" << 0 << 36500 << -1;
        // With the range open up to the largest int, only the length limit is left to matter. Nine
        // digits reach at most 999999999, which fits below 2147483647.
        QTest::newRow("largest nine digits")
            << "999999999" << 0 << std::numeric_limits<int>::max() << 999999999;
        QTest::newRow("empty") << "" << 0 << 240 << -1;
        QTest::newRow("blank before") << " 30" << 0 << 36500 << -1;
        QTest::newRow("blank after") << "30 " << 0 << 36500 << -1;
        QTest::newRow("blank inside") << "18 83" << 1 << 65535 << -1;
        QTest::newRow("plus") << "+5" << 0 << 240 << -1;
        QTest::newRow("minus") << "-1" << 0 << 240 << -1;
        // The value 0 would be in range, so it is the sign that gets this text refused.
        QTest::newRow("minus zero") << "-0" << 0 << 240 << -1;
        QTest::newRow("fraction") << "60.5" << 10 << 3600 << -1;
        QTest::newRow("exponent") << "1e2" << 0 << 36500 << -1;
        QTest::newRow("hex") << "0x1" << 1 << 247 << -1;
        QTest::newRow("word") << "ninety" << 0 << 36500 << -1;
        // Digits of other scripts are digits to QChar, but no one typed them for us.
        QTest::newRow("Arabic-Indic digit") << QStringLiteral("\u0663") << 0 << 36500 << -1;
        QTest::newRow("fullwidth digit") << QStringLiteral("\uFF17") << 0 << 36500 << -1;
    }
    void wholeNumber() {
        QFETCH(QString, text);
        QFETCH(int, lowest);
        QFETCH(int, highest);
        QFETCH(int, read);
        const std::optional<int> got = settings::wholeNumber(text, lowest, highest);
        QCOMPARE(got.value_or(-1), read);
        // Tells a refusal from a returned -1, which value_or alone would show in the same way.
        QCOMPARE(got.has_value(), read >= 0);
    }

    void decimalNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("read"); // -1: refused
        QTest::newRow("low edge") << "0.5" << 0.5;
        QTest::newRow("high edge") << "20" << 20.0;
        QTest::newRow("decimal") << "3.75" << 3.75;
        QTest::newRow("below") << "0.4" << -1.0;
        QTest::newRow("above") << "20.1" << -1.0;
        // The comma is no separator here, and the text is refused as a whole instead of being read
        // as 2.
        QTest::newRow("decimal comma") << "2,5" << -1.0;
        // Parsers for doubles commonly accept "nan", and NaN compares false with both bounds, so a
        // test for "below or above" alone would let it through.
        QTest::newRow("not a number") << "nan" << -1.0;
        QTest::newRow("infinity") << "inf" << -1.0;
        QTest::newRow("word") << "two" << -1.0;
        QTest::newRow("empty") << "" << -1.0;
    }
    void decimalNumber() {
        QFETCH(QString, text);
        QFETCH(double, read);
        const std::optional<double> got = settings::decimalNumber(text, 0.5, 20.0);
        QCOMPARE(got.value_or(-1.0), read);
    }
};

QTEST_APPLESS_MAIN(TestSettingsNumber)
#include "test_settingsnumber.moc"
