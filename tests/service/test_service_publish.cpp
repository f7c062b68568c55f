// The fleet's publishers through the service: MQTT topics per node on a real broker,
// one scrape endpoint with a module label per node, a Modbus unit per module; and the
// clean "offline" at the end in place of the last will.
#include "ZavdProcess.h"
#include "publish_exposers/HttpProbe.h"
#include "publish_mqtt/Broker.h"
#include "publish_mqtt/Watcher.h"
#include "support/MissingTool.h"
#include "support/SimProcess.h"

#include <QModbusReply>
#include <QModbusTcpClient>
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

// Input register 13 (module reachable) of a unit; -1 when no answer comes.
int reachableRegister(quint16 port, int unit) {
    QModbusTcpClient client;
    client.setConnectionParameter(QModbusDevice::NetworkAddressParameter, Host);
    client.setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
    client.setTimeout(1000);
    client.setNumberOfRetries(0);
    if (!client.connectDevice() ||
        !QTest::qWaitFor([&] { return client.state() == QModbusDevice::ConnectedState; }, 3000))
        return -1;
    std::unique_ptr<QModbusReply> reply(
        client.sendReadRequest(QModbusDataUnit(QModbusDataUnit::InputRegisters, 13, 1), unit));
    if (!reply || !QTest::qWaitFor([&] { return reply->isFinished(); }, 3000) ||
        reply->error() != QModbusDevice::NoError)
        return -1;
    return reply->result().value(0);
}
} // namespace

class TestServicePublish : public QObject {
    Q_OBJECT

private slots:
    void everyModuleUnderItsOwnName();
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
    for (SimProcess* sim : {&a, &b})
        QVERIFY2(sim->start(), qPrintable(sim->errorText()));

    const quint16 metricsPort = freePort();
    const quint16 modbusPort = freePort();
    QTemporaryDir dir;
    ZavdProcess zavd(dir.path());
    QVERIFY(zavd.writeConfig(QStringLiteral("[module.a]\naddress = 127.0.5.172\nmodbus_unit = 1\n"
                                            "[module.b]\naddress = 127.0.5.173\nmodbus_unit = 2\n"
                                            "[mqtt]\nhost = %1\nport = %2\nbase = site\n"
                                            "discovery = false\n"
                                            "[prometheus]\nlisten = %1:%3\n"
                                            "[modbus]\nlisten = %1:%4\n")
                                 .arg(Host)
                                 .arg(broker.plainPort())
                                 .arg(metricsPort)
                                 .arg(modbusPort)
                                 .toUtf8()));
    QVERIFY2(zavd.start(), qPrintable(zavd.errorText()));
    for (SimProcess* sim : {&a, &b})
        QVERIFY(!sim->waitForLine(QStringLiteral("^RX GETREL100000$"), 15000).isNull());

    // MQTT: each node under the base, online, with its state.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.lastPayload("site/a/status"), QByteArray("online"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.lastPayload("site/b/status"), QByteArray("online"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.last("site/a/state").has_value(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.last("site/b/state").has_value(), 10000);
    QVERIFY2(
        watcher.lastPayload("site/a/state").contains("\"ch1\":{\"kind\":\"pt100\",\"device\":150"),
        watcher.lastPayload("site/a/state").constData());
    QVERIFY(
        watcher.lastPayload("site/b/state").contains("\"ch1\":{\"kind\":\"pt100\",\"device\":160"));

    // Prometheus: one endpoint, a series per node.
    const HttpReply scrape = httpGet(Host, metricsPort, "/metrics");
    QCOMPARE(scrape.status, 200);
    QVERIFY2(scrape.body.contains("zav_module_up{module=\"a\"} 1"), scrape.body.constData());
    QVERIFY(scrape.body.contains("zav_module_up{module=\"b\"} 1"));

    // Modbus: unit 1 on the port given, unit 2 on the next; each answers its own id only.
    QCOMPARE(reachableRegister(modbusPort, 1), 1);
    QCOMPARE(reachableRegister(quint16(modbusPort + 1), 2), 1);
    QCOMPARE(reachableRegister(modbusPort, 2), -1);

    // The end: a clean offline, retained, in place of the last will.
    zavd.signal(SIGTERM);
    QVERIFY(zavd.process().waitForFinished(2000));
    QCOMPARE(zavd.process().exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.lastPayload("site/a/status"), QByteArray("offline"), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.lastPayload("site/b/status"), QByteArray("offline"), 3000);
    Watcher late;
    QVERIFY(late.connect(Host, broker.plainPort()));
    QVERIFY(late.subscribe("site/+/status"));
    QTRY_COMPARE_WITH_TIMEOUT(late.lastPayload("site/a/status"), QByteArray("offline"), 3000);
    QVERIFY(late.last("site/a/status")->retain);
}

QTEST_GUILESS_MAIN(TestServicePublish)
#include "test_service_publish.moc"
