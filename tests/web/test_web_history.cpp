/*
 * Writes two days of snapshots for two modules into one temporary folder, compresses the older
 * file of one module, and asks a running WebConsole for that history over HTTP. The setup runs
 * once and the tests after it only read, so they share one folder, one fleet and one console.
 * Requests go through a single fetch helper, which returns status, body and two headers for the
 * tests to compare. Expected values follow from the setup: the chart is checked against its
 * extremes and relay times, the CSV against the very snapshots written. Data tables cover refused
 * requests and the static page files.
 */
#include "FakeFleet.h"
#include "alarms/AlarmRig.h"
#include "core/DeviceUnits.h"
#include "history/DayFileGzip.h"
#include "history/HistoryCsv.h"
#include "history/HistoryStore.h"
#include "web/WebConsole.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

namespace {

// A loopback address, so both the console and its client stay on this machine.
const QString Host = QStringLiteral("127.0.42.30");
const QDate Day1(2026, 12, 1);
const QDate Day2(2026, 12, 2);

// Wall time in UTC as milliseconds since the epoch, the unit the from and to parameters take. A
// fixed zone keeps the day files the same wherever the test runs.
qint64 at(QDate day, int h, int m, int s = 0) {
    return QDateTime(day, QTime(h, m, s), QTimeZone::utc()).toMSecsSinceEpoch();
}
// Two hours across midnight, so one request needs both day files. The range takes in From and
// leaves out To.
const qint64 From = at(Day1, 23, 0);
const qint64 To = at(Day2, 1, 0);

// Rounds to two decimals as the JSON does, so that the doubles compare equal.
double celsius(qint16 device) {
    return std::round(devunits::toCelsius(device) * 100.0) / 100.0;
}

// All three channels get the same value, so one expected number serves each of them. The alias
// holds a comma, the character that also separates CSV fields.
Snapshot sample(qint64 ms, qint16 value) {
    Snapshot s = okCycle();
    s.time = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    s.moduleIP = QStringLiteral("127.0.42.31");
    s.alias = QStringLiteral("Kiln, east");
    s.deviceValue = {value, value, value};
    s.cycles = 7;
    return s;
}

// A status of 0 means that no HTTP answer came, which fails each status check below.
struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray type;
    QByteArray disposition;
};

} // namespace

// Qt Test calls the private slots in the order declared, initTestCase first, and fills the table
// of a slot from the one named after it with _data. The helpers are not slots, so they are not run
// as tests.
class TestWebHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void chart();
    void csvAsTheFilesHoldIt();
    void refusals_data();
    void refusals();
    void modulePage_data();
    void modulePage();

private:
    Answer fetch(const QString& path);
    void write(const QString& prefix, const std::vector<Snapshot>& snapshots);

    // Members are destroyed in reverse order: console_ goes before fleet_, from which it was
    // built, and before dir_, whose files it reads. Keep the console below both.
    QTemporaryDir dir_;
    std::vector<Snapshot> written_; // m1's, in time order
    FakeFleet fleet_;
    std::unique_ptr<WebConsole> console_;
    QNetworkAccessManager client_;
};

// Appends the snapshots through a real store. The store lives for this call only, so it is gone
// before initTestCase compresses a file or the console reads one. The prefix is set before the
// first append because it begins the file names and keeps two modules apart in one folder.
void TestWebHistory::write(const QString& prefix, const std::vector<Snapshot>& snapshots) {
    HistoryStore store(dir_.path(), 1, QTimeZone::utc(),
                       [](const QString& m) { QFAIL(qPrintable(m)); });
    store.setNamePrefix(prefix);
    for (const Snapshot& s : snapshots)
        QVERIFY(store.append(s));
}

// m1, every 30 s over two days' files, the first compressed, in buckets of 30 min:
//   23:00-23:30  120 at 23:10 and 180 at 23:20 among 150s, 160 last
//   23:30-24:00  200, the warning relay on from 23:35, the link lost at 23:40 ...
//   00:00-00:30  ... nothing until 00:10, then 210, a wire breakage on channel 2 at 00:20
//   00:30-01:00  220, the alarm relay on from 00:45; the service's last snapshot at
//                00:50 reads 260 and is in no file yet
// m2 in the same folder reads 50 throughout.
void TestWebHistory::initTestCase() {
    QVERIFY(dir_.isValid());
    // Ten seconds before the range, but in the same day file. If it slipped in, 100 would replace
    // 120 as the first bucket's minimum.
    written_.push_back(sample(at(Day1, 22, 59, 50), 100));
    // 80 snapshots, from 23:00:00 to 23:39:30. The one at 23:29:30 is the last before the bucket
    // edge, so its 160 must become the first bucket's last value.
    for (qint64 t = From; t < at(Day1, 23, 40); t += 30'000) {
        qint16 v = t < at(Day1, 23, 30) ? 150 : 200;
        if (t == at(Day1, 23, 10))
            v = 120;
        if (t == at(Day1, 23, 20))
            v = 180;
        if (t == at(Day1, 23, 29, 30))
            v = 160;
        Snapshot s = sample(t, v);
        s.warningRelay = t >= at(Day1, 23, 35);
        written_.push_back(s);
    }
    // The loss is a snapshot of its own, with a line in the file. The gap starts here and ends
    // with the next reading at 00:10.
    Snapshot lost = linkEvent(Snapshot::Link::Lost);
    lost.time = QDateTime::fromMSecsSinceEpoch(at(Day1, 23, 40), QTimeZone::utc());
    lost.moduleIP = QStringLiteral("127.0.42.31");
    lost.alias = QStringLiteral("Kiln, east");
    written_.push_back(lost);
    // Another 80 snapshots, from 00:10:00 to 00:49:30. The fault sits in a single one of them, so
    // a chart that skipped readings could miss it.
    for (qint64 t = at(Day2, 0, 10); t < at(Day2, 0, 50); t += 30'000) {
        Snapshot s = sample(t, t < at(Day2, 0, 30) ? 210 : 220);
        if (t == at(Day2, 0, 20))
            s.sensorStatus[1] = 2;
        s.alarmRelay = t >= at(Day2, 0, 45);
        written_.push_back(s);
    }
    // It lies exactly on To, so it tests that the end is left out: otherwise 999 would turn up in
    // the last bucket.
    written_.push_back(sample(To, 999)); // past the range
    write(QStringLiteral("m1_"), written_);

    std::vector<Snapshot> other;
    // 50 is lower than any value of m1, so a line read from the wrong module would show as a
    // minimum.
    for (qint64 t = From; t < To; t += 60'000)
        other.push_back(sample(t, 50));
    write(QStringLiteral("m2_"), other);

    QString error;
    const std::atomic_bool cancel = false;
    // Only the first day is compressed, so the range needs both a compressed and a plain file. The
    // flag stays false, so nothing cancels the work.
    QVERIFY2(history::compressDayFile(dir_.filePath(QStringLiteral("m1_ZAV1_2026-12-01.csv")),
                                      error, cancel),
             qPrintable(error));
    QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("m1_ZAV1_2026-12-01.csv.gz"))));
    QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("m1_ZAV1_2026-12-02.csv"))));

    // The snapshot at 00:50 is given to the fleet alone and was not written, so the console can
    // get 260 only from here. Folder, zone and prefix must match what write() used, or the files
    // would not be found.
    FakeFleet::Entry m1{QStringLiteral("Kiln, east"), QStringLiteral("127.0.42.31"), true,
                        sample(at(Day2, 0, 50), 260), nullptr};
    m1.last.alarmRelay = true;
    m1.history.folder = dir_.path();
    m1.history.zone = QTimeZone::utc();
    m1.history.namePrefix = QStringLiteral("m1_");
    fleet_.entries[QStringLiteral("m1")] = m1;
    // No history folder is set for this node; chart() asks for it last.
    fleet_.entries[QStringLiteral("bare")] = {
        {}, QStringLiteral("127.0.42.32"), false, {}, nullptr};

    console_ = std::make_unique<WebConsole>(fleet_);
    QVERIFY2(console_->start(Host + QStringLiteral(":19714")), qPrintable(console_->error()));
    // A proxy set on the system would otherwise be asked for the loopback address.
    client_.setProxy(QNetworkProxy::NoProxy);
}

// Sends one GET and waits up to 60 s for it to finish. A timeout gives an empty Answer with status
// 0. Refusals are returned like other answers, with the body that came with them.
Answer TestWebHistory::fetch(const QString& path) {
    QNetworkRequest request(
        QUrl(QStringLiteral("http://%1:%2%3").arg(Host).arg(console_->port()).arg(path)));
    std::unique_ptr<QNetworkReply> reply(client_.get(request));
    // The console answers in this thread: waiting keeps its events going.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 60000))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
            reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
            reply->rawHeader("Content-Disposition")};
}

// Asks for 4 points over 2 hours, which makes buckets of 30 minutes, and compares each with the
// timeline described at initTestCase.
void TestWebHistory::chart() {
    const Answer answer = fetch(
        QStringLiteral("/api/v1/modules/m1/history?from=%1&to=%2&points=4").arg(From).arg(To));
    QCOMPARE(answer.status, 200);
    const QJsonObject o = QJsonDocument::fromJson(answer.body).object();
    QCOMPARE(o.value("bucket_ms").toInteger(), 30 * 60'000LL);
    const QJsonArray buckets = o.value("buckets").toArray();
    QCOMPARE(buckets.size(), 4);
    const auto bucket = [&](int i) { return buckets.at(i).toObject(); };
    const auto channel = [&](int i, int ch) {
        return bucket(i).value("channels").toArray().at(ch).toObject();
    };
    for (int i = 0; i < 4; ++i)
        QCOMPARE(bucket(i).value("time").toInteger(), From + i * 30 * 60'000LL);

    // Extremes and the last value, of the compressed day; m2's 50 is none of them.
    for (int ch = 0; ch < 3; ++ch) {
        // The minimum and maximum each come from one reading among 150s, so averaging or thinning
        // out the readings would lose them.
        QCOMPARE(channel(0, ch).value("min").toDouble(), celsius(120));
        QCOMPARE(channel(0, ch).value("max").toDouble(), celsius(180));
        QCOMPARE(channel(0, ch).value("last").toDouble(), celsius(160));
    }
    QCOMPARE(channel(1, 0).value("max").toDouble(), celsius(200));
    QCOMPARE(channel(2, 0).value("min").toDouble(), celsius(210));
    // The last snapshot joined after the files.
    QCOMPARE(channel(3, 0).value("max").toDouble(), celsius(260));
    // From the files alone, the last value and the maximum would both be 220.
    QCOMPARE(channel(3, 0).value("last").toDouble(), celsius(260));
    QCOMPARE(channel(3, 0).value("min").toDouble(), celsius(220));

    // Collects one mark over the four buckets. A mark is set when it held at some moment of the
    // bucket: the warning relay came on at 23:35, yet the whole bucket from 23:30 carries it.
    const auto flags = [&](const char* name) {
        QList<bool> out;
        for (int i = 0; i < 4; ++i)
            out << bucket(i).value(QLatin1String(name)).toBool();
        return out;
    };
    QCOMPARE(flags("warning_relay"), QList<bool>({false, true, false, false}));
    QCOMPARE(flags("alarm_relay"), QList<bool>({false, false, false, true}));
    QCOMPARE(flags("gap"), QList<bool>({false, true, true, false}));
    // Faults are kept per channel: the one reading at 00:20 marks channel 2 and leaves its
    // neighbours clear.
    QCOMPARE(bucket(2).value("sensor_fault").toArray(), QJsonArray({false, true, false}));
    QCOMPARE(bucket(1).value("sensor_fault").toArray(), QJsonArray({false, false, false}));

    // The marks as periods for shading, the gap one run across the day change.
    const QJsonObject periods = o.value("periods").toObject();
    // One period as the JSON holds it: a list with a single pair of start and end.
    const auto span = [](qint64 a, qint64 b) { return QJsonArray{QJsonArray{a, b}}; };
    // Periods follow the bucket edges, not the events. The link was away from 23:40 to 00:10,
    // which touches two buckets, so the run reads 23:30 to 00:30.
    QCOMPARE(periods.value("gap").toArray(), span(at(Day1, 23, 30), at(Day2, 0, 30)));
    QCOMPARE(periods.value("warning_relay").toArray(), span(at(Day1, 23, 30), at(Day2, 0, 0)));
    QCOMPARE(periods.value("alarm_relay").toArray(), span(at(Day2, 0, 30), To));
    QCOMPARE(periods.value("sensor_fault").toArray(), span(at(Day2, 0, 0), at(Day2, 0, 30)));

    // A module without any history answers with no buckets, not an error.
    const Answer bare = fetch(QStringLiteral("/api/v1/modules/bare/history"));
    QCOMPARE(bare.status, 200);
    QCOMPARE(QJsonDocument::fromJson(bare.body).object().value("buckets").toArray().size(), 0);
}

void TestWebHistory::csvAsTheFilesHoldIt() {
    const Answer answer =
        fetch(QStringLiteral("/api/v1/modules/m1/history.csv?from=%1&to=%2").arg(From).arg(To));
    QCOMPARE(answer.status, 200);
    QVERIFY2(answer.type.startsWith("text/csv"), answer.type.constData());
    QVERIFY2(answer.disposition.startsWith("attachment; filename=\"m1_"),
             answer.disposition.constData());
    // Both days' lines within the range, the compressed one's included, under their
    // header; neither the service's last snapshot nor m2's.
    QByteArray expected = QByteArray(history::HeaderLine) + '\n';
    // The same half-open range as the request: 80 readings, the link loss and 80 more make 161
    // lines. Only the header gets a line end here, as csvLine brings its own.
    for (const Snapshot& s : written_) {
        const qint64 t = s.time.toMSecsSinceEpoch();
        if (t >= From && t < To)
            expected += history::csvLine(s, QTimeZone::utc());
    }
    QCOMPARE(answer.body, expected);
}

void TestWebHistory::refusals_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    const QString range = QStringLiteral("from=%1&to=%2").arg(From).arg(To);
    QTest::newRow("unknown node") << QStringLiteral("/api/v1/modules/nobody/history") << 404;
    QTest::newRow("unknown node, CSV")
        << QStringLiteral("/api/v1/modules/nobody/history.csv") << 404;
    // The next four rows give one bad bound and leave the other out. An empty value counts as
    // given and is refused, while chart() shows that leaving out both bounds is accepted.
    QTest::newRow("from not a number")
        << QStringLiteral("/api/v1/modules/m1/history?from=yesterday") << 400;
    QTest::newRow("to negative") << QStringLiteral("/api/v1/modules/m1/history?to=-5") << 400;
    QTest::newRow("to with exponent")
        << QStringLiteral("/api/v1/modules/m1/history?to=1e12") << 400;
    QTest::newRow("from empty") << QStringLiteral("/api/v1/modules/m1/history?from=") << 400;
    QTest::newRow("from after to")
        << QStringLiteral("/api/v1/modules/m1/history?from=%1&to=%2").arg(To).arg(From) << 400;
    // arg() replaces both places marked %1, so from and to are the same moment: an empty range is
    // refused like a reversed one.
    QTest::newRow("from equal to")
        << QStringLiteral("/api/v1/modules/m1/history?from=%1&to=%1").arg(To) << 400;
    // The LL suffix matters: 32 days are 2,764,800,000 ms, more than a 32-bit int holds. With the
    // row below it, this pins the limit at exactly 31 days.
    QTest::newRow("32 days") << QStringLiteral("/api/v1/modules/m1/history.csv?from=%1&to=%2")
                                    .arg(To - 32 * 86'400'000LL)
                                    .arg(To)
                             << 400;
    QTest::newRow("31 days") << QStringLiteral("/api/v1/modules/m1/history?from=%1&to=%2")
                                    .arg(To - 31 * 86'400'000LL)
                                    .arg(To)
                             << 200;
    // Zero and 4001 are refused and 4000 is accepted, so both rows around the upper limit must
    // move with it.
    QTest::newRow("no points")
        << QStringLiteral("/api/v1/modules/m1/history?%1&points=0").arg(range) << 400;
    QTest::newRow("too many points")
        << QStringLiteral("/api/v1/modules/m1/history?%1&points=4001").arg(range) << 400;
    QTest::newRow("most points")
        << QStringLiteral("/api/v1/modules/m1/history?%1&points=4000").arg(range) << 200;
    QTest::newRow("points not a number")
        << QStringLiteral("/api/v1/modules/m1/history?%1&points=many").arg(range) << 400;
}

void TestWebHistory::refusals() {
    QFETCH(QString, query);
    QFETCH(int, status);
    const Answer answer = fetch(query);
    QCOMPARE(answer.status, status);
    // A refusal is JSON even when the CSV was asked for; only a successful download has the CSV
    // type.
    QVERIFY2(answer.type.startsWith(status == 200 && query.contains(u".csv") ? "text/csv"
                                                                             : "application/json"),
             answer.type.constData());
    // Each refusal must carry an error text that is not empty, so a client has something to show.
    if (status != 200)
        QVERIFY2(!QJsonDocument::fromJson(answer.body).object().value("error").toString().isEmpty(),
                 answer.body.constData());
}

void TestWebHistory::modulePage_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("contains");
    // The same page for any node: its script reads the node and shows the API's 404.
    QTest::newRow("known node") << QStringLiteral("/module/m1") << QByteArray("text/html")
                                << QByteArray("/module.js");
    QTest::newRow("unknown node") << QStringLiteral("/module/nobody") << QByteArray("text/html")
                                  << QByteArray("/dygraph.min.js");
    QTest::newRow("chart library") << QStringLiteral("/dygraph.min.js")
                                   << QByteArray("text/javascript") << QByteArray("Dygraph");
    QTest::newRow("its style") << QStringLiteral("/dygraph.min.css") << QByteArray("text/css")
                               << QByteArray(".dygraph-");
}

void TestWebHistory::modulePage() {
    QFETCH(QString, path);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, contains);
    const Answer answer = fetch(path);
    QCOMPARE(answer.status, 200);
    // Compares the start only, as a charset may follow the type.
    QVERIFY2(answer.type.startsWith(type), answer.type.constData());
    QVERIFY(answer.body.contains(contains));
}

// Runs on a QCoreApplication, which gives the sockets their events without needing a display. The
// moc file is included below because the Q_OBJECT class stands in a .cpp file.
QTEST_GUILESS_MAIN(TestWebHistory)
#include "test_web_history.moc"
