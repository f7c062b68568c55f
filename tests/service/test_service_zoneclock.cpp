// The service's wall clock: the zone looked up once per period for the whole fleet,
// not on every stamp, and a changed zone taken within the period.
#include "alarms/AlarmClock.h"
#include "core/LocalClock.h"
#include "core/ModuleState.h"
#include "link/LinkSnapshot.h"
#include "service/ZoneClock.h"

#include <QTest>

namespace {
const QDateTime Instant =
    QDateTime::fromString(QStringLiteral("2027-01-03T17:30:00.250Z"), Qt::ISODateWithMs);

class SteadyClock final : public AlarmClock {
public:
    qint64 elapsedMs() const override { return elapsed; }
    QDateTime now() const override { return Instant.toLocalTime(); }
    QDateTime nowUtc() const override { return Instant; }
    qint64 elapsed = 0;
};
} // namespace

class TestServiceZoneClock : public QObject {
    Q_OBJECT

private slots:
    void readsTheZoneOncePerPeriod();
    void takesAChangedZoneWithinThePeriod_data();
    void takesAChangedZoneWithinThePeriod();
    void stampsAsTheSystemsLocalTime_data();
    void stampsAsTheSystemsLocalTime();
};

// Forty ticks of a hundred modules, each reading the time as a tick and a snapshot do.
void TestServiceZoneClock::readsTheZoneOncePerPeriod() {
    SteadyClock steady;
    int reads = 0;
    const ZoneClock clock(steady, [&reads] {
        ++reads;
        return QByteArray("Europe/Berlin");
    });
    TickClock ticks(clock);
    localclock::setSource([&clock] { return clock.now(); });
    const ModuleState state;
    for (int tick = 0; tick < 40; ++tick) {
        steady.elapsed = tick * 500LL;
        ticks.hold();
        for (int module = 0; module < 100; ++module) {
            QCOMPARE(ticks.now().offsetFromUtc(), 3600);
            QCOMPARE(makeSnapshot(state, Snapshot::Link::Ok, {}).time, Instant);
        }
        ticks.release();
        QCOMPARE(ticks.now().offsetFromUtc(), 3600); // a reply between ticks
    }
    localclock::setSource({});
    // At 0 and 10 000 ms of the 20 s.
    QCOMPARE(reads, 2);
}

void TestServiceZoneClock::takesAChangedZoneWithinThePeriod_data() {
    QTest::addColumn<bool>("byEnvironment");
    QTest::newRow("seam") << false;
    // What the system tells: TZ as systemd's Environment= would set it.
    QTest::newRow("TZ") << true;
}

void TestServiceZoneClock::takesAChangedZoneWithinThePeriod() {
    QFETCH(bool, byEnvironment);
    const QByteArray before = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    QByteArray name = "Europe/Berlin";
    SteadyClock steady;
    const ZoneClock clock =
        byEnvironment ? ZoneClock(steady) : ZoneClock(steady, [&name] { return name; });
    QCOMPARE(clock.now().offsetFromUtc(), 3600);

    steady.elapsed = 3000;
    name = "America/New_York";
    qputenv("TZ", "America/New_York");
    QCOMPARE(clock.now().offsetFromUtc(), 3600); // not looked at yet
    steady.elapsed = ZoneClock::CheckMs;
    QCOMPARE(clock.now().offsetFromUtc(), -5 * 3600);
    QCOMPARE(clock.now().timeZone().id(), QByteArray("America/New_York"));
    QCOMPARE(clock.now(), Instant);

    if (hadTz)
        qputenv("TZ", before);
    else
        qunsetenv("TZ");
}

// The texts made of a stamp read as those of the system's local time.
void TestServiceZoneClock::stampsAsTheSystemsLocalTime_data() {
    QTest::addColumn<QByteArray>("tz");
    QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
    QTest::newRow("Kathmandu") << QByteArray("Asia/Kathmandu");
    // A rule string Qt cannot name: the system's own local time.
    QTest::newRow("rule string") << QByteArray("XYZ-3:30");
}

void TestServiceZoneClock::stampsAsTheSystemsLocalTime() {
    QFETCH(QByteArray, tz);
    const QByteArray before = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", tz);
    SteadyClock steady;
    const ZoneClock clock(steady);
    const QDateTime stamp = clock.now();
    const QDateTime local = Instant.toLocalTime();
    QCOMPARE(stamp, Instant);
    QCOMPARE(stamp.offsetFromUtc(), local.offsetFromUtc());
    QCOMPARE(stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
             local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    if (hadTz)
        qputenv("TZ", before);
    else
        qunsetenv("TZ");
}

QTEST_GUILESS_MAIN(TestServiceZoneClock)
#include "test_service_zoneclock.moc"
