/*
 * Fixes the rules by which numbers and texts become bytes and 16-bit integers. Values are rounded
 * first, with ties going to the even neighbour, and checked against the range afterwards. Text is
 * converted in two ways: textToByte wants the whole text to be a number, while leadingValue reads
 * as far as it can and gives 0 if nothing fits. Failures come as a RuntimeError, number 6 for
 * overflow and 13 for a type mismatch.
 */
#include "core/Numbers.h"
#include "core/RuntimeError.h"

#include <QTest>
#include <limits>

// The number rules every conversion of the program rests on.
class TestNumbers : public QObject {
    Q_OBJECT
private slots:
    void roundsHalfToEven_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        QTest::newRow("2.5") << 2.5 << 2.0;
        QTest::newRow("3.5") << 3.5 << 4.0;
        QTest::newRow("-0.5") << -0.5 << 0.0;
        QTest::newRow("-1.5") << -1.5 << -2.0;
        // A tie goes down to the even 250, while 250.6 is no tie and goes up to 251.
        QTest::newRow("250.5") << 250.5 << 250.0;
        QTest::newRow("250.6") << 250.6 << 251.0;
        QTest::newRow("0.49999") << 0.49999 << 0.0;
    }
    void roundsHalfToEven() {
        QFETCH(double, value);
        QFETCH(double, rounded);
        QCOMPARE(num::roundHalfEven(value), rounded);
    }

    void edgesOfRange() {
        // The limit applies to the rounded value: 32767.4 becomes 32767 and fits, while 32767.5
        // ties to the even 32768 and is refused.
        QCOMPARE(num::toInt16(32767.4), qint16(32767));
        QCOMPARE(num::toInt16(-32768.5), qint16(-32768)); // the tie goes to the even -32768
        QCOMPARE(num::toByte(254.5), quint8(254));
        // The tie goes to 0, which fits; -0.6 rounds to -1 and is an overflow.
        QCOMPARE(num::toByte(-0.5), quint8(0));
    }

    void outOfRange_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("asByte");
        QTest::newRow("int16 32767.5") << 32767.5 << false;
        QTest::newRow("int16 -32769") << -32769.0 << false;
        QTest::newRow("int16 inf") << std::numeric_limits<double>::infinity() << false;
        // NaN compares false with both limits, so a check that only looks for "too small" or "too
        // large" would let it pass.
        QTest::newRow("int16 nan") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("byte 256") << 256.0 << true;
        QTest::newRow("byte -1") << -1.0 << true;
        QTest::newRow("byte -0.6") << -0.6 << true;
        QTest::newRow("byte 255.5 ties to 256") << 255.5 << true;
    }
    void outOfRange() {
        QFETCH(double, value);
        QFETCH(bool, asByte);
        try {
            if (asByte)
                num::toByte(value);
            else
                num::toInt16(value);
            // Reached only if the conversion returned a value instead of throwing.
            QFAIL("no error raised");
        } catch (const RuntimeError& e) {
            QCOMPARE(e.bracketLine(), QStringLiteral("[6] Overflow"));
        }
    }

    void textConversions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("byteValue"); // -6 overflow, -13 type mismatch
        QTest::newRow("plain") << "7" << 7;
        QTest::newRow("blanks around") << "  12 " << 12;
        QTest::newRow("fraction to even") << "2.5" << 2;
        QTest::newRow("exponent") << "1e2" << 100;
        QTest::newRow("255") << "255" << 255;
        QTest::newRow("300") << "300" << -6;
        QTest::newRow("abc") << "abc" << -13;
        QTest::newRow("empty") << "" << -13;
        QTest::newRow("blank") << "  " << -13;
        QTest::newRow("12abc") << "12abc" << -13;
        // QString's own conversion accepts this word as infinity, so it has to be refused
        // separately, and as a type mismatch rather than an overflow.
        QTest::newRow("inf") << "inf" << -13;
    }
    void textConversions() {
        QFETCH(QString, text);
        QFETCH(int, byteValue);
        try {
            const int v = num::textToByte(text);
            QCOMPARE(v, byteValue);
        } catch (const RuntimeError& e) {
            // A byte is never negative, so a negated error number in the column can't be mistaken
            // for a converted value.
            QCOMPARE(-e.number, byteValue);
        }
    }

    void leadingValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "250" << 250.0;
        QTest::newRow("fraction") << "250.6" << 250.6;
        QTest::newRow("trailing letters") << "12abc" << 12.0;
        QTest::newRow("no number") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        // Blanks are dropped between digits too, so the 1 and the 2 join to 12.
        QTest::newRow("blanks skipped") << " 1 2" << 12.0;
        QTest::newRow("sign") << "-0.5" << -0.5;
        QTest::newRow("comma stops") << "12,5" << 12.0;
        QTest::newRow("exponent") << "1.5e2" << 150.0;
        // An exponent mark counts only if digits follow, with or without a sign. Otherwise reading
        // ends before the mark and the 3 stands.
        QTest::newRow("bare exponent mark") << "3e" << 3.0;
        QTest::newRow("signed mark without digits") << "3e-x" << 3.0;
        QTest::newRow("plus sign") << "+7" << 7.0;
        QTest::newRow("sign without digits") << "-x" << 0.0;
        // Without its blanks the text is "2D-1". D works like E, which gives 2 times 10 to the
        // power of -1, or 0.2.
        QTest::newRow("d mark, signed exponent, blanks") << " 2 D - 1" << 0.2;
        // Too small a value becomes 0 quietly, whereas 1e999 raises an error.
        QTest::newRow("tiny") << "1e-400" << 0.0;
    }
    void leadingValue() {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(num::leadingValue(text), value);
    }

    void leadingValueTooLargeIsOverflow() {
        QVERIFY_THROWS_EXCEPTION(RuntimeError, num::leadingValue(QStringLiteral("1e999")));
    }

    void checkedCounters() {
        // 32767 is the last value that fits; one more must raise an error instead of wrapping to
        // -32768.
        QCOMPARE(num::addInt16(32766, 1), qint16(32767));
        QVERIFY_THROWS_EXCEPTION(RuntimeError, num::addInt16(32767, 1));
        QVERIFY_THROWS_EXCEPTION(RuntimeError, num::addByte(255, 1));
    }
};

QTEST_GUILESS_MAIN(TestNumbers)
#include "test_numbers.moc"
