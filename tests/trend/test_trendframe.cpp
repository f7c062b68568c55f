// The trend window's data without a window: PTC states on the decimator's grid, the
// readout at a column, the ring feeding a frame without repeats, the export's rows.
#include "core/DeviceUnits.h"
#include "history/HistoryCsv.h"
#include "history/HistoryStore.h"
#include "trend/TrendExport.h"
#include "trend/TrendFrame.h"
#include "trend/TrendSource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr qint64 T0 = 1'797'000'000'000; // on a whole minute
constexpr qint64 S = 1000;

HistorySample sample(qint64 ms, quint8 option, std::array<qint16, 3> values,
                     std::array<quint8, 3> status = {1, 1, 1}) {
    HistorySample s;
    s.msecs = ms;
    s.sensorOption = option;
    s.deviceValue = values;
    s.sensorStatus = status;
    return s;
}

HistorySample noLink(qint64 ms, Snapshot::Link link = Snapshot::Link::Lost) {
    HistorySample s;
    s.msecs = ms;
    s.link = link;
    return s;
}

HistorySample withRelays(HistorySample s, bool warning, bool alarm) {
    s.warningRelay = warning;
    s.alarmRelay = alarm;
    return s;
}

TrendFrame frameOf(const std::vector<HistorySample>& samples, TrendGrid grid) {
    TrendFrame frame(grid);
    for (const HistorySample& s : samples)
        frame.add(s);
    return frame;
}

// A channel's PTC state per column: '1' on, '0' off, 'x' both, '.' none.
QByteArray ptcStates(const TrendFrame& frame, int channel) {
    QByteArray text;
    for (const auto& column : frame.ptc()) {
        const auto& state = column.state[std::size_t(channel)];
        text += state.empty() ? '.' : state.min != state.max ? 'x' : state.max > 0.5 ? '1' : '0';
    }
    return text;
}
} // namespace

Q_DECLARE_METATYPE(std::vector<HistorySample>)

class TestTrendFrame : public QObject {
    Q_OBJECT
private slots:
    void ptcStatesHoldUntilTheNextSample();
    void readout_data();
    void readout();
    void latestSample();
    void ringFeedsNewSamplesOnce();
    void exportHasTheDayFilesLines();
};

// A state holds from its sample to the next, as the relays do; a lost link ends it,
// and a column in which the channel switched holds both.
void TestTrendFrame::ptcStatesHoldUntilTheNextSample() {
    const TrendFrame frame =
        frameOf({sample(T0 - 2 * S, 3, {800, 300, 300}), sample(T0 + 3 * S, 3, {300, 300, 300}),
                 sample(T0 + 5500, 3, {800, 300, 300}), noLink(T0 + 8 * S),
                 sample(T0 + 11 * S, 3, {800, 800, 300})},
                TrendGrid::from(T0, S, 14));
    QCOMPARE(ptcStates(frame, 0), QByteArray("11100x11...1.."));
    QCOMPARE(ptcStates(frame, 1), QByteArray("00000000...1.."));
    // The decimator's own columns know the gap; PT100 ranges stay empty for PTC.
    QVERIFY(frame.columns()[9].gap);
    QVERIFY(frame.columns()[0].celsius[0].empty());
    QCOMPARE(frame.sensorOption(), quint8(3));
    QCOMPARE(frame.last()->msecs, T0 + 11 * S);
}

void TestTrendFrame::readout_data() {
    QTest::addColumn<std::vector<HistorySample>>("samples");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("expected");

    const auto pt100 = [](qint64 ms, qint16 ch1, quint8 option = 0,
                          std::array<quint8, 3> status = {1, 1, 1}) {
        return sample(ms, option, {ch1, 375, 0}, status);
    };
    // 300 is 69.68 °C, 375 90.10 °C, 0 -12 °C, 302 70.22 °C.
    QTest::newRow("one value per channel")
        << std::vector{pt100(T0, 300)} << 0 << 0
        << "Channel 1: 69.7 °C   Channel 2: 90.1 °C   Channel 3: -12.0 °C";
    QTest::newRow("a column with two values shows both")
        << std::vector{pt100(T0, 300), pt100(T0 + 500, 302, 2)} << 0 << 0
        << "Channel 1: 69.7 .. 70.2 °C";
    QTest::newRow("Fahrenheit, a near column, channels in use only")
        << std::vector{pt100(T0, 300, 1)} << 2 << 1 << "Channel 1: 157.4 °F   Channel 2: 194.2 °F";
    QTest::newRow("too far for a value")
        << std::vector{pt100(T0, 300, 2)} << 5 << 0 << "Channel 1: ---";
    QTest::newRow("sensor fault on its channel")
        << std::vector{pt100(T0, 300, 1, {1, 3, 1})} << 0 << 2
        << "Channel 1: 342.8 K   Channel 2: 363.2 K (sensor fault)";
    QTest::newRow("PTC") << std::vector{sample(T0, 4, {800, 300, 800})} << 0 << 0
                         << "Channel 1: ON   Channel 2: OFF";
    QTest::newRow("no link") << std::vector{pt100(T0, 300, 2), noLink(T0 + 1500)} << 1 << 0
                             << "Channel 1: 69.7 °C   no link";
    QTest::newRow("a paused link is not a lost one")
        << std::vector{pt100(T0, 300, 2), noLink(T0 + 1500, Snapshot::Link::Paused)} << 1 << 0
        << "Channel 1: 69.7 °C   link paused";
    QTest::newRow("the paused row's gap to the next sample")
        << std::vector{noLink(T0, Snapshot::Link::Paused), pt100(T0 + 4500, 300, 2)} << 2 << 0
        << "Channel 1: 69.7 °C   link paused";
    QTest::newRow("relays on") << std::vector{withRelays(pt100(T0, 300, 2), true, false)} << 0 << 0
                               << "Channel 1: 69.7 °C   Warning relay ON";
    QTest::newRow("both relays on")
        << std::vector{withRelays(pt100(T0, 300, 2), true, true)} << 0 << 0
        << "Channel 1: 69.7 °C   Warning relay ON   Alarm relay ON";
}

void TestTrendFrame::readout() {
    QFETCH(std::vector<HistorySample>, samples);
    QFETCH(int, column);
    QFETCH(int, unit);
    QFETCH(QString, expected);
    const TrendFrame frame = frameOf(samples, TrendGrid::from(T0, S, 10));
    QCOMPARE(trendReadout(frame, column, quint8(unit)), expected);
}

// The newest sample as measured, not its column's range.
void TestTrendFrame::latestSample() {
    QCOMPARE(sampleReadout(sample(T0, 1, {302, 375, 0}, {1, 2, 1}), 0),
             QStringLiteral("Channel 1: 70.2 °C   Channel 2: 90.1 °C (sensor fault)"));
    QCOMPARE(sampleReadout(sample(T0, 3, {800, 300, 0}), 1),
             QStringLiteral("Channel 1: ON   Channel 2: OFF   Channel 3: ---"));
    QCOMPARE(sampleReadout(noLink(T0), 0), QStringLiteral("no link"));
    QCOMPARE(sampleReadout(noLink(T0, Snapshot::Link::Paused), 0), QStringLiteral("link paused"));
}

// A frame made from the ring starts with the state before its grid; later feeds take
// only what came since, however often they run.
void TestTrendFrame::ringFeedsNewSamplesOnce() {
    HistoryRing ring;
    HistorySample before = sample(T0 - 3 * S, 0, {300, 300, 300});
    before.warningRelay = true;
    ring.append(before);
    ring.append(sample(T0 + 2 * S, 0, {302, 300, 300}));

    QVERIFY(trend::ringCovers(ring, T0));
    QVERIFY(trend::ringCovers(ring, T0 - 3 * S - TrendDecimator::DefaultMaxSilenceMs));
    QVERIFY(!trend::ringCovers(ring, T0 - 3 * S - TrendDecimator::DefaultMaxSilenceMs - 1));
    QVERIFY(!trend::ringCovers(HistoryRing{}, T0));

    TrendFrame frame(TrendGrid::from(T0, S, 10));
    QCOMPARE(trend::feedFromRing(ring, frame), qsizetype(2));
    QVERIFY(frame.columns()[0].warningRelay); // held from before the grid
    QVERIFY(frame.columns()[0].celsius[0].empty());
    QCOMPARE(trend::feedFromRing(ring, frame), qsizetype(0));

    ring.append(sample(T0 + 6 * S, 0, {310, 300, 300}));
    ring.append(sample(T0 + 7 * S, 0, {311, 300, 300}));
    QCOMPARE(trend::feedFromRing(ring, frame), qsizetype(2));
    QCOMPARE(frame.last()->deviceValue[0], qint16(311));
    QCOMPARE(frame.columns()[6].celsius[0].min, devunits::toCelsius(310));
}

// The export of a range holds the very lines the store wrote for it, header first, each
// row with the address and alias it was recorded with: across midnight (two day files),
// an alias change and an address change, and aliases that need quoting, line breaks in one.
void TestTrendFrame::exportHasTheDayFilesLines() {
    QTemporaryDir folder;
    const QTimeZone zone("Europe/Berlin");
    HistoryStore store(folder.path(), 1, zone, [](const QString&) {});
    const qint64 first = QDateTime(QDate(2027, 1, 2), QTime(23, 59, 50), zone).toMSecsSinceEpoch();
    const std::array<std::pair<const char*, const char*>, 6> who{{
        {"127.0.0.1", "ZAV 1"},
        {"127.0.0.1", "=HYPERLINK(\"x\")"},
        {"127.0.0.1", "Trafo Halle 2"},
        {"127.0.0.61", "Trafo Halle 2"},
        {"127.0.0.61", "Prüfstand, \"Halle\" 2"},
        {"127.0.0.61", "Prüfstand\r\nHalle 2\nOst"},
    }};
    QList<QByteArray> written;
    for (int i = 0; i < 6; ++i) {
        Snapshot s;
        s.time = QDateTime::fromMSecsSinceEpoch(first + i * 4500, zone);
        s.link = i == 3 ? Snapshot::Link::Lost : Snapshot::Link::Ok;
        s.moduleIP = QString::fromUtf8(who[i].first);
        s.alias = QString::fromUtf8(who[i].second);
        s.sensorOption = 1;
        s.deviceValue = {qint16(300 + i), 375, 0};
        s.sensorStatus = {1, 2, 1};
        s.warningRelay = i % 2 == 0;
        QVERIFY(store.append(s));
        written << history::csvLine(s, zone);
    }
    QByteArray dayFileRows;
    const QStringList files =
        QDir(folder.path()).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    for (const QString& name : files) {
        QFile day(folder.filePath(name));
        QVERIFY(day.open(QIODevice::ReadOnly));
        QCOMPARE(day.readLine(), QByteArray(history::HeaderLine) + '\n');
        dayFileRows += day.readAll();
    }
    QCOMPARE(dayFileRows, written.join());
    // A spreadsheet would run that alias: the file holds it behind an apostrophe.
    QVERIFY(dayFileRows.contains(",\"'=HYPERLINK(\"\"x\"\")\","));

    TrendSources sources;
    sources.folder = folder.path();
    sources.zone = zone;
    const QString path = folder.filePath(QStringLiteral("range.txt"));
    const auto exported = [&](qint64 from, qint64 to) {
        const auto result = trend::exportRange(sources, from, to, path, std::atomic_bool(false));
        QFile file(path);
        if (!result.error.isEmpty() || !file.open(QIODevice::ReadOnly))
            return std::pair(result.rows, QByteArray());
        return std::pair(result.rows, file.readAll());
    };
    const QByteArray header = QByteArray(history::HeaderLine) + '\n';
    QCOMPARE(exported(first, first + 6 * 4500), std::pair(qint64(6), header + dayFileRows));
    QCOMPARE(exported(first + 4500, first + 4 * 4500 + 1),
             std::pair(qint64(4), header + written.mid(1, 4).join()));

    const auto failed = trend::exportRange(sources, first, first + 1,
                                           folder.filePath(QStringLiteral("no/such/folder.csv")),
                                           std::atomic_bool(false));
    QVERIFY(!failed.error.isEmpty());
}

QTEST_APPLESS_MAIN(TestTrendFrame)
#include "test_trendframe.moc"
