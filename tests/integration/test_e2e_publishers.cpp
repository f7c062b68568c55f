// The publishers of the real main window against the emulator, read by a real
// mosquitto subscriber, a scrape of the metrics endpoint and Qt's Modbus client: the
// values within two cycles, the module gone in all three, and the retained last will
// of a program killed outright.
#include "core/DeviceUnits.h"
#include "integration/Watching.h"
#include "integration/WindowRig.h"
#include "publish/Broker.h"
#include "publish/HttpProbe.h"
#include "publish/Watcher.h"
#include "support/MissingTool.h"
#include "support/ProgramInstall.h"
#include "support/SimProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QModbusReply>
#include <QModbusTcpClient>
#include <QRegularExpression>
#include <QtTest>
#include <cmath>
#include <optional>

namespace {
// The broker has a loopback address of its own, apart from those of the two emulated modules. Both
// tests use the same broker and keep their topics apart by node name.
const QString BrokerHost = QStringLiteral("127.0.0.221");
const QStringList FixedValues{QStringLiteral("--value1"), QStringLiteral("100"),
                              QStringLiteral("--value2"), QStringLiteral("110"),
                              QStringLiteral("--value3"), QStringLiteral("120")};

// Settings that switch on all three publishers. The metrics and Modbus servers listen on the
// emulator's own address, so the fixed ports 9713 and 1502 cannot clash between tests that use
// different addresses. The node becomes the middle part of the topics, as in "zav/desk/state", and
// the module label of the metrics.
StoredSettings publishing(const QString& at, int brokerPort, const QString& node) {
    return {{QStringLiteral("Integration/MqttEnabled"), QStringLiteral("1")},
            {QStringLiteral("Integration/MqttHost"), BrokerHost},
            {QStringLiteral("Integration/MqttPort"), QString::number(brokerPort)},
            {QStringLiteral("Integration/MqttNode"), node},
            {QStringLiteral("Integration/MetricsEnabled"), QStringLiteral("1")},
            {QStringLiteral("Integration/MetricsListen"), at + QStringLiteral(":9713")},
            {QStringLiteral("Integration/ModbusEnabled"), QStringLiteral("1")},
            {QStringLiteral("Integration/ModbusListen"), at + QStringLiteral(":1502")}};
}

// A sample's value as scraped; nothing when the series is absent.
std::optional<double> scraped(const QByteArray& body, const QString& series) {
    // The series name contains braces and quotes, so it is escaped, and the multiline option lets
    // ^ and $ match at each line of the body. From the line zav_module_up{module="desk"} 0 the
    // captured text is "0".
    const QRegularExpression line(
        QStringLiteral("^%1 (\\S+)$").arg(QRegularExpression::escape(series)),
        QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromUtf8(body));
    // An absent series must differ from one that reads 0, because the test waits for exactly 0.0
    // once the module is gone.
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

// Any status but 200 gives an empty body, in which no series is found, so a caller that waits for
// a value simply tries again.
QByteArray scrape(const QString& at) {
    const HttpReply reply = httpGet(at, 9713, "/metrics");
    return reply.status == 200 ? reply.body : QByteArray();
}

// Input registers 0..15, empty when the read fails.
QList<quint16> inputRegisters(QModbusTcpClient& client) {
    // Asks unit 1 for 16 registers from address 0. The caller owns the reply, and the unique_ptr
    // deletes it on every way out.
    std::unique_ptr<QModbusReply> reply(
        client.sendReadRequest({QModbusDataUnit::InputRegisters, 0, 16}, 1));
    // The null check comes first because the lambda dereferences the reply. Waiting this way keeps
    // the event loop running, without which the reply would never finish. The 3 s exceed the
    // client's own 1 s timeout without retries, so an unanswered request ends by itself first.
    if (!reply || !QTest::qWaitFor([&] { return reply->isFinished(); }, 3000) ||
        reply->error() != QModbusDevice::NoError)
        return {};
    return reply->result().values();
}

// Text that is no JSON, or has no ch1.celsius number, passes through empty objects and ends as
// NaN. Any comparison with NaN is false, so the caller goes on waiting.
double stateChannel1(const Watcher& watcher, const QByteArray& topic) {
    const QJsonObject state = QJsonDocument::fromJson(watcher.lastPayload(topic)).object();
    return state.value(QStringLiteral("ch1"))
        .toObject()
        .value(QStringLiteral("celsius"))
        .toDouble(std::nan(""));
}
} // namespace

class TestE2ePublishers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // The first test counts "ok" rows to measure cycles, so the count has to start from nothing.
    void init() { watching::removeHistory(); }
    void valuesInAllThreeAndTheModuleGone();
    void killedProgramLeavesItsLastWill();

private:
    // Set in initTestCase. Qt Test runs no test function when that one fails or skips, so the
    // tests use it without a null check.
    std::unique_ptr<Broker> broker_;
};

void TestE2ePublishers::initTestCase() {
    if (!Broker::toolsPresent())
        return missingTool("needs mosquitto, mosquitto_passwd and openssl");
    broker_ = std::make_unique<Broker>(BrokerHost);
    const QString error = broker_->setUp();
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestE2ePublishers::valuesInAllThreeAndTheModuleGone() {
    const QString at = QStringLiteral("127.0.0.222");
    // Subscribed before the program starts, so that its first messages are not missed.
    Watcher watcher;
    QVERIFY(watcher.connect(BrokerHost, broker_->plainPort()));
    QVERIFY(watcher.subscribe("zav/desk/#"));

    SimProcess sim(at, FixedValues);
    WindowRig rig(sim, publishing(at, broker_->plainPort(), QStringLiteral("desk")));
    QVERIFY2(rig.startError().isEmpty(), qPrintable(rig.startError()));

    QModbusTcpClient modbus;
    modbus.setConnectionParameter(QModbusDevice::NetworkAddressParameter, at);
    modbus.setConnectionParameter(QModbusDevice::NetworkPortParameter, 1502);
    modbus.setTimeout(1000);
    modbus.setNumberOfRetries(0);
    QVERIFY(modbus.connectDevice());
    QTRY_COMPARE(modbus.state(), QModbusDevice::ConnectedState);

    // Kept unrounded. The published figures have two decimals and may therefore be off by up to
    // 0.005, which the limit of 0.006 below just covers.
    const double expected = devunits::toCelsius(100);
    const auto mqttShows = [&] {
        return std::abs(stateChannel1(watcher, "zav/desk/state") - expected) < 0.006;
    };
    const auto metricsShow = [&] {
        const auto value = scraped(
            scrape(at), QStringLiteral("zav_temperature_celsius{module=\"desk\",channel=\"1\"}"));
        // Two decimals, as the state carries it.
        return value && std::abs(*value - expected) < 0.006;
    };
    // Register 0 carries tenths of a degree, so 23.4 would read 234, and register 13 is 1 while
    // the module answers. The size is checked first because a failed read gives an empty list.
    const auto modbusShows = [&] {
        const QList<quint16> r = inputRegisters(modbus);
        return r.size() == 16 && r.at(0) == quint16(std::lround(expected * 10)) && r.at(13) == 1;
    };
    // The first cycle came before the rig returned; all three by the end of the next.
    QVERIFY(QTest::qWaitFor([&] { return mqttShows() && metricsShow() && modbusShows(); }, 6000));
    // The day file gets one row per cycle, so its "ok" rows tell how many cycles passed before all
    // three publishers showed the value.
    QVERIFY2(watching::okRows() <= 2, qPrintable(QString::number(watching::okRows())));
    QCOMPARE(watcher.lastPayload("zav/desk/status"), QByteArray("online"));
    // Sent right behind the state: it may still be on its way to the subscriber.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.lastPayload("zav/desk/module"), QByteArray("online"), 2000);

    sim.stop();
    QTRY_COMPARE_WITH_TIMEOUT(watcher.lastPayload("zav/desk/module"), QByteArray("offline"), 8000);
    // Compared as an optional: a failed scrape or a missing series is not equal to 0.0 and leads
    // to another try.
    QTRY_COMPARE_WITH_TIMEOUT(scraped(scrape(at), QStringLiteral("zav_module_up{module=\"desk\"}")),
                              std::optional<double>(0.0), 5000);
    QVERIFY(!scrape(at).contains("zav_temperature_celsius{"));
    // The lambda is called on the spot, so each try makes one read and judges both registers from
    // that same reply.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QList<quint16> r = inputRegisters(modbus);
            // With the module gone, register 0 holds 0x8000 in place of a temperature, which is
            // -32768 when read as a signed number.
            return r.size() == 16 && r.at(13) == 0 && r.at(0) == 0x8000;
        }(),
        5000);
    // The program itself still runs and says so.
    QCOMPARE(watcher.lastPayload("zav/desk/status"), QByteArray("online"));
    modbus.disconnectDevice();
}

// Runs the built program as a process of its own, since a kill must not take the test down with
// it.
void TestE2ePublishers::killedProgramLeavesItsLastWill() {
    const QString at = QStringLiteral("127.0.0.223");
    SimProcess sim(at, FixedValues);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    ProgramInstall zav(at);
    QVERIFY2(zav.ready(), qPrintable(zav.errorText()));
    StoredSettings stored = storedModule(at, QStringLiteral("Integration"));
    // The publisher entries are added to those of the stored module. The two Enabled keys are then
    // removed, leaving MQTT as the only publisher switched on here. The file has to be written
    // before the program starts.
    stored.insert(publishing(at, broker_->plainPort(), QStringLiteral("killed")));
    stored.remove(QStringLiteral("Integration/MetricsEnabled"));
    stored.remove(QStringLiteral("Integration/ModbusEnabled"));
    QVERIFY(seedSettingsFile(zav.settingsFile(), stored));

    Watcher watcher;
    QVERIFY(watcher.connect(BrokerHost, broker_->plainPort()));
    QVERIFY(watcher.subscribe("zav/killed/#"));
    QVERIFY2(zav.start({QStringLiteral("-debug")}), qPrintable(zav.errorText()));
    // The broker knows the will only once the program has connected, so killing it before "online"
    // has arrived would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.lastPayload("zav/killed/status"), QByteArray("online"),
                              10000);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.last("zav/killed/state").has_value(), 5000);

    zav.kill(); // SIGKILL: no goodbye, the broker speaks the will
    QTRY_COMPARE_WITH_TIMEOUT(watcher.lastPayload("zav/killed/status"), QByteArray("offline"),
                              10000);

    // Retained: a subscriber that comes later is told at once.
    Watcher later;
    QVERIFY(later.connect(BrokerHost, broker_->plainPort()));
    QVERIFY(later.subscribe("zav/killed/status"));
    QTRY_VERIFY_WITH_TIMEOUT(later.last("zav/killed/status").has_value(), 5000);
    QCOMPARE(later.last("zav/killed/status")->payload, QByteArray("offline"));
    // A broker sets this flag when it hands a stored message to a new subscription, not when it
    // passes one on live. That is why a second watcher, subscribed after the kill, is needed.
    QVERIFY(later.last("zav/killed/status")->retain);
}

// The real main window is made of widgets and needs a QApplication, which the guiless variant
// would not create.
QTEST_MAIN(TestE2ePublishers)
#include "test_e2e_publishers.moc"
