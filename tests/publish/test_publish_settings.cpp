// The settings of both adapters: what is accepted, and the texts that say what is not.

#include "publish/metrics/MetricsSettings.h"
#include "publish/modbus/ModbusSettings.h"

#include <QTest>

class TestPublishSettings : public QObject {
    Q_OBJECT

private slots:
    void listenAddress_data();
    void listenAddress();
    void modbusUnitAndClients_data();
    void modbusUnitAndClients();
    void requestTimeout();
};

void TestPublishSettings::listenAddress_data() {
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("problem"); // empty: accepted

    const QString host = QStringLiteral("expected host:port with an IPv4 host, such as "
                                        "127.0.0.1:9713");
    const QString port = QStringLiteral("the port must be a number from 1 to 65535");
    QTest::newRow("loopback") << "127.0.0.1:9713" << QString();
    QTest::newRow("every interface") << "0.0.0.0:1502" << QString();
    QTest::newRow("highest port") << "192.168.1.20:65535" << QString();
    QTest::newRow("name") << "localhost:9713" << host;
    QTest::newRow("no port") << "127.0.0.1" << host;
    QTest::newRow("empty") << "" << host;
    // Wherever this is divided at a colon, what stands in front is no IPv4 address.
    QTest::newRow("IPv6") << "::1:9713" << host;
    QTest::newRow("three parts") << "127.0.1:9713" << host;
    QTest::newRow("part over 255") << "127.0.0.256:9713" << host;
    // Some parsers read a leading zero as octal, so the same text could mean different addresses;
    // it is refused.
    QTest::newRow("leading zero") << "127.0.0.01:9713" << host;
    QTest::newRow("blank") << "127.0.0.1 :9713" << host;
    // To a socket, port 0 means that the system picks one, so nobody would know where to connect.
    QTest::newRow("port 0") << "127.0.0.1:0" << port;
    // One above 65535, the highest value 16 bits can hold.
    QTest::newRow("port too big") << "127.0.0.1:65536" << port;
    // Number parsers commonly take a leading sign, so digits alone have to be asked for.
    QTest::newRow("port with sign") << "127.0.0.1:+80" << port;
    QTest::newRow("empty port") << "127.0.0.1:" << port;
}

void TestPublishSettings::listenAddress() {
    QFETCH(QString, listen);
    QFETCH(QString, problem);
    const QString detail = problem.isEmpty()
                               ? QString()
                               : QStringLiteral("listen address \"%1\": %2").arg(listen, problem);

    // Everything but the address keeps its default, so a text that comes back can be about the
    // address alone.
    publish::MetricsSettings metrics;
    metrics.listen = listen;
    QCOMPARE(publish::validate(metrics),
             detail.isEmpty() ? QString() : QStringLiteral("Prometheus: ") + detail);

    publish::ModbusSettings modbus;
    modbus.listen = listen;
    QCOMPARE(publish::validate(modbus),
             detail.isEmpty() ? QString() : QStringLiteral("Modbus TCP: ") + detail);
}

void TestPublishSettings::modbusUnitAndClients_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<QStringList>("allow");
    QTest::addColumn<QString>("error");

    // An empty list of allowed clients is valid.
    QTest::newRow("defaults") << 1 << QStringList() << QString();
    // 247 is the last unit accepted; the two rows below take the values just outside the range, 0
    // and 248.
    QTest::newRow("highest unit, two clients")
        << 247 << QStringList{"10.0.0.5", "10.0.0.6"} << QString();
    QTest::newRow("unit 0") << 0 << QStringList()
                            << "Modbus TCP: the unit id must be 1 to 247, not 0";
    QTest::newRow("unit 248") << 248 << QStringList()
                              << "Modbus TCP: the unit id must be 1 to 247, not 248";
    // The bad client comes second, after a good one, so the check has to go through the list and
    // name the entry at fault.
    QTest::newRow("client by name")
        << 1 << QStringList{"10.0.0.5", "scada.local"}
        << "Modbus TCP: allowed client \"scada.local\" is no IPv4 address";
    QTest::newRow("client with port")
        << 1 << QStringList{"10.0.0.5:502"}
        << "Modbus TCP: allowed client \"10.0.0.5:502\" is no IPv4 address";
    // A list holding one empty string is not an empty list: the entry is checked like the others
    // and refused.
    QTest::newRow("empty client") << 1 << QStringList{""}
                                  << "Modbus TCP: allowed client \"\" is no IPv4 address";
}

void TestPublishSettings::modbusUnitAndClients() {
    QFETCH(int, unit);
    QFETCH(QStringList, allow);
    QFETCH(QString, error);
    publish::ModbusSettings settings;
    // Fixes the default address as well. As it is valid, an error below can come only from the
    // unit or the clients.
    QCOMPARE(settings.listen, QStringLiteral("127.0.0.1:1502"));
    settings.unit = unit;
    settings.allow = allow;
    QCOMPARE(publish::validate(settings), error);
}

void TestPublishSettings::requestTimeout() {
    publish::MetricsSettings settings;
    // The untouched defaults must pass first; that shows the later error comes from the time-out
    // and nothing else.
    QCOMPARE(settings.listen, QStringLiteral("127.0.0.1:9713"));
    QCOMPARE(publish::validate(settings), QString());
    // Zero lies below the lower limit of 100 ms, and the text has to give both limits and the
    // refused value.
    settings.requestTimeoutMs = 0;
    QCOMPARE(publish::validate(settings),
             QStringLiteral("Prometheus: the request time-out must be 100 to 600000 ms, not 0"));
}

QTEST_GUILESS_MAIN(TestPublishSettings)
#include "test_publish_settings.moc"
