#include "AlarmRig.h"
#include "alarms/AlarmClock.h"

#include <QTest>

// The fleet's clock: read once when a tick begins, the same moment for every module of
// the tick, the source's own time between ticks.
class TestTickClock : public QObject {
    Q_OBJECT
private slots:
    void heldThroughATick() {
        FakeClock source;
        source.advance(1000);
        TickClock clock(source);
        QCOMPARE(clock.elapsedMs(), 1000);
        QCOMPARE(clock.now(), source.now());

        clock.hold();
        const QDateTime held = source.now();
        source.advance(250); // a thousand modules take their time
        QCOMPARE(clock.elapsedMs(), 1000);
        QCOMPARE(clock.now(), held);
        QCOMPARE(clock.now().timeSpec(), held.timeSpec());
        QCOMPARE(clock.nowUtc(), held);
        QCOMPARE(clock.nowUtc().timeSpec(), Qt::UTC);

        clock.release();
        QCOMPARE(clock.elapsedMs(), 1250);
        QCOMPARE(clock.now(), source.now());
        QCOMPARE(clock.nowUtc(), source.now());
        QCOMPARE(clock.nowUtc().timeSpec(), Qt::UTC);
    }

    // Two modules ticked in a row under one hold raise their alarm at the tick's moment;
    // one ticked after the release, at its own.
    void enginesUnderAHold() {
        FakeClock source;
        TickClock clock(source);
        AlarmSettings settings;
        AlarmEngine first(settings, clock);
        AlarmEngine second(settings, clock);
        AlarmEngine later(settings, clock);
        source.advance(qint64(settings.unreachableSeconds) * 1000);
        const QDateTime tickStart = source.now();
        clock.hold();
        first.tick();
        source.advance(400);
        second.tick();
        clock.release();
        later.tick();
        for (const AlarmEngine* engine : {&first, &second, &later})
            QCOMPARE(engine->entries().size(), 1);
        // The raise's own moment; the entry's Since is when the module last answered.
        QCOMPARE(first.transitions().first().time, tickStart);
        QCOMPARE(second.transitions().first().time, tickStart);
        QCOMPARE(later.transitions().first().time, source.now());
    }
};

QTEST_GUILESS_MAIN(TestTickClock)
#include "test_tickclock.moc"
