/*
 * Feeds scripted snapshots and clock ticks to an alarm engine on a fake clock and compares the
 * whole event log it writes. Each data row pairs settings with Steps; sequences() plays them
 * through a fresh AlarmRig. Small builders derive the snapshots from okCycle(), so a row names
 * only what differs from a healthy cycle. Two further tests cover the configured unreachable time
 * and the channels each sensor option puts in use. Time moves only by a step's delay, so limits
 * can be hit to the millisecond.
 */
#include "AlarmRig.h"

#include <QTest>

// Sample sequences in, event-log lines out: when each condition is raised and cleared.
namespace {

// The delay passes before the step acts, so the times of a row add up: delays of 3000 and 10'000
// act at 3 s and 13 s.
struct Step {
    qint64 afterMs = 4000;
    std::optional<Snapshot> snapshot; // none: a tick only
};
using Steps = QList<Step>;

Step cycle(Snapshot s, qint64 afterMs = 4000) {
    return {afterMs, std::move(s)};
}
// Only the link field is set; the other fields keep their defaults and are no measurements.
Step linkStep(Snapshot::Link link, qint64 afterMs = 4000) {
    return {afterMs, linkEvent(link)};
}
// Time passes without news from the module, which is how the time limits run out.
Step tickAfter(qint64 ms) {
    return {ms, std::nullopt};
}

// Status 1 is ok, 2 a wire breakage, 3 a short circuit; 0 counts as neither good nor faulty.
// Options 0 and 3 use all three channels, 1 and 4 the first two, 2 only the first.
Snapshot status(quint8 a, quint8 b, quint8 c, quint8 option = 0) {
    Snapshot s = okCycle();
    s.sensorStatus = {a, b, c};
    s.sensorOption = option;
    return s;
}

// The channels stay at 300, far below both thresholds, so a relay held on here would be reported
// as implausible at the third cycle. Rows about the relay alone therefore switch that check off.
Snapshot relays(bool warning, bool alarm) {
    Snapshot s = okCycle();
    s.warningRelay = warning;
    s.alarmRelay = alarm;
    return s;
}

// Channel values against the warning threshold 400 and alarm threshold 500.
Snapshot values(qint16 a, qint16 b, qint16 c, bool warning = false, bool alarm = false,
                quint8 option = 0) {
    Snapshot s = relays(warning, alarm);
    s.deviceValue = {a, b, c};
    s.sensorOption = option;
    return s;
}

Steps times(const Step& step, int n) {
    return Steps(n, step);
}

AlarmSettings noPlausibility() {
    AlarmSettings s;
    s.plausibility = false;
    return s;
}

AlarmSettings pausedAfter(int minutes) {
    AlarmSettings s;
    s.pausedMinutes = minutes;
    return s;
}

// A relay switching every `everyMs`, `n` switches, the first one on.
Steps toggling(bool alarmRelay, int n, qint64 everyMs = 2000) {
    // Even indexes are on: n = 5 gives on, off, on, off, on at 2, 4, 6, 8 and 10 s. The other
    // relay stays off throughout.
    Steps steps;
    for (int i = 0; i < n; ++i) {
        const bool on = i % 2 == 0;
        steps.append(cycle(alarmRelay ? relays(false, on) : relays(on, false), everyMs));
    }
    return steps;
}

// Plausibility is off, so that the rows see relay and flapping lines only.
AlarmSettings flapping(int switches, int minutes) {
    AlarmSettings s = noPlausibility();
    s.flappingSwitches = switches;
    s.flappingMinutes = minutes;
    return s;
}

AlarmSettings margin(double celsius) {
    AlarmSettings s;
    s.plausibilityMarginCelsius = celsius;
    return s;
}

// The raise and the clear carry the same text behind "Alarm: " and "Cleared: ".
const QString Wire2 = QStringLiteral("Channel 2 wire breakage possible");

} // namespace

// Lets both types travel through the data columns. The macro specialises a Qt template and
// therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(AlarmSettings)

class TestAlarmConditions : public QObject {
    Q_OBJECT
private slots:
    void sequences_data() {
        // QFETCH in sequences() finds the columns by these names and types; both sides must change
        // together.
        QTest::addColumn<AlarmSettings>("settings");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QStringList>("lines");

        // Default settings, on which the rows rely: 60 s to unreachable, 5 min of pause, a margin
        // of 2 °C.
        const AlarmSettings plain;

        // Sensor faults: two cycles to raise, two to clear.
        QTest::newRow("one faulty cycle raises nothing")
            << plain << Steps{cycle(status(1, 2, 1)), cycle(status(1, 1, 1))} << QStringList{};
        // The single good cycle after the raise is followed by a faulty one, so the count towards
        // clearing starts anew and only the last two cycles clear.
        QTest::newRow("two faulty cycles raise, two good ones clear")
            << plain
            << Steps{cycle(status(1, 2, 1)), cycle(status(1, 2, 1)), cycle(status(1, 1, 1)),
                     cycle(status(1, 2, 1)), cycle(status(1, 1, 1)), cycle(status(1, 1, 1))}
            << QStringList{"Alarm: " + Wire2, "Cleared: " + Wire2};
        QTest::newRow("short circuit")
            << plain << Steps{cycle(status(3, 1, 1)), cycle(status(3, 1, 1))}
            << QStringList{"Alarm: Channel 1 short circuit possible"};
        // Both kinds of fault add to the same run; the text comes from the cycle that completes
        // it.
        QTest::newRow("wire breakage then short circuit is one fault, named by the last")
            << plain << Steps{cycle(status(1, 1, 2)), cycle(status(1, 1, 3))}
            << QStringList{"Alarm: Channel 3 short circuit possible"};
        QTest::newRow("status hovering between ok and fault raises nothing")
            << plain
            << Steps{cycle(status(1, 2, 1)), cycle(status(1, 1, 1)), cycle(status(1, 2, 1)),
                     cycle(status(1, 1, 1)), cycle(status(1, 2, 1))}
            << QStringList{};
        // Status 0 is no fault, so the third cycle is again the first of a run.
        QTest::newRow("an unknown digit breaks the run")
            << plain
            << Steps{cycle(status(1, 2, 1)), cycle(status(1, 0, 1)), cycle(status(1, 2, 1))}
            << QStringList{};
        // A link event is no completed cycle: it neither adds to the run nor resets it, and the
        // second faulty cycle raises.
        QTest::newRow("a lost link between two faulty cycles keeps the run")
            << plain
            << Steps{cycle(status(1, 2, 1)), linkStep(Snapshot::Link::Lost), cycle(status(1, 2, 1))}
            << QStringList{"Alarm: " + Wire2};
        // Option 1 uses channels 1 and 2; the fault sits on channel 3.
        QTest::newRow("channel not in use is not watched")
            << plain << Steps{cycle(status(1, 1, 2, 1)), cycle(status(1, 1, 2, 1))}
            << QStringList{};
        QTest::newRow("PTC channels are watched too")
            << plain << Steps{cycle(status(1, 2, 1, 4)), cycle(status(1, 2, 1, 4))}
            << QStringList{"Alarm: " + Wire2};
        // Option 2 leaves only channel 1 in use. The clear comes with that one cycle although
        // channel 2 still reads faulty, without the usual two good ones.
        QTest::newRow("taking the channel out of use clears its fault at once")
            << plain
            << Steps{cycle(status(1, 2, 1)), cycle(status(1, 2, 1)), cycle(status(1, 2, 1, 2))}
            << QStringList{"Alarm: " + Wire2, "Cleared: " + Wire2};

        // Relays: every reported change counts, stale values of a link event do not.
        QTest::newRow("warning relay on and off")
            << noPlausibility() << Steps{cycle(relays(true, false)), cycle(relays(false, false))}
            << QStringList{"Alarm: Warning relay on", "Cleared: Warning relay off again"};
        // The lost link between the cycles gives no "off again" line, and the second cycle with
        // the relay on is no new raise.
        QTest::newRow("alarm relay stays on over a lost link")
            << noPlausibility()
            << Steps{cycle(relays(false, true)), linkStep(Snapshot::Link::Lost),
                     cycle(relays(false, true))}
            << QStringList{"Alarm: Alarm relay on"};

        // Plausibility, margin 2 °C = 7.346 device units.
        const Step warningOnAllBelow = cycle(values(392, 390, 100, true));
        // 392 is 8 units below 400 and so past the margin, but an implausible relay needs three
        // cycles in a row. The relay's own line comes with the first.
        QTest::newRow("relay on with every channel below, two cycles")
            << plain << times(warningOnAllBelow, 2) << QStringList{"Alarm: Warning relay on"};
        QTest::newRow("relay on with every channel below, three cycles")
            << plain << times(warningOnAllBelow, 3)
            << QStringList{"Alarm: Warning relay on",
                           "Alarm: Warning relay on although every channel is below its threshold "
                           "(97 °C): channel 1 95 °C, channel 2 94 °C, channel 3 15 °C"};
        // 400 - 393 = 7 lies within 7.346, so channel 1 does not count as below, however many
        // cycles follow.
        QTest::newRow("one channel near the threshold keeps the relay plausible")
            << plain << times(cycle(values(393, 390, 100, true)), 4)
            << QStringList{"Alarm: Warning relay on"};
        // 600 with both relays off contradicts both thresholds. After two plausible cycles one
        // implausible cycle restarts the count, so the clear needs the full three at the end.
        QTest::newRow("three plausible cycles clear")
            << plain
            << times(cycle(values(600, 300, 300)), 3) + times(cycle(values(300, 300, 300)), 2) +
                   Steps{cycle(values(600, 300, 300))} + times(cycle(values(300, 300, 300)), 3)
            << QStringList{
                   "Alarm: Warning relay off although channel 1 reads 151 °C (threshold 97 °C)",
                   "Alarm: Alarm relay off although channel 1 reads 151 °C (threshold 124 °C)",
                   "Cleared: Warning relay plausible again",
                   "Cleared: Alarm relay plausible again"};
        // 408 is 8 units past 400 but below 500: the warning relay is reported, the alarm relay is
        // not.
        QTest::newRow("off with a channel above the warning threshold only")
            << plain << times(cycle(values(300, 408, 300)), 3)
            << QStringList{
                   "Alarm: Warning relay off although channel 2 reads 99 °C (threshold 97 °C)"};
        // 407 is only 7 units above the threshold and counts as plausible. It breaks the run, and
        // the longest stretch of 408 is two cycles.
        QTest::newRow("value hovering past the margin with the relay off")
            << plain << Steps{cycle(values(408, 300, 300)), cycle(values(300, 300, 300)),
                              cycle(values(408, 300, 300)), cycle(values(407, 300, 300)),
                              cycle(values(408, 300, 300)), cycle(values(408, 300, 300))}
            << QStringList{};
        // 11 device units = 11 / 3.673 °C: exactly at the margin is not past it.
        QTest::newRow("relay on exactly at the margin")
            << margin(11 / 3.673) << times(cycle(values(389, 389, 389, true)), 3)
            << QStringList{"Alarm: Warning relay on"};
        // 400 - 388 = 12 units, against a margin of 11.
        QTest::newRow("relay on one unit past the margin")
            << margin(11 / 3.673) << times(cycle(values(388, 388, 388, true)), 3)
            << QStringList{"Alarm: Warning relay on",
                           "Alarm: Warning relay on although every channel is below its threshold "
                           "(97 °C): channel 1 94 °C, channel 2 94 °C, channel 3 94 °C"};
        QTest::newRow("relay off exactly at the margin above")
            << margin(11 / 3.673) << times(cycle(values(411, 300, 300)), 3) << QStringList{};
        // Option 2 leaves channel 1 alone, at 100. Were the 900s counted, the alarm relay would
        // look right and the warning relay, which is off, would look wrong.
        QTest::newRow("channels not in use do not keep a relay plausible")
            << plain << times(cycle(values(100, 900, 900, false, true, 2)), 3)
            << QStringList{"Alarm: Alarm relay on",
                           "Alarm: Alarm relay on although every channel is below its threshold "
                           "(124 °C): channel 1 15 °C"};
        QTest::newRow("PTC options are not checked")
            << plain << times(cycle(values(800, 800, 800, false, false, 3)), 3) << QStringList{};
        QTest::newRow("plausibility switched off")
            << noPlausibility() << times(cycle(values(600, 300, 300)), 3) << QStringList{};
        // Option 4 takes the relays out of the check, so both conditions clear in one cycle
        // although channel 1 reads 800.
        QTest::newRow("a PTC option clears an implausible relay at once")
            << plain
            << times(cycle(values(600, 300, 300)), 3) +
                   Steps{cycle(values(800, 300, 300, false, false, 4))}
            << QStringList{
                   "Alarm: Warning relay off although channel 1 reads 151 °C (threshold 97 °C)",
                   "Alarm: Alarm relay off although channel 1 reads 151 °C (threshold 124 °C)",
                   "Cleared: Warning relay plausible again",
                   "Cleared: Alarm relay plausible again"};

        // Unreachable, 60 s; the clock starts at 14:00:00.
        QTest::newRow("no cycle since the start")
            << plain << Steps{tickAfter(59'500), tickAfter(500), tickAfter(30'000)}
            << QStringList{"Alarm: ZAV not reachable since 14:00:00"};
        // The clear comes at 65 s, yet its text keeps the time of the raise text, not that of the
        // recovery.
        QTest::newRow("the next completed cycle clears")
            << plain << Steps{tickAfter(60'000), cycle(okCycle(), 5000)}
            << QStringList{"Alarm: ZAV not reachable since 14:00:00",
                           "Cleared: ZAV not reachable since 14:00:00"};
        // Cycles at 50 s and 100 s restart the count; the tick at 159.999 s is one millisecond
        // short of the limit.
        QTest::newRow("cycles in time keep it quiet")
            << plain << Steps{cycle(okCycle(), 50'000), cycle(okCycle(), 50'000), tickAfter(59'999)}
            << QStringList{};
        // The count runs from the last completed cycle at 3 s. Losses at 13, 33 and 53 s leave it
        // alone, so the raise comes at 63 s exactly.
        QTest::newRow("repeated losses do not postpone it")
            << plain
            << Steps{cycle(okCycle(), 3000),
                     linkStep(Snapshot::Link::Lost, 10'000),
                     linkStep(Snapshot::Link::Lost, 20'000),
                     linkStep(Snapshot::Link::Lost, 20'000),
                     tickAfter(9'999),
                     tickAfter(1)}
            << QStringList{"Alarm: ZAV not reachable since 14:00:03"};
        // The pause starts at 5 s and is reported by the tick at 605 s. The loss at 605.1 s ends
        // it and starts a new 60 s count, hence "since 14:10:05" and a raise at 665.1 s.
        QTest::newRow("a dialog holding the link stops the count until the next loss")
            << plain << Steps{cycle(okCycle(), 1000), linkStep(Snapshot::Link::Paused, 4000),
                              tickAfter(600'000),     linkStep(Snapshot::Link::Lost, 100),
                              tickAfter(59'999),      tickAfter(1)}
            << QStringList{"Alarm: Monitoring paused: the options dialog has been open for 5 min",
                           "Cleared: Monitoring resumed",
                           "Alarm: ZAV not reachable since 14:10:05"};
        // A dialog that holds the link: its own condition past the configured minutes.
        QTest::newRow("a dialog open for 5 min, then closed")
            << plain << Steps{cycle(okCycle(), 1000), linkStep(Snapshot::Link::Paused, 0),
                              tickAfter(299'999),     tickAfter(1),
                              tickAfter(60'000),      cycle(okCycle(), 1000)}
            << QStringList{"Alarm: Monitoring paused: the options dialog has been open for 5 min",
                           "Cleared: Monitoring resumed"};
        // The tick comes 1 s before the five minutes are up. The later cycles carry the clock to
        // 400 s, past that limit, to show that the pause was forgotten.
        QTest::newRow("a dialog closed before the time")
            << plain
            << Steps{linkStep(Snapshot::Link::Paused, 0), tickAfter(299'000),
                     cycle(okCycle(), 1000), cycle(okCycle(), 50'000), cycle(okCycle(), 50'000)}
            << QStringList{};
        // The loss 100 ms after the raise clears the pause; a completed cycle is not needed for
        // that.
        QTest::newRow("the paused time is configured, a lost link also ends it")
            << pausedAfter(2)
            << Steps{linkStep(Snapshot::Link::Paused, 0), tickAfter(120'000),
                     linkStep(Snapshot::Link::Lost, 100)}
            << QStringList{"Alarm: Monitoring paused: the options dialog has been open for 2 min",
                           "Cleared: Monitoring resumed"};

        // Flapping: more than N switches within M minutes is reported once; every switch
        // keeps its line; it settles once the window holds half of N or fewer.
        QTest::newRow("five switches are not flapping")
            << flapping(5, 10) << toggling(false, 5)
            << QStringList{"Alarm: Warning relay on", "Cleared: Warning relay off again",
                           "Alarm: Warning relay on", "Cleared: Warning relay off again",
                           "Alarm: Warning relay on"};
        // The sixth switch, at 12 s, exceeds five. Its flapping line comes before its own "off
        // again" line, and switches seven to nine do not repeat the report.
        QTest::newRow("the sixth switch reports flapping once")
            << flapping(5, 10) << toggling(false, 9)
            << QStringList{"Alarm: Warning relay on",
                           "Cleared: Warning relay off again",
                           "Alarm: Warning relay on",
                           "Cleared: Warning relay off again",
                           "Alarm: Warning relay on",
                           "Alarm: Warning relay flapping: 6 switches in 10 min",
                           "Cleared: Warning relay off again",
                           "Alarm: Warning relay on",
                           "Cleared: Warning relay off again",
                           "Alarm: Warning relay on"};
        // The switches fall at 2, 4, 6 and 8 s. At 65.999 s the window still holds two of them; at
        // 66 s the one from 6 s is a full minute old and drops out, leaving one, which is within
        // half of three. The tick alone settles it, with no new cycle.
        QTest::newRow("it settles when the switches leave the window")
            << flapping(3, 1) << toggling(true, 4) + Steps{tickAfter(57'999), tickAfter(1)}
            << QStringList{"Alarm: Alarm relay on",
                           "Cleared: Alarm relay off again",
                           "Alarm: Alarm relay on",
                           "Alarm: Alarm relay flapping: 4 switches in 1 min",
                           "Cleared: Alarm relay off again",
                           "Cleared: Alarm relay settled"};
        // At 20 s a switch, a one-minute window holds at most three, and flapping needs more than
        // three.
        QTest::newRow("switches spread wider than the window never flap")
            << flapping(3, 1) << toggling(false, 12, 20'000)
            << QStringList{"Alarm: Warning relay on", "Cleared: Warning relay off again",
                           "Alarm: Warning relay on", "Cleared: Warning relay off again",
                           "Alarm: Warning relay on", "Cleared: Warning relay off again",
                           "Alarm: Warning relay on", "Cleared: Warning relay off again",
                           "Alarm: Warning relay on", "Cleared: Warning relay off again",
                           "Alarm: Warning relay on", "Cleared: Warning relay off again"};
        // Two minutes are past the unreachable time but short of the pause limit, so neither
        // condition is raised.
        QTest::newRow("a pause from the start")
            << plain << Steps{linkStep(Snapshot::Link::Paused, 0), tickAfter(120'000)}
            << QStringList{};
        // Once raised, only a completed cycle clears it. The pause and the loss bring neither a
        // clear nor a second raise by 182 s.
        QTest::newRow("a pause does not clear it")
            << plain
            << Steps{tickAfter(60'000), linkStep(Snapshot::Link::Paused, 1000),
                     linkStep(Snapshot::Link::Lost, 1000), tickAfter(120'000)}
            << QStringList{"Alarm: ZAV not reachable since 14:00:00"};
    }
    void sequences() {
        QFETCH(AlarmSettings, settings);
        QFETCH(Steps, steps);
        QFETCH(QStringList, lines);
        // A fresh rig for each row: no counts, times or lines carry over.
        AlarmRig rig(settings);
        for (const Step& step : steps) {
            // A snapshot goes to the engine's take(), a step without one to its tick(); both move
            // the clock first.
            if (step.snapshot)
                rig.cycle(*step.snapshot, step.afterMs);
            else
                rig.waitAndTick(step.afterMs);
        }
        // The whole list is compared, so an extra line or another order fails as well as a missing
        // one.
        QCOMPARE(rig.lines, lines);
    }

    void configuredUnreachableTime() {
        AlarmSettings s;
        s.unreachableSeconds = 10;
        AlarmRig rig(s);
        // A completed cycle at time zero starts the count; the ticks then fall at 9.5 s and
        // exactly 10 s.
        rig.cycle(okCycle(), 0);
        rig.waitAndTick(9'500);
        QVERIFY(rig.lines.isEmpty());
        rig.waitAndTick(500);
        QCOMPARE(rig.lines, QStringList{"Alarm: ZAV not reachable since 14:00:00"});
    }

    void channelsInUse_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("channels");
        // The option decides the number of channels, not the kind of sensor alone: 1 and 4 both
        // stop at channel 2.
        QTest::newRow("PT100 1-3") << 0 << 3;
        QTest::newRow("PT100 1-2") << 1 << 2;
        QTest::newRow("PT100 1") << 2 << 1;
        QTest::newRow("PTC 1-3") << 3 << 3;
        QTest::newRow("PTC 1-2") << 4 << 2;
    }
    void channelsInUse() {
        QFETCH(int, option);
        QFETCH(int, channels);
        // A fault on the last channel in use is raised, one past it is not.
        for (int last = 1; last <= 3; ++last) {
            // A new engine for each channel, so that a fault raised in one round does not add to
            // the lines of the next.
            AlarmRig rig;
            Snapshot s = status(1, 1, 1, quint8(option));
            s.sensorStatus[last - 1] = 2;
            // Two cycles, because one faulty cycle raises nothing.
            rig.cycle(s);
            rig.cycle(s);
            // For option 1, channels 1 and 2 give one line each and channel 3 gives none.
            QCOMPARE(rig.lines.size(), last <= channels ? 1 : 0);
        }
    }
};

// Runs without a QCoreApplication, as the fake clock needs no event loop. The moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestAlarmConditions)
#include "test_alarmconditions.moc"
