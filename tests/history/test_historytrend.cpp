/*
 * Checks how history samples are kept in memory and reduced to columns for a trend. Synthetic
 * samples with hand-set times go into a HistoryRing, which drops the oldest by count and by time
 * span, or through a TrendDecimator, which sorts them into the fixed-width time columns of a
 * TrendGrid. The column tests compare minimum and maximum per channel with a plain recomputation
 * or with a shifted grid, and compare flags with drawn texts. Samples are built and fed oldest
 * first, since a sample's state lasts until the next one arrives.
 */
#include "core/DeviceUnits.h"
#include "history/HistoryRing.h"
#include "history/TrendDecimator.h"

#include <QRandomGenerator>
#include <QTest>
#include <vector>

namespace {
// Being a multiple of 1000, 4000 and 10000, it is itself a column start for the grids of those
// widths below, so expected column numbers can be read straight from the offsets to T0.
constexpr qint64 T0 = 1'797'000'000'000; // a Sunday in December 2026, on a whole minute

// Status 1 on each channel counts as no fault; the link keeps its default, which the decimator
// does not treat as a gap.
HistorySample ok(qint64 ms, qint16 ch1 = 300, qint16 ch2 = 118, qint16 ch3 = -100) {
    HistorySample s;
    s.msecs = ms;
    s.deviceValue = {ch1, ch2, ch3};
    s.sensorStatus = {1, 1, 1};
    return s;
}

// The device values stay at their defaults, so a column with degrees here would mean that the link
// state was ignored.
HistorySample noLink(qint64 ms, Snapshot::Link link) {
    HistorySample s;
    s.msecs = ms;
    s.link = link;
    return s;
}

// The columns are read after the last add, when each sample's successor, which ends its state, is
// known.
std::vector<TrendColumn> decimate(const std::vector<HistorySample>& samples, TrendGrid grid) {
    TrendDecimator decimator(grid);
    for (const HistorySample& s : samples)
        decimator.add(s);
    return decimator.columns();
}

// Columns of the grid that have the flag, as a text of '#' and '.'.
template <typename Flag> QByteArray flags(const std::vector<TrendColumn>& columns, Flag&& flag) {
    QByteArray text;
    for (const TrendColumn& c : columns)
        text += flag(c) ? '#' : '.';
    return text;
}
} // namespace

class TestHistoryTrend : public QObject {
    Q_OBJECT
private slots:
    // The ring never holds more than its room, nor more than its span, oldest first.
    void ringBound() {
        // The span of 1000 s is far longer than the 1.1 s filled here, so the count of 5 alone
        // evicts: of values 0 to 11, 7 to 11 remain.
        HistoryRing ring(5, 1000 * 1000);
        for (int i = 0; i < 12; ++i)
            ring.append(ok(T0 + i * 100, qint16(i)));
        QCOMPARE(ring.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(ring.at(i).deviceValue[0], qint16(7 + i));

        HistoryRing day; // 4.5 s cycles for two days: a day of them is kept
        const qint64 cycle = 4500;
        for (qint64 t = T0; t < T0 + 2 * HistoryRing::DaySpanMs; t += cycle)
            day.append(ok(t));
        QCOMPARE(day.limit(), HistoryRing::DayCapacity);
        // The + 1 is there because samples at both ends of the span are kept: one exactly
        // DaySpanMs older than the newest still belongs.
        QCOMPARE(day.size(), HistoryRing::DaySpanMs / cycle + 1);
        QVERIFY(day.at(day.size() - 1).msecs - day.at(0).msecs <= HistoryRing::DaySpanMs);

        // At the fastest cycle, once per tick, the room holds the whole day.
        HistoryRing fastest;
        for (qint64 t = T0; t < T0 + HistoryRing::DaySpanMs + 5000; t += 500)
            fastest.append(ok(t));
        // Here the count binds just before the span does. The last sample is at T0 + DaySpanMs +
        // 4500 and the oldest at T0 + 5000, which makes DaySpanMs / 500 samples, one fewer than
        // the span alone would allow.
        QCOMPARE(fastest.size(), HistoryRing::DayCapacity);
        QCOMPARE(fastest.at(0).msecs, T0 + 5000);

        std::vector<qint64> seen;
        // The end is exclusive: the ring also holds a sample at T0 + 1100, and it is not visited.
        ring.visit(T0 + 800, T0 + 1100, [&](const HistorySample& s) { seen.push_back(s.msecs); });
        QCOMPARE(seen, (std::vector<qint64>{T0 + 800, T0 + 900, T0 + 1000}));
    }

    // The room grows with what the ring holds and is reused after that, however long it
    // runs: memory follows the cycle actually seen, not the fastest one possible. A
    // faster cycle after the ring went round makes more room with the order kept.
    void ringRoomFollowsWhatItHolds_data() {
        QTest::addColumn<qint64>("firstCycleMs");
        QTest::addColumn<qint64>("thenCycleMs");
        QTest::addColumn<qsizetype>("held"); // at the end
        constexpr qint64 Day = HistoryRing::DaySpanMs;
        // The expected sizes follow the second cycle, as seven days of it push out everything
        // taken at the first.
        QTest::newRow("normal cycle") << qint64(4500) << qint64(4500) << Day / 4500 + 1;
        QTest::newRow("slow cycle") << qint64(60000) << qint64(60000) << Day / 60000 + 1;
        QTest::newRow("normal, then the fastest")
            << qint64(4500) << qint64(500) << HistoryRing::DayCapacity;
        QTest::newRow("fastest, then normal") << qint64(500) << qint64(4500) << Day / 4500 + 1;
    }
    void ringRoomFollowsWhatItHolds() {
        QFETCH(qint64, firstCycleMs);
        QFETCH(qint64, thenCycleMs);
        QFETCH(qsizetype, held);
        HistoryRing ring;
        // The peak size, not the present one: room once made may stay when a slower cycle leaves
        // fewer samples in the ring.
        qsizetype most = 0;
        qint64 t = T0;
        // Ten days: the first three at the first cycle, the rest at the other.
        for (int day = 0; day < 10; ++day) {
            const qint64 cycle = day < 3 ? firstCycleMs : thenCycleMs;
            // t runs on from one day to the next, so the samples stay evenly spaced and the cycle
            // changes without a hole.
            for (const qint64 end = t + HistoryRing::DaySpanMs; t < end; t += cycle) {
                ring.append(ok(t, qint16(t / cycle % 1000)));
                most = std::max(most, ring.size());
                QVERIFY(ring.capacity() >= ring.size());
            }
            // Room may exceed the peak by half at most, with 64 as a floor for a ring that holds
            // little.
            QVERIFY2(ring.capacity() <= std::max<qsizetype>(64, most + most / 2),
                     qPrintable(QStringLiteral("day %1: room %2 for at most %3")
                                    .arg(day)
                                    .arg(ring.capacity())
                                    .arg(most)));
        }
        QVERIFY(ring.capacity() <= ring.limit());
        QCOMPARE(ring.size(), held);
        // The loop leaves t one cycle past the last sample appended.
        const qint64 newest = t - thenCycleMs;
        QCOMPARE(ring.at(ring.size() - 1).msecs, newest);
        QVERIFY(newest - ring.at(0).msecs <= HistoryRing::DaySpanMs);
        for (qsizetype i = 1; i < ring.size(); ++i)
            QCOMPARE(ring.at(i).msecs - ring.at(i - 1).msecs, thenCycleMs);
        // The search includes the time asked for: the sample exactly there, the last but one, is
        // found.
        QCOMPARE(ring.firstFrom(newest - thenCycleMs), ring.size() - 2);
    }

    // Every column's minimum and maximum are those of the samples in it, one lone
    // spike included, whatever the column width.
    void extremesKept_data() {
        QTest::addColumn<qint64>("widthMs");
        QTest::newRow("narrower than a cycle") << qint64(1000);
        QTest::newRow("a few cycles") << qint64(20 * 1000);
        QTest::newRow("30 days on 1000 pixels") << qint64(30LL * 86400 * 1000 / 1000);
    }
    void extremesKept() {
        QFETCH(qint64, widthMs);
        // A fixed seed gives the same samples on every run, so a failure can be repeated.
        QRandomGenerator random(7);
        std::vector<HistorySample> samples;
        qint64 t = T0;
        for (int i = 0; i < 20000; ++i, t += 4000 + random.bounded(1000))
            samples.push_back(
                ok(t, qint16(300 + random.bounded(-5, 6)), qint16(118 + random.bounded(-5, 6)), 0));
        // Sample 150 lies 600 to 750 s after T0, so the spike and the dip after it fall inside
        // even the narrowest grid, which spans 1000 s.
        samples[150].deviceValue[0] = 900;
        samples[151].deviceValue[0] = -100;
        samples[777].sensorOption = 1; // channel 3 out of use here and there
        const TrendGrid grid = TrendGrid::from(T0 + 123, widthMs, 1000);
        const std::vector<TrendColumn> columns = decimate(samples, grid);
        QCOMPARE(columns.size(), std::size_t(1000));

        // The reference result goes sample by sample with no state between them; columns that no
        // sample reaches keep their default range and are compared as well.
        std::vector<TrendColumn> expected(1000);
        for (const HistorySample& s : samples) {
            const auto c = grid.column(s.msecs);
            // Samples outside the grid have no column; with 1 s columns that is most of the 20000.
            if (!c)
                continue;
            for (int ch = 0; ch < 3; ++ch) {
                if (ch == 2 && s.sensorOption == 1)
                    continue;
                auto& range = expected[std::size_t(*c)].celsius[ch];
                range.min = std::min(range.min, devunits::toCelsius(s.deviceValue[ch]));
                range.max = std::max(range.max, devunits::toCelsius(s.deviceValue[ch]));
            }
        }
        for (std::size_t c = 0; c < columns.size(); ++c)
            for (int ch = 0; ch < 3; ++ch) {
                QCOMPARE(columns[c].celsius[ch].min, expected[c].celsius[ch].min);
                QCOMPARE(columns[c].celsius[ch].max, expected[c].celsius[ch].max);
            }
        const auto spike = grid.column(samples[150].msecs);
        const auto dip = grid.column(samples[151].msecs);
        QVERIFY(spike && dip);
        QCOMPARE(columns[std::size_t(*spike)].celsius[0].max, devunits::toCelsius(900));
        QCOMPARE(columns[std::size_t(*dip)].celsius[0].min, devunits::toCelsius(-100));
    }

    // Panning by any amount at one zoom gives the same columns for the same times.
    void fixedGrid_data() {
        QTest::addColumn<qint64>("panMs");
        QTest::newRow("a fraction of a column") << qint64(3700);
        QTest::newRow("columns and a bit") << qint64(5 * 10000 + 1);
        // The start moves to T0 - 378765 and is rounded down, not towards T0, to T0 - 380000: a
        // shift of -38 columns, which leaves 62 to compare.
        QTest::newRow("backwards") << qint64(-37 * 10000 - 9999);
    }
    void fixedGrid() {
        QFETCH(qint64, panMs);
        std::vector<HistorySample> samples;
        // The samples reach beyond both grids on either side, so no compared column differs merely
        // for lack of data. The values change from sample to sample, so one sorted into the wrong
        // column can show up as a different extreme.
        for (qint64 t = T0 - 600000; t < T0 + 1800000; t += 4500)
            samples.push_back(ok(t, qint16(300 + (t / 4500) % 17)));
        const qint64 width = 10000;
        const TrendGrid a = TrendGrid::from(T0 + 1234, width, 100);
        const TrendGrid b = TrendGrid::from(T0 + 1234 + panMs, width, 100);
        QCOMPARE(a.firstMs % width, 0);
        QCOMPARE(b.firstMs % width, 0);
        QVERIFY(a.firstMs <= T0 + 1234 && T0 + 1234 < a.firstMs + width);
        const std::vector<TrendColumn> ca = decimate(samples, a);
        const std::vector<TrendColumn> cb = decimate(samples, b);
        const int shift = int((b.firstMs - a.firstMs) / width);
        int compared = 0;
        for (int i = 0; i < 100; ++i) {
            // Column i of a and column j of b start at the same moment.
            const int j = i - shift;
            if (j < 0 || j >= 100)
                continue;
            ++compared;
            QCOMPARE(ca[std::size_t(i)].celsius[0].min, cb[std::size_t(j)].celsius[0].min);
            QCOMPARE(ca[std::size_t(i)].celsius[0].max, cb[std::size_t(j)].celsius[0].max);
        }
        // Without this, grids that hardly overlap would pass with little or nothing compared.
        QVERIFY(compared > 50);
    }

    // Gaps, relays and faults over time, one column a second, cycles every 4 s.
    void flagsOverTime() {
        std::vector<HistorySample> s;
        HistorySample warn = ok(T0 + 1000);
        warn.warningRelay = true;
        HistorySample alarmAndFault = ok(T0 + 5000);
        alarmAndFault.alarmRelay = true;
        alarmAndFault.sensorStatus = {1, 2, 1};
        HistorySample faultOutOfUse = ok(T0 + 9000);
        faultOutOfUse.sensorOption = 1;
        faultOutOfUse.sensorStatus = {1, 1, 3};
        // The first sample lies before the grid and still covers column 0, which is therefore no
        // gap although it has no degrees.
        s = {ok(T0 - 3000),
             warn,
             alarmAndFault,
             faultOutOfUse,
             noLink(T0 + 13000, Snapshot::Link::Lost),
             ok(T0 + 17000),
             noLink(T0 + 21000, Snapshot::Link::Paused),
             ok(T0 + 23500)};
        // Then nothing for longer than a cycle and a reconnection could take.
        s.push_back(ok(T0 + 23500 + TrendDecimator::DefaultMaxSilenceMs + 2000));
        const std::vector<TrendColumn> c = decimate(s, TrendGrid::from(T0, 1000, 40));
        //                   0         1         2         3
        //                   0123456789012345678901234567890123456789
        QCOMPARE(flags(c, [](auto& x) { return x.warningRelay; }),
                 QByteArray(".####..................................."));
        QCOMPARE(flags(c, [](auto& x) { return x.alarmRelay; }),
                 QByteArray(".....####..............................."));
        QCOMPARE(flags(c, [](auto& x) { return x.sensorFault[1]; }),
                 QByteArray(".....####..............................."));
        QCOMPARE(flags(c, [](auto& x) { return x.sensorFault[2]; }),
                 QByteArray("........................................"));
        // The lost link lasts from 13 s until the sample at 17 s. Column 23 is both gap and data,
        // as the pause ends at 23.5 s. The silence after that is too long, so it counts as a gap
        // from its beginning, not from when the limit ran out.
        QCOMPARE(flags(c, [](auto& x) { return x.gap; }),
                 QByteArray(".............####....###################"));
        // Degrees stand in the sample's own column alone, while relays, faults and gaps stretch to
        // the next sample.
        QCOMPARE(flags(c, [](auto& x) { return !x.celsius[0].empty(); }),
                 QByteArray(".#...#...#.......#.....#................"));
        // Channel 3 out of use under option 1: no degrees in its column.
        QVERIFY(c[9].celsius[2].empty());
        QVERIFY(!c[9].celsius[1].empty());
    }

    // Each of the three columns gets one sample with its own sensor option. The samples with
    // options 4 and 9 keep ordinary values, so it is the option, not the value, that must suppress
    // the degrees.
    void ptcAndUnusedChannelsHaveNoDegrees() {
        std::vector<HistorySample> s{ok(T0), ok(T0 + 4000), ok(T0 + 8000)};
        s[0].sensorOption = 3;
        s[0].deviceValue = {800, 300, 800};
        s[1].sensorOption = 4;
        s[2].sensorOption = 9;
        const std::vector<TrendColumn> c = decimate(s, TrendGrid::from(T0, 4000, 3));
        for (const TrendColumn& column : c)
            for (const auto& range : column.celsius)
                QVERIFY(range.empty());
    }
};

// No GUI application is started, so the tests run without a display. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHistoryTrend)
#include "test_historytrend.moc"
