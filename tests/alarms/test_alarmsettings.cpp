/*
 * Writes values as text into the settings store, lets AlarmSettings::read() load them, and checks
 * both the value used and the number of lines logged. init() empties the section before every test
 * function and every data row, so a row sees just the key it stores. store() opens the same place
 * that read() looks in, and field() turns the setting behind a key into text to compare with the
 * table. The last test stores good and bad values together and pins the exact wording and order of
 * the lines.
 */
#include "alarms/AlarmSettings.h"

#include <QSettings>
#include <QTest>

// Section [Alarms] read from the program's settings store: each bad value falls back
// to its default with one event-log line.
namespace {

// The organization and application names must match what AlarmSettings::read() opens, or the
// stored rows would not reach it. QSettings cannot be copied; the returned object is built
// directly in the caller's variable.
QSettings store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                     QStringLiteral("ZAV"));
}

// The field behind a key, as text.
QString field(const AlarmSettings& s, const QString& key) {
    if (key == QLatin1String("UnreachableSeconds"))
        return QString::number(s.unreachableSeconds);
    if (key == QLatin1String("ReminderMinutes"))
        return QString::number(s.reminderMinutes);
    // A flag goes through int so that it reads "0" or "1", the same form the rows store.
    if (key == QLatin1String("Plausibility"))
        return QString::number(int(s.plausibility));
    // Prints without trailing zeros, so the default 2.0 compares as "2" and 3.75 as "3.75".
    if (key == QLatin1String("PlausibilityMargin"))
        return QString::number(s.plausibilityMarginCelsius);
    if (key == QLatin1String("Sound"))
        return QString::number(int(s.sound));
    if (key == QLatin1String("FlappingSwitches"))
        return QString::number(s.flappingSwitches);
    if (key == QLatin1String("FlappingMinutes"))
        return QString::number(s.flappingMinutes);
    if (key == QLatin1String("PausedMinutes"))
        return QString::number(s.pausedMinutes);
    // No row expects an empty text, so a key that lacks a branch above fails its comparison.
    return {};
}

} // namespace

class TestAlarmSettings : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each row as well as each function. Without it a value from one
    // row, such as a refused "9", would still be stored for the next and add a second log line.
    void init() {
        QSettings s = store();
        s.remove(QStringLiteral("Alarms"));
        s.sync();
    }

    // Relies on init() having removed the section. A missing key is normal and logs nothing,
    // unlike a key that is present but unusable.
    void absentKeysAreDefaults() {
        QStringList lines;
        const AlarmSettings s = AlarmSettings::read([&](const QString& l) { lines << l; });
        QCOMPARE(s.unreachableSeconds, 60);
        QCOMPARE(s.reminderMinutes, 15);
        QCOMPARE(s.plausibility, true);
        QCOMPARE(s.plausibilityMarginCelsius, 2.0);
        QCOMPARE(s.sound, false);
        QCOMPARE(s.flappingSwitches, 5);
        QCOMPARE(s.flappingMinutes, 10);
        QCOMPARE(s.pausedMinutes, 5);
        QVERIFY(lines.isEmpty());
    }

    // A row holds the key, the text put in the store, the text of the value expected in use, and
    // whether a line is logged. The logged flag matters where the default equals what a lenient
    // parser would return.
    void storedValue_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("used");
        QTest::addColumn<bool>("logged");
        QTest::newRow("seconds low edge") << "UnreachableSeconds"
                                          << "10"
                                          << "10" << false;
        // Blanks around a number are ignored, and 3600 itself is still in range.
        QTest::newRow("seconds high edge") << "UnreachableSeconds"
                                           << " 3600 "
                                           << "3600" << false;
        QTest::newRow("seconds below") << "UnreachableSeconds"
                                       << "9"
                                       << "60" << true;
        QTest::newRow("seconds above") << "UnreachableSeconds"
                                       << "3601"
                                       << "60" << true;
        // Cutting 60.5 to 60 would give the same value as the default, so only the log line shows
        // that the fraction was refused.
        QTest::newRow("seconds fraction") << "UnreachableSeconds"
                                          << "60.5"
                                          << "60" << true;
        QTest::newRow("seconds text") << "UnreachableSeconds"
                                      << "abc"
                                      << "60" << true;
        // An empty text counts as a bad value, not as an absent key, so it is logged.
        QTest::newRow("seconds empty") << "UnreachableSeconds"
                                       << ""
                                       << "60" << true;
        // Zero is a legal value here and must not be mistaken for a missing or failed number.
        QTest::newRow("reminders off") << "ReminderMinutes"
                                       << "0"
                                       << "0" << false;
        QTest::newRow("reminders high edge") << "ReminderMinutes"
                                             << "240"
                                             << "240" << false;
        QTest::newRow("reminders above") << "ReminderMinutes"
                                         << "241"
                                         << "15" << true;
        QTest::newRow("reminders negative") << "ReminderMinutes"
                                            << "-1"
                                            << "15" << true;
        QTest::newRow("plausibility off") << "Plausibility"
                                          << "0"
                                          << "0" << false;
        // Only the log line tells the default 1 from a reading that takes any nonzero number as
        // on.
        QTest::newRow("plausibility 2") << "Plausibility"
                                        << "2"
                                        << "1" << true;
        QTest::newRow("margin low edge") << "PlausibilityMargin"
                                         << "0.5"
                                         << "0.5" << false;
        QTest::newRow("margin high edge") << "PlausibilityMargin"
                                          << "20"
                                          << "20" << false;
        QTest::newRow("margin decimal") << "PlausibilityMargin"
                                        << "3.75"
                                        << "3.75" << false;
        QTest::newRow("margin below") << "PlausibilityMargin"
                                      << "0.4"
                                      << "2" << true;
        QTest::newRow("margin above") << "PlausibilityMargin"
                                      << "20.1"
                                      << "2" << true;
        // The point is the only decimal separator. A parser that stopped at the comma would also
        // return 2, so again the log line decides.
        QTest::newRow("margin decimal comma") << "PlausibilityMargin"
                                              << "2,5"
                                              << "2" << true;
        QTest::newRow("margin nan") << "PlausibilityMargin"
                                    << "nan"
                                    << "2" << true;
        QTest::newRow("sound on") << "Sound"
                                  << "1"
                                  << "1" << false;
        // Words are not flags: "yes" falls back to the default, off.
        QTest::newRow("sound word") << "Sound"
                                    << "yes"
                                    << "0" << true;
        QTest::newRow("flapping switches") << "FlappingSwitches"
                                           << "8"
                                           << "8" << false;
        QTest::newRow("flapping switches below") << "FlappingSwitches"
                                                 << "1"
                                                 << "5" << true;
        QTest::newRow("flapping minutes above") << "FlappingMinutes"
                                                << "121"
                                                << "10" << true;
        QTest::newRow("paused minutes") << "PausedMinutes"
                                        << " 30 "
                                        << "30" << false;
        // Unlike ReminderMinutes, zero is refused here and the default 5 is used.
        QTest::newRow("paused minutes zero") << "PausedMinutes"
                                             << "0"
                                             << "5" << true;
    }
    void storedValue() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, used);
        QFETCH(bool, logged);
        {
            // The inner block closes this object before read() opens the store, and sync() has
            // written the value out by then.
            QSettings s = store();
            s.setValue(QStringLiteral("Alarms/") + key, stored);
            s.sync();
        }
        QStringList lines;
        const AlarmSettings s = AlarmSettings::read([&](const QString& l) { lines << l; });
        QCOMPARE(field(s, key), used);
        // Exactly one line for a bad value: a key reported twice fails as well as one not
        // reported.
        QCOMPARE(lines.size(), logged ? 1 : 0);
    }

    void eachBadValueLogsOneLine() {
        {
            // Two bad values and one good one; the good 30 must survive its bad neighbours.
            QSettings s = store();
            s.setValue(QStringLiteral("Alarms/UnreachableSeconds"), QStringLiteral("abc"));
            s.setValue(QStringLiteral("Alarms/PlausibilityMargin"), QStringLiteral("50"));
            s.setValue(QStringLiteral("Alarms/ReminderMinutes"), QStringLiteral("30"));
            s.sync();
        }
        QStringList lines;
        const AlarmSettings s = AlarmSettings::read([&](const QString& l) { lines << l; });
        QCOMPARE(s.reminderMinutes, 30);
        // The comparison depends on order: the seconds line comes before the margin line, which
        // alphabetical order would reverse. Each line quotes the stored text and names the default
        // used instead.
        QCOMPARE(lines, (QStringList{"Alarms: UnreachableSeconds \"abc\" invalid, 60 used",
                                     "Alarms: PlausibilityMargin \"50\" invalid, 2 used"}));
    }
};

QTEST_GUILESS_MAIN(TestAlarmSettings)
#include "test_alarmsettings.moc"
