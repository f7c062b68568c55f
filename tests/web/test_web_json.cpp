/*
 * Checks the JSON that the web side builds from module views, alarm engines and recent
 * transitions, with no server or network involved. Alarms are not made up: an AlarmRig is fed
 * cycles until its engine raises, acknowledges or clears one, and the JSON is then read from that
 * engine. Views hold plain pointers to a snapshot and an engine, so these must outlive the view,
 * and a later change to them shows through it. Other tests compare two states of one module, first
 * as the difference to be sent, then as the key that tells whether anything moved.
 */
#include "FakeFleet.h"
#include "alarms/AlarmRig.h"
#include "web/ModuleChange.h"
#include "web/ModuleJson.h"
#include "web/RecentTransitions.h"

#include <QJsonDocument>
#include <QTest>
#include <functional>

// Lets a test table carry a Snapshot in a column and QFETCH read it back. The macro has to stand
// at global scope.
Q_DECLARE_METATYPE(Snapshot)

namespace {
// A module with one active alarm, as the stream's key reads it.
struct KeyFixture {
    // The view below points into this object's own rig and snapshot, so a copied fixture would
    // still look at the first one. Pass it by reference.
    AlarmRig rig;
    Snapshot snapshot;
    ModuleView view;
    KeyFixture() {
        Snapshot raising = okCycle();
        raising.alarmRelay = true;
        // Feeds cycles until the engine lists the alarm, however many it needs, and stops after 10
        // if none comes.
        for (int i = 0; i < 10 && rig.engine.activeCount() == 0; ++i)
            rig.cycle(raising);
        // Starts again from a good cycle: the relay is off in the snapshot while the engine still
        // has its alarm active. The row that switches the relay on therefore makes a real change.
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
// KeyChange takes the fixture from the unnamed namespace, yet the macro needs global scope, so the
// namespace is closed before it and opened again after.
Q_DECLARE_METATYPE(KeyChange)

namespace {
// The option decides how the channels are used. In the rows below, 0 gives three PT100 channels, 2
// gives one, and 4 gives two PTC channels. The time has a fixed offset of two hours, so expected
// texts do not depend on the local zone.
Snapshot cycle(quint8 option, std::array<qint16, 3> values) {
    Snapshot s = okCycle();
    s.sensorOption = option;
    s.deviceValue = values;
    s.cycles = 5;
    s.time = QDateTime(QDate(2024, 5, 6), QTime(14, 0, 0), Qt::OffsetFromUTC, 7200);
    return s;
}

// Cycles until the engine lists `count` entries, or gives up.
bool cycleUntil(AlarmRig& rig, const Snapshot& s, const std::function<bool()>& done) {
    // The condition is tested before each cycle, so one that already holds costs none. At most 20
    // cycles are run.
    for (int i = 0; i < 20 && !done(); ++i)
        rig.cycle(s);
    return done();
}

// One module with one condition, raised `minutes` after 14:00: "alarm", "warn" or
// "fault", and "-acked" or "-cleared" after it.
bool raise(AlarmRig& rig, const QString& what, int minutes) {
    // The clock moves before the first cycle, so the alarm starts at about the given minute. Each
    // rig has its own clock, which lets modules differ in age.
    rig.clock.advance(qint64(minutes) * 60000);
    Snapshot on = okCycle();
    on.cycles = 3;
    // The part before the first dash: "alarm-acked" gives "alarm", and a name without a dash stays
    // whole.
    const QString kind = what.section(u'-', 0, 0);
    if (kind == u"alarm")
        on.alarmRelay = true;
    else if (kind == u"warn")
        on.warningRelay = true;
    else
        on.sensorStatus = {2, 1, 1};
    AlarmEngine& e = rig.engine;
    if (!cycleUntil(rig, on, [&e] { return e.activeCount() == 1; }))
        return false;
    // An acknowledged alarm remains active and only its state changes.
    if (what.endsWith(u"-acked"))
        return e.acknowledge(e.entries().at(0).id);
    // Good cycles end the condition, but its entry stays in the list: fleetOrder expects to find
    // it there, muted.
    if (what.endsWith(u"-cleared")) {
        Snapshot off = okCycle();
        off.cycles = 3;
        return cycleUntil(rig, off, [&e] { return e.activeCount() == 0; });
    }
    return true;
}

// Name, address and link time are fixed, so two results can differ only by snapshot and
// reachability. The view points to s just for this call, and the JSON returned does not depend on
// it.
QJsonObject moduleOf(const Snapshot& s, bool reachable = true) {
    return webjson::module({QStringLiteral("hall-1"), QStringLiteral("Hall"),
                            QStringLiteral("127.0.42.1"), reachable,
                            QDateTime(QDate(2024, 5, 6), QTime(13, 59, 30), Qt::UTC), &s, nullptr});
}
} // namespace

// No state is shared between these tests: each one builds its own rig, fixture or snapshot, so
// they can be run singly.
class TestWebJson : public QObject {
    Q_OBJECT
private slots:
    void module_data();
    void module();
    void alarms();
    void summary();
    void fleetOrder_data();
    void fleetOrder();
    void recentBounded();
    void change_data();
    void change();
    void keyTellsEveryChange_data();
    void keyTellsEveryChange();
    void keyOfEqualContent();
};

// Expected channels are compact JSON text. QJsonObject keeps its keys sorted, so the fields must
// be written in alphabetical order to match.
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
    // Option 2 leaves one channel in use, so the zeros of the others must not appear as
    // temperatures. The faulty channel still shows its value, next to the fault mark.
    Snapshot fault = cycle(2, {154, 0, 0});
    fault.sensorStatus = {3, 1, 1};
    fault.alarmRelay = true;
    QTest::newRow("one channel, short circuit")
        << fault << true << QByteArray("ok")
        << QByteArray(R"([{"celsius":29.93,"fault":true,"kind":"pt100","status":3},)"
                      R"({"kind":"unused"},{"kind":"unused"}])")
        << QByteArray("false true");
    // PTC channels report a state instead of degrees: here 800 reads as on and 300 as off.
    QTest::newRow("PTC") << cycle(4, {800, 300, 0}) << true << QByteArray("ok")
                         << QByteArray(R"([{"fault":false,"kind":"ptc","ptc":"on","status":1},)"
                                       R"({"fault":false,"kind":"ptc","ptc":"off","status":1},)"
                                       R"({"kind":"unused"}])")
                         << QByteArray("false false");
    // Stale values are never shown as now.
    Snapshot lost = cycle(0, {154, 154, 154});
    lost.link = Snapshot::Link::Lost;
    // Switched on to show that a lost link hides it: both relays must come out as null, not as
    // their last state.
    lost.warningRelay = true;
    QTest::newRow("lost") << lost << false << QByteArray("lost")
                          << QByteArray(
                                 R"([{"celsius":null,"fault":null,"kind":"pt100","status":null},)"
                                 R"({"celsius":null,"fault":null,"kind":"pt100","status":null},)"
                                 R"({"celsius":null,"fault":null,"kind":"pt100","status":null}])")
                          << QByteArray("null null");
    // A default Snapshot has had no cycle yet. The channels still get their kind, but values,
    // faults and relays are null.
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
    // The offset must survive into the text, so the expected time ends in +02:00 and is not
    // converted to UTC.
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
    // Tells three states apart. Null is tested first because toBool() would turn it into false,
    // and an unknown relay would pass for one that is off.
    const auto relay = [&](const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isNull() ? QByteArray("null") : QByteArray(v.toBool() ? "true" : "false");
    };
    QCOMPARE(relay("warning_relay") + ' ' + relay("alarm_relay"), relays);
    // Thresholds are given only for a live link with temperature sensors. The PTC row and both
    // rows without a link must have null here, not an old or meaningless number.
    if (link == "ok" && snapshot.sensorOption <= 2) {
        QCOMPARE(o.value(u"warning_threshold_celsius").toDouble(), 96.9);
        QCOMPARE(o.value(u"time").toString(), QStringLiteral("2024-05-06T14:00:00+02:00"));
    } else {
        QVERIFY(o.value(u"warning_threshold_celsius").isNull());
    }
    // The view has no engine, and even the rows with the alarm relay on get no badge: it comes
    // from the engine, not from the snapshot.
    QCOMPARE(o.value(u"alarms").toObject().value(u"badge").toString(), QStringLiteral("none"));
}

void TestWebJson::alarms() {
    AlarmRig rig;
    Snapshot s = okCycle();
    s.alarmRelay = true;
    // The engine may need several cycles before it raises; the check after the loop stops the test
    // if it never did.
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
    // Each engine counts its own: the node makes the id the fleet's.
    QCOMPARE(a.value(u"id").toString(),
             QStringLiteral("kiln:%1").arg(rig.engine.entries().at(0).id));
    QCOMPARE(a.value(u"condition").toString(), QStringLiteral("alarm_relay"));
    QCOMPARE(a.value(u"state").toString(), QStringLiteral("active_unacknowledged"));
    QVERIFY(a.value(u"acknowledged_at").isNull());
    QVERIFY(!a.value(u"since").toString().isEmpty());
    // The totals inside the module's own JSON must agree with the list: one active, one not
    // acknowledged, hence red.
    const QJsonObject counts = webjson::module(view).value(u"alarms").toObject();
    QCOMPARE(counts.value(u"active").toInt(), 1);
    QCOMPARE(counts.value(u"unacknowledged").toInt(), 1);
    QCOMPARE(counts.value(u"badge").toString(), QStringLiteral("red"));

    // The view need not be built again, as it points to the engine. After this the alarm is still
    // listed, but the unacknowledged count falls from 1 to 0.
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
    // All three modules show a snapshot with the alarm relay on, yet only the first has an engine,
    // so alarms is 1. The second is not reachable, which gives 2 of 3.
    summary.add({QStringLiteral("a"), {}, {}, true, {}, &s, &rig.engine});
    summary.add({QStringLiteral("b"), {}, {}, false, {}, &s, nullptr});
    summary.add({QStringLiteral("c"), {}, {}, true, {}, &s, nullptr});
    QCOMPARE(QJsonDocument(summary.json()).toJson(QJsonDocument::Compact),
             QByteArray(R"({"alarms":1,"reachable":2,"total":3})"));
}

void TestWebJson::fleetOrder_data() {
    // One condition per module, in node order, each raised at its minute after 14:00.
    QTest::addColumn<QStringList>("raised");
    // The last column lists node, condition and tone, in the order expected. Nodes are named by
    // position: the first module is a, the second b.
    QTest::addColumn<QList<int>>("minutes");
    QTest::addColumn<QString>("listed");

    // The alarm from 14:01 comes before the fault from 14:05, although both are red, and the
    // warning from 14:09 comes last: severity is compared before time.
    QTest::newRow("most severe before newer")
        << QStringList{"warn", "alarm", "fault"} << QList<int>{9, 1, 5}
        << QStringLiteral("b:alarm_relay:red c:sensor_fault:red a:warning_relay:amber");
    // With equal severity, time decides: minutes 9, 5 and 1 give b, c, a.
    QTest::newRow("newest first among equals")
        << QStringList{"warn", "warn", "warn"} << QList<int>{1, 9, 5}
        << QStringLiteral("b:warning_relay:amber c:warning_relay:amber a:warning_relay:amber");
    // The cleared alarm is both the most severe and the newest, and still goes last. Of the two
    // warnings the acknowledged one is newer and leads.
    QTest::newRow("cleared after every active one")
        << QStringList{"alarm-cleared", "warn", "warn-acked"} << QList<int>{9, 1, 5}
        << QStringLiteral("c:warning_relay:light_amber b:warning_relay:amber "
                          "a:alarm_relay:muted");
    // The alarm from 14:01 stays ahead of the warning from 14:09; acknowledging it changes only
    // the tone.
    QTest::newRow("acknowledged keeps its severity's place")
        << QStringList{"warn", "alarm-acked"} << QList<int>{9, 1}
        << QStringLiteral("b:alarm_relay:light_red a:warning_relay:amber");
}

void TestWebJson::fleetOrder() {
    QFETCH(QStringList, raised);
    QFETCH(QList<int>, minutes);
    QFETCH(QString, listed);
    // The fleet keeps pointers to the engines. Holding each rig by unique_ptr keeps its address
    // when the vector grows, and declaring the rigs first lets them outlive the fleet.
    std::vector<std::unique_ptr<AlarmRig>> rigs;
    FakeFleet fleet;
    for (qsizetype i = 0; i < raised.size(); ++i) {
        rigs.push_back(std::make_unique<AlarmRig>());
        QVERIFY2(raise(*rigs.back(), raised.at(i), minutes.at(i)), qPrintable(raised.at(i)));
        fleet.entries[QString(QChar(u'a' + int(i)))] = {
            {}, {}, true, okCycle(), &rigs.back()->engine};
    }
    QStringList order;
    for (const QJsonValue& v : webjson::fleetAlarms(fleet)) {
        const QJsonObject a = v.toObject();
        order << a.value(u"node").toString() + u':' + a.value(u"condition").toString() + u':' +
                     a.value(u"tone").toString();
    }
    QCOMPARE(order.join(u' '), listed);
}

void TestWebJson::recentBounded() {
    RecentTransitions recent;
    const QDateTime start(QDate(2024, 5, 6), QTime(14, 0, 0), Qt::OffsetFromUTC, 7200);
    // Goes 50 past the limit, so exactly the entries 0 to 49 must be dropped.
    for (int i = 0; i < RecentTransitions::DefaultLimit + 50; ++i) {
        AlarmTransition t;
        // Odd numbers are cleared and even ones raised, so the kind at either end of the list also
        // tells which entry stands there.
        t.kind = i % 2 ? AlarmTransition::Kind::Cleared : AlarmTransition::Kind::Raised;
        t.id = quint64(i);
        t.condition = Condition::SensorFault;
        t.channel = 2;
        t.time = start.addSecs(i);
        t.logLine = QStringLiteral("line %1").arg(i);
        recent.add(QStringLiteral("m%1").arg(i % 7), t);
    }
    const QJsonArray list = recent.json();
    QCOMPARE(list.size(), RecentTransitions::DefaultLimit);
    // Newest first; the oldest fifty have gone.
    const QJsonObject newest = list.first().toObject();
    // The last entry added is 249: odd, so cleared; 249 % 7 is 4, so m4; and 249 s after 14:00:00
    // is 14:04:09. These texts rest on a limit of 200.
    QCOMPARE(QJsonDocument(newest).toJson(QJsonDocument::Compact),
             QByteArray(R"({"change":"cleared","channel":2,"condition":"sensor_fault",)"
                        R"("node":"m4","text":"line 249","time":"2024-05-06T14:04:09+02:00"})"));
    QCOMPARE(list.last().toObject().value(u"text").toString(), QStringLiteral("line 50"));
    QCOMPARE(list.last().toObject().value(u"change").toString(), QStringLiteral("raised"));
}

void TestWebJson::change_data() {
    QTest::addColumn<Snapshot>("after");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QByteArray>("change");

    // The same state that change() takes as the old one. The two must be altered together, or the
    // first row would no longer be empty.
    const Snapshot before = cycle(0, {154, 300, 44});
    QTest::newRow("nothing moved") << before << true << QByteArray("{}");
    // A new time alone counts as no change, so a module whose values stand still gives nothing to
    // send.
    Snapshot later = before;
    later.time = later.time.addSecs(5);
    QTest::newRow("only a new reading time") << later << true << QByteArray("{}");
    // The time has moved here too, but only the temperature appears. Channels are keyed by index
    // from 0, and just the field that differs is given.
    Snapshot warmer = later;
    warmer.deviceValue[1] = 301;
    QTest::newRow("one channel's value")
        << warmer << true << QByteArray(R"({"channels":{"1":{"celsius":69.95}},"node":"hall-1"})");
    // Index 2 is the third channel. Its temperature is the same as before and is therefore left
    // out, while fault follows from the new status.
    Snapshot fault = before;
    fault.sensorStatus[2] = 2;
    fault.warningRelay = true;
    QTest::newRow("a channel's status and a relay")
        << fault << true
        << QByteArray(R"({"channels":{"2":{"fault":true,"status":2}},"node":"hall-1",)"
                      R"("warning_relay":true})");
    // A value gone is null, not left out: the page must not keep the old one.
    Snapshot lost = before;
    // Each channel's kind is still known and unchanged, so it is missing from the expected text
    // while the values turn null.
    lost.link = Snapshot::Link::Lost;
    QTest::newRow("lost") << lost << false
                          << QByteArray(
                                 R"({"alarm_relay":null,"alarm_threshold_celsius":null,)"
                                 R"("channels":{"0":{"celsius":null,"fault":null,"status":null},)"
                                 R"("1":{"celsius":null,"fault":null,"status":null},)"
                                 R"("2":{"celsius":null,"fault":null,"status":null}},)"
                                 R"("link":"lost","node":"hall-1","reachable":false,)"
                                 R"("warning_relay":null,"warning_threshold_celsius":null})");
    // Another kind leaves fields behind: the channel goes whole, with its kind.
    QTest::newRow("channels in another use")
        << cycle(2, {154, 300, 44}) << true
        << QByteArray(R"({"channels":{"1":{"kind":"unused"},"2":{"kind":"unused"}},)"
                      R"("node":"hall-1","sensor_option":2})");
}

void TestWebJson::change() {
    QFETCH(Snapshot, after);
    QFETCH(bool, reachable);
    QFETCH(QByteArray, change);
    // The old state goes first and the new one second. The node's name is added only when
    // something changed; otherwise the object stays empty.
    const QJsonObject got =
        webjson::moduleChange(moduleOf(cycle(0, {154, 300, 44})), moduleOf(after, reachable));
    QCOMPARE(QJsonDocument(got).toJson(QJsonDocument::Compact), change);
}

// The stream skips a module whose key did not move: whatever changes its JSON moves it.
void TestWebJson::keyTellsEveryChange_data() {
    QTest::addColumn<KeyChange>("change");
    // Turns each lambda into a KeyChange before it enters the table, as the type of the data must
    // be exactly that of the column.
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
    // With no cycle counted, the readings are not valid and vanish from the JSON, although the
    // snapshot still holds them.
    row("no cycle yet", [](KeyFixture& f) { f.snapshot.cycles = 0; });
    row("sensor option", [](KeyFixture& f) { f.snapshot.sensorOption = 2; });
    row("third channel's value", [](KeyFixture& f) { ++f.snapshot.deviceValue[2]; });
    row("second channel's status", [](KeyFixture& f) { f.snapshot.sensorStatus[1] = 2; });
    row("warning relay", [](KeyFixture& f) { f.snapshot.warningRelay = true; });
    row("alarm relay", [](KeyFixture& f) { f.snapshot.alarmRelay = true; });
    row("warning threshold", [](KeyFixture& f) { ++f.snapshot.devWarnThreshold; });
    row("alarm threshold", [](KeyFixture& f) { --f.snapshot.devAlarmThreshold; });
    // The checks inside these two rows leave only the lambda when they fail, and
    // keyTellsEveryChange goes on to its own comparisons.
    row("alarm acknowledged",
        [](KeyFixture& f) { QVERIFY(f.rig.engine.acknowledge(f.rig.engine.entries().at(0).id)); });
    // The fixture starts with its alarm active, so good cycles are run until the engine has
    // cleared it, at most 10.
    row("alarm cleared", [](KeyFixture& f) {
        for (int i = 0; i < 10 && f.rig.engine.activeCount() > 0; ++i)
            f.rig.cycle(okCycle());
        QCOMPARE(f.rig.engine.activeCount(), 0);
    });
    // Runs the step backwards, from an engine to none. The keys are only tested for being
    // different, so the direction does not matter.
    row("alarms started", [](KeyFixture& f) { f.view.alarms = nullptr; });
}

void TestWebJson::keyTellsEveryChange() {
    QFETCH(KeyChange, change);
    KeyFixture f;
    // Key and JSON are both taken before the change, since the view points into the fixture and
    // shows the new state at once.
    const webjson::ModuleKey key = webjson::keyOf(f.view);
    const QJsonObject json = webjson::module(f.view);
    change(f);
    // Proves first that the row alters the JSON at all; without that, a different key would say
    // nothing about what the stream must send.
    QVERIFY2(webjson::module(f.view) != json, "the change does not show in the JSON");
    QVERIFY(webjson::keyOf(f.view) != key);
}

void TestWebJson::keyOfEqualContent() {
    KeyFixture f;
    const webjson::ModuleKey key = webjson::keyOf(f.view);
    Snapshot again = f.snapshot;
    // A copy at another address with the same content: the key must compare values, not pointers,
    // or each new snapshot object would look like a change.
    f.view.last = &again;
    QVERIFY(webjson::keyOf(f.view) == key);
    // The node is not part of the key. A key tells states of one module apart, not two modules, so
    // compare it only with an earlier key of the same node.
    f.view.node = QStringLiteral("hall-2");
    QVERIFY(webjson::keyOf(f.view) == key);
}

QTEST_GUILESS_MAIN(TestWebJson)
#include "test_web_json.moc"
