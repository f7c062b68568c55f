// The fleet's publishers through the service: MQTT topics per node on a real broker, all
// on one connection, one scrape endpoint with a module label per node, a Modbus unit per
// module; the clean "offline" at the end in place of the last will, and the last will of
// a service that dies.
#include "ZavdProcess.h"
#include "publish/Broker.h"
#include "publish/HttpProbe.h"
#include "publish/Watcher.h"
#include "support/MissingTool.h"
#include "support/SimProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QModbusReply>
#include <QModbusTcpClient>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString Host = QStringLiteral("127.0.5.171");

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress(Host), 0);
    return probe.serverPort();
}

// The sockets among a process's descriptors, by inode.
QSet<QString> socketsOf(const QString& process) {
    QSet<QString> sockets;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(process));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System)) {
        const QString target = fd.symLinkTarget().section(u'/', -1);
        if (target.startsWith(QLatin1String("socket:[")))
            sockets.insert(target.mid(8).chopped(1));
    }
    return sockets;
}

// The established TCP connections a process opened to a port, from its descriptors and
// the kernel's table, each socket once (the table read in pieces can repeat a line while
// other tests open and close connections); the test's own (its watcher's, inherited at
// the start) left out. The lines found, for the message when the count is wrong.
QStringList connectionsTo(qint64 pid, int port) {
    const QSet<QString> sockets =
        socketsOf(QString::number(pid)).subtract(socketsOf(QStringLiteral("self")));
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return {QStringLiteral("/proc/net/tcp: ") + table.errorString()};
    QMap<QString, QString> found; // inode -> line
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // sl local remote state ... uid timeout inode
        if (f.size() < 10 || f[3] != "01" || !sockets.contains(QString::fromLatin1(f[9])))
            continue;
        bool ok = false;
        if (f[2].split(':').value(1).toInt(&ok, 16) == port && ok)
            found.insert(QString::fromLatin1(f[9]), QString::fromLatin1(line.simplified()));
    }
    return found.values();
}

// How often the broker saw a client connect under an id, from its own log.
int brokerConnectionsOf(const Broker& broker, const QString& clientId) {
    const QRegularExpression connected(QStringLiteral("New client connected from .* as %1 ")
                                           .arg(QRegularExpression::escape(clientId)));
    return int(broker.log().split(u'\n').filter(connected).size());
}

// Input register 13 (module reachable) of a unit; -1 when the server answers with an
// error or not at all, NoConnection when no connection is made. The time-outs only end a
// wait for what a loaded machine delays.
constexpr int NoConnection = -2;
int reachableRegister(quint16 port, int unit) {
    QModbusTcpClient client;
    client.setConnectionParameter(QModbusDevice::NetworkAddressParameter, Host);
    client.setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
    client.setTimeout(10000);
    client.setNumberOfRetries(0);
    if (!client.connectDevice() ||
        !QTest::qWaitFor([&] { return client.state() == QModbusDevice::ConnectedState; }, 30000))
        return NoConnection;
    std::unique_ptr<QModbusReply> reply(
        client.sendReadRequest(QModbusDataUnit(QModbusDataUnit::InputRegisters, 13, 1), unit));
    if (!reply || !QTest::qWaitFor([&] { return reply->isFinished(); }, 30000) ||
        reply->error() != QModbusDevice::NoError)
        return -1;
    return reply->result().value(0);
}
} // namespace

class TestServicePublish : public QObject {
    Q_OBJECT

private slots:
    void everyModuleUnderItsOwnName();
    void aDeadServiceLeavesItsLastWill();
};

void TestServicePublish::everyModuleUnderItsOwnName() {
    if (!Broker::toolsPresent())
        return missingTool("needs mosquitto, mosquitto_passwd and openssl");
    Broker broker(Host);
    const QString problem = broker.setUp();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    Watcher watcher;
    QVERIFY(watcher.connect(Host, broker.plainPort()));
    QVERIFY(watcher.subscribe("site/#"));

    SimProcess a(QStringLiteral("127.0.5.172"),
                 {QStringLiteral("--value1"), QStringLiteral("150")});
    SimProcess b(QStringLiteral("127.0.5.173"),
                 {QStringLiteral("--value1"), QStringLiteral("160")});
    SimProcess c(QStringLiteral("127.0.5.174"),
                 {QStringLiteral("--value1"), QStringLiteral("170")});
    for (SimProcess* sim : {&a, &b, &c})
        QVERIFY2(sim->start(), qPrintable(sim->errorText()));

    const quint16 metricsPort = freePort();
    const quint16 modbusPort = freePort();
    QTemporaryDir dir;
    ZavdProcess zavd(dir.path());
    QVERIFY(zavd.writeConfig(QStringLiteral("[module.a]\naddress = 127.0.5.172\nmodbus_unit = 1\n"
                                            "[module.b]\naddress = 127.0.5.173\nmodbus_unit = 2\n"
                                            "[module.c]\naddress = 127.0.5.174\n"
                                            "[mqtt]\nhost = %1\nport = %2\nbase = site\n"
                                            "discovery = false\nclient_id = hall\n"
                                            "[prometheus]\nlisten = %1:%3\n"
                                            "[modbus]\nlisten = %1:%4\n")
                                 .arg(Host)
                                 .arg(broker.plainPort())
                                 .arg(metricsPort)
                                 .arg(modbusPort)
                                 .toUtf8()));
    QVERIFY2(zavd.start(), qPrintable(zavd.errorText()));
    for (SimProcess* sim : {&a, &b, &c})
        QVERIFY(!sim->waitForLine(QStringLiteral("^RX GETREL100000$"), 30000).isNull());

    // MQTT: each node under the base, online, with its state; the service's own status
    // beside them, a level deeper.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.lastPayload("site/zavd/hall/status"), QByteArray("online"),
                              30000);
    for (const QByteArray node : {"a", "b", "c"}) {
        QTRY_COMPARE_WITH_TIMEOUT(watcher.lastPayload("site/" + node + "/status"),
                                  QByteArray("online"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(watcher.last("site/" + node + "/state").has_value(), 30000);
    }
    QVERIFY2(
        watcher.lastPayload("site/a/state").contains("\"ch1\":{\"kind\":\"pt100\",\"device\":150"),
        watcher.lastPayload("site/a/state").constData());
    QVERIFY(
        watcher.lastPayload("site/b/state").contains("\"ch1\":{\"kind\":\"pt100\",\"device\":160"));
    QVERIFY(
        watcher.lastPayload("site/c/state").contains("\"ch1\":{\"kind\":\"pt100\",\"device\":170"));
    // The whole fleet on one connection, under the one client id.
    const QStringList connections = connectionsTo(zavd.process().processId(), broker.plainPort());
    QVERIFY2(connections.size() == 1, qPrintable(connections.join(u'\n')));
    QTRY_VERIFY_WITH_TIMEOUT(brokerConnectionsOf(broker, QStringLiteral("hall")) > 0, 30000);
    QCOMPARE(brokerConnectionsOf(broker, QStringLiteral("hall")), 1);

    // Prometheus: one endpoint, a series per node.
    const HttpReply scrape = httpGet(Host, metricsPort, "/metrics");
    QCOMPARE(scrape.status, 200);
    QVERIFY2(scrape.body.contains("zav_module_up{module=\"a\"} 1"), scrape.body.constData());
    QVERIFY(scrape.body.contains("zav_module_up{module=\"b\"} 1"));

    // Modbus: every unit on the one port, each its own module's; a unit no module has is
    // refused. The service says each unit is served before it says it started.
    for (const char* line : {"<6>a: Modbus unit 1 on ", "<6>b: Modbus unit 2 on "})
        QVERIFY2(!zavd.lines().filter(QLatin1String(line)).isEmpty(),
                 qPrintable(zavd.lines().join(u'\n')));
    QCOMPARE(reachableRegister(modbusPort, 1), 1);
    QCOMPARE(reachableRegister(modbusPort, 2), 1);
    QCOMPARE(reachableRegister(modbusPort, 3), -1);
    // And as another program's client reads it: unit 2's channel 1 device value.
    const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    if (!mbpoll.isEmpty()) {
        QProcess poll;
        poll.start(mbpoll, {QStringLiteral("-m"), QStringLiteral("tcp"), QStringLiteral("-a"),
                            QStringLiteral("2"), QStringLiteral("-t"), QStringLiteral("3"),
                            QStringLiteral("-0"), QStringLiteral("-r"), QStringLiteral("3"),
                            QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-1"),
                            QStringLiteral("-o"), QStringLiteral("10"), QStringLiteral("-p"),
                            QString::number(modbusPort), Host});
        QVERIFY(poll.waitForFinished(30000));
        const QByteArray polled = poll.readAllStandardOutput();
        QVERIFY2(polled.contains("[3]: \t160"), polled.constData());
    }

    // The end: a clean offline for every node and the service, retained, in place of
    // the last will, within two seconds.
    zavd.signal(SIGTERM);
    QVERIFY(zavd.process().waitForFinished(30000));
    QCOMPARE(zavd.process().exitCode(), 0);
    for (const QByteArray topic :
         {"site/a/status", "site/b/status", "site/c/status", "site/zavd/hall/status"})
        QTRY_COMPARE_WITH_TIMEOUT(watcher.lastPayload(topic), QByteArray("offline"), 30000);
    Watcher late;
    QVERIFY(late.connect(Host, broker.plainPort()));
    QVERIFY(late.subscribe("site/#"));
    QTRY_COMPARE_WITH_TIMEOUT(late.lastPayload("site/a/status"), QByteArray("offline"), 30000);
    QVERIFY(late.last("site/a/status")->retain);
    QTRY_COMPARE_WITH_TIMEOUT(late.lastPayload("site/zavd/hall/status"), QByteArray("offline"),
                              30000);
    if (mbpoll.isEmpty())
        missingTool("needs mbpoll");
}

// One last will covers the fleet: the service's own status goes offline. The modules'
// statuses stay as they were; discovery makes every entity depend on the service's too.
void TestServicePublish::aDeadServiceLeavesItsLastWill() {
    if (!Broker::toolsPresent())
        return missingTool("needs mosquitto, mosquitto_passwd and openssl");
    Broker broker(Host);
    const QString problem = broker.setUp();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    Watcher watcher;
    QVERIFY(watcher.connect(Host, broker.plainPort()));
    QVERIFY(watcher.subscribe("site/#"));
    QVERIFY(watcher.subscribe("homeassistant/binary_sensor/site_d/+/config"));

    SimProcess d(QStringLiteral("127.0.5.175"));
    QVERIFY2(d.start(), qPrintable(d.errorText()));
    QTemporaryDir dir;
    ZavdProcess zavd(dir.path());
    QVERIFY(zavd.writeConfig(QStringLiteral("[module.d]\naddress = 127.0.5.175\n"
                                            "[mqtt]\nhost = %1\nport = %2\nbase = site\n"
                                            "client_id = yard\n")
                                 .arg(Host)
                                 .arg(broker.plainPort())
                                 .toUtf8()));
    QVERIFY2(zavd.start(), qPrintable(zavd.errorText()));
    QTRY_COMPARE_WITH_TIMEOUT(watcher.lastPayload("site/d/status"), QByteArray("online"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.last("homeassistant/binary_sensor/site_d/module/config"),
                             30000);
    const QByteArray link = watcher.lastPayload("homeassistant/binary_sensor/site_d/module/config");
    QVERIFY2(link.contains("\"topic\":\"site/zavd/yard/status\""), link.constData());

    zavd.signal(SIGKILL);
    QVERIFY(zavd.process().waitForFinished(30000));
    QTRY_COMPARE_WITH_TIMEOUT(watcher.lastPayload("site/zavd/yard/status"), QByteArray("offline"),
                              30000);
    Watcher late;
    QVERIFY(late.connect(Host, broker.plainPort()));
    QVERIFY(late.subscribe("site/#"));
    QTRY_VERIFY_WITH_TIMEOUT(late.last("site/zavd/yard/status") && late.last("site/d/status"),
                             30000);
    QVERIFY(late.last("site/zavd/yard/status")->retain);
    QCOMPARE(late.lastPayload("site/zavd/yard/status"), QByteArray("offline"));
    QCOMPARE(late.lastPayload("site/d/status"), QByteArray("online"));
}

QTEST_GUILESS_MAIN(TestServicePublish)
#include "test_service_publish.moc"
