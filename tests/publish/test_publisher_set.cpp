// The publishers of one module together: an adapter that cannot start stays off with one
// line while the others run, snapshots reach what runs, and a restart follows the page.
#include "publish/Broker.h"
#include "publish/HttpProbe.h"
#include "publish/PublishSnapshots.h"
#include "publish/PublisherSet.h"
#include "publish/Watcher.h"
#include "support/MissingTool.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

using publish::IntegrationSettings;
using publish::PublisherSet;
using Adapter = PublisherSet::Adapter;

namespace {

const QString Host = QStringLiteral("127.0.0.191");
// The broker gets an address of its own, so its ports cannot clash with those that freePort finds
// on Host.
const QString BrokerHost = QStringLiteral("127.0.0.193");

// The port is read while the probe still listens, and the probe closes on return, so the caller
// can listen there next. Returns 0 when the probe cannot listen on Host.
quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress(Host), 0) ? probe.serverPort() : 0;
}

QString at(quint16 port) {
    return Host + u':' + QString::number(port);
}

// All three on, each on a port of its own; MQTT aims at a port nobody listens on, so it
// runs and keeps trying.
IntegrationSettings allOn() {
    IntegrationSettings s = IntegrationSettings::defaults(1);
    s.mqttEnabled = true;
    s.mqttHost = Host;
    s.mqttPort = freePort();
    s.metricsEnabled = true;
    s.metricsListen = at(freePort());
    s.modbusEnabled = true;
    s.modbusListen = at(freePort());
    return s;
}

// The names as the log lines begin with them; linesOf and the checks on "off" lines rely on the
// exact spelling. Modbus leaves the switch for the final return, so each path returns a value.
QString nameOf(Adapter a) {
    switch (a) {
    case Adapter::Mqtt:
        return QStringLiteral("MQTT");
    case Adapter::Metrics:
        return QStringLiteral("Prometheus");
    case Adapter::Modbus:
        break;
    }
    return QStringLiteral("Modbus TCP");
}

// The value of the series with these labels in a scrape, NaN when it is absent.
double series(const QByteArray& scrape, const QByteArray& name, const QList<QByteArray>& labels) {
    for (const QByteArray& line : scrape.split('\n')) {
        // The brace belongs to the match: without it a longer series name with the same beginning
        // would be taken too.
        if (!line.startsWith(name + '{'))
            continue;
        // Labels are looked for only in the part before the closing brace. They are given with
        // their quotes, so channel="1" does not match channel="12".
        const QByteArray labelText = line.left(line.indexOf('}'));
        if (std::all_of(labels.cbegin(), labels.cend(),
                        [&](const QByteArray& l) { return labelText.contains(l); }))
            return line.mid(line.lastIndexOf(' ') + 1).toDouble();
    }
    // NaN makes the callers' checks fail: it equals none of the numbers they expect, and a
    // difference from it is not below 1e-9. An absent series therefore cannot pass for a value of
    // 0.
    return qQNaN();
}

} // namespace

class TestPublisherSet : public QObject {
    Q_OBJECT
private:
    QStringList log_;
    // Starts with an empty log, so that linesOf counts just this set's lines. The set's log
    // function writes to a member of the test object, which outlives the sets made inside the
    // tests.
    std::unique_ptr<PublisherSet> makeSet() {
        log_.clear();
        return std::make_unique<PublisherSet>(4, [this](const QString& l) { log_ << l; });
    }
    // Counts the lines that begin with the adapter's name followed by a space or a colon, so both
    // "MQTT off: ..." and "MQTT: ..." count. A line that merely mentions the name further on does
    // not.
    int linesOf(Adapter a) const {
        int n = 0;
        for (const QString& line : log_)
            n += line.startsWith(nameOf(a) + u' ') || line.startsWith(nameOf(a) + u':');
        return n;
    }

private slots:
    // A row names the adapter to break, the way to break it, and a part of the reason expected.
    // The reason is looked for without regard to case in both the log line and the status text.
    void oneAdapterStaysOffTheOthersRun_data() {
        QTest::addColumn<Adapter>("broken");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("MQTT without a broker") << Adapter::Mqtt << "no host"
                                               << "Broker host is empty";
        QTest::newRow("MQTT password file unreadable") << Adapter::Mqtt << "password file"
                                                       << "does not exist";
        QTest::newRow("Prometheus port in use") << Adapter::Metrics << "taken"
                                                << "cannot listen";
        QTest::newRow("Prometheus by name") << Adapter::Metrics << "name"
                                            << "IPv4 host";
        QTest::newRow("Modbus port in use") << Adapter::Modbus << "taken"
                                            << "cannot listen";
        QTest::newRow("Modbus unit 0") << Adapter::Modbus << "unit"
                                       << "unit id";
    }
    void oneAdapterStaysOffTheOthersRun() {
        QFETCH(Adapter, broken);
        QFETCH(QString, how);
        QFETCH(QString, reason);
        // Starts from settings in which the three adapters can run and spoils a single thing, so
        // whatever else stays off is a failure of the set.
        IntegrationSettings s = allOn();
        // Lives outside the branch below, because it has to hold the port while the set is first
        // started.
        QTcpServer blocker;
        if (how == u"no host")
            s.mqttHost.clear();
        if (how == u"password file") {
            s.mqttUser = QStringLiteral("zav");
            s.mqttPasswordFile = QStringLiteral("/nonexistent/zav-mqtt-pass");
        }
        // Takes a port on the same address and then points the broken adapter at it; the
        // conditional picks which of the two settings is overwritten.
        if (how == u"taken") {
            QVERIFY(blocker.listen(QHostAddress(Host), 0));
            (broken == Adapter::Metrics ? s.metricsListen : s.modbusListen) =
                at(blocker.serverPort());
        }
        if (how == u"name")
            s.metricsListen = QStringLiteral("localhost:9713");
        if (how == u"unit")
            s.modbusUnit = 0;

        auto set = makeSet();
        set->restart(s);
        // MQTT counts as running here although no broker answers: isRunning tells that the adapter
        // was started, not that it is connected.
        for (const Adapter a : {Adapter::Mqtt, Adapter::Metrics, Adapter::Modbus}) {
            QCOMPARE(set->isRunning(a), a != broken);
            if (a != broken)
                QVERIFY2(!set->statusText(a).startsWith(QLatin1String("Off")),
                         qPrintable(set->statusText(a)));
        }
        QCOMPARE(linesOf(broken), 1);
        // value(0) gives an empty string when no line matches, so the next check fails with a
        // message instead of reading past the end of the list.
        const QString line = log_.filter(nameOf(broken)).value(0);
        QVERIFY2(line.startsWith(nameOf(broken) + QStringLiteral(" off: ")), qPrintable(line));
        QVERIFY2(line.contains(reason, Qt::CaseInsensitive), qPrintable(line));
        QVERIFY2(set->statusText(broken).startsWith(QLatin1String("Off: ")) &&
                     set->statusText(broken).contains(reason, Qt::CaseInsensitive),
                 qPrintable(set->statusText(broken)));

        // The port freed, applying the same settings again brings it up; the others run on.
        if (how == u"taken") {
            blocker.close();
            // The settings are the same as before, so the set must try a stopped adapter again
            // even when nothing has changed. The line count stays at 1: a successful start adds no
            // line.
            set->restart(s);
            QVERIFY(set->isRunning(broken));
            QVERIFY(set->isRunning(Adapter::Mqtt));
            QCOMPARE(linesOf(broken), 1);
        }
    }

    void snapshotsReachTheExposerAcrossRestarts() {
        IntegrationSettings s = IntegrationSettings::defaults(1);
        s.metricsEnabled = true;
        const quint16 port = freePort();
        s.metricsListen = at(port);
        // The MQTT node name also serves as the module label of the metrics, even with MQTT
        // switched off.
        s.mqttNode = QStringLiteral("trafo-7");
        auto set = makeSet();
        set->restart(s);
        QVERIFY2(set->isRunning(Adapter::Metrics), qPrintable(log_.join('\n')));
        QCOMPARE(set->statusText(Adapter::Metrics), "Serving /metrics on " + s.metricsListen);
        QCOMPARE(set->statusText(Adapter::Mqtt), QStringLiteral("Off"));

        // The first value, 300, is read back as channel 1 in degrees, the way celsius2 converts
        // it; the second, 118, is read back below as channel 2, unconverted.
        set->take(cycle(0, {300, 118, -100}));
        HttpReply reply = httpGet(Host, port, "/metrics");
        QCOMPARE(reply.status, 200);
        const double value =
            series(reply.body, "zav_temperature_celsius", {"channel=\"1\"", "module=\"trafo-7\""});
        QVERIFY2(std::abs(value - celsius2(300)) < 1e-9, reply.body.constData());
        QCOMPARE(series(reply.body, "zav_module_up", {"module=\"trafo-7\""}), 1.0);

        // A new node name restarts the exposer under it, with the latest values at once.
        s.mqttNode = QStringLiteral("trafo-8");
        // No snapshot is taken between this restart and the scrape, so the 118 found under the new
        // name has to come from what the set kept.
        set->restart(s);
        reply = httpGet(Host, port, "/metrics");
        QCOMPARE(reply.status, 200);
        QVERIFY(!reply.body.contains("trafo-7"));
        QCOMPARE(series(reply.body, "zav_device_value", {"channel=\"2\"", "module=\"trafo-8\""}),
                 118.0);

        // After the loss the series must still be there with the value 0; if it vanished, series
        // would give NaN and the check would fail.
        set->take(linkEvent(Snapshot::Link::Lost));
        reply = httpGet(Host, port, "/metrics");
        QCOMPARE(series(reply.body, "zav_module_up", {"module=\"trafo-8\""}), 0.0);

        // Switched off, nothing listens there any more.
        s.metricsEnabled = false;
        set->restart(s);
        QVERIFY(!set->isRunning(Adapter::Metrics));
        QCOMPARE(set->statusText(Adapter::Metrics), QStringLiteral("Off"));
        // Zero is no HTTP status, so this expects that no reply came at all.
        QCOMPARE(httpGet(Host, port, "/metrics").status, 0);
        // Starting, restarting under a new name and switching off must log nothing; the log is for
        // trouble.
        QVERIFY(log_.isEmpty());
    }

    // The page's idle time reaches the server, and its lines from its own thread reach
    // the log on this one.
    void modbusThroughTheSet() {
        IntegrationSettings s = IntegrationSettings::defaults(1);
        s.modbusEnabled = true;
        const quint16 port = freePort();
        s.modbusListen = at(port);
        // One second keeps the wait short; the checks below allow ten, so a slow machine does not
        // fail them.
        s.modbusIdleSeconds = 1;
        auto set = makeSet();
        set->restart(s);
        QVERIFY2(set->isRunning(Adapter::Modbus), qPrintable(log_.join('\n')));

        // Connects and sends nothing, so the idle time alone must make the server close it. This
        // must not log a line either: it would come first in the log, where the bad client's line
        // is expected.
        QTcpSocket silent;
        silent.connectToHost(QHostAddress(Host), port);
        QVERIFY(silent.waitForConnected(10000));
        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, 10000);

        QTcpSocket bad;
        bad.connectToHost(QHostAddress(Host), port);
        QVERIFY(bad.waitForConnected(10000));
        // Seven bytes are exactly one Modbus TCP header. With zeros throughout, its length field
        // is 0, which does not even cover the unit id that the length has to count.
        bad.write(QByteArray(7, '\0'));
        // The waiting macro runs the event loop, which a line sent from the server's thread needs
        // in order to arrive here.
        QTRY_COMPARE_WITH_TIMEOUT(log_.size(), 1, 10000);
        QVERIFY2(log_.first().startsWith(QLatin1String("Modbus TCP: closed a connection from ")) &&
                     log_.first().endsWith(QLatin1String(": length too short")),
                 qPrintable(log_.first()));
    }

    void mqttThroughTheSet() {
        if (!Broker::toolsPresent())
            return missingTool("needs mosquitto, mosquitto_passwd and openssl");
        Broker broker(BrokerHost);
        // An empty string means the broker is up; otherwise the text says what went wrong.
        const QString error = broker.setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Subscribes before the set connects, so that nothing the set publishes is missed.
        Watcher watcher;
        QVERIFY(watcher.connect(BrokerHost, broker.plainPort()));
        QVERIFY(watcher.subscribe("zav/desk1/#"));

        IntegrationSettings s = IntegrationSettings::defaults(1);
        s.mqttEnabled = true;
        s.mqttHost = BrokerHost;
        s.mqttPort = broker.plainPort();
        s.mqttNode = QStringLiteral("desk1");
        s.mqttDiscovery = false;
        auto set = makeSet();
        set->restart(s);
        const QString connected = "Connected to " + BrokerHost + u':' + QString::number(s.mqttPort);
        // The snapshot and the alarm follow only once the connection stands, so their arrival does
        // not depend on what happens to messages given earlier.
        QTRY_COMPARE_WITH_TIMEOUT(set->statusText(Adapter::Mqtt), connected, 15000);

        set->take(cycle(0, {300, 118, -100}));
        QTRY_VERIFY(watcher.last("zav/desk1/state"));
        publish::AlarmNotice notice;
        notice.kind = QStringLiteral("Alarm relay");
        notice.text = QStringLiteral("Alarm: Alarm relay on");
        notice.time = cycleTime(5);
        set->alarm(notice);
        // Looks through the messages seen on the topic, not just the last, because events other
        // than the alarm may come there too.
        const auto alarmSeen = [&] {
            for (const auto& m : watcher.on("zav/desk1/event"))
                if (m.payload.contains("\"type\":\"alarm\"") &&
                    m.payload.contains("Alarm relay on"))
                    return true;
            return false;
        };
        QTRY_VERIFY(alarmSeen());

        // Applied unchanged, it stays connected; a new password reconnects at the next apply.
        set->restart(s);
        QCOMPARE(set->statusText(Adapter::Mqtt), connected);
        // Storing the password leaves the connection alone; the restart after it, with the same
        // settings, is what has to notice the change and connect anew.
        set->setMqttPassword(QStringLiteral("from-the-store"));
        QCOMPARE(set->statusText(Adapter::Mqtt), connected);
        set->restart(s);
        QCOMPARE(set->statusText(Adapter::Mqtt),
                 "Connecting to " + BrokerHost + u':' + QString::number(s.mqttPort));
        QTRY_COMPARE_WITH_TIMEOUT(set->statusText(Adapter::Mqtt), connected, 15000);

        // The broker gone, the page reads why and when the next try comes.
        broker.kill();
        QTRY_VERIFY2_WITH_TIMEOUT(set->statusText(Adapter::Mqtt).contains("next try in"),
                                  qPrintable(set->statusText(Adapter::Mqtt)), 15000);
        // Waiting for the next try still counts as running; an adapter is not switched off because
        // its broker went away.
        QVERIFY(set->isRunning(Adapter::Mqtt));
    }
};

QTEST_GUILESS_MAIN(TestPublisherSet)
#include "test_publisher_set.moc"
