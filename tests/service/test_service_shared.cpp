/*
 * Checks which differences between two configurations count as shared by the whole service, which
 * as one module's own, and which as none. A data row carries a function that alters one thing in a
 * filled-in configuration, plus the two verdicts expected. The test builds that configuration
 * twice, alters one copy, then compares the shared part and the first module separately. A row
 * therefore fails both when a change goes unnoticed and when it leaks into the other comparison.
 */
#include "service/ServiceConfig.h"

#include <QTest>
#include <functional>

// A reload compares what every module shares as a whole and each module's setup as a
// whole: a setting added to either is compared without anyone listing it.
namespace {
using Change = std::function<void(ServiceConfig&)>;

// The optional sections are filled in because the rows reach through c.mqtt and c.modbus without
// testing them, and resetting prometheusListen is a change only if it was set. Values here must
// differ from those in the rows: modbusUnit is 1 so that 0 differs. Fields left alone, such as
// historyDays, need a default other than the row's 7.
ServiceConfig base() {
    ServiceConfig c;
    c.mqtt = MqttConfig{};
    c.mqtt->password = QStringLiteral("secret");
    c.modbus = ModbusConfig{};
    c.prometheusListen = QStringLiteral("127.0.5.1:9713");
    c.historyDir = QStringLiteral("/srv/zav");
    ModuleConfig m;
    m.node = QStringLiteral("boiler");
    m.address = QStringLiteral("127.0.5.81");
    m.alias = QStringLiteral("Boiler");
    m.modbusUnit = 1;
    m.line = 3;
    c.modules << m;
    return c;
}
} // namespace

// Stands at global scope because the macro specialises a Qt template; it lets a data column hold a
// Change.
Q_DECLARE_METATYPE(Change)

class TestServiceShared : public QObject {
    Q_OBJECT
private slots:
    void sharedChange_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("shared"); // what every module shares differs
        QTest::addColumn<bool>("module"); // the module's setup differs
        // Taking a Change turns each row's lambda into the column's exact type, which QTest checks
        // when a value is streamed in.
        const auto row = [](const char* name, Change c, bool shared, bool module) {
            QTest::newRow(name) << std::move(c) << shared << module;
        };
        row(
            "nothing", [](ServiceConfig&) {}, false, false);
        row(
            "mqtt left out", [](ServiceConfig& c) { c.mqtt.reset(); }, true, false);
        row(
            "mqtt host", [](ServiceConfig& c) { c.mqtt->settings.host = "127.0.5.2"; }, true,
            false);
        row(
            "mqtt port", [](ServiceConfig& c) { c.mqtt->settings.port = 1884; }, true, false);
        row(
            "mqtt discovery", [](ServiceConfig& c) { c.mqtt->settings.discovery = false; }, true,
            false);
        row(
            "mqtt keep-alive", [](ServiceConfig& c) { c.mqtt->settings.keepAliveSeconds = 60; },
            true, false);
        row(
            "mqtt password", [](ServiceConfig& c) { c.mqtt->password = "other"; }, true, false);
        row(
            "modbus allow", [](ServiceConfig& c) { c.modbus->allow << "127.0.5.9"; }, true, false);
        row(
            "modbus listen", [](ServiceConfig& c) { c.modbus->listen = "127.0.5.1:1503"; }, true,
            false);
        row(
            "prometheus", [](ServiceConfig& c) { c.prometheusListen.reset(); }, true, false);
        row(
            "history dir", [](ServiceConfig& c) { c.historyDir = "/tmp/zav"; }, true, false);
        row(
            "history days", [](ServiceConfig& c) { c.historyDays = 7; }, true, false);
        row(
            "unreachable", [](ServiceConfig& c) { c.alarms.unreachableSeconds = 30; }, true, false);
        row(
            "reminders", [](ServiceConfig& c) { c.alarms.reminderMinutes = 0; }, true, false);
        row(
            "plausibility", [](ServiceConfig& c) { c.alarms.plausibility = false; }, true, false);
        row(
            "margin", [](ServiceConfig& c) { c.alarms.plausibilityMarginCelsius = 2.5; }, true,
            false);
        row(
            "sound", [](ServiceConfig& c) { c.alarms.sound = true; }, true, false);
        row(
            "module address", [](ServiceConfig& c) { c.modules[0].address = "127.0.5.82"; }, false,
            true);
        row(
            "module alias", [](ServiceConfig& c) { c.modules[0].alias = "Pump"; }, false, true);
        row(
            "module unit", [](ServiceConfig& c) { c.modules[0].modbusUnit = 0; }, false, true);
        row(
            "module node", [](ServiceConfig& c) { c.modules[0].node = "pump"; }, false, true);
        // Where its section stands is no setting.
        row(
            "module moved in the file", [](ServiceConfig& c) { c.modules[0].line = 9; }, false,
            false);
    }
    void sharedChange() {
        QFETCH(Change, change);
        QFETCH(bool, shared);
        QFETCH(bool, module);
        const ServiceConfig before = base();
        ServiceConfig after = base();
        change(after);
        // The cast narrows the comparison to the SharedConfig part, so a new module address leaves
        // this side equal.
        QCOMPARE(static_cast<const SharedConfig&>(after) != before, shared);
        // Only the first module is compared, so a row has to make its module change in modules[0].
        QCOMPARE(after.modules[0] != before.modules[0], module);
    }
};

QTEST_APPLESS_MAIN(TestServiceShared)
#include "test_service_shared.moc"
