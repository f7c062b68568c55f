/*
 * Hands pairs of warning and alarm texts to Zahlenberechnung and reads the outcome from the
 * ModuleState it writes. RangeResult is 1 when both texts pass, 2 when only the alarm fails, 3
 * when only the warning fails, 4 when both do, and 0 when an oversized number ended the check in
 * its error trap. The thresholds change only with a 1. The state is shared by the tests, so init
 * resets it before each row.
 */
#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/Zahlenberechnung.h"
#include "support/EventLogTexts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The range check under the C locale, where "." is the decimal separator.
class TestZahlenberechnung : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    ModuleState state;

    QStringList logTexts() const { return eventLogTexts(state.LogFilePath); }
    void check(const QString& warning, const QString& alarm) {
        Zahlenberechnung(state, EventLog(state), warning, alarm);
    }

private slots:
    void init() {
        state = ModuleState{};
        state.LogFilePath = dir.filePath(QStringLiteral("Log.txt"));
        QFile::remove(state.LogFilePath);
        // Markers that no accepted text can produce, since unit 0 has the lowest bound and takes
        // only values above -1. The 9 is likewise no result code, so a call that sets nothing is
        // noticed.
        state.WarnThreshold = -7;
        state.AlarmThreshold = -8;
        state.RangeResult = 9;
    }

    // Each text is tried as the warning and as the alarm, the other box holding a
    // value valid in that unit.
    void boundsPerUnit_data() {
        QTest::addColumn<int>("unitCode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // The bounds are exclusive and lie one beyond the whole numbers allowed. In unit 0 a value
        // must be above -1 and below 251, so -0.99 and 250.99 pass while -1 and 251 fail.
        const struct {
            int unit;
            const char* text;
            bool valid;
        } rows[] = {
            {0, "0", true},      {0, "250", true},    {0, "-1", false},    {0, "251", false},
            {0, "250.6", true},  {0, "-0.5", true},   {0, "250.99", true}, {0, "-0.99", true},
            {0, " 12 ", true},   {0, "1.2e2", true},  {0, "", false},      {0, "   ", false},
            {0, "12abc", false}, {0, "abc", false},   {0, "250,6", false}, {1, "35", true},
            {1, "482", true},    {1, "34", false},    {1, "483", false},   {1, "34.5", true},
            {2, "275", true},    {2, "523", true},    {2, "274", false},   {2, "524", false},
            {2, "523.9", true},  {2, "274.01", true},
        };
        // The quotes in the row name let the empty text and the one of blanks be told apart in the
        // report.
        for (const auto& row : rows)
            QTest::addRow("unit %d '%s'", row.unit, row.text)
                << row.unit << QString::fromLatin1(row.text) << row.valid;
    }
    void boundsPerUnit() {
        QFETCH(int, unitCode);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // Indexed by unit: 100, 200 and 300 are valid in units 0, 1 and 2, so the verdict depends
        // on the tested text alone.
        const QString partner = QStringList{"100", "200", "300"}[unitCode];
        state.UnitCode = quint8(unitCode);
        // Next to a valid partner, a bad text gives 3 in the warning's place and 2 in the alarm's.
        check(text, partner);
        QCOMPARE(int(state.RangeResult), valid ? 1 : 3);
        check(partner, text);
        QCOMPARE(int(state.RangeResult), valid ? 1 : 2);
    }

    void storedRoundedHalfToEven_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored");
        // The range is tested before rounding: 250.6 is below 251 and passes, then is stored as
        // 251, a number that would be refused if typed.
        QTest::newRow("250.6") << "250.6" << 251;
        QTest::newRow("-0.5") << "-0.5" << 0;
        // Ties go to the even neighbour, so 250.5 and 2.5 go down to 250 and 2 while 3.5 goes up
        // to 4.
        QTest::newRow("250.5") << "250.5" << 250;
        QTest::newRow("2.5") << "2.5" << 2;
        QTest::newRow("3.5") << "3.5" << 4;
        QTest::newRow("blanks") << " 12 " << 12;
        QTest::newRow("exponent") << "1.5e2" << 150;
    }
    void storedRoundedHalfToEven() {
        QFETCH(QString, text);
        QFETCH(int, stored);
        check(text, QStringLiteral("90"));
        QCOMPARE(state.RangeResult, quint8(1));
        QCOMPARE(int(state.WarnThreshold), stored);
        QCOMPARE(state.AlarmThreshold, qint16(90));
        check(QStringLiteral("90"), text);
        QCOMPARE(int(state.AlarmThreshold), stored);
    }

    void resultCodes_data() {
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<int>("result");
        // Each text is held against the unit's bounds, not against the other: a warning of 100
        // over an alarm of 90 is accepted.
        QTest::newRow("warning above alarm passes") << "100"
                                                    << "90" << 1;
        QTest::newRow("alarm invalid") << "100"
                                       << "300" << 2;
        QTest::newRow("warning invalid") << ""
                                         << "90" << 3;
        QTest::newRow("both invalid") << "12abc"
                                      << "-5" << 4;
    }
    void resultCodes() {
        QFETCH(QString, warning);
        QFETCH(QString, alarm);
        QFETCH(int, result);
        check(warning, alarm);
        QCOMPARE(int(state.RangeResult), result);
        if (result == 1) {
            // The fixed numbers fit because a single row expects 1; another passing row with other
            // values would need them as columns.
            QCOMPARE(state.WarnThreshold, qint16(100));
            QCOMPARE(state.AlarmThreshold, qint16(90));
        } else {
            QCOMPARE(state.WarnThreshold, qint16(-7));
            QCOMPARE(state.AlarmThreshold, qint16(-8));
        }
        // A refused text is an ordinary outcome and leaves no log line, unlike the trap tested
        // below.
        QVERIFY(logTexts().isEmpty());
    }

    void unknownUnitRejectsEverything() {
        // Both texts would pass in unit 0. Unit 3 has no bounds, so each fails and the result is
        // 4.
        state.UnitCode = 3;
        check(QStringLiteral("100"), QStringLiteral("0.5"));
        QCOMPARE(state.RangeResult, quint8(4));
        QCOMPARE(state.WarnThreshold, qint16(-7));
    }

    // The leading value is read even for a text that fails the numeric test, so a
    // number too large for a double ends the check in its trap.
    void hugeLeadingNumberEndsInTrap_data() {
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("alarm");
        QTest::newRow("warning 1e999") << "1e999"
                                       << "90";
        // The invalid warning does not cut the check short. The alarm is no number because of its
        // x, yet its leading 1e999 is still read and overflows.
        QTest::newRow("alarm 1e999x, warning invalid") << "abc"
                                                       << "1e999x";
        // Blanks, a sign and a capital E all belong to the leading number.
        QTest::newRow("alarm after valid warning") << "90"
                                                   << "  -1E+999";
    }
    void hugeLeadingNumberEndsInTrap() {
        QFETCH(QString, warning);
        QFETCH(QString, alarm);
        check(warning, alarm);
        // init had put 9 here, so the check itself wrote the 0 before the error ended it.
        QCOMPARE(state.RangeResult, quint8(0));
        // In the last row the warning 90 is valid and still not stored: neither threshold is
        // written before both texts have been read.
        QCOMPARE(state.WarnThreshold, qint16(-7));
        QCOMPARE(state.AlarmThreshold, qint16(-8));
        QCOMPARE(logTexts(), (QStringList{"Zahlenberechnungs Sub", "[6] Overflow"}));
    }
};

QTEST_GUILESS_MAIN(TestZahlenberechnung)
#include "test_zahlenberechnung.moc"
