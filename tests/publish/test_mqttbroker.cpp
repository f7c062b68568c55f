/*
 * Runs the MQTT publishing classes against one real mosquitto, which initTestCase starts and the
 * test functions share. Snapshots and alarms go in through a publisher, or through several node
 * feeds on one session, then pass through the broker and are read back by topic from a Watcher, a
 * second client. The tests that stop or kill the broker start it again before they end, since the
 * next ones need it running. Log lines from the publishers and the fleet session gather in log_,
 * where tests look for expected messages and the final step looks for passwords.
 */
#include "Broker.h"
#include "MqttSnapshots.h"
#include "Watcher.h"
#include "publish/mqtt/MqttConnectionTest.h"
#include "publish/mqtt/MqttNodeFeed.h"
#include "publish/mqtt/MqttPublisher.h"
#include "publish/mqtt/MqttSession.h"
#include "support/MissingTool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <memory>

using namespace publish;

// The adapter against a real mosquitto on the test's own loopback address.
class TestMqttBroker : public QObject {
    Q_OBJECT
private:
    // A fixed, unusual text, so that the search at the end can recognise it in a log line.
    static constexpr const char* WrongPassword = "wrong-Pl4nt";
    // Four steps add up to 1 + 2 + 4 + 8 = 15 s, which leaves room for the connection attempts
    // between them.
    static constexpr int ReconnectMs = 30'000; // back-off steps of 1, 2, 4 ... s

    // Null until initTestCase has found the tools. cleanupTestCase reads only log_ and so does not
    // depend on it.
    std::unique_ptr<Broker> broker_;
    QStringList log_; // every adapter line of the run, checked for passwords at the end

    // Settings for the unencrypted port. The client id follows from the node, so "zav-live"
    // connects as "zav-zav-live". An MQTT broker drops the older of two clients with the same id,
    // so two live publishers must not share a node.
    MqttSettings plain(const QString& node) const {
        MqttSettings s = MqttSettings::forModule(2);
        s.host = broker_->address();
        s.port = broker_->plainPort();
        s.node = node;
        s.clientId = QStringLiteral("zav-") + node;
        s.cycleSeconds = 1;
        return s;
    }
    // Builds on plain() and then replaces its port. The password is not set here: a test hands it
    // over separately or names a password file in the settings.
    MqttSettings secure(const QString& node) const {
        MqttSettings s = plain(node);
        s.port = broker_->tlsPort();
        s.tls = true;
        s.caFile = broker_->caFile();
        s.certFile = broker_->clientCert();
        s.keyFile = broker_->clientKey();
        s.userName = QString::fromLatin1(Broker::User);
        return s;
    }
    // The log is attached before the caller can call start(), so the lines of the first attempt
    // are caught too. The callback holds this object's address, so a publisher must not outlive
    // the test object. Without a password argument setPassword() is not called, which is how the
    // password file case is reached.
    std::unique_ptr<MqttPublisher> publisher(const MqttSettings& settings,
                                             const std::optional<QString>& password = {}) {
        auto p = std::make_unique<MqttPublisher>(settings);
        p->setLog([this](const QString& line) { log_ << line; });
        if (password)
            p->setPassword(*password);
        return p;
    }
    // Searches the lines of the whole run, including those of earlier tests. A fragment therefore
    // needs something of its own, such as a port or a count, to stand for one test only.
    bool logged(const QString& fragment) const {
        return std::any_of(log_.begin(), log_.end(),
                           [&](const QString& l) { return l.contains(fragment); });
    }
    // A payload that does not parse gives an empty object, so a later field comparison fails as an
    // ordinary test failure.
    static QJsonObject json(const QByteArray& payload) {
        return QJsonDocument::fromJson(payload).object();
    }

private slots:
    void initTestCase() {
        if (!Broker::toolsPresent())
            return missingTool("needs mosquitto, mosquitto_passwd and openssl");
        // Later tests have this address written into the messages they expect, so a change here
        // has to be made there as well. setUp() reports failure as a text, and an empty one means
        // success.
        broker_ = std::make_unique<Broker>(QStringLiteral("127.0.0.58"));
        const QString error = broker_->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The refusals of a wrong password are among these lines (overTlsWithAPasswordFile).
    void cleanupTestCase() {
        // Qt Test calls cleanupTestCase after the last test function, so the lines of the whole
        // run are present. as_const keeps the loop from detaching the shared list.
        for (const QString& line : std::as_const(log_)) {
            QVERIFY2(!line.contains(QLatin1String(Broker::Password)), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String(WrongPassword)), qPrintable(line));
        }
    }

    void publishesStatusDiscoveryStateAndEvents() {
        // Subscribes before the publisher exists, so the message counts further down start from
        // the very first message.
        Watcher w;
        QVERIFY(w.connect(broker_->address(), broker_->plainPort()));
        QVERIFY(w.subscribe("zav/zav-live/#"));
        QVERIFY(w.subscribe("homeassistant/+/zav_zav-live/+/config"));

        auto p = publisher(plain("zav-live"));
        QVERIFY(p->start());
        QTRY_VERIFY(p->status().connected);
        QTRY_COMPARE(w.lastPayload("zav/zav-live/status"), QByteArray("online"));

        // This one snapshot leads to the state, the module status, the discovery entries and one
        // event for the warning relay. That is why one event is expected before alarm() is called.
        p->take(cycleSnapshot());
        QTRY_VERIFY(w.last("zav/zav-live/state"));
        const QJsonObject state = json(w.lastPayload("zav/zav-live/state"));
        QCOMPARE(state["time"].toString(), QStringLiteral("2024-07-01T14:30:05+02:00"));
        QCOMPARE(state["ch1"]["celsius"].toDouble(), 69.68);
        QTRY_COMPARE(w.lastPayload("zav/zav-live/module"), QByteArray("online"));
        const QByteArray ch1 = "homeassistant/sensor/zav_zav-live/ch1_temperature/config";
        QTRY_VERIFY(w.last(ch1));
        QCOMPARE(json(w.lastPayload(ch1))["device_class"].toString(),
                 QStringLiteral("temperature"));

        // Events: QoS 1, not retained.
        QTRY_COMPARE(w.on("zav/zav-live/event").size(), std::size_t(1));
        // A copy, so the checks do not depend on what arrives on the topic afterwards.
        const Watcher::Message relay = *w.last("zav/zav-live/event");
        QCOMPARE(relay.qos, 1);
        QVERIFY(!relay.retain);
        QCOMPARE(json(relay.payload)["text"].toString(), QStringLiteral("Warning ON"));
        // Goes straight to the event topic without a new snapshot, which makes it the second
        // event.
        p->alarm({QStringLiteral("AlarmRelay"), QStringLiteral("Alarm ON"),
                  AlarmNotice::Change::Raised, cycleSnapshot().time});
        QTRY_COMPARE(w.on("zav/zav-live/event").size(), std::size_t(2));
        QCOMPARE(json(w.lastPayload("zav/zav-live/event"))["change"].toString(),
                 QStringLiteral("raised"));

        // A reader coming later gets status and state from the broker, no old event.
        {
            // Only a new subscription shows what is retained: the broker replays such messages
            // with the retain flag set, while a subscriber already there normally gets them with
            // the flag cleared.
            Watcher late;
            QVERIFY(late.connect(broker_->address(), broker_->plainPort()));
            QVERIFY(late.subscribe("zav/zav-live/#"));
            QTRY_VERIFY(late.last("zav/zav-live/state"));
            QTRY_VERIFY(late.last("zav/zav-live/status"));
            QVERIFY(late.last("zav/zav-live/status")->retain);
            QCOMPARE(late.lastPayload("zav/zav-live/status"), QByteArray("online"));
            QVERIFY(late.last("zav/zav-live/state")->retain);
            // Asked after state and status have arrived, because an empty list before that would
            // prove nothing.
            QVERIFY(late.on("zav/zav-live/event").empty());
        }

        // Channel 3 goes out of use: its entities are removed.
        p->take(cycleSnapshot(1));
        // Two messages are expected here: the channel's configuration from the first snapshot,
        // then an empty payload, which Home Assistant takes as the order to delete the entity.
        const QByteArray ch3 = "homeassistant/sensor/zav_zav-live/ch3_temperature/config";
        QTRY_COMPARE(w.on(ch3).size(), std::size_t(2));
        QCOMPARE(w.lastPayload(ch3), QByteArray());

        // Home Assistant restarted: the discovery comes again, after a short while.
        const std::size_t sent = w.on(ch1).size();
        // Plays Home Assistant's own birth message. The repeated configuration can look just like
        // the first, so the count taken before is what shows a new one. The wait is longer than
        // Qt's default of 5 s because the publisher delays its answer.
        QVERIFY(w.publish("homeassistant/status", "online"));
        QTRY_VERIFY_WITH_TIMEOUT(w.on(ch1).size() > sent, 10'000);

        // An orderly end says offline itself.
        p.reset();
        QTRY_COMPARE(w.lastPayload("zav/zav-live/status"), QByteArray("offline"));
    }

    // The service's modules on one connection: one client at the broker, each module
    // under its own node with its own status, the connection's status beside them.
    void aFleetOnOneConnection() {
        Watcher w;
        QVERIFY(w.connect(broker_->address(), broker_->plainPort()));
        QVERIFY(w.subscribe("fleet/#"));

        // The node given here is replaced for each feed below. Base topic and client id stay
        // common to them all.
        MqttSettings connection = plain("unused");
        connection.baseTopic = QStringLiteral("fleet");
        connection.clientId = QStringLiteral("zav-fleet-one");
        auto session =
            std::make_shared<MqttSession>(connection, QString(), "fleet/zavd/zav-fleet-one/status");
        connect(session.get(), &MqttSession::logLine, this,
                [this](const QString& l) { log_ << l; });
        // The feeds are built with the shared session, so they are cleared before session.reset()
        // further down. A reference left in one of them would keep the session alive past that
        // call.
        std::map<QString, std::unique_ptr<MqttNodeFeed>> feeds;
        for (const char* name : {"t1", "t2", "c7"}) {
            MqttSettings node = connection;
            node.node = QString::fromLatin1(name);
            feeds[node.node] = std::make_unique<MqttNodeFeed>(session, node);
            Snapshot s = cycleSnapshot();
            // The feed is already in the map when its size is read, so t1 gets 301, t2 gets 302
            // and c7 gets 303. A state that lands under the wrong node shows by its number.
            s.deviceValue[0] = qint16(300 + feeds.size());
            feeds[node.node]->take(s);
        }
        // Started after the feeds have taken their snapshots, so the test also covers data handed
        // in before there is a connection.
        session->start();
        QTRY_VERIFY(session->status().connected);
        QTRY_COMPARE(w.lastPayload("fleet/zavd/zav-fleet-one/status"), QByteArray("online"));
        for (const QByteArray node : {"t1", "t2", "c7"}) {
            QTRY_COMPARE(w.lastPayload("fleet/" + node + "/status"), QByteArray("online"));
            QTRY_VERIFY(w.last("fleet/" + node + "/state"));
        }
        // 303 is the value given to c7, the third feed made.
        QCOMPARE(json(w.lastPayload("fleet/c7/state"))["ch1"].toObject()["device"].toInt(), 303);

        // Events reach their own node's topic: each module's warning relay, then the alarm.
        feeds["t2"]->alarm({QStringLiteral("AlarmRelay"), QStringLiteral("Alarm ON"),
                            AlarmNotice::Change::Raised, cycleSnapshot().time});
        QTRY_COMPARE(w.on("fleet/t2/event").size(), std::size_t(2));
        QVERIFY(w.on("fleet/t1/event").size() == 1 && w.on("fleet/c7/event").size() == 1);

        // A module leaving says offline; the others stay online.
        feeds.erase("t1");
        QTRY_COMPARE(w.lastPayload("fleet/t1/status"), QByteArray("offline"));
        QCOMPARE(w.lastPayload("fleet/t2/status"), QByteArray("online"));

        // One goodbye for all: the session ends without hanging (its own cap bounds the
        // wait; the limit here only catches a hang) and leaves with a DISCONNECT of its
        // own, which the broker tells from a dropped connection.
        feeds.clear();
        // The session's destructor runs inside reset(), so the time measured is the time the
        // goodbye takes.
        QElapsedTimer ending;
        ending.start();
        session.reset();
        QVERIFY2(ending.elapsed() < 30'000, qPrintable(QString::number(ending.elapsed())));
        // The wording is mosquitto's own. The log comes from another process, hence the wait.
        QTRY_VERIFY2_WITH_TIMEOUT(broker_->log().contains("Client zav-fleet-one disconnected."),
                                  qPrintable(broker_->log()), 30'000);
        // Checked after the wait above, when the broker has already noted how this client left.
        QVERIFY2(!broker_->log().contains("Client zav-fleet-one closed its connection"),
                 qPrintable(broker_->log()));
        QTRY_COMPARE(w.lastPayload("fleet/zavd/zav-fleet-one/status"), QByteArray("offline"));
        for (const QByteArray node : {"t2", "c7"})
            QTRY_COMPARE(w.lastPayload("fleet/" + node + "/status"), QByteArray("offline"));
        // Kept by the broker for whoever comes later.
        Watcher late;
        QVERIFY(late.connect(broker_->address(), broker_->plainPort()));
        // The + stands for exactly one level, so the connection's own status at
        // fleet/zavd/zav-fleet-one/status does not match and the sum below stays at three.
        QVERIFY(late.subscribe("fleet/+/status"));
        QTRY_COMPARE(late.on("fleet/t1/status").size() + late.on("fleet/t2/status").size() +
                         late.on("fleet/c7/status").size(),
                     std::size_t(3));
        for (const QByteArray node : {"t1", "t2", "c7"})
            QVERIFY(late.last("fleet/" + node + "/status")->retain &&
                    late.lastPayload("fleet/" + node + "/status") == "offline");
    }

    // No cycles (a module away, a dialog open): the keep-alive alone holds the connection,
    // which the broker drops after one and a half keep-alives without a word.
    void keepAliveWithoutCycles() {
        MqttSettings s = plain("zav-quiet");
        // With 5 s the broker gives up after 7.5 s of silence, so the wait of 12 s goes well past
        // that limit.
        s.keepAliveSeconds = 5;
        auto p = publisher(s);
        QVERIFY(p->start());
        QTRY_VERIFY(p->status().connected);
        QTest::qWait(12'000);
        QVERIFY(p->status().connected);
        // Still 1, which rules out a drop and a quick reconnect during the wait.
        QCOMPARE(p->status().connections, quint64(1));
    }

    // Needs a process of its own: a publisher inside the test would say goodbye in its destructor.
    // The probe is expected beside the test executable.
    void lastWillWhenTheProcessDies() {
        Watcher w;
        QVERIFY(w.connect(broker_->address(), broker_->plainPort()));
        QVERIFY(w.subscribe("zav/zav-will/status"));
        QProcess probe;
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zav-mqtt-probe"),
                    {broker_->address(), QString::number(broker_->plainPort()), "zav-will"});
        QVERIFY(probe.waitForStarted());
        QByteArray out;
        // The expression is evaluated again on each try, and each read returns only new bytes.
        // Collecting them in out finds the line even if it arrives in pieces.
        QTRY_VERIFY_WITH_TIMEOUT((out += probe.readAllStandardOutput()).contains("connected\n"),
                                 10'000);
        QTRY_COMPARE(w.lastPayload("zav/zav-will/status"), QByteArray("online"));

        probe.kill(); // SIGKILL: no goodbye
        QVERIFY(probe.waitForFinished());
        // The dead process cannot send this, so it is the will it left with the broker when
        // connecting.
        QTRY_COMPARE(w.lastPayload("zav/zav-will/status"), QByteArray("offline"));
        Watcher late;
        QVERIFY(late.connect(broker_->address(), broker_->plainPort()));
        QVERIFY(late.subscribe("zav/zav-will/status"));
        QTRY_VERIFY(late.last("zav/zav-will/status"));
        QVERIFY(late.last("zav/zav-will/status")->retain);
        QCOMPARE(late.lastPayload("zav/zav-will/status"), QByteArray("offline"));
    }

    void afterABrokerRestartStatusThenDiscoveryThenState() {
        // A session the broker keeps while the watcher is away, across its restart.
        {
            // Connects only to leave its subscriptions behind. It is gone before the publisher
            // starts, and the broker queues for it from then on.
            Watcher w("h8-order", false);
            QVERIFY(w.connect(broker_->address(), broker_->plainPort()));
            QVERIFY(w.subscribe("zav/zav-order/#"));
            QVERIFY(w.subscribe("homeassistant/+/zav_zav-order/+/config"));
        }
        auto p = publisher(plain("zav-order"));
        QVERIFY(p->start());
        QTRY_VERIFY(p->status().connected);
        p->take(cycleSnapshot());

        broker_->stop();
        QTRY_VERIFY(!p->status().connected);
        const QString error = broker_->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Counts connections made, so 2 means the first one and one after the restart. Looking at
        // connected alone would not tell them apart.
        QTRY_VERIFY_WITH_TIMEOUT(p->status().connections == 2, ReconnectMs);
        QVERIFY(logged("MQTT: connection to 127.0.0.58:"));

        // The same client id picks up the session left above, so nothing is subscribed again here.
        Watcher w("h8-order", false);
        QVERIFY(w.connect(broker_->address(), broker_->plainPort()));
        QTRY_VERIFY(w.last("zav/zav-order/state"));
        // What came since the restart, in the order it came: the newest "online" first.
        std::vector<Watcher::Message> all = w.messages();
        // Searches from the back, since the queue also holds the "online" from before the restart.
        const auto online = std::find_if(all.rbegin(), all.rend(), [](const auto& m) {
            return m.topic == "zav/zav-order/status" && m.payload == "online";
        });
        QVERIFY(online != all.rend());
        // base() of a reverse iterator points one past the element found. With the newest "online"
        // at index 3 it gives 4, and minus 1 leads back to 3, so the status itself is included.
        const std::vector<Watcher::Message> since(online.base() - 1, all.end());
        QStringList order;
        for (const auto& m : since) {
            const QString kind =
                m.topic.startsWith("homeassistant/") ? "discovery" : m.topic.split('/').last();
            // Runs of one kind count once: status, discovery, discovery, state becomes status,
            // discovery, state. Only the first three entries are compared, so later kinds such as
            // events do not matter.
            if (order.isEmpty() || order.last() != kind)
                order << kind;
        }
        QCOMPARE(order.mid(0, 3), (QStringList{"status", "discovery", "state"}));
    }

    void eventsWaitForTheBrokerUpToAHundred() {
        {
            // Leaves a kept session with a subscription, so the broker holds the events until the
            // second watcher with this id fetches them.
            Watcher w("h8-queue", false);
            QVERIFY(w.connect(broker_->address(), broker_->plainPort()));
            QVERIFY(w.subscribe("zav/zav-queue/event"));
        }
        // Stopped before the publisher starts, so all 150 events arise without a connection.
        broker_->stop();
        auto p = publisher(plain("zav-queue"));
        QVERIFY(p->start());
        for (int i = 0; i < 150; ++i)
            p->alarm({QStringLiteral("SensorFault"), QString::number(i),
                      AlarmNotice::Change::Raised, cycleSnapshot().time});
        // The queue holds 100, so 150 - 100 = 50 are dropped. The oldest go: 0 to 49 are lost,
        // while 50 to 149 stay in order, as the texts checked at the end show.
        QTRY_COMPARE(p->status().queuedEvents, 100);
        QCOMPARE(p->status().droppedEvents, quint64(50));
        QVERIFY(!p->status().connected);
        QTRY_VERIFY(logged("MQTT: cannot connect to 127.0.0.58:"));

        const QString error = broker_->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(p->status().connected, ReconnectMs);
        // Both counts must reach zero. With QoS 1 an event that has left the queue still waits for
        // the broker's acknowledgement.
        QTRY_VERIFY(p->status().queuedEvents == 0 && p->status().unconfirmedEvents == 0);
        QVERIFY(logged("MQTT: 50 events dropped"));

        Watcher w("h8-queue", false);
        QVERIFY(w.connect(broker_->address(), broker_->plainPort()));
        QTRY_COMPARE(w.on("zav/zav-queue/event").size(), std::size_t(100));
        const auto events = w.on("zav/zav-queue/event");
        QCOMPARE(json(events.front().payload)["text"].toString(), QStringLiteral("50"));
        QCOMPARE(json(events.back().payload)["text"].toString(), QStringLiteral("149"));
    }

    void recoversWhenTheBrokerVanishesMidPublish() {
        auto p = publisher(plain("zav-gone"));
        QVERIFY(p->start());
        QTRY_VERIFY(p->status().connected);
        p->take(cycleSnapshot());
        // Nothing waits for these events to be confirmed, so the broker may go away at any stage
        // of their delivery.
        for (int i = 0; i < 40; ++i)
            p->alarm({QStringLiteral("SensorFault"), QString::number(i),
                      AlarmNotice::Change::Raised, cycleSnapshot().time});
        broker_->kill();
        QTRY_VERIFY(!p->status().connected);
        // How many got through depends on timing, so only the upper bound is checked: waiting and
        // unconfirmed events together stay within the 100.
        QVERIFY(p->status().queuedEvents + p->status().unconfirmedEvents <= 100);

        const QString error = broker_->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(p->status().connections == 2, ReconnectMs);
        QTRY_VERIFY(p->status().queuedEvents == 0 && p->status().unconfirmedEvents == 0);
        Watcher w;
        QVERIFY(w.connect(broker_->address(), broker_->plainPort()));
        QVERIFY(w.subscribe("zav/zav-gone/#"));
        QTRY_COMPARE(w.lastPayload("zav/zav-gone/status"), QByteArray("online"));
        QTRY_VERIFY(w.last("zav/zav-gone/state"));
    }

    // Qt Test runs connectionTest once for each row. The expected texts stop at the colon because
    // the port is known only at run time.
    void connectionTest_data() {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("certificate");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << false << "" << false << true << "Connected to 127.0.0.58:";
        QTest::newRow("TLS, right password")
            << true << Broker::Password << true << true << "Connected to 127.0.0.58:";
        // The TLS handshake succeeds here, so the refusal comes from the broker in its MQTT
        // answer.
        QTest::newRow("TLS, wrong password")
            << true << WrongPassword << true << false
            << "refused the connection: Connection Refused: not authorised.";
        // Here the connection fails before the broker judges the password, so the message is about
        // connecting and not about a refusal.
        QTest::newRow("TLS without the client certificate")
            << true << Broker::Password << false << false << "Cannot connect to 127.0.0.58:";
    }
    void connectionTest() {
        QFETCH(bool, tls);
        QFETCH(QString, password);
        QFETCH(bool, certificate);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        MqttSettings s = tls ? secure("zav-test") : plain("zav-test");
        if (!certificate)
            s.certFile = s.keyFile = QString();
        const ConnectionTestResult result = testConnection(s, password);
        QCOMPARE(result.ok, ok);
        QVERIFY2(result.text.contains(text), qPrintable(result.text));
        // Every string contains the empty one, so the row without a password has to be let
        // through.
        QVERIFY(!result.text.contains(password) || password.isEmpty());
    }

    void connectionTestWithNobodyListening() {
        QTcpServer gone; // a port just freed: nobody listens there
        QVERIFY(gone.listen(QHostAddress(broker_->address()), 0));
        MqttSettings s = plain("zav-test");
        // Read before close(), after which serverPort() returns 0. Listening on port 0 let the
        // system pick a free one.
        s.port = gone.serverPort();
        gone.close();
        const ConnectionTestResult result = testConnection(s);
        QVERIFY(!result.ok);
        // This is the TCP refusal, worded differently from the broker's "refused the connection".
        QVERIFY2(result.text.contains("Connection refused"), qPrintable(result.text));
    }

    void aSilentBrokerIsGivenUpAndTriedAgain() {
        // Takes the connection and never answers, as a broker that hangs.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress(broker_->address()), 0));
        int connections = 0;
        connect(&silent, &QTcpServer::newConnection, this, [&] { ++connections; });
        MqttSettings s = plain("zav-silent");
        s.port = silent.serverPort();
        const QString broker = QStringLiteral("127.0.0.58:%1").arg(s.port);

        // The limit is given in milliseconds, and 500 appears in the message as 0.5 s.
        QCOMPARE(testConnection(s, std::nullopt, 500).text,
                 QStringLiteral("No answer from %1 within 0.5 s").arg(broker));
        auto p = publisher(s);
        QVERIFY(p->start());
        // The publisher's own limit is 10 s, so the test allows 15 s. The 1 s in the message is
        // the first back-off step.
        QTRY_VERIFY_WITH_TIMEOUT(
            logged(
                QStringLiteral("MQTT: no answer from %1 within 10 s; next try in 1 s").arg(broker)),
            15'000);
        // The count already includes the connection test and the publisher's first try, so only an
        // increase from here proves another attempt.
        const int before = connections;
        QTRY_VERIFY_WITH_TIMEOUT(connections > before, 5000);
        QVERIFY(!p->status().connected);
    }

    // The watcher uses the plain port and the publisher the TLS port of the same broker, so the
    // watcher needs no certificate.
    void overTlsWithAPasswordFile() {
        Watcher w;
        QVERIFY(w.connect(broker_->address(), broker_->plainPort()));
        QVERIFY(w.subscribe("zav/zav-tls/status"));

        // The broker's own reason for a refusal, and it keeps trying.
        auto refused = publisher(secure("zav-tls"), QString::fromLatin1(WrongPassword));
        QVERIFY(refused->start());
        QTRY_VERIFY(
            logged("127.0.0.58:" + QString::number(broker_->tlsPort()) +
                   " refused the connection: Connection Refused: not authorised.; next try in"));
        // Has to go before the next publisher starts: it would keep trying under the same client
        // id.
        refused.reset();

        MqttSettings s = secure("zav-tls");
        s.passwordFile = broker_->path("zav.pass");
        QFile file(s.passwordFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The newline must not become part of the password, or the connection at the end would be
        // refused.
        file.write(QByteArray(Broker::Password) + '\n');
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        // Group read permission is enough for start() to return false. The same file is accepted
        // below once only the owner has access.
        QVERIFY(!publisher(s)->start());
        QVERIFY(logged("can be read by others; refused"));

        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        auto p = publisher(s);
        QVERIFY(p->start());
        QTRY_VERIFY(p->status().connected);
        QTRY_COMPARE(w.lastPayload("zav/zav-tls/status"), QByteArray("online"));
    }
};

// Creates a QCoreApplication without a GUI, which the event loop behind the QTRY macros and
// applicationDirPath() need. The moc file is included because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TestMqttBroker)
#include "test_mqttbroker.moc"
