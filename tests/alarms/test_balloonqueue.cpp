/*
 * Pushes balloons with a severity and, where it matters, an owner id, then takes them out with
 * next(), which gets the time as an argument. No clock or waiting is needed: a test picks the
 * milliseconds itself. Covered are order, spacing, merging of repeats, withdrawal by owner and
 * what gives way when the queue is full.
 */
#include "alarms/BalloonQueue.h"

#include <QTest>

// One balloon per 10 s at most, the worst first.
class TestBalloonQueue : public QObject {
    Q_OBJECT
private:
    // Steps by exactly the spacing, so every call is due and takes one balloon; the loop relies on
    // that to end. A call that came back empty would show up as "(none)" in the result.
    static QStringList drain(BalloonQueue& q, qint64 fromMs) {
        QStringList out;
        for (qint64 t = fromMs; q.size() > 0; t += BalloonQueue::SpacingMs)
            out << q.next(t).value_or(QStringLiteral("(none)"));
        return out;
    }

private slots:
    // Pushed out of order on purpose. The two of equal severity keep the order they were pushed
    // in.
    void severityOrder() {
        BalloonQueue q;
        q.push(Severity::Implausible, "implausible");
        q.push(Severity::WarningRelay, "warning 1");
        q.push(Severity::SensorFault, "sensor");
        q.push(Severity::WarningRelay, "warning 2");
        q.push(Severity::Unreachable, "unreachable");
        q.push(Severity::AlarmRelay, "alarm");
        QCOMPARE(drain(q, 0), (QStringList{"alarm", "unreachable", "sensor", "warning 1",
                                           "warning 2", "implausible"}));
    }

    void conditionsRankAsTheQueue_data() {
        QTest::addColumn<Condition>("condition");
        QTest::addColumn<Severity>("severity");
        QTest::newRow("alarm relay") << Condition::AlarmRelay << Severity::AlarmRelay;
        QTest::newRow("unreachable") << Condition::Unreachable << Severity::Unreachable;
        QTest::newRow("sensor fault") << Condition::SensorFault << Severity::SensorFault;
        QTest::newRow("warning relay") << Condition::WarningRelay << Severity::WarningRelay;
        QTest::newRow("warning implausible")
            << Condition::WarningRelayImplausible << Severity::Implausible;
        QTest::newRow("alarm implausible")
            << Condition::AlarmRelayImplausible << Severity::Implausible;
    }
    void conditionsRankAsTheQueue() {
        QFETCH(Condition, condition);
        QFETCH(Severity, severity);
        QCOMPARE(severityOf(condition), severity);
    }

    void spacing() {
        BalloonQueue q;
        // An empty answer does not start the spacing: "a" still goes at 5000, less than 10 s after
        // this call.
        QVERIFY(!q.next(0)); // empty
        q.push(Severity::SensorFault, "a");
        q.push(Severity::SensorFault, "b");
        QCOMPARE(q.next(5000), QStringLiteral("a")); // the first goes at once
        QVERIFY(!q.next(14'999));
        QCOMPARE(q.next(15'000), QStringLiteral("b"));
        // Quiet for a while: the next one needs no wait.
        q.push(Severity::AlarmRelay, "c");
        QCOMPARE(q.next(60'000), QStringLiteral("c"));
        q.push(Severity::AlarmRelay, "d"); // even the worst waits its turn
        QVERIFY(!q.next(61'000));
        QCOMPARE(q.next(70'000), QStringLiteral("d"));
    }

    void sameBalloonWaitsOnce() {
        BalloonQueue q;
        q.push(Severity::SensorFault, "x", 1);
        q.push(Severity::SensorFault, "x", 1);
        q.push(Severity::SensorFault, "x", 2); // another entry's balloon is its own
        QCOMPARE(q.size(), std::size_t(2));
    }

    void discardTakesBackOneOwner() {
        BalloonQueue q;
        q.push(Severity::SensorFault, "raised 1", 1);
        q.push(Severity::SensorFault, "raised 2", 2);
        q.push(Severity::SensorFault, "cleared 1", 1);
        // Takes both of owner 1's balloons, though owner 2's was pushed between them.
        q.discard(1);
        QCOMPARE(drain(q, 0), QStringList{"raised 2"});
    }

    // With a capacity of 5 the queue would hold "oldest implausible", alarm, 2, 3 and 4. Pushing
    // the sensor balloon drops the first of these and leaves alarm, sensor, 2, 3, 4. The alarm is
    // older than the numbers but more severe, so it stays.
    void fullQueueDropsTheLeastSevereOldest() {
        BalloonQueue q;
        q.push(Severity::Implausible, "oldest implausible");
        q.push(Severity::AlarmRelay, "alarm");
        // Starts at 2 because two are already queued; the queue is then exactly full.
        for (std::size_t i = 2; i < BalloonQueue::Capacity; ++i)
            q.push(Severity::Implausible, QString::number(i));
        q.push(Severity::SensorFault, "sensor");
        QCOMPARE(q.size(), BalloonQueue::Capacity);
        const QStringList out = drain(q, 0);
        QCOMPARE(out.mid(0, 2), (QStringList{"alarm", "sensor"}));
        QVERIFY(!out.contains("oldest implausible"));
        QCOMPARE(out.last(), QString::number(BalloonQueue::Capacity - 1));
    }
};

QTEST_APPLESS_MAIN(TestBalloonQueue)
#include "test_balloonqueue.moc"
