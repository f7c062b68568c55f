// The [Integration] section: defaults where nothing is stored, what is written reads back,
// and stored values this program would not have written.
#include "publish/IntegrationSettings.h"
#include "support/SettingsSeed.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

using publish::IntegrationSettings;

// Stored texts go in through seedSettings() or write(), come out through read(), and are checked
// together with the log lines that reading them caused. The log matters as much as the value:
// where a refused text and the default mean the same, it alone shows the refusal.
class TestIntegrationSettings : public QObject {
    Q_OBJECT
private:
    QStringList log_;
    IntegrationSettings read(quint8 module = 1) {
        // Cleared first, so log_ holds the lines of the latest read only and a test may read
        // several times.
        log_.clear();
        return IntegrationSettings::read(module, [this](const QString& l) { log_ << l; });
    }

private slots:
    // Qt Test runs this before each test function and each data row, so what one test stored is
    // not there for the next.
    void init() { QVERIFY(seedSettings({})); }

    void defaultsWhereNothingIsStored_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        const auto row = [](const char* key, const char* text) {
            // The key doubles as the row's name, so a failure names the setting.
            QTest::newRow(key) << QString::fromLatin1(key) << QString::fromUtf8(text);
        };
        row("MqttEnabled", "0");
        row("MqttHost", "");
        row("MqttPort", "1883");
        row("MqttBase", "zav");
        row("MqttNode", "zav3"); // module 3
        row("MqttClientId", "");
        row("MqttDiscovery", "1");
        row("MqttDiscoveryPrefix", "homeassistant");
        row("MqttUser", "");
        row("MqttPasswordFile", "");
        row("MqttTls", "0");
        row("MqttCaFile", "");
        row("MqttCertFile", "");
        row("MqttKeyFile", "");
        row("MetricsEnabled", "0");
        row("MetricsListen", "127.0.0.1:9713");
        row("ModbusEnabled", "0");
        row("ModbusListen", "127.0.0.1:1502");
        row("ModbusUnit", "1");
        row("ModbusAllow", "");
        row("ModbusIdleSeconds", "60");
    }
    void defaultsWhereNothingIsStored() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        const QMap<QString, QString> stored = read(3).toStored();
        // The table above has the same 21 keys. A key added to toStored() fails here until it gets
        // a row and this number is raised.
        QCOMPARE(stored.size(), 21);
        // Many defaults are empty texts, so a plain value() could not tell an empty default from a
        // key that toStored() left out.
        QCOMPARE(stored.value(key, QStringLiteral("<absent>")), text);
        QVERIFY(log_.isEmpty());
    }

    void writtenSettingsReadBack() {
        // The values assigned below differ from the defaults, so a key lost in write() or read()
        // would come back as its default and fail the comparison.
        IntegrationSettings s = IntegrationSettings::defaults(2);
        s.mqttEnabled = true;
        s.mqttHost = QStringLiteral("broker.plant");
        s.mqttPort = 8883;
        s.mqttBase = QStringLiteral("site/hall");
        s.mqttNode = QStringLiteral("trafo-2");
        s.mqttClientId = QStringLiteral("zav-desk");
        s.mqttDiscovery = false;
        s.mqttDiscoveryPrefix = QStringLiteral("ha");
        s.mqttUser = QStringLiteral("zav");
        s.mqttPasswordFile = QStringLiteral("/home/op/mqtt pass");
        s.mqttTls = true;
        s.mqttCaFile = QStringLiteral("/etc/ca.crt");
        s.mqttCertFile = QStringLiteral("/etc/c.crt");
        s.mqttKeyFile = QStringLiteral("/etc/c.key");
        s.metricsEnabled = true;
        s.metricsListen = QStringLiteral("0.0.0.0:9100");
        s.modbusEnabled = true;
        s.modbusListen = QStringLiteral("127.0.0.1:5020");
        s.modbusUnit = 17;
        s.modbusAllow = {QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")};
        s.write();
        QCOMPARE(read(2), s);
        QVERIFY(log_.isEmpty());

        // As text, 0/1 switches and the allow list comma-separated, in its own section.
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "ZAV", "ZAV");
        QCOMPARE(store.value("Integration/MqttDiscovery").toString(), QStringLiteral("0"));
        QCOMPARE(store.value("Integration/MqttTls").toString(), QStringLiteral("1"));
        QCOMPARE(store.value("Integration/ModbusAllow").toString(),
                 QStringLiteral("10.0.0.5,10.0.0.6"));
        // Holds because init() seeded nothing: a group other than Integration could only come from
        // write().
        QCOMPARE(store.childGroups(), QStringList{QStringLiteral("Integration")});

        // Into the adapters' own settings.
        const auto mqtt = s.mqtt(9);
        // The 9 passed in is the cycle time and comes out as cycleSeconds, while the module index
        // is the 2 given to defaults().
        QCOMPARE(mqtt.host, s.mqttHost);
        QCOMPARE(mqtt.node, s.mqttNode);
        QCOMPARE(mqtt.moduleIndex, quint8(2));
        QCOMPARE(mqtt.cycleSeconds, 9);
        QCOMPARE(mqtt.passwordFile, s.mqttPasswordFile);
        QCOMPARE(mqtt.keyFile, s.mqttKeyFile);
        QCOMPARE(s.modbus().unit, 17);
        QCOMPARE(s.modbus().allow, s.modbusAllow);
        QCOMPARE(s.metrics().listen, s.metricsListen);
    }

    // A cleared field is stored empty and stays empty, so the adapter says what is missing
    // instead of quietly using the default.
    void aClearedTextStaysEmpty() {
        QVERIFY(seedSettings({{"Integration/MqttBase", ""}, {"Integration/MetricsListen", ""}}));
        const IntegrationSettings s = read();
        QCOMPARE(s.mqttBase, QString());
        QCOMPARE(s.metricsListen, QString());
        // The empty base has to be reported by the adapter's own check; 5 is just a cycle time.
        QVERIFY(!s.mqtt(5).validate().isEmpty());
    }

    void unreadableValuesTakeTheirDefault_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("used");
        QTest::newRow("switch yes") << "MqttEnabled"
                                    << "yes"
                                    << "0";
        QTest::newRow("switch 2") << "MetricsEnabled"
                                  << "2"
                                  << "0";
        // The leading blank makes the text invalid. Trimming it would give 1, the default as well,
        // so only the expected log line tells the two apart.
        QTest::newRow("switch blank") << "MqttDiscovery"
                                      << " 1"
                                      << "1";
        QTest::newRow("port text") << "MqttPort"
                                   << "18 83"
                                   << "1883";
        QTest::newRow("port 0") << "MqttPort"
                                << "0"
                                << "1883";
        // One above 65535, the largest TCP port.
        QTest::newRow("port too big") << "MqttPort"
                                      << "65536"
                                      << "1883";
        QTest::newRow("port sign") << "MqttPort"
                                   << "-1"
                                   << "1883";
        // Modbus gives single devices the addresses 1 to 247; this row and the next lie just
        // outside at either end.
        QTest::newRow("unit 248") << "ModbusUnit"
                                  << "248"
                                  << "1";
        QTest::newRow("unit 0") << "ModbusUnit"
                                << "0"
                                << "1";
        // Read as hexadecimal this would be 1, again the default, so here too the log line is what
        // proves the refusal.
        QTest::newRow("unit hex") << "ModbusUnit"
                                  << "0x1"
                                  << "1";
        QTest::newRow("idle 0") << "ModbusIdleSeconds"
                                << "0"
                                << "60";
        // One second past the largest value accepted, 3600.
        QTest::newRow("idle over an hour") << "ModbusIdleSeconds"
                                           << "3601"
                                           << "60";
    }
    void unreadableValuesTakeTheirDefault() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, used);
        // A valid neighbour beside the bad value, to show that one bad key does not discard the
        // rest. The ModbusUnit rows replace this 9 with their own text, which is why the last
        // check leaves them out.
        StoredSettings seed{{"Integration/ModbusUnit", "9"}};
        seed.insert("Integration/" + key, stored);
        QVERIFY(seedSettings(seed));
        const IntegrationSettings s = read();
        QCOMPARE(s.toStored().value(key), used);
        // Exactly one line, naming key, stored text and replacement, for example: Integration:
        // MqttPort "65536" invalid, 1883 used. The three-argument arg() fills all places in one
        // pass, so a percent sign in a stored text would not be taken for a place.
        QCOMPARE(
            log_,
            QStringList{
                QStringLiteral("Integration: %1 \"%2\" invalid, %3 used").arg(key, stored, used)});
        if (key != u"ModbusUnit")
            QCOMPARE(s.modbusUnit, 9); // the others still read
    }

    void allowListSpacesAndEmptyEntriesAreDropped() {
        // Split at the commas this gives four pieces, two of them empty; the other two lose their
        // surrounding blanks.
        QVERIFY(seedSettings({{"Integration/ModbusAllow", " 10.0.0.1 ,, 10.0.0.2,"}}));
        QCOMPARE(read().modbusAllow, (QStringList{"10.0.0.1", "10.0.0.2"}));
        // An entry that is no address stays, for the adapter to refuse.
        QVERIFY(seedSettings({{"Integration/ModbusAllow", "10.0.0.1,scada"}}));
        QVERIFY(!publish::validate(read().modbus()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestIntegrationSettings)
#include "test_integration_settings.moc"
