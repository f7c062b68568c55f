// The trend's scales without a window: the automatic value range that a faulty sensor
// cannot blow up, thresholds only when near, time ticks on the local wall clock also
// in a zone half an hour off UTC, keys moving the view, and what a saved picture says
// of itself.
#include "core/DeviceUnits.h"
#include "trend/TrendFrame.h"
#include "trend/TrendImage.h"
#include "trend/TrendScale.h"

#include <QDateTime>
#include <QtTest>
#include <cmath>

namespace {
using trendscale::Span;

constexpr qint64 T0 = 1'797'000'000'000; // on a whole minute
constexpr qint64 S = 1000;
constexpr qint64 HourMs = 3600 * S;

// Turns degrees into the whole-number device value a module reports, so a reading comes back
// slightly off: neighbouring device values lie about 0.27 °C apart.
HistorySample pt100(qint64 ms, double celsius, quint8 status = 1) {
    HistorySample s;
    s.msecs = ms;
    s.sensorOption = 2; // channel 1 only
    s.deviceValue = {qint16(std::lround(devunits::fromCelsius(celsius))), 0, 0};
    s.sensorStatus = {status, 1, 1};
    return s;
}

// Only the date and time of the parsed text are kept and then read as wall clock time in `zone`,
// so the zone of the machine running the test does not shift the result.
QDateTime local(const char* text, const QTimeZone& zone) {
    QDateTime t = QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd HH:mm"));
    return QDateTime(t.date(), t.time(), zone);
}
} // namespace

// Qt's meta-type system must know both types before the data functions use them as columns and
// QFETCH takes them out again.
Q_DECLARE_METATYPE(std::optional<Span>)
Q_DECLARE_METATYPE(Span)

class TestTrendScale : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name: a slot ending in _data fills the table, and the slot
    // without the suffix then runs once per row.
    void autoRange_data();
    void autoRange();
    void faultyReadingsDoNotRange();
    void localTicks_data();
    void localTicks();
    void panned();
    void image_data();
    void image();
};

void TestTrendScale::autoRange_data() {
    QTest::addColumn<std::optional<Span>>("data");
    QTest::addColumn<std::vector<double>>("thresholds");
    QTest::addColumn<Span>("expected");
    QTest::newRow("nothing measured") << std::optional<Span>() << std::vector{90.0} << Span{0, 100};
    // The data spans 2 degrees and 90 lies 19 above it, so both thresholds stay out; a margin of 1
    // on each side gives 68 to 72.
    QTest::newRow("far thresholds leave the lines their room")
        << std::optional(Span{69, 71}) << std::vector{90.0, 110.0} << Span{68, 72};
    // The data spans 45 degrees, and 90 and 110 lie 5 and 25 above it, so both join. The range 40
    // to 110 then gets 8 % of its 70 degrees, 5.6, on each side.
    QTest::newRow("thresholds within a span of the data are shown")
        << std::optional(Span{40, 85}) << std::vector{90.0, 110.0} << Span{34.4, 115.6};
    // With a span of 8, 90 is 2 away and joins while 110 is 22 away and does not. 8 % of 80 to 90
    // would be 0.8, so the least margin of 1 applies.
    QTest::newRow("the near one only")
        << std::optional(Span{80, 88}) << std::vector{90.0, 110.0} << Span{79, 91};
    // 48 lies exactly one span of 2 below the data, which still counts as near.
    QTest::newRow("a threshold below the data")
        << std::optional(Span{50, 52}) << std::vector{48.0} << Span{47, 53};
    QTest::newRow("a flat line still has a margin")
        << std::optional(Span{20, 20}) << std::vector<double>{} << Span{19, 21};
}

void TestTrendScale::autoRange() {
    QFETCH(std::optional<Span>, data);
    QFETCH(std::vector<double>, thresholds);
    QFETCH(Span, expected);
    const Span range = trendscale::autoRange(data, thresholds);
    // QCOMPARE compares doubles with a relative tolerance, so 34.4 need not match to the last bit;
    // an expected 0 leaves no such room.
    QCOMPARE(range.low, expected.low);
    QCOMPARE(range.high, expected.high);
}

// An open sensor reading 2710 °C is marked, but the range is that of the sound values
// in view.
void TestTrendScale::faultyReadingsDoNotRange() {
    constexpr int WrongWiring = 3;
    // Ten columns of 10 s each: the samples fall into columns 0, 1, 2 and 8.
    TrendFrame frame(TrendGrid::from(T0, 10 * S, 10));
    frame.add(pt100(T0, 70.0));
    frame.add(pt100(T0 + 10 * S, 2710.0, WrongWiring));
    frame.add(pt100(T0 + 20 * S, 72.0));
    frame.add(pt100(T0 + 80 * S, 40.0));
    QVERIFY(frame.columns()[1].sensorFault[0]);

    // This view takes in columns 0 to 4, so neither the fault in column 1 nor the 40 °C in column
    // 8 may show in the span.
    const auto inView = trendscale::dataSpan(frame, T0, T0 + 50 * S, 0);
    // QVERIFY leaves the function when it fails, so the lines below never dereference an empty
    // optional.
    QVERIFY(inView);
    // The tolerance covers the rounding to a device value, at most about 0.14 °C, or 0.25 °F in
    // the Fahrenheit check at the end.
    QVERIFY(std::abs(inView->low - 70.0) < 0.2);
    QVERIFY(std::abs(inView->high - 72.0) < 0.2);
    // The view moved on: the older values no longer count.
    const auto later = trendscale::dataSpan(frame, T0 + 60 * S, T0 + 100 * S, 0);
    QVERIFY(later);
    QVERIFY(std::abs(later->high - 40.0) < 0.2);
    // Column 2 with its 72 °C begins exactly where this view ends, so an empty result also shows
    // that the end is exclusive.
    QVERIFY(!trendscale::dataSpan(frame, T0 + 10 * S, T0 + 20 * S, 0)); // the fault alone
    // Fahrenheit from the same columns.
    QVERIFY(std::abs(trendscale::dataSpan(frame, T0, T0 + 50 * S, 1)->high - 161.6) < 0.4);
}

void TestTrendScale::localTicks_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("expected"); // local "dd HH:mm"

    // 24 hours in 8 parts make steps of 3 hours, counted from local midnight. Kolkata is 5:30
    // ahead of UTC, so steps counted on UTC hours would land on the half hour here.
    QTest::newRow("Kolkata, a day: whole hours on the local clock")
        << QByteArray("Asia/Kolkata") << "2027-01-02 18:17" << 24 << 8
        << QStringList{"02 21:00", "03 00:00", "03 03:00", "03 06:00",
                       "03 09:00", "03 12:00", "03 15:00", "03 18:00"};
    QTest::newRow("Kolkata, an hour in ten minutes")
        << QByteArray("Asia/Kolkata") << "2027-01-02 23:05" << 1 << 6
        << QStringList{"02 23:10", "02 23:20", "02 23:30", "02 23:40", "02 23:50", "03 00:00"};
    // Four days from noon to noon hold four midnights, the first of them twelve hours in.
    QTest::newRow("Kolkata, a week: local midnights")
        << QByteArray("Asia/Kolkata") << "2027-01-02 12:00" << 24 * 4 << 4
        << QStringList{"03 00:00", "04 00:00", "05 00:00", "06 00:00"};
    // Clocks go from 02:00 to 03:00, so there is no tick at 02:00, and four elapsed hours from
    // 00:30 end at 05:30 on the wall clock.
    QTest::newRow("Berlin, the hour that daylight saving time skips")
        << QByteArray("Europe/Berlin") << "2027-03-28 00:30" << 4 << 4
        << QStringList{"28 01:00", "28 03:00", "28 04:00", "28 05:00"};
    // 28 March has only 23 hours; adding a fixed 24 hours to its midnight would put the next tick
    // at 01:00 on the 29th. For the same reason the three local days take 71 hours.
    QTest::newRow("Berlin, midnights across the change")
        << QByteArray("Europe/Berlin") << "2027-03-27 06:00" << 71 << 3
        << QStringList{"28 00:00", "29 00:00", "30 00:00"};
}

void TestTrendScale::localTicks() {
    QFETCH(QByteArray, zone);
    QFETCH(QString, from);
    QFETCH(int, hours);
    QFETCH(int, count);
    QFETCH(QStringList, expected);
    const QTimeZone tz(zone);
    QVERIFY(tz.isValid());
    // `hours` is elapsed time added in milliseconds, not wall clock time, which matters in the
    // Berlin rows.
    const qint64 start = local(qPrintable(from), tz).toMSecsSinceEpoch();
    QStringList ticks;
    for (const qint64 ms : trendscale::localTicks(start, start + hours * HourMs, tz, count))
        ticks << QDateTime::fromMSecsSinceEpoch(ms, tz).toString(QStringLiteral("dd HH:mm"));
    QCOMPARE(ticks, expected);
}

void TestTrendScale::panned() {
    // The shift is a fraction of the view's width, negative towards the past, and the width stays
    // the same: -0.1 of 10 hours moves both ends back one hour. The comparison is exact to the
    // millisecond.
    QCOMPARE(trendscale::panned(T0, T0 + 10 * HourMs, -0.1),
             std::pair(T0 - HourMs, T0 + 9 * HourMs));
    QCOMPARE(trendscale::panned(T0, T0 + 10 * HourMs, 1.0),
             std::pair(T0 + 10 * HourMs, T0 + 20 * HourMs));
}

void TestTrendScale::image_data() {
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("alias and address")
        << "Prüfstand"
        << "127.0.0.63"
        << "Prüfstand - ZAV1 127.0.0.63 - Sat 02.01.2027 18:00 to Sun 03.01.2027 18:00"
        << "ZAV1_Prüfstand_2027-01-02_1800_2027-01-03_1800.png";
    // Each refused character and each space becomes one underscore, without merging: the colon,
    // space and quote before the A give three, and the quote after it plus the separator give two.
    // The title keeps the alias as typed, and the empty address leaves no gap.
    QTest::newRow("what a file system refuses")
        << "Halle 2/Ost: \"A\""
        << ""
        << "Halle 2/Ost: \"A\" - ZAV1 - Sat 02.01.2027 18:00 to Sun 03.01.2027 18:00"
        << "ZAV1_Halle_2_Ost___A__2027-01-02_1800_2027-01-03_1800.png";
    // An empty alias takes its separator with it, in the title as well as in the file name. The
    // address appears in the title only.
    QTest::newRow("no alias") << ""
                              << "127.0.0.63"
                              << "ZAV1 127.0.0.63 - Sat 02.01.2027 18:00 to Sun 03.01.2027 18:00"
                              << "ZAV1_2027-01-02_1800_2027-01-03_1800.png";
}

void TestTrendScale::image() {
    QFETCH(QString, alias);
    QFETCH(QString, address);
    QFETCH(QString, title);
    QFETCH(QString, fileName);
    const QTimeZone zone("Asia/Kolkata");
    // The fields are filled by position; the 1 is the module number that appears as ZAV1. Both
    // times are made in the zone handed over with them, so the texts must use that zone and not
    // the machine's.
    const trendimage::Subject subject{alias,
                                      1,
                                      address,
                                      local("2027-01-02 18:00", zone).toMSecsSinceEpoch(),
                                      local("2027-01-03 18:00", zone).toMSecsSinceEpoch(),
                                      zone};
    QCOMPARE(trendimage::title(subject), title);
    QCOMPARE(trendimage::fileName(subject), fileName);
    // The trailing slash must not count as an empty last folder, or the result would be the
    // history folder itself instead of its parent.
    QCOMPARE(trendimage::defaultFolder(QStringLiteral("/data/ZAV/History/")),
             QStringLiteral("/data/ZAV"));
}

// No application object is created, so these tests must get by without an event loop or widgets.
QTEST_APPLESS_MAIN(TestTrendScale)
#include "test_trendscale.moc"
