#include "alarms/AlarmRig.h"
#include "web/ModuleJson.h"

#include <QJsonDocument>
#include <QTest>
#include <functional>

Q_DECLARE_METATYPE(Snapshot)

namespace {
// A module with one active alarm, as the stream's key reads it.
struct KeyFixture {
    AlarmRig rig;
    Snapshot snapshot;
    ModuleView view;
    KeyFixture() {
        Snapshot raising = okCycle();
        raising.alarmRelay = true;
        for (int i = 0; i < 10 && rig.engine.activeCount() == 0; ++i)
            rig.cycle(raising);
        snapshot = okCycle();
        snapshot.cycles = 5;
        snapshot.time = QDateTime(QDate(2024, 5, 6), QTime(14, 0, 0), Qt::OffsetFromUTC, 7200);
        view = {QStringLiteral("hall-1"),
                QStringLiteral("Hall 1"),
                QStringLiteral("127.0.42.1"),
                true,
                snapshot.time.addSecs(-30),
                &snapshot,
                &rig.engine};
    }
};
using KeyChange = std::function<void(KeyFixture&)>;
} // namespace
Q_DECLARE_METATYPE(KeyChange)

namespace {
Snapshot cycle(quint8 option, std::array<qint16, 3> values) {
    Snapshot s = okCycle();
    s.sensorOption = option;
    s.deviceValue = values;
    s.cycles = 5;
    s.time = QDateTime(QDate(2024, 5, 6), QTime(14, 0, 0), Qt::OffsetFromUTC, 7200);
    return s;
}
} // namespace

class TestWebJson : public QObject {
    Q_OBJECT
private slots:
    void module_data();
    void module();
    void alarms();
    void summary();
    void keyTellsEveryChange_data();
    void keyTellsEveryChange();
    void keyOfEqualContent();
};

void TestWebJson::module_data() {
    QTest::addColumn<Snapshot>("snapshot");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QByteArray>("channels");
    QTest::addColumn<QByteArray>("relays");

    // 154 device units are 29.93 degC, 300 are 69.68 degC.
    QTest::newRow("live PT100")
        << cycle(0, {154, 300, 44}) << true << QByteArray("ok")
        << QByteArray(R"([{"celsius":29.93,"fault":false,"kind":"pt100","status":1},)"
                      R"({"celsius":69.68,"fault":false,"kind":"pt100","status":1},)"
                      R"({"celsius":-0.02,"fault":false,"kind":"pt100","status":1}])")
        << QByteArray("false false");
    Snapshot fault = cycle(2, {154, 0, 0});
    fault.sensorStatus = {3, 1, 1};
    fault.alarmRelay = true;
    QTest::newRow("one channel, short circuit")
        << fault << true << QByteArray("ok")
        << QByteArray(R"([{"celsius":29.93,"fault":true,"kind":"pt100","status":3},)"
                      R"({"kind":"unused"},{"kind":"unused"}])")
        << QByteArray("false true");
    QTest::newRow("PTC") << cycle(4, {800, 300, 0}) << true << QByteArray("ok")
                         << QByteArray(R"([{"fault":false,"kind":"ptc","ptc":"on","status":1},)"
                                       R"({"fault":false,"kind":"ptc","ptc":"off","status":1},)"
                                       R"({"kind":"unused"}])")
                         << QByteArray("false false");
    // Stale values are never shown as now.
    Snapshot lost = cycle(0, {154, 154, 154});
    lost.link = Snapshot::Link::Lost;
    lost.warningRelay = true;
    QTest::newRow("lost") << lost << false << QByteArray("lost")
                          << QByteArray(
                                 R"([{"celsius":null,"fault":null,"kind":"pt100","status":null},)"
                                 R"({"celsius":null,"fault":null,"kind":"pt100","status":null},)"
                                 R"({"celsius":null,"fault":null,"kind":"pt100","status":null}])")
                          << QByteArray("null null");
    QTest::newRow("never reached")
        << Snapshot{} << false << QByteArray("connecting")
        << QByteArray(R"([{"celsius":null,"fault":null,"kind":"pt100","status":null},)"
                      R"({"celsius":null,"fault":null,"kind":"pt100","status":null},)"
                      R"({"celsius":null,"fault":null,"kind":"pt100","status":null}])")
        << QByteArray("null null");
}

void TestWebJson::module() {
    QFETCH(Snapshot, snapshot);
    QFETCH(bool, reachable);
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, channels);
    QFETCH(QByteArray, relays);
    const QDateTime since(QDate(2024, 5, 6), QTime(13, 59, 30), Qt::OffsetFromUTC, 7200);
    const ModuleView view{QStringLiteral("hall-1"),
                          QStringLiteral("Hall \"one\""),
                          QStringLiteral("127.0.42.1"),
                          reachable,
                          since,
                          &snapshot,
                          nullptr};
    const QJsonObject o = webjson::module(view);
    QCOMPARE(o.value(u"node").toString(), QStringLiteral("hall-1"));
    QCOMPARE(o.value(u"alias").toString(), QStringLiteral("Hall \"one\""));
    QCOMPARE(o.value(u"address").toString(), QStringLiteral("127.0.42.1"));
    QCOMPARE(o.value(u"reachable").toBool(), reachable);
    QCOMPARE(o.value(u"link").toString().toUtf8(), link);
    QCOMPARE(o.value(u"link_since").toString(), QStringLiteral("2024-05-06T13:59:30+02:00"));
    QCOMPARE(QJsonDocument(o.value(u"channels").toArray()).toJson(QJsonDocument::Compact),
             channels);
    const auto relay = [&](const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isNull() ? QByteArray("null") : QByteArray(v.toBool() ? "true" : "false");
    };
    QCOMPARE(relay("warning_relay") + ' ' + relay("alarm_relay"), relays);
    if (link == "ok" && snapshot.sensorOption <= 2) {
        QCOMPARE(o.value(u"warning_threshold_celsius").toDouble(), 96.9);
        QCOMPARE(o.value(u"time").toString(), QStringLiteral("2024-05-06T14:00:00+02:00"));
    } else {
        QVERIFY(o.value(u"warning_threshold_celsius").isNull());
    }
    QCOMPARE(o.value(u"alarms").toObject().value(u"badge").toString(), QStringLiteral("none"));
}

void TestWebJson::alarms() {
    AlarmRig rig;
    Snapshot s = okCycle();
    s.alarmRelay = true;
    for (int i = 0; i < 10 && rig.engine.activeCount() == 0; ++i)
        rig.cycle(s);
    QCOMPARE(rig.engine.activeCount(), 1);
    const ModuleView view{
        QStringLiteral("kiln"), {}, QStringLiteral("127.0.42.2"), true, {}, &s, &rig.engine};
    QJsonArray list;
    webjson::appendAlarms(view, list);
    QCOMPARE(list.size(), 1);
    const QJsonObject a = list.at(0).toObject();
    QCOMPARE(a.value(u"node").toString(), QStringLiteral("kiln"));
    QCOMPARE(a.value(u"condition").toString(), QStringLiteral("alarm_relay"));
    QCOMPARE(a.value(u"state").toString(), QStringLiteral("active_unacknowledged"));
    QVERIFY(a.value(u"acknowledged_at").isNull());
    QVERIFY(!a.value(u"since").toString().isEmpty());
    const QJsonObject counts = webjson::module(view).value(u"alarms").toObject();
    QCOMPARE(counts.value(u"active").toInt(), 1);
    QCOMPARE(counts.value(u"unacknowledged").toInt(), 1);
    QCOMPARE(counts.value(u"badge").toString(), QStringLiteral("red"));

    QVERIFY(rig.engine.acknowledge(rig.engine.entries().at(0).id));
    QJsonArray acknowledged;
    webjson::appendAlarms(view, acknowledged);
    QCOMPARE(acknowledged.at(0).toObject().value(u"state").toString(),
             QStringLiteral("active_acknowledged"));
    QCOMPARE(webjson::module(view).value(u"alarms").toObject().value(u"unacknowledged").toInt(), 0);
}

void TestWebJson::summary() {
    AlarmRig rig;
    Snapshot s = okCycle();
    s.alarmRelay = true;
    for (int i = 0; i < 10 && rig.engine.activeCount() == 0; ++i)
        rig.cycle(s);
    webjson::Summary summary;
    summary.add({QStringLiteral("a"), {}, {}, true, {}, &s, &rig.engine});
    summary.add({QStringLiteral("b"), {}, {}, false, {}, &s, nullptr});
    summary.add({QStringLiteral("c"), {}, {}, true, {}, &s, nullptr});
    QCOMPARE(QJsonDocument(summary.json()).toJson(QJsonDocument::Compact),
             QByteArray(R"({"alarms":1,"reachable":2,"total":3})"));
}

// The stream skips a module whose key did not move: whatever changes its JSON moves it.
void TestWebJson::keyTellsEveryChange_data() {
    QTest::addColumn<KeyChange>("change");
    const auto row = [](const char* name, const KeyChange& change) {
        QTest::newRow(name) << change;
    };
    row("alias", [](KeyFixture& f) { f.view.alias = QStringLiteral("Hall one"); });
    row("address", [](KeyFixture& f) { f.view.address = QStringLiteral("127.0.42.9"); });
    row("reachable", [](KeyFixture& f) { f.view.reachable = false; });
    row("link since", [](KeyFixture& f) { f.view.linkSince = f.view.linkSince.addSecs(1); });
    row("time", [](KeyFixture& f) { f.snapshot.time = f.snapshot.time.addSecs(1); });
    row("link lost", [](KeyFixture& f) { f.snapshot.link = Snapshot::Link::Lost; });
    row("link paused", [](KeyFixture& f) { f.snapshot.link = Snapshot::Link::Paused; });
    row("no cycle yet", [](KeyFixture& f) { f.snapshot.cycles = 0; });
    row("sensor option", [](KeyFixture& f) { f.snapshot.sensorOption = 2; });
    row("third channel's value", [](KeyFixture& f) { ++f.snapshot.deviceValue[2]; });
    row("second channel's status", [](KeyFixture& f) { f.snapshot.sensorStatus[1] = 2; });
    row("warning relay", [](KeyFixture& f) { f.snapshot.warningRelay = true; });
    row("alarm relay", [](KeyFixture& f) { f.snapshot.alarmRelay = true; });
    row("warning threshold", [](KeyFixture& f) { ++f.snapshot.devWarnThreshold; });
    row("alarm threshold", [](KeyFixture& f) { --f.snapshot.devAlarmThreshold; });
    row("alarm acknowledged",
        [](KeyFixture& f) { QVERIFY(f.rig.engine.acknowledge(f.rig.engine.entries().at(0).id)); });
    row("alarm cleared", [](KeyFixture& f) {
        for (int i = 0; i < 10 && f.rig.engine.activeCount() > 0; ++i)
            f.rig.cycle(okCycle());
        QCOMPARE(f.rig.engine.activeCount(), 0);
    });
    row("alarms started", [](KeyFixture& f) { f.view.alarms = nullptr; });
}

void TestWebJson::keyTellsEveryChange() {
    QFETCH(KeyChange, change);
    KeyFixture f;
    const webjson::ModuleKey key = webjson::keyOf(f.view);
    const QJsonObject json = webjson::module(f.view);
    change(f);
    QVERIFY2(webjson::module(f.view) != json, "the change does not show in the JSON");
    QVERIFY(webjson::keyOf(f.view) != key);
}

void TestWebJson::keyOfEqualContent() {
    KeyFixture f;
    const webjson::ModuleKey key = webjson::keyOf(f.view);
    Snapshot again = f.snapshot;
    f.view.last = &again;
    QVERIFY(webjson::keyOf(f.view) == key);
    f.view.node = QStringLiteral("hall-2");
    QVERIFY(webjson::keyOf(f.view) == key);
}

QTEST_GUILESS_MAIN(TestWebJson)
#include "test_web_json.moc"
