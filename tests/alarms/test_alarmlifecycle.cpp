/*
 * Follows conditions after they are raised, through an alarm engine on a fake clock. Helpers build
 * cycles for one relay or one faulty channel, and the tests then look at the engine's entry list,
 * counts, badge, kept history and balloon queue beside the log lines. Acknowledging and clearing
 * are separate steps: an entry leaves the list once both have happened, in either order. Balloon
 * tests advance the clock and poll the queue as they go, since what is shown depends on when it is
 * asked. One test measures the heap an idle engine takes.
 */
#include "AlarmRig.h"

#include <QMap>
#include <QTest>
#include <malloc.h>
#include <memory>
#include <vector>

// What happens to a raised condition: acknowledgement, the list, the badge, the
// reminders and the balloons the engine queues.
namespace {

// Each relay's threshold just below the channels: on is plausible, and so is off.
Snapshot withAlarmRelay(bool on) {
    // The channels read 300, 2 units above 298. That is not below the threshold, and not past the
    // default margin of about 7 units either, so neither relay state is reported as implausible.
    Snapshot s = okCycle();
    s.alarmRelay = on;
    s.devAlarmThreshold = 298;
    return s;
}

Snapshot withWarningRelay(bool on) {
    Snapshot s = okCycle();
    s.warningRelay = on;
    s.devWarnThreshold = 298;
    return s;
}

// Channels count from 1 while the status array counts from 0. A faulty channel gets status 2, wire
// breakage.
Snapshot withFault(int channel, bool faulty) {
    Snapshot s = okCycle();
    s.sensorStatus[channel - 1] = faulty ? 2 : 1;
    return s;
}

// Two cycles are what a raise takes; with the rig's default delay they move the clock by 8 s.
void raiseFault(AlarmRig& rig, int channel) {
    rig.cycle(withFault(channel, true));
    rig.cycle(withFault(channel, true));
}

// Clearing takes two good cycles as well, another 8 s.
void clearFault(AlarmRig& rig, int channel) {
    rig.cycle(withFault(channel, false));
    rig.cycle(withFault(channel, false));
}

// With no entry or several, a default-built entry comes back, so a wrong count shows up in the
// caller's comparisons and not as an access outside the list.
AlarmEntry only(const AlarmRig& rig) {
    const auto list = rig.engine.entries();
    return list.size() == 1 ? list.first() : AlarmEntry{};
}

} // namespace

class TestAlarmLifecycle : public QObject {
    Q_OBJECT
private slots:
    void acknowledgeActiveThenClear() {
        AlarmRig rig;
        raiseFault(rig, 1);
        const AlarmEntry raised = only(rig);
        QCOMPARE(raised.condition, Condition::SensorFault);
        QCOMPARE(raised.channel, quint8(1));
        QCOMPARE(raised.state, AlarmState::ActiveUnacknowledged);
        QCOMPARE(raised.since, rig.clock.now());
        QVERIFY(!raised.acknowledgedAt.isValid());
        QCOMPARE(rig.engine.activeCount(), 1);

        // Moves the clock so that the time of acknowledgement differs from the time of the raise.
        rig.clock.advance(1000);
        QVERIFY(rig.engine.acknowledge(raised.id));
        QVERIFY(!rig.engine.acknowledge(raised.id)); // nothing left to acknowledge
        const AlarmEntry acked = only(rig);
        QCOMPARE(acked.state, AlarmState::ActiveAcknowledged);
        QCOMPARE(acked.acknowledgedAt, rig.clock.now());

        // Already acknowledged, the entry leaves the list as soon as it clears.
        clearFault(rig, 1);
        QVERIFY(rig.engine.entries().isEmpty());
        QCOMPARE(rig.engine.activeCount(), 0);
        QCOMPARE(rig.lines, (QStringList{"Alarm: Channel 1 wire breakage possible",
                                         "Acknowledged: Channel 1 wire breakage possible",
                                         "Cleared: Channel 1 wire breakage possible"}));
    }

    // The other order: cleared first, the entry waits in the list for its acknowledgement and no
    // longer counts as active.
    void clearedUnacknowledgedStaysUntilAcknowledged() {
        AlarmRig rig;
        raiseFault(rig, 2);
        clearFault(rig, 2);
        const AlarmEntry cleared = only(rig);
        QCOMPARE(cleared.state, AlarmState::ClearedUnacknowledged);
        QCOMPARE(cleared.clearedAt, rig.clock.now());
        QCOMPARE(rig.engine.activeCount(), 0);
        QCOMPARE(rig.engine.badge(), Badge::Cleared); // it came and went: still shown

        QVERIFY(rig.engine.acknowledge(cleared.id));
        QVERIFY(rig.engine.entries().isEmpty());
        QCOMPARE(rig.engine.badge(), Badge::None);
        QCOMPARE(rig.lines.last(),
                 QStringLiteral("Acknowledged: Channel 2 wire breakage possible"));
    }

    void raisedAgainBeforeAcknowledgedIsANewEntry() {
        AlarmRig rig;
        raiseFault(rig, 3);
        clearFault(rig, 3);
        const quint64 oldId = only(rig).id;
        // The new raise takes the place of the cleared entry: only() finds a single one, with a
        // new id.
        raiseFault(rig, 3);
        const AlarmEntry again = only(rig);
        QCOMPARE(again.state, AlarmState::ActiveUnacknowledged);
        QVERIFY(again.id != oldId);
        QVERIFY(!rig.engine.acknowledge(oldId)); // a stale answer does not cover the new raise
        QCOMPARE(only(rig).state, AlarmState::ActiveUnacknowledged);
    }

    void acknowledgeAll() {
        AlarmRig rig;
        Snapshot s = okCycle();
        s.sensorStatus = {2, 1, 1};
        rig.cycle(s);
        rig.cycle(s); // channel 1 stays faulty from here on
        // The threshold goes to 298 together with the relay, so that no plausibility line joins
        // in.
        s.alarmRelay = true;
        s.devAlarmThreshold = 298;
        rig.cycle(s);
        s.alarmRelay = false;
        rig.cycle(s);
        // Channel 1 keeps its status 2 in each of these cycles; otherwise two good ones would
        // clear it. Channel 2 is raised and cleared, then channel 3 raised.
        s.sensorStatus = {2, 2, 1};
        rig.cycle(s);
        rig.cycle(s);
        s.sensorStatus = {2, 1, 1};
        rig.cycle(s);
        rig.cycle(s);
        s.sensorStatus = {2, 1, 2};
        rig.cycle(s);
        rig.cycle(s);

        const auto before = rig.engine.entries(); // newest first
        QCOMPARE(before.size(), 4);
        QCOMPARE(before[0].channel, quint8(3));
        QCOMPARE(before[1].channel, quint8(2));
        QCOMPARE(before[1].state, AlarmState::ClearedUnacknowledged);
        QCOMPARE(before[2].condition, Condition::AlarmRelay);
        QCOMPARE(before[2].state, AlarmState::ClearedUnacknowledged);
        QCOMPARE(before[3].channel, quint8(1));
        QCOMPARE(before[3].state, AlarmState::ActiveUnacknowledged);
        // Channel 3 is acknowledged beforehand, which leaves three of the four entries for
        // acknowledgeAll().
        QVERIFY(rig.engine.acknowledge(before[0].id));

        rig.lines.clear();
        QCOMPARE(rig.engine.acknowledgeAll(), 3);
        const auto after = rig.engine.entries();
        // The two cleared entries leave the list with their acknowledgement; the two active ones
        // stay.
        QCOMPARE(after.size(), 2);
        QCOMPARE(after[0].channel, quint8(3));
        QCOMPARE(after[1].channel, quint8(1));
        QCOMPARE(after[1].state, AlarmState::ActiveAcknowledged);
        // The lines run from the oldest entry to the newest, the reverse of entries().
        QCOMPARE(rig.lines, (QStringList{"Acknowledged: Channel 1 wire breakage possible",
                                         "Acknowledged: Alarm relay on",
                                         "Acknowledged: Channel 2 wire breakage possible"}));
        // A second call finds nothing waiting, while both acknowledged faults still count as
        // active.
        QCOMPARE(rig.engine.acknowledgeAll(), 0);
        QCOMPARE(rig.engine.activeCount(), 2);
    }

    void badge_data() {
        // The scene number selects the steps in badge(); a new row needs its own case there.
        QTest::addColumn<int>("scene");
        QTest::addColumn<Badge>("badge");
        QTest::newRow("nothing") << 0 << Badge::None;
        QTest::newRow("warning relay on") << 1 << Badge::Amber;
        QTest::newRow("alarm relay on") << 2 << Badge::Red;
        QTest::newRow("alarm relay on, acknowledged") << 3 << Badge::None;
        QTest::newRow("sensor fault") << 4 << Badge::Red;
        QTest::newRow("sensor fault cleared, unacknowledged") << 5 << Badge::Cleared;
        QTest::newRow("unreachable") << 6 << Badge::Red;
        // Off although a channel is past its threshold: the relay failed to trip.
        QTest::newRow("relay off, implausible") << 7 << Badge::Red;
        QTest::newRow("relay on, implausible") << 9 << Badge::Amber;
        QTest::newRow("warning relay with an acknowledged fault") << 8 << Badge::Amber;
    }
    void badge() {
        QFETCH(int, scene);
        QFETCH(Badge, badge);
        AlarmRig rig;
        // A healthy cycle at 4 s comes first in every scene, so the unreachable one falls at 64 s.
        rig.cycle(okCycle());
        switch (scene) {
        case 1:
            rig.cycle(withWarningRelay(true));
            break;
        case 2:
        case 3:
            rig.cycle(withAlarmRelay(true));
            break;
        case 4:
        case 5:
        case 8:
            raiseFault(rig, 1);
            break;
        case 6:
            rig.waitAndTick(60'000);
            break;
        case 7: {
            Snapshot s = okCycle();
            s.deviceValue = {600, 300, 300};
            // At 700 the alarm relay is rightly off for a reading of 600; only the warning relay,
            // with its threshold of 400, is implausible. Three cycles raise it.
            s.devAlarmThreshold = 700;
            for (int i = 0; i < 3; ++i)
                rig.cycle(s);
            break;
        }
        case 9: {
            Snapshot s = withWarningRelay(true);
            // 100 is far below 298, so the relay being on becomes implausible at the third cycle.
            s.deviceValue = {100, 100, 100};
            for (int i = 0; i < 3; ++i)
                rig.cycle(s);
            // The list is newest first, so the last entry is the relay's own. With that
            // acknowledged, the amber can only come from the implausible relay.
            rig.engine.acknowledge(rig.engine.entries().last().id); // the relay itself
            break;
        }
        }
        // Runs after the switch, once the condition of scene 3 or 8 is active.
        if (scene == 3 || scene == 8)
            rig.engine.acknowledgeAll();
        if (scene == 5)
            clearFault(rig, 1);
        if (scene == 8) {
            Snapshot s = withWarningRelay(true);
            // Channel 1 stays faulty beside the relay, so the acknowledged fault remains active
            // and the badge has to look past it.
            s.sensorStatus[0] = 2;
            rig.cycle(s);
        }
        QCOMPARE(rig.engine.badge(), badge);
    }

    void historyKeepsTheLast200() {
        AlarmSettings quick; // no flapping report among the lines
        // With cycles 4 s apart a minute holds about 15 switches, far below 100.
        quick.flappingSwitches = 100;
        quick.flappingMinutes = 1;
        AlarmRig rig(quick);
        // 150 rounds of on and off make 300 transitions, and the alarm relay adds the last.
        for (int i = 0; i < 150; ++i) {
            rig.cycle(withWarningRelay(true));
            rig.cycle(withWarningRelay(false));
        }
        rig.cycle(withAlarmRelay(true));
        const auto history = rig.engine.transitions();
        QCOMPARE(history.size(), 200);
        QCOMPARE(history.last().logLine, QStringLiteral("Alarm: Alarm relay on"));
        QCOMPARE(history.last().kind, AlarmTransition::Kind::Raised);
        // 301 - 200 = 101 are dropped, so the first one kept is number 102. Raises have odd
        // numbers and clears even ones, which makes it a clear.
        QCOMPARE(history.first().kind, AlarmTransition::Kind::Cleared); // the 102nd of 301
        QCOMPARE(rig.lines.size(), 301); // the owner still got every line
    }

    // A face that never shows the history keeps less of it, or none; its owner is told
    // of every transition all the same.
    void historyKeepsWhatItIsTold_data() {
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("toldLater"); // after ten transitions were kept
        QTest::newRow("none") << 0 << false;
        QTest::newRow("three") << 3 << false;
        QTest::newRow("three, cut back") << 3 << true;
        QTest::newRow("none, emptied") << 0 << true;
    }
    void historyKeepsWhatItIsTold() {
        QFETCH(int, kept);
        QFETCH(bool, toldLater);
        AlarmSettings quick;
        quick.flappingSwitches = 100;
        quick.flappingMinutes = 1;
        AlarmRig rig(quick);
        const auto switchTimes = [&rig](int times) {
            for (int i = 0; i < times; ++i) {
                rig.cycle(withWarningRelay(true));
                rig.cycle(withWarningRelay(false));
            }
        };
        if (toldLater) {
            switchTimes(5);
            QCOMPARE(rig.engine.transitions().size(), 10);
        }
        // Set either before any transition or after ten are kept; in the second case the surplus
        // has to go as well.
        rig.engine.keepTransitions(std::size_t(kept));
        // Either way ten switches happen in all, before or after the limit is set. With the alarm
        // relay that makes the 11 lines expected below.
        switchTimes(toldLater ? 0 : 5);
        rig.cycle(withAlarmRelay(true));
        const auto history = rig.engine.transitions();
        QCOMPARE(history.size(), kept);
        if (kept > 0)
            QCOMPARE(history.last().logLine, QStringLiteral("Alarm: Alarm relay on"));
        QCOMPARE(rig.lines.size(), 11);
    }

    // A fleet has an engine a module: one that has seen nothing holds no room for what
    // it may see.
    void anIdleEngineHoldsLittle() {
        constexpr int Count = 100;
        FakeClock clock;
        // uordblks is the number of bytes malloc has handed out, a glibc figure. Only the
        // difference is used, so what the process held earlier drops out.
        const std::size_t before = mallinfo2().uordblks;
        std::vector<std::unique_ptr<AlarmEngine>> engines;
        for (int i = 0; i < Count; ++i)
            engines.push_back(std::make_unique<AlarmEngine>(AlarmSettings{}, clock));
        // The vector's own storage is part of the difference too, and spreads over the 100
        // engines.
        const double perEngine = double(mallinfo2().uordblks - before) / Count;
        QVERIFY2(perEngine < 1024, qPrintable(QString::number(perEngine) + " bytes an engine"));
    }

    // Balloons as the owner's 500 ms tick would show them.
    void balloonsOfEachStep() {
        AlarmRig rig;
        rig.cycle(withAlarmRelay(true), 0); // the relay keeps its own notice
        rig.cycle(withAlarmRelay(false));
        raiseFault(rig, 2);
        // Nothing was taken from the queue before this, so both balloons are waiting. The alarm
        // relay going on has none; going off again has one.
        QCOMPARE(rig.drainBalloons(30'000),
                 (QStringList{"Cleared: Alarm relay off again",
                              "Alarm: Channel 2 wire breakage possible"}));
    }

    // A relay toggling every 2 s for 40 s: one flapping balloon, no balloon per switch,
    // while the log keeps every switch.
    void flappingGivesOneBalloon() {
        AlarmSettings s;
        s.plausibility = false;
        AlarmRig rig(s);
        QStringList shown;
        for (int i = 0; i < 20; ++i) {
            // Even rounds are on, so the 20 switches are ten on and ten off. The sixth, at 12 s,
            // exceeds the default of five in ten minutes.
            rig.cycle(withWarningRelay(i % 2 == 0), 2000);
            if (const auto b = rig.engine.balloons().next(rig.clock.elapsedMs()))
                shown << *b;
        }
        // 30 s without a cycle stays below the 60 s after which an unreachable balloon would join.
        shown << rig.drainBalloons(30'000);
        // The clears before it started flapping are still shown, the worst first.
        QCOMPARE(shown.filter(QStringLiteral("flapping")),
                 QStringList{"Alarm: Warning relay flapping: 6 switches in 10 min"});
        QVERIFY2(shown.size() <= 3, qPrintable(shown.join(QLatin1Char('|'))));
        // The argument picks the relay: false for the warning relay, true for the alarm relay.
        QVERIFY(rig.engine.relayFlapping(false));
        QVERIFY(!rig.engine.relayFlapping(true));
        QCOMPARE(rig.lines.filter(QStringLiteral("Warning relay on")).size(), 10);
        QCOMPARE(rig.lines.filter(QStringLiteral("Warning relay off again")).size(), 10);
    }

    // Raised and reminded with the icon of their severity; cleared ones with the plain one.
    void balloonIcons() {
        AlarmRig rig;
        rig.cycle(withAlarmRelay(true), 0);
        rig.cycle(withAlarmRelay(false));
        raiseFault(rig, 1);
        // This cycle and the next report channel 1 as good, which clears the fault along the way;
        // hence its "Cleared" balloon below.
        rig.cycle(withWarningRelay(true));
        Snapshot s = withWarningRelay(true);
        // The threshold is 298, so three cycles at 100 make the relay that is on implausible.
        s.deviceValue = {100, 100, 100};
        for (int i = 0; i < 3; ++i)
            rig.cycle(s);
        QMap<QString, BalloonIcon> shown;
        for (int t = 0; t < 100; ++t) { // 50 s: before the module counts as lost
            rig.waitAndTick(500);
            if (const auto b = rig.engine.balloons().take(rig.clock.elapsedMs()))
                shown.insert(b->text.section(QLatin1Char(' '), 0, 3), b->icon);
        }
        const QMap<QString, BalloonIcon> expected{
            {"Cleared: Alarm relay off", BalloonIcon::Information},
            {"Alarm: Channel 1 wire", BalloonIcon::Critical},
            {"Cleared: Channel 1 wire", BalloonIcon::Information},
            {"Alarm: Warning relay on", BalloonIcon::Warning}, // although all below
        };
        QCOMPARE(shown, expected);
    }

    // The row's Since is when the module last answered, as its text says.
    void unreachableSinceAgreesWithItsText() {
        AlarmRig rig;
        // The only answer comes at 16 s and the raise at 76 s. The entry must carry 14:00:16 in
        // both places, not the time of the raise.
        rig.cycle(okCycle(), 16'000);
        rig.waitAndTick(60'000);
        const AlarmEntry e = only(rig);
        QCOMPARE(e.description, QStringLiteral("ZAV not reachable since 14:00:16"));
        QCOMPARE(e.since.time().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("14:00:16"));
    }

    void clearedUnacknowledgedAreCounted() {
        AlarmRig rig;
        raiseFault(rig, 1);
        QCOMPARE(rig.engine.clearedUnacknowledgedCount(), 0);
        clearFault(rig, 1);
        QCOMPARE(rig.engine.clearedUnacknowledgedCount(), 1);
        QCOMPARE(rig.engine.badge(), Badge::Cleared);
        rig.cycle(withWarningRelay(true)); // what is active and waiting comes first
        QCOMPARE(rig.engine.badge(), Badge::Amber);
        // Covers both entries: the cleared fault leaves the list, and the relay, still on, no
        // longer shows in the badge.
        rig.engine.acknowledgeAll();
        QCOMPARE(rig.engine.clearedUnacknowledgedCount(), 0);
        QCOMPARE(rig.engine.badge(), Badge::None);
    }

    void reminders_data() {
        QTest::addColumn<int>("reminderMinutes");
        QTest::addColumn<bool>("alarmRelay");             // else the warning relay
        QTest::addColumn<int>("acknowledgeAfterMinutes"); // 0: never
        QTest::addColumn<QStringList>("balloons");
        // The relay goes on at 4 s, so reminders fall due at 15 min 4 s and 30 min 4 s, two within
        // the 35 minutes. There is no balloon for the raise itself.
        QTest::newRow("alarm relay every 15 min")
            << 15 << true << 0 << QStringList{"Alarm ON", "Alarm ON"};
        // Acknowledged about 20 minutes in, after the first reminder and before the second.
        QTest::newRow("acknowledged after the first")
            << 15 << true << 20 << QStringList{"Alarm ON"};
        QTest::newRow("every 10 min")
            << 10 << true << 0 << QStringList(3, QStringLiteral("Alarm ON"));
        QTest::newRow("reminders off") << 0 << true << 0 << QStringList{};
        QTest::newRow("warning relay is not reminded") << 15 << false << 0 << QStringList{};
    }
    void reminders() {
        QFETCH(int, reminderMinutes);
        QFETCH(bool, alarmRelay);
        QFETCH(int, acknowledgeAfterMinutes);
        QFETCH(QStringList, balloons);
        AlarmSettings s;
        s.reminderMinutes = reminderMinutes;
        AlarmRig rig(s);
        QStringList shown;
        // A cycle every 4 s for 35 minutes, the relay on all along.
        for (qint64 t = 0; t < 35 * 60'000; t += 4000) {
            rig.cycle(alarmRelay ? withAlarmRelay(true) : withWarningRelay(true));
            // t moves in steps of 4000 ms, so the minutes given must fall on one: 20 minutes are
            // 1'200'000 ms, step 300. A value between two steps would never match.
            if (acknowledgeAfterMinutes && t == acknowledgeAfterMinutes * 60'000)
                rig.engine.acknowledgeAll();
            if (const auto b = rig.engine.balloons().next(rig.clock.elapsedMs()))
                shown << *b;
        }
        QCOMPARE(shown, balloons);
    }

    void reminderRepeatsTheRaiseBalloonOnTime() {
        AlarmRig rig;
        raiseFault(rig, 1); // at 8 s
        const QString balloon = QStringLiteral("Alarm: Channel 1 wire breakage possible");
        QList<qint64> at;
        QStringList shown;
        while (rig.clock.elapsedMs() < 8000 + 31 * 60'000) {
            // A faulty cycle each second keeps the fault active and the module reachable for the
            // whole 31 minutes.
            rig.cycle(withFault(1, true), 1000);
            if (const auto b = rig.engine.balloons().next(rig.clock.elapsedMs())) {
                shown << *b;
                at << rig.clock.elapsedMs();
            }
        }
        // The raise at 8 s is first shown at 9 s, as the loop moves the clock before asking. The
        // reminders still count from the raise and not from that showing.
        QCOMPARE(at, (QList<qint64>{9000, 8000 + 15 * 60'000, 8000 + 30 * 60'000}));
        QCOMPARE(shown, QStringList(3, balloon));
        // A cleared condition is not reminded, even unacknowledged.
        clearFault(rig, 1);
        // Cycles go on each second, so that 40 minutes pass without the module counting as
        // unreachable.
        QCOMPARE(rig.cycleBalloons(okCycle(), 40 * 60'000),
                 QStringList{"Cleared: Channel 1 wire breakage possible"});
    }

    void acknowledgingTakesBackWaitingBalloons() {
        AlarmRig rig;
        Snapshot s = okCycle();
        // Both channels fault in the same cycle, which puts two balloons in the queue at once.
        s.sensorStatus = {2, 2, 1};
        rig.cycle(s);
        rig.cycle(s);
        // A single 500 ms tick lets out one balloon and leaves that of channel 2 waiting.
        QCOMPARE(rig.drainBalloons(500), QStringList{"Alarm: Channel 1 wire breakage possible"});
        const AlarmEntry channel2 = rig.engine.entries().first();
        QCOMPARE(channel2.channel, quint8(2));
        // Without taking the balloon back, the next 30 s would still announce a fault already
        // acknowledged.
        QVERIFY(rig.engine.acknowledge(channel2.id));
        QCOMPARE(rig.drainBalloons(30'000), QStringList{});
    }

    void burstShowsTheWorstFirst() {
        AlarmSettings s;
        s.unreachableSeconds = 10;
        AlarmRig rig(s);
        Snapshot bad = okCycle();
        bad.deviceValue = {100, 100, 100};
        bad.sensorStatus = {3, 1, 1};
        bad.warningRelay = true; // implausible: every channel far below
        // Cycles at 1, 2 and 3 s: the fault is raised by the second, the implausible relay by the
        // third. The tick below comes at 13 s, ten seconds after the last answer, and adds the
        // unreachable module.
        for (int i = 0; i < 3; ++i)
            rig.cycle(bad, 1000);
        rig.waitAndTick(10'000);
        // Sensor fault queued first, then the implausible relay, then unreachable.
        QCOMPARE(
            rig.drainBalloons(30'000),
            (QStringList{"Alarm: ZAV not reachable since 14:00:03",
                         "Alarm: Channel 1 short circuit possible",
                         "Alarm: Warning relay on although every channel is below its threshold "
                         "(97 °C): channel 1 15 °C, channel 2 15 °C, channel 3 15 °C"}));
    }
};

// No QCoreApplication is needed here either: the tests call the engine directly.
QTEST_APPLESS_MAIN(TestAlarmLifecycle)
#include "test_alarmlifecycle.moc"
