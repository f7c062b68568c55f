// A build without Qt SerialBus, as on Windows here: the stand-in Modbus adapter is linked
// ahead of the publishing library and takes the real one's place. The service's check
// refuses a [modbus] section on its line; the desktop's publishers report Modbus off
// with the reason, as for wrong settings, and the other adapters run on.
#include "publish/PublisherSet.h"
#include "publish/modbus/ModbusAdapter.h"
#include "service/ServiceConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestServiceNoModbus : public QObject {
    Q_OBJECT

private slots:
    void checkRefusesTheSection_data();
    void checkRefusesTheSection();
    void publishersReportModbusOff();
};

void TestServiceNoModbus::checkRefusesTheSection_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("report");

    const QByteArray modules = "[module.a]\naddress = 127.0.0.91\nmodbus_unit = 1\n";
    QTest::newRow("a [modbus] section")
        << modules + "[prometheus]\nlisten = 127.0.0.91:9713\n[modbus]\nlisten = 127.0.0.1:1502\n"
        << QStringList{QStringLiteral("f:6: error: this build has no Modbus TCP")};
    // Its keys are not read: a broken listen address adds no second line.
    QTest::newRow("a broken [modbus] section")
        << modules + "[modbus]\nlisten = nowhere\nallow = x\n"
        << QStringList{QStringLiteral("f:4: error: this build has no Modbus TCP")};
    QTest::newRow("no [modbus] section") << modules << QStringList{};
}

void TestServiceNoModbus::checkRefusesTheSection() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, report);
    QVERIFY(!publish::modbusAvailable());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zavd.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    const ConfigLoad load = loadConfig(path, QProcessEnvironment());
    QCOMPARE(load.report(QStringLiteral("f")), report);
    QCOMPARE(load.ok(), report.isEmpty());
    QVERIFY(!load.config.modbus);
}

void TestServiceNoModbus::publishersReportModbusOff() {
    QStringList log;
    publish::PublisherSet set(1, [&log](const QString& line) { log << line; });
    QList<QString> modbusStatus;
    connect(&set, &publish::Publishers::statusChanged, this,
            [&modbusStatus](publish::Publishers::Adapter adapter, const QString& text) {
                if (adapter == publish::Publishers::Adapter::Modbus)
                    modbusStatus << text;
            });
    publish::IntegrationSettings settings;
    settings.modbusEnabled = true;
    settings.modbusListen = QStringLiteral("127.0.0.92:1502");
    settings.metricsEnabled = true;
    settings.metricsListen = QStringLiteral("127.0.0.92:19713");
    set.restart(settings);

    QVERIFY(!set.isRunning(publish::Publishers::Adapter::Modbus));
    QCOMPARE(set.statusText(publish::Publishers::Adapter::Modbus),
             QStringLiteral("Off: This build has no Modbus TCP"));
    QCOMPARE(modbusStatus, QList<QString>{QStringLiteral("Off: This build has no Modbus TCP")});
    QCOMPARE(log, QStringList{QStringLiteral("Modbus TCP off: This build has no Modbus TCP")});
    QVERIFY(set.isRunning(publish::Publishers::Adapter::Metrics));
}

QTEST_GUILESS_MAIN(TestServiceNoModbus)
#include "test_service_nomodbus.moc"
