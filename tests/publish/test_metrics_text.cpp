// The metric text the exposer serves, for snapshots of every kind, without a network.

#include "Exposition.h"
#include "PublishSnapshots.h"
#include "Version.h"
#include "publish/metrics/MetricsFeed.h"
#include "publish/metrics/MetricsRegistry.h"

#include <QLocale>
#include <QTest>
#include <clocale>
#include <locale>
#include <memory>
#include <prometheus/text_serializer.h>

using Series = QMap<QString, double>;

namespace {

// valueSeries() passes these seven families to series(), so a series of one of them that the row
// does not expect fails the row. The link, counter and info families are left to the other tests.
const QStringList valueNames{
    "zav_temperature_celsius", "zav_device_value", "zav_sensor_status",
    "zav_sensor_fault",        "zav_ptc_on",       "zav_relay_on",
    "zav_threshold_celsius",
};

// Collect() gathers the registry's state at the moment of the call, so a second call after another
// take() or after a feed is gone gives a different text.
QByteArray metricText(const publish::MetricsRegistry& registry) {
    return QByteArray::fromStdString(prometheus::TextSerializer().Serialize(registry.Collect()));
}

// Builds a registry and a feed of its own for each call, so no series carry over from one row to
// the next. The snapshots are taken in list order, which matters for rows such as a cycle followed
// by a lost link.
QByteArray textOf(const Snapshots& snapshots) {
    auto registry = std::make_shared<publish::MetricsRegistry>();
    // No module name is passed here, and the tests then look for the series under "zav1".
    publish::MetricsFeed feed(registry);
    for (const Snapshot& s : snapshots)
        feed.take(s);
    // The text is made while the feed is still alive. A feed takes its series out of the registry
    // when it is destroyed, as modulesShareOneRegistry() checks, so serializing later would lose
    // them.
    return metricText(*registry);
}

// A comma as decimal point and a dot between thousands, as German has them.
struct GermanNumbers : std::numpunct<char> {
    // With this facet a stream would write 69.68 as 69,68, which is not a number in the metric
    // text format.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character's value is the group size, not a digit: groups of three, the last one
    // repeated, so 1234567 would come out as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its rows. Renaming one of such a pair without the other cuts the test off from its
// rows.
class TestMetricsText : public QObject {
    Q_OBJECT

private slots:
    void valueSeries_data();
    void valueSeries();
    void linkAndCounters_data();
    void linkAndCounters();
    void moduleInfoAndTypes();
    void moduleInfoOptionOnlyOnceKnown_data();
    void moduleInfoOptionOnlyOnceKnown();
    void noOtherMetrics();
    void modulesShareOneRegistry();
    void decimalPointUnderGermanLocale();
};

void TestMetricsText::valueSeries_data() {
    QTest::addColumn<Snapshots>("snapshots");
    QTest::addColumn<Series>("expected");

    // The arguments are the sensor option, the three device values, the three sensor states, then
    // the warning and alarm relays. The three states differ so that the rows can tell the channels
    // apart. Later rows use this cycle again.
    const Snapshot pt100on3 = cycle(0, {300, 118, -100}, {1, 2, 3}, true, false);
    // Each channel has its raw device value next to the converted temperature. State 1 gives fault
    // 0, states 2 and 3 give fault 1. The thresholds are compared after conversion too, from raw
    // values 400 and 500.
    const Series pt100on3Series{
        {R"(zav_temperature_celsius{channel="1"})", celsius2(300)},
        {R"(zav_temperature_celsius{channel="2"})", celsius2(118)},
        {R"(zav_temperature_celsius{channel="3"})", celsius2(-100)},
        {R"(zav_device_value{channel="1"})", 300},
        {R"(zav_device_value{channel="2"})", 118},
        {R"(zav_device_value{channel="3"})", -100},
        {R"(zav_sensor_status{channel="1"})", 1},
        {R"(zav_sensor_status{channel="2"})", 2},
        {R"(zav_sensor_status{channel="3"})", 3},
        {R"(zav_sensor_fault{channel="1"})", 0},
        {R"(zav_sensor_fault{channel="2"})", 1},
        {R"(zav_sensor_fault{channel="3"})", 1},
        {R"(zav_relay_on{relay="warning"})", 1},
        {R"(zav_relay_on{relay="alarm"})", 0},
        {R"(zav_threshold_celsius{level="warning"})", celsius2(400)},
        {R"(zav_threshold_celsius{level="alarm"})", celsius2(500)},
    };
    QTest::newRow("PT100 on channels 1-3") << Snapshots{pt100on3} << pt100on3Series;

    // The snapshot carries values for three channels, but option 2 has one. Nothing may appear for
    // channels 2 and 3, although 118 and -100 are there to be served by mistake.
    QTest::newRow("PT100 on channel 1 only")
        << Snapshots{cycle(2, {300, 118, -100}, {1, 1, 1}, true, true)}
        << Series{
               {R"(zav_temperature_celsius{channel="1"})", celsius2(300)},
               {R"(zav_device_value{channel="1"})", 300},
               {R"(zav_sensor_status{channel="1"})", 1},
               {R"(zav_sensor_fault{channel="1"})", 0},
               {R"(zav_relay_on{relay="warning"})", 1},
               {R"(zav_relay_on{relay="alarm"})", 1},
               {R"(zav_threshold_celsius{level="warning"})", celsius2(400)},
               {R"(zav_threshold_celsius{level="alarm"})", celsius2(500)},
           };

    // PTC: codes instead of temperatures, and no temperature thresholds.
    QTest::newRow("PTC on channels 1-2")
        << Snapshots{cycle(4, {800, 300, 555}, {1, 3, 1}, false, true)}
        << Series{
               {R"(zav_ptc_on{channel="1"})", 1},         {R"(zav_ptc_on{channel="2"})", 0},
               {R"(zav_device_value{channel="1"})", 800}, {R"(zav_device_value{channel="2"})", 300},
               {R"(zav_sensor_status{channel="1"})", 1},  {R"(zav_sensor_status{channel="2"})", 3},
               {R"(zav_sensor_fault{channel="1"})", 0},   {R"(zav_sensor_fault{channel="2"})", 1},
               {R"(zav_relay_on{relay="warning"})", 0},   {R"(zav_relay_on{relay="alarm"})", 1},
           };
    // 800 reads as on and 300 as off; 500 is neither, so channel 2 has no zav_ptc_on series rather
    // than a 0. Its device value, state and fault are still served.
    QTest::newRow("PTC code neither on nor off")
        << Snapshots{cycle(3, {800, 500, 300})}
        << Series{
               {R"(zav_ptc_on{channel="1"})", 1},         {R"(zav_ptc_on{channel="3"})", 0},
               {R"(zav_device_value{channel="1"})", 800}, {R"(zav_device_value{channel="2"})", 500},
               {R"(zav_device_value{channel="3"})", 300}, {R"(zav_sensor_status{channel="1"})", 1},
               {R"(zav_sensor_status{channel="2"})", 1},  {R"(zav_sensor_status{channel="3"})", 1},
               {R"(zav_sensor_fault{channel="1"})", 0},   {R"(zav_sensor_fault{channel="2"})", 0},
               {R"(zav_sensor_fault{channel="3"})", 0},   {R"(zav_relay_on{relay="warning"})", 0},
               {R"(zav_relay_on{relay="alarm"})", 0},
           };
    // An option with no channels leaves out the channel series and the thresholds, but the two
    // relays are still reported.
    QTest::newRow("option without channels")
        << Snapshots{cycle(7, {300, 300, 300})}
        << Series{{R"(zav_relay_on{relay="warning"})", 0}, {R"(zav_relay_on{relay="alarm"})", 0}};

    // Stale values are never served as live.
    QTest::newRow("lost after a cycle")
        << Snapshots{pt100on3, linkEvent(Snapshot::Link::Lost)} << Series{};
    // A pause has to clear the values just as a lost link does, although nothing has failed.
    QTest::newRow("paused after a cycle")
        << Snapshots{pt100on3, linkEvent(Snapshot::Link::Paused)} << Series{};
    QTest::newRow("only a link event") << Snapshots{linkEvent(Snapshot::Link::Lost)} << Series{};
    // The first cycle has one channel and the last has three. The result must equal that of the
    // last cycle alone, so neither the value 10 nor the gap left by the lost link may show.
    QTest::newRow("back after lost")
        << Snapshots{cycle(2, {10, 0, 0}), linkEvent(Snapshot::Link::Lost), pt100on3}
        << pt100on3Series;
}

void TestMetricsText::valueSeries() {
    QFETCH(Snapshots, snapshots);
    QFETCH(Series, expected);
    const Exposition text(textOf(snapshots));
    // Entries the parser reports as unlabelled fail the row, and they are listed in the failure
    // message.
    QVERIFY2(text.unlabelled.isEmpty(), qPrintable(text.unlabelled.join('\n')));
    const Series got = text.series(QStringLiteral("zav1"), valueNames);
    // Keys come before values because value() gives 0 for a missing key, and a missing series
    // would then pass wherever 0 is expected. QMap keeps keys sorted, so the order of the rows
    // above does not matter.
    QCOMPARE(got.keys(), expected.keys());
    // The numbers have been through decimal text, so they are compared within a small absolute
    // margin instead of bit for bit.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(qAbs(got.value(it.key()) - it.value()) < 1e-9, qPrintable(it.key()));
}

void TestMetricsText::linkAndCounters_data() {
    QTest::addColumn<Snapshots>("snapshots");
    QTest::addColumn<int>("up");
    QTest::addColumn<QDateTime>("lastSample"); // invalid: no such series
    QTest::addColumn<Series>("counters");

    // Twelve cycles are claimed in a single snapshot. A total of 12 therefore shows that the feed
    // passes on the snapshot's count and does not count its own take() calls.
    Snapshot first = cycle(0, {300, 118, -100});
    first.cycles = 12;
    first.socketErrors = 1;
    first.reconnects = 1;
    // The error, stall and reconnect counts differ from those of the cycle above, so the "lost"
    // row can tell whether the later snapshot's counters were used.
    Snapshot lost = linkEvent(Snapshot::Link::Lost, 25);
    lost.cycles = 12;
    lost.socketErrors = 2;
    lost.stalls = 3;
    lost.reconnects = 4;

    QTest::newRow("cycle") << Snapshots{first} << 1 << first.time
                           << Series{{"zav_cycles_total", 12},
                                     {"zav_socket_errors_total", 1},
                                     {"zav_stalls_total", 0},
                                     {"zav_reconnects_total", 1}};
    // The counters are the program's own and stay current; the sample time stays that
    // of the last cycle, so "no sample for a minute" can be seen.
    QTest::newRow("lost") << Snapshots{first, lost} << 0 << first.time
                          << Series{{"zav_cycles_total", 12},
                                    {"zav_socket_errors_total", 2},
                                    {"zav_stalls_total", 3},
                                    {"zav_reconnects_total", 4}};
    // With no cycle taken there is no sample time to serve, yet the counters still come from the
    // link event itself.
    QTest::newRow("lost before any cycle") << Snapshots{lost} << 0 << QDateTime()
                                           << Series{{"zav_cycles_total", 12},
                                                     {"zav_socket_errors_total", 2},
                                                     {"zav_stalls_total", 3},
                                                     {"zav_reconnects_total", 4}};
}

void TestMetricsText::linkAndCounters() {
    QFETCH(Snapshots, snapshots);
    QFETCH(int, up);
    QFETCH(QDateTime, lastSample);
    QFETCH(Series, counters);
    const Exposition text(textOf(snapshots));
    const QString module = QStringLiteral("zav1");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(text.series(module, {"zav_module_up"}), (Series{{"zav_module_up", up}}));
    const Series sample = text.series(module, {"zav_last_sample_timestamp_seconds"});
    // Without a sample the series must be absent. A value of 0 would read as a sample taken in
    // 1970.
    if (lastSample.isValid()) {
        QCOMPARE(sample.keys(), QStringList{"zav_last_sample_timestamp_seconds"});
        // The cast drops any fraction, so the time is compared in whole seconds.
        QCOMPARE(qint64(sample.first()), lastSample.toSecsSinceEpoch());
    } else {
        QVERIFY(sample.isEmpty());
    }
    // Exact comparison is enough here: the counters are small whole numbers, which a double holds
    // exactly.
    QCOMPARE(text.series(module, {"zav_cycles_total", "zav_socket_errors_total", "zav_stalls_total",
                                  "zav_reconnects_total"}),
             counters);
}

void TestMetricsText::moduleInfoAndTypes() {
    const QByteArray text = textOf({cycle(3, {800, 300, 300})});
    // Taken from the program's own constants, so a new version number needs no change in this
    // test.
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(zav::version::Major)
                                .arg(zav::version::Minor)
                                .arg(zav::version::Revision);
    // The labels are matched as one string, so their order counts as well as their values.
    const QByteArray info = QString::fromLatin1("zav_module_info{module=\"zav1\",ip=\"127.0.0.1\","
                                                "alias=\"Kessel 1\",sensor_option=\"3\","
                                                "version=\"%1\"} 1")
                                .arg(version)
                                .toUtf8();
    // The newline pins the end of the sample: a value of 10 would contain the text without it.
    QVERIFY2(text.contains(info + '\n'), text.constData());
    for (const char* counter : {"zav_cycles_total", "zav_socket_errors_total", "zav_stalls_total",
                                "zav_reconnects_total"})
        QVERIFY2(text.contains(QByteArray("# TYPE ") + counter + " counter\n"), counter);
    // A family without series is left out rather than announced empty.
    QVERIFY(!text.contains("zav_temperature_celsius"));
    // Option 3 is a PTC option, so this family takes the place of the temperatures found absent
    // above.
    QVERIFY(text.contains("# TYPE zav_ptc_on gauge\n"));
}

void TestMetricsText::moduleInfoOptionOnlyOnceKnown_data() {
    QTest::addColumn<Snapshots>("snapshots");
    QTest::addColumn<QByteArray>("labels"); // after alias, before version
    // The link event carries the option itself, as one that follows a cycle with option 3 would.
    Snapshot lostPtc = linkEvent(Snapshot::Link::Lost);
    lostPtc.sensorOption = 3;
    // An unknown option drops the whole label. It is neither served empty nor given a made-up
    // number.
    QTest::newRow("never reached") << Snapshots{linkEvent(Snapshot::Link::Lost)} << QByteArray();
    QTest::newRow("lost after a cycle")
        << Snapshots{cycle(3, {800, 300, 300}), lostPtc} << QByteArray("sensor_option=\"3\",");
}

void TestMetricsText::moduleInfoOptionOnlyOnceKnown() {
    QFETCH(Snapshots, snapshots);
    QFETCH(QByteArray, labels);
    const QByteArray text = textOf(snapshots);
    // The text stops at the opening quote of the version, which moduleInfoAndTypes() checks. With
    // empty labels the alias must be followed directly by the version, so a stray sensor_option
    // fails the row.
    const QByteArray info = "zav_module_info{module=\"zav1\",ip=\"127.0.0.1\",alias=\"Kessel 1\"," +
                            labels + "version=\"";
    QVERIFY2(text.contains(info), text.constData());
}

void TestMetricsText::noOtherMetrics() {
    // No minimum or maximum, nothing beyond the documented set.
    const Exposition text(textOf({cycle(0, {300, 118, -100})}));
    QStringList names;
    // Cuts the key at its first brace: zav_relay_on{relay="alarm"} becomes zav_relay_on, and a key
    // without labels stays whole.
    for (const QString& key : text.byModule.value("zav1").keys())
        names.append(key.section(QLatin1Char('{'), 0, 0));
    // Three channels give the same name three times. Duplicates go and the rest is sorted to match
    // the alphabetical list below.
    names.removeDuplicates();
    names.sort();
    QCOMPARE(names, (QStringList{
                        "zav_cycles_total", "zav_device_value", "zav_last_sample_timestamp_seconds",
                        "zav_module_info", "zav_module_up", "zav_reconnects_total", "zav_relay_on",
                        "zav_sensor_fault", "zav_sensor_status", "zav_socket_errors_total",
                        "zav_stalls_total", "zav_temperature_celsius", "zav_threshold_celsius"}));
}

void TestMetricsText::modulesShareOneRegistry() {
    auto registry = std::make_shared<publish::MetricsRegistry>();
    publish::MetricsFeed first(registry);
    first.take(cycle(0, {300, 118, -100}));
    {
        // The inner block ends this feed's life before the last check, while the registry and the
        // first feed live on.
        publish::MetricsFeed second(registry, QStringLiteral("kessel"));
        // One channel against the first module's three, so series that landed under the wrong
        // module change the counts below.
        Snapshot other = cycle(2, {400, 0, 0});
        other.moduleIndex = 2;
        second.take(other);

        const Exposition both(metricText(*registry));
        QCOMPARE(both.byModule.keys(), (QStringList{"kessel", "zav1"}));
        QCOMPARE(both.series("kessel", {"zav_temperature_celsius"}),
                 (Series{{R"(zav_temperature_celsius{channel="1"})", celsius2(400)}}));
        QCOMPARE(both.series("zav1", {"zav_temperature_celsius"}).size(), 3);
        // One family per metric, holding both modules, as the format demands.
        QCOMPARE(metricText(*registry).count("# TYPE zav_module_up gauge"), 1);
    }
    // Destroying the second feed must remove its series and leave those of the first alone.
    const Exposition one(metricText(*registry));
    QCOMPARE(one.byModule.keys(), QStringList{"zav1"});
}

void TestMetricsText::decimalPointUnderGermanLocale() {
    // A default-constructed QLocale, like a default-constructed std::locale, copies the current
    // default, which is what gets put back later.
    const QLocale savedQt;
    const std::locale savedStd;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // where installed
    // The new locale owns the facet and deletes it with its last copy. This setting works even
    // where the system has no German locale installed, so the test has an effect there too.
    std::locale::global(std::locale(std::locale::classic(), new GermanNumbers));

    const QByteArray text = textOf({cycle(0, {300, 118, -100})});

    // All three settings go back before the first check. A failed check returns from the function
    // at once and would leave the German locale to whatever runs next.
    std::locale::global(savedStd);
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(savedQt);

    const Exposition parsed(text);
    const QString temperature =
        parsed.byModule.value("zav1").value(R"(zav_temperature_celsius{channel="1"})");
    // Device value 300 is about 69.68 degrees; with a decimal comma the text would start with
    // "69,68".
    QVERIFY2(temperature.startsWith(QLatin1String("69.68")), qPrintable(temperature));
    // Accepts a sign, digits, one fraction after a dot and an exponent. A comma anywhere fails,
    // and so does a number with two or more thousands dots, such as 1.234.567.
    const QRegularExpression number(QString::fromLatin1("^-?[0-9]+(\\.[0-9]+)?(e[+-]?[0-9]+)?$"));
    for (const QString& value : parsed.byModule.value("zav1"))
        QVERIFY2(number.match(value).hasMatch(), qPrintable(value));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMetricsText)
#include "test_metrics_text.moc"
