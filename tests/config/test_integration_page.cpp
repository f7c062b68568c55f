// The "Integration" page: the stored settings in and out, the password only to the secret
// store, no store at all, and "Test connection" against a real broker off the GUI thread.
#include "config/IntegrationPage.h"
#include "config/SecretStore.h"
#include "config/frmPreferences.h"
#include "publish/Broker.h"
#include "support/MissingTool.h"
#include "support/MsgBoxRecorder.h"
#include "support/SettingsSeed.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using publish::IntegrationSettings;

namespace {

// The broker is set up on this address and the page connects to it. The result texts in
// testConnection_data spell it out again, so they have to change with it.
const QString BrokerHost = QStringLiteral("127.0.0.192");

// A secret store that works, kept in memory; it answers later, as a real one does.
class MemoryStore : public SecretStore {
public:
    // No value means that no password is stored, which is not the same as an empty one. Tests set
    // it before a page opens and read it back afterwards.
    std::optional<QString> held;

    // The result is built at the time of the call and delivered later, so a write made in between
    // doesn't change what this read reports.
    void readMqttPassword(Done done) override {
        answer(std::move(done), held ? Result{Outcome::Done, *held, QStringLiteral("stored")}
                                     : Result{Outcome::NotFound, {}, QStringLiteral("none")});
    }
    // The value is held at once and only the answer is delayed. A test can therefore see the new
    // password before the page has been told about it.
    void writeMqttPassword(const QString& password, Done done) override {
        held = password;
        answer(std::move(done), {});
    }
    void removeMqttPassword(Done done) override {
        held.reset();
        answer(std::move(done), {});
    }

private:
    // A zero timer calls done on a later pass of the event loop, never inside the request itself,
    // so a test has to let events run to see the effect. With the store as context object, an
    // answer still pending is dropped when the store is destroyed.
    void answer(Done done, Result r) {
        QTimer::singleShot(0, this, [done = std::move(done), r] { done(r); });
    }
};

// Gives the raw text of the settings file, so a test can look for a string under whatever key it
// might have been written. QSettings is used just to find the path; a file that can't be opened
// reads as empty text.
QString settingsFileText() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "ZAV", "ZAV");
    QFile file(store.fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Finds a descendant by type and object name. A missing one ends the whole run through qFatal,
// which is why callers use the result without a null check.
template <typename T> T* control(QWidget& page, const char* name) {
    T* c = page.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

} // namespace

// Most tests put an IntegrationPage on a MemoryStore, drive its controls by object name and check
// the signals, the settings and the store. The page may stand alone, with apply() called directly,
// or sit in frmPreferences, where OK decides whether apply happens.
class TestIntegrationPage : public QObject {
    Q_OBJECT
private:
    // Set up by the first testConnection row that finds the tools and reused by the later rows,
    // since Qt Test runs them all on the same test object.
    std::unique_ptr<Broker> broker_;

private slots:
    // Runs before each test and each data row. testConnection relies on it: the MqttHost seeded by
    // the load test must be gone when it checks that the file has none.
    void init() { QVERIFY(seedSettings({})); }

    void loadShowsTheStoredAndApplyWritesThem() {
        QVERIFY(seedSettings({{"Integration/MqttHost", "broker.plant"},
                              {"Integration/MqttPort", "1884"},
                              {"Integration/MqttDiscovery", "0"},
                              {"Integration/MetricsEnabled", "1"},
                              {"Integration/ModbusAllow", "10.0.0.1,10.0.0.2"},
                              {"Integration/ModbusIdleSeconds", "90"}}));
        MemoryStore store;
        IntegrationPage page(store, 2);
        QCOMPARE(control<QLineEdit>(page, "txtMqttHost")->text(), QStringLiteral("broker.plant"));
        QCOMPARE(control<QSpinBox>(page, "spinMqttPort")->value(), 1884);
        // No node name was seeded, so the page falls back to one made from its module number: 2
        // gives zav2.
        QCOMPARE(control<QLineEdit>(page, "txtMqttNode")->text(), QStringLiteral("zav2"));
        QVERIFY(!control<QCheckBox>(page, "chkMqttDiscovery")->isChecked());
        QVERIFY(control<QCheckBox>(page, "chkMetricsEnabled")->isChecked());
        QCOMPARE(control<QLineEdit>(page, "txtModbusAllow")->text(),
                 QStringLiteral("10.0.0.1, 10.0.0.2"));
        QCOMPARE(control<QSpinBox>(page, "spinModbusIdle")->value(), 90);

        control<QCheckBox>(page, "chkModbusEnabled")->setChecked(true);
        control<QSpinBox>(page, "spinModbusIdle")->setValue(5);
        control<QSpinBox>(page, "spinModbusUnit")->setValue(12);
        // Spaces are trimmed and the empty part after the trailing comma is dropped, so the list
        // stored below has one entry, 10.0.0.3.
        control<QLineEdit>(page, "txtModbusAllow")->setText(QStringLiteral(" 10.0.0.3 ,"));
        QSignalSpy applied(&page, &IntegrationPage::applied);
        page.apply();
        QCOMPARE(applied.size(), 1);
        const auto stored = IntegrationSettings::read(2);
        // The signal has to carry the same settings that a fresh read returns, so a receiver
        // needn't read the store again.
        QCOMPARE(applied.front().front().value<IntegrationSettings>(), stored);
        QVERIFY(stored.modbusEnabled);
        QCOMPARE(stored.modbusUnit, 12);
        QCOMPARE(stored.modbusAllow, QStringList{QStringLiteral("10.0.0.3")});
        QCOMPARE(stored.modbusIdleSeconds, 5);
        // The host and the metrics switch weren't touched on the page; applying must write them
        // back as they were loaded.
        QCOMPARE(stored.mqttHost, QStringLiteral("broker.plant"));
        QVERIFY(stored.metricsEnabled);
    }

    // OK refuses what cannot work, names it and keeps the dialog open; a switched-off
    // adapter's address is not held against the rest.
    void okRefusesWhatCannotWork_data() {
        // Names the check box to tick before OK, or is empty to leave all adapters as they are.
        // The text goes into the field first, and the fixed value replaces it after the refusal.
        QTest::addColumn<QString>("enable");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal"); // empty: taken
        QTest::addColumn<QString>("fixed");
        // A host of one space counts as empty, so the check has to look at the trimmed text.
        QTest::newRow("MQTT without host") << "chkMqttEnabled"
                                           << "txtMqttHost"
                                           << " "
                                           << "MQTT: the broker host is empty"
                                           << "127.0.0.193";
        QTest::newRow("metrics on a name")
            << "chkMetricsEnabled"
            << "txtMetricsListen"
            << "localhost:9713"
            << "Prometheus: listen address \"localhost:9713\": expected host:port with an IPv4 "
               "host, such as 127.0.0.1:9713"
            << "127.0.0.1:9713";
        QTest::newRow("Modbus port 0")
            << "chkModbusEnabled"
            << "txtModbusListen"
            << "127.0.0.1:0"
            << "Modbus TCP: listen address \"127.0.0.1:0\": the port must be a number from 1 to "
               "65535"
            << "127.0.0.1:1502";
        // The same field as in the metrics row above, but with the adapter left off, so the bad
        // address is accepted and no corrected value is needed.
        QTest::newRow("metrics off") << ""
                                     << "txtMetricsListen"
                                     << "nonsense"
                                     << ""
                                     << "";
    }
    void okRefusesWhatCannotWork() {
        QFETCH(QString, enable);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QFETCH(QString, fixed);
        MsgBoxRecorder boxes;
        MemoryStore store;
        // The dialog deletes itself after it is accepted. The QPointer then turns null, which is
        // how the test tells a closed dialog from one kept open.
        QPointer dialog = new frmPreferences(QDir::tempPath());
        auto* page = new IntegrationPage(store, 1);
        dialog->addPage(page, QStringLiteral("Integration"));
        dialog->show();
        if (!enable.isEmpty())
            control<QCheckBox>(*page, enable.toLatin1().constData())->setChecked(true);
        auto* edit = control<QLineEdit>(*page, field.toLatin1().constData());
        edit->setText(text);
        auto* ok = control<QPushButton>(*dialog, "cmdPreferencesOK");
        QSignalSpy applied(page, &IntegrationPage::applied);
        ok->click();
        if (refusal.isEmpty()) {
            QVERIFY(boxes.texts.isEmpty());
            // The deletion goes through the event loop, so it is waited for. The spy keeps what it
            // recorded and can still be read after the page is gone.
            QTRY_VERIFY(!dialog);
            QCOMPARE(applied.size(), 1);
            return;
        }
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(boxes.texts, QStringList{refusal});
        QVERIFY(boxes.allCritical);
        QCOMPARE(applied.size(), 0);
        // Dropping the first three letters turns the control name into the settings key,
        // chkMqttEnabled into MqttEnabled. Finding it would mean that the refused settings had
        // been saved in part.
        QVERIFY(!settingsFileText().contains(enable.mid(3)));

        edit->setText(fixed);
        ok->click();
        QTRY_VERIFY(!dialog);
        // Still the one box from the refusal: the second OK raised none.
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(applied.size(), 1);
    }

    void thePasswordGoesToTheSecretStoreOnly() {
        MemoryStore store;
        IntegrationPage page(store, 1);
        auto* password = control<QLineEdit>(page, "txtMqttPassword");
        QVERIFY(!password->isEnabled()); // until the store has answered
        QTRY_VERIFY(password->isEnabled());

        QSignalSpy changed(&page, &IntegrationPage::mqttPasswordChanged);
        control<QLineEdit>(page, "txtMqttUser")->setText(QStringLiteral("zav"));
        // Typed as key events because setText doesn't count as an edit by the user: QLineEdit
        // emits no textEdited for it and clears its modified flag.
        QTest::keyClicks(password, QStringLiteral("S3cr-et"));
        page.apply();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.front().front().value<std::optional<QString>>(),
                 std::optional<QString>(QStringLiteral("S3cr-et")));
        QTRY_COMPARE(store.held, std::optional<QString>(QStringLiteral("S3cr-et")));
        // The field is emptied once the password is handed over, so its empty text can't be read
        // as "no password stored".
        QVERIFY(password->text().isEmpty());
        const QString file = settingsFileText();
        // Proves that the settings were written and read back, without which the missing password
        // on the next line would prove nothing.
        QVERIFY(file.contains(QLatin1String("MqttUser=zav")));
        QVERIFY2(!file.contains(QLatin1String("S3cr-et")), qPrintable(file));

        // Untouched, a second apply leaves the stored password as it is.
        page.apply();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(store.held, std::optional<QString>(QStringLiteral("S3cr-et")));

        // Emptied, it is removed from the store.
        QTest::keyClicks(password, QStringLiteral("x"));
        QTest::keyClick(password, Qt::Key_Backspace);
        page.apply();
        QCOMPARE(changed.size(), 2);
        // A removal is announced as no value rather than as an empty string, so receivers can tell
        // the two apart.
        QCOMPARE(changed.back().front().value<std::optional<QString>>(), std::nullopt);
        QTRY_VERIFY(!store.held);
    }

    // The tests run without a session bus: the real store finds nothing to talk to.
    void withoutASecretStoreThePasswordFieldIsOff() {
        SecretStore store;
        IntegrationPage page(store, 1);
        auto* note = control<QLabel>(page, "lblMqttPasswordStore");
        // The real store may take a while to give up, hence the long limit; the loop ends as soon
        // as the text appears.
        QTRY_COMPARE_WITH_TIMEOUT(note->text(), SecretStore::unavailableText(), 15000);
        QVERIFY(!control<QLineEdit>(page, "txtMqttPassword")->isEnabled());
        // The password file doesn't depend on the store, so it stays open as the other way to
        // supply a password.
        QVERIFY(control<QLineEdit>(page, "txtMqttPasswordFile")->isEnabled());
    }

    void statusLinesShowWhatTheOwnerFeeds() {
        MemoryStore store;
        IntegrationPage page(store, 1);
        page.setStatus(publish::Publishers::Adapter::Modbus, QStringLiteral("Off: taken"));
        page.setStatus(publish::Publishers::Adapter::Mqtt, QStringLiteral("Connected"));
        QCOMPARE(control<QLabel>(page, "lblModbusStatus")->text(), QStringLiteral("Off: taken"));
        QCOMPARE(control<QLabel>(page, "lblMqttStatus")->text(), QStringLiteral("Connected"));
        // Nothing was fed for this adapter, so its line keeps the initial text; the two calls
        // above must not spill over into it.
        QCOMPARE(control<QLabel>(page, "lblMetricsStatus")->text(), QStringLiteral("Off"));
    }

    void testConnection_data() {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("stored"); // in the secret store before the page opens
        QTest::addColumn<QString>("typed");  // into the field, not applied
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        // The expected text stops at the colon because the port comes from the broker, which isn't
        // set up yet when the rows are built. The result is searched for this part, not compared
        // whole.
        QTest::newRow("plain") << false << ""
                               << "" << true << "Connected to 127.0.0.192:";
        QTest::newRow("TLS, the stored password")
            << true << Broker::Password << "" << true << "Connected to 127.0.0.192:";
        // The store holds the right password, so the refusal shows that the typed one took
        // precedence although it was never applied.
        QTest::newRow("TLS, a wrong password typed over the stored one")
            << true << Broker::Password << "wrong-one" << false
            << "refused the connection: Connection Refused: not authorised.";
    }
    void testConnection() {
        QFETCH(bool, tls);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        if (!broker_) {
            // Leaves before a broker object exists, so the next row looks for the tools again.
            if (!Broker::toolsPresent())
                return missingTool("needs mosquitto, mosquitto_passwd and openssl");
            broker_ = std::make_unique<Broker>(BrokerHost);
            const QString error = broker_->setUp();
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        MemoryStore store;
        if (!stored.isEmpty())
            store.held = stored;
        IntegrationPage page(store, 1);
        // The field opens once the store has answered. Typing before that would be lost, and the
        // test could run without the stored password.
        QTRY_VERIFY(control<QLineEdit>(page, "txtMqttPassword")->isEnabled());
        control<QLineEdit>(page, "txtMqttHost")->setText(BrokerHost);
        control<QSpinBox>(page, "spinMqttPort")
            ->setValue(tls ? broker_->tlsPort() : broker_->plainPort());
        // The plain row connects without user, password or certificates; the TLS rows give a user,
        // the CA file and a client certificate with its key.
        if (tls) {
            control<QLineEdit>(page, "txtMqttUser")->setText(QString::fromLatin1(Broker::User));
            control<QCheckBox>(page, "chkMqttTls")->setChecked(true);
            control<QLineEdit>(page, "txtMqttCaFile")->setText(broker_->caFile());
            control<QLineEdit>(page, "txtMqttCertFile")->setText(broker_->clientCert());
            control<QLineEdit>(page, "txtMqttKeyFile")->setText(broker_->clientKey());
        }
        if (!typed.isEmpty())
            QTest::keyClicks(control<QLineEdit>(page, "txtMqttPassword"), typed);

        // Attached before the click so that the answer can't be missed.
        QSignalSpy tested(&page, &IntegrationPage::connectionTested);
        auto* button = control<QPushButton>(page, "cmdMqttTest");
        auto* result = control<QLabel>(page, "lblMqttTestResult");
        QTest::mouseClick(button, Qt::LeftButton);
        // The click returns at once; the answer comes later.
        QCOMPARE(result->text(), QStringLiteral("Testing..."));
        // Held off while a test is running, so a second click can't start another; it has to come
        // back after a refusal as well as after a success.
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(tested.size(), 1, 15000);
        QCOMPARE(tested.front().at(0).toBool(), ok);
        QVERIFY2(result->text().contains(text), qPrintable(result->text()));
        // The result line is shown on screen, so the stored password must not turn up in it, in
        // the refusal text either.
        QVERIFY(!result->text().contains(Broker::Password));
        QVERIFY(button->isEnabled());
        // A test writes nothing.
        QVERIFY(!settingsFileText().contains(QLatin1String("MqttHost")));
    }
};

QTEST_MAIN(TestIntegrationPage)
#include "test_integration_page.moc"
