/*
 * Runs the alarm engine through a rig with four conditions active, swaps its settings, and
 * compares log lines, entries and badge before and after. plant() supplies the same cycle each
 * time, so a difference after changeSettings() comes from the settings or from the silence a row
 * asks for. The order matters: conditions are raised, optionally acknowledged, balloons drained,
 * the state recorded, and only then are the settings changed. The second test follows the reminder
 * balloons through two changes of their interval.
 */
#include "AlarmRig.h"

#include <QTest>

// Other alarm settings taken while conditions are active: every condition keeps its
// entry, and only what the settings change is raised or cleared, once.
namespace {

// Both relays on; the alarm relay's threshold just below the channels (on is plausible),
// the warning relay's 40 device units (10.9 °C) above them (on is implausible past a
// margin below that); a wire breakage on channel 2.
Snapshot plant() {
    Snapshot s = okCycle();
    s.warningRelay = true;
    s.alarmRelay = true;
    // With the channels at 300 units, 340 is the 40 units above them; the expected log text shows
    // this as 81 °C against 70 °C.
    s.devWarnThreshold = 340;
    s.devAlarmThreshold = 298;
    s.sensorStatus = {1, 2, 1};
    return s;
}

// Starts from the defaults, so a case differs from them only in what its lambda sets.
AlarmSettings with(const std::function<void(AlarmSettings&)>& change) {
    AlarmSettings s;
    change(s);
    return s;
}

// The relay and sensor conditions come straight from the cycle; the implausible-relay and
// unreachable conditions depend on the settings and may come and go.
bool untouchedBySettings(Condition c) {
    return c == Condition::WarningRelay || c == Condition::AlarmRelay ||
           c == Condition::SensorFault;
}

// Keeps the order of the entries, because the test later compares both lists index by index.
QList<AlarmEntry> untouched(const QList<AlarmEntry>& entries) {
    QList<AlarmEntry> kept;
    for (const AlarmEntry& e : entries)
        if (untouchedBySettings(e.condition))
            kept << e;
    return kept;
}

// The id and the times are included so that a condition cleared and raised again does not pass as
// the same entry.
bool sameEntry(const AlarmEntry& a, const AlarmEntry& b) {
    return a.id == b.id && a.condition == b.condition && a.channel == b.channel &&
           a.description == b.description && a.since == b.since && a.state == b.state &&
           a.acknowledgedAt == b.acknowledgedAt && a.clearedAt == b.clearedAt;
}

} // namespace

class TestSettingsChange : public QObject {
    Q_OBJECT
private slots:
    void onlyWhatChangesIsLogged_data() {
        QTest::addColumn<AlarmSettings>("before");
        QTest::addColumn<AlarmSettings>("after");
        QTest::addColumn<qint64>("silenceMs"); // no cycle for this long before the change
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("acknowledged");
        const AlarmSettings standard;
        struct Case {
            const char* name;
            AlarmSettings before;
            AlarmSettings after;
            qint64 silenceMs;
            QStringList lines;
        };
        // The warning threshold lies 10.9 °C above the channels. The default margin of 2 makes the
        // relay implausible, 15 clears it, and 0.5 changes nothing and logs nothing. Switching the
        // check off clears the same condition with a different text. In the last case, 20 s of
        // silence exceed the new limit of 10 s but not the default 60 s.
        const QList<Case> cases{
            {"reminder", standard, with([](AlarmSettings& s) { s.reminderMinutes = 1; }), 0, {}},
            {"no reminders",
             standard,
             with([](AlarmSettings& s) { s.reminderMinutes = 0; }),
             0,
             {}},
            {"sound", standard, with([](AlarmSettings& s) { s.sound = true; }), 0, {}},
            {"unreachable later",
             standard,
             with([](AlarmSettings& s) { s.unreachableSeconds = 3600; }),
             0,
             {}},
            {"same settings", standard, standard, 0, {}},
            {"plausibility off",
             standard,
             with([](AlarmSettings& s) { s.plausibility = false; }),
             0,
             {QStringLiteral("Cleared: Warning relay implausible, no longer checked")}},
            {"plausibility on",
             with([](AlarmSettings& s) { s.plausibility = false; }),
             standard,
             0,
             {QStringLiteral(
                 "Alarm: Warning relay on although every channel is below its threshold (81 °C): "
                 "channel 1 70 °C, channel 2 70 °C, channel 3 70 °C")}},
            {"wider margin",
             standard,
             with([](AlarmSettings& s) { s.plausibilityMarginCelsius = 15; }),
             0,
             {QStringLiteral("Cleared: Warning relay plausible again")}},
            {"narrower margin",
             standard,
             with([](AlarmSettings& s) { s.plausibilityMarginCelsius = 0.5; }),
             0,
             {}},
            // The last cycle was at 14:00:16; the next ones clear it again.
            {"unreachable sooner",
             standard,
             with([](AlarmSettings& s) { s.unreachableSeconds = 10; }),
             20000,
             {QStringLiteral("Alarm: ZAV not reachable since 14:00:16"),
              QStringLiteral("Cleared: ZAV not reachable since 14:00:16")}},
        };
        // Each case runs twice with the same expected lines: acknowledging must not alter what a
        // change logs.
        for (const Case& c : cases) {
            for (const bool acknowledged : {false, true}) {
                QTest::addRow("%s, %s", c.name, acknowledged ? "acknowledged" : "unacknowledged")
                    << c.before << c.after << c.silenceMs << c.lines << acknowledged;
            }
        }
    }

    void onlyWhatChangesIsLogged() {
        QFETCH(AlarmSettings, before);
        QFETCH(AlarmSettings, after);
        QFETCH(qint64, silenceMs);
        QFETCH(QStringList, lines);
        QFETCH(bool, acknowledged);
        AlarmRig rig(before);
        for (int i = 0; i < 4; ++i)
            rig.cycle(plant());
        // Both relays and the wire breakage give three; the implausible warning relay is the
        // fourth and exists only while plausibility is checked.
        QCOMPARE(rig.engine.activeCount(), before.plausibility ? 4 : 3);
        if (acknowledged)
            QCOMPARE(rig.engine.acknowledgeAll(), rig.engine.activeCount());
        rig.waitAndTick(silenceMs);
        rig.drainBalloons(30000);
        const QList<AlarmEntry> kept = untouched(rig.engine.entries());
        QCOMPARE(kept.size(), 3);
        const Badge badge = rig.engine.badge();
        // Drops the lines from raising and acknowledging, so that what is compared below starts at
        // the change.
        rig.lines.clear();

        rig.engine.changeSettings(after);
        QCOMPARE(rig.engine.settings(), after);
        // The cycles give the engine time to settle under the new settings; a line repeated in any
        // of them fails the comparison.
        for (int i = 0; i < 3; ++i)
            rig.cycle(plant());
        QCOMPARE(rig.lines, lines);

        const QList<AlarmEntry> now = untouched(rig.engine.entries());
        QCOMPARE(now.size(), kept.size());
        for (qsizetype i = 0; i < kept.size(); ++i)
            QVERIFY2(sameEntry(now[i], kept[i]), qPrintable(kept[i].description));
        // Where lines are expected, a condition was raised or cleared and the badge may rightly
        // differ.
        if (lines.isEmpty())
            QCOMPARE(rig.engine.badge(), badge);
    }

    // A reminder change takes effect for what already waits, in the new rhythm.
    void remindersFollowTheNewRhythm() {
        // No cycles while the balloons drain: the module must not count as unreachable.
        const auto reminding = [](int minutes) {
            // The test lets about 22 minutes pass without a cycle, well below this hour; the
            // default of 60 s would raise an extra alarm.
            return with([minutes](AlarmSettings& s) {
                s.unreachableSeconds = 3600;
                s.reminderMinutes = minutes;
            });
        };
        AlarmRig rig(reminding(15));
        for (int i = 0; i < 4; ++i)
            rig.cycle(plant());
        rig.drainBalloons(30000);
        rig.engine.changeSettings(reminding(1));
        // Nothing may come in the first 59 s after the change. The next 30 s cover the one-minute
        // mark, which the old interval of 15 minutes would leave silent.
        QVERIFY(rig.drainBalloons(59000).isEmpty());
        const QStringList reminders = rig.drainBalloons(30000);
        QVERIFY2(reminders.contains(QStringLiteral("Alarm ON")), qPrintable(reminders.join(u'|')));

        rig.engine.changeSettings(reminding(0));
        // Takes out what may still be waiting from the one-minute rhythm. The 20 minutes after it
        // outlast both earlier intervals, so an empty result means reminders are off.
        rig.drainBalloons(30000);
        QVERIFY(rig.drainBalloons(20 * 60 * 1000).isEmpty());
    }
};

// No application object exists here, so the tests cannot lean on an event loop; time moves through
// calls on the rig.
QTEST_APPLESS_MAIN(TestSettingsChange)
#include "test_settingschange.moc"
