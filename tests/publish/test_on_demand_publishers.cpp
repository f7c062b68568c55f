// The desktop's publishers before and after their plugin: nothing is loaded while every
// adapter is off, the first one switched on loads it once and everything waiting (the
// password, the newest snapshot, the settings) reaches the set it makes; a plugin that
// cannot be loaded leaves each adapter switched on off with one line and the reason.
#include "publish/OnDemandPublishers.h"
#include "publish/PublishingPlugin.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using publish::IntegrationSettings;
using publish::OnDemandPublishers;
using publish::Publishers;
using Adapter = Publishers::Adapter;

namespace {

// What the plugin's set was handed, in order.
class FakeSet final : public Publishers {
public:
    // The set writes into a list it does not own, so the plugin that holds the list has to outlive
    // the set.
    explicit FakeSet(QStringList& calls) : calls_(calls) {}

    void setMqttPassword(const std::optional<QString>& password) override {
        // A cleared password is recorded as "password none", so the test can tell a cleared one
        // that was passed on from a call that never came.
        calls_ << QStringLiteral("password ") + password.value_or(QStringLiteral("none"));
    }
    // The new state is stored before the signal goes out, so a slot that asks isRunning or
    // statusText in reply gets the new answer. The signal is sent on each restart, changed or not,
    // which lets the test count restarts by counting signals.
    void restart(const IntegrationSettings& settings) override {
        calls_ << QStringLiteral("restart metrics=%1").arg(settings.metricsEnabled);
        running_ = settings.metricsEnabled;
        emit statusChanged(Adapter::Metrics,
                           running_ ? QStringLiteral("Serving /metrics") : QStringLiteral("Off"));
    }
    void stop() override { calls_ << QStringLiteral("stop"); }
    // Metrics is the one adapter this set can run; MQTT and Modbus answer false whatever the
    // settings say.
    bool isRunning(Adapter adapter) const override {
        return adapter == Adapter::Metrics && running_;
    }
    QString statusText(Adapter adapter) const override {
        return isRunning(adapter) ? QStringLiteral("Serving /metrics") : QStringLiteral("Off");
    }
    // The cycle count stands for the snapshot in the record: cycle(2) becomes "take 2", which
    // shows which of several snapshots arrived.
    void take(const Snapshot& snapshot) override {
        calls_ << QStringLiteral("take %1").arg(snapshot.cycles);
    }
    void alarm(const publish::AlarmNotice& notice) override {
        calls_ << QStringLiteral("alarm ") + notice.text;
    }

private:
    QStringList& calls_;
    bool running_ = false;
};

// Owns the record that its sets write to, so "create" and the calls after it land in one list and
// their order can be compared. A second set would show up there as a second "create".
class FakePlugin final : public publish::PublishingPlugin {
public:
    // The seconds given to the OnDemandPublishers constructor should arrive here unchanged: 4 is
    // recorded as "create 4". The log function is dropped, as the fake set has nothing to log.
    std::unique_ptr<Publishers> createPublishers(int cycleSeconds, LogFunction) override {
        calls << QStringLiteral("create %1").arg(cycleSeconds);
        return std::make_unique<FakeSet>(calls);
    }
    // Needed to make the class concrete; it leaves no entry in the record.
    publish::ConnectionTestResult testConnection(const publish::MqttSettings&,
                                                 const std::optional<QString>&) override {
        return {};
    }
    QStringList calls;
};

Snapshot cycle(quint64 n) {
    Snapshot s;
    s.cycles = n;
    return s;
}

} // namespace

class TestOnDemandPublishers : public QObject {
    Q_OBJECT
private slots:
    void nothingLoadedWhileAllAreOff();
    void firstAdapterOnLoadsOnceAndHandsEverythingOn();
    void pluginMissing_data();
    void pluginMissing();
};

// Calls each forwarding method once with the defaults, which leave the three adapters off, and
// then checks that the load function was not run and no line was logged.
void TestOnDemandPublishers::nothingLoadedWhileAllAreOff() {
    int loads = 0;
    QStringList log;
    OnDemandPublishers publishers(
        4, [&](const QString& line) { log << line; },
        [&] {
            // Counts the loads. The empty result is just there to satisfy the return type, since
            // the test expects this function not to be called.
            ++loads;
            return OnDemandPublishers::Loaded{};
        });
    publishers.setMqttPassword(QStringLiteral("secret"));
    publishers.take(cycle(1));
    publishers.restart(IntegrationSettings::defaults(1));
    publishers.alarm({});
    publishers.stop();

    QCOMPARE(loads, 0);
    QVERIFY(!publishers.loaded());
    QVERIFY(log.isEmpty());
    // With no set behind it, the object has to answer these questions itself: a plain "Off"
    // without a reason, because nothing has failed.
    for (const Adapter a : {Adapter::Mqtt, Adapter::Metrics, Adapter::Modbus}) {
        QCOMPARE(publishers.statusText(a), QStringLiteral("Off"));
        QVERIFY(!publishers.isRunning(a));
    }
}

// Follows one load from start to end: what is handed over before it waits, the first restart with
// an adapter on makes the set, and later calls pass through to that same set.
void TestOnDemandPublishers::firstAdapterOnLoadsOnceAndHandsEverythingOn() {
    // Declared before the publishers so that it is destroyed after them; the set writes to this
    // plugin's list.
    FakePlugin plugin;
    int loads = 0;
    OnDemandPublishers publishers(4, {}, [&] {
        ++loads;
        // A plugin pointer with an empty reason is how the load function reports success;
        // pluginMissing returns the opposite pair.
        return OnDemandPublishers::Loaded{&plugin, {}};
    });
    // The spy listens to the outer object, not to the set, so a signal counted here has been
    // passed on from the set.
    QSignalSpy status(&publishers, &Publishers::statusChanged);
    publishers.setMqttPassword(QStringLiteral("secret"));
    // Two snapshots before the load: the second replaces the first, so the record below has "take
    // 2" and no "take 1".
    publishers.take(cycle(1));
    publishers.take(cycle(2));

    IntegrationSettings on = IntegrationSettings::defaults(1);
    on.metricsEnabled = true;
    publishers.restart(on);
    QCOMPARE(loads, 1);
    QVERIFY(publishers.loaded());
    // The newest snapshot only, before the adapters start, so they start with values.
    QCOMPARE(plugin.calls,
             (QStringList{"create 4", "password secret", "take 2", "restart metrics=1"}));
    QVERIFY(publishers.isRunning(Adapter::Metrics));
    QCOMPARE(publishers.statusText(Adapter::Metrics), QStringLiteral("Serving /metrics"));
    // The fake set sends one signal per restart, so a count of 1 means it was passed on once and
    // the load added none of its own. The set must therefore be connected before its first
    // restart.
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).value<Adapter>(), Adapter::Metrics);

    // From now on everything goes straight to the set, which is made once.
    plugin.calls.clear();
    publishers.take(cycle(3));
    publishers.setMqttPassword(std::nullopt);
    publish::AlarmNotice notice;
    notice.text = QStringLiteral("raised");
    publishers.alarm(notice);
    // Switching the last adapter off still goes to the set, which has to hear of it to stop
    // serving. The load count stays at 1, and the signal count rises to 2.
    publishers.restart(IntegrationSettings::defaults(1));
    QCOMPARE(loads, 1);
    QCOMPARE(plugin.calls,
             (QStringList{"take 3", "password none", "alarm raised", "restart metrics=0"}));
    QCOMPARE(publishers.statusText(Adapter::Metrics), QStringLiteral("Off"));
    QCOMPARE(status.size(), 2);
}

// The expected log is compared as a whole list, so a row fixes both the number of lines and their
// order: MQTT, Prometheus, Modbus TCP. An adapter that is off in a row must add no line.
void TestOnDemandPublishers::pluginMissing_data() {
    QTest::addColumn<bool>("mqtt");
    QTest::addColumn<bool>("metrics");
    QTest::addColumn<bool>("modbus");
    QTest::addColumn<QStringList>("lines");
    // Has to be the same text that the load function in pluginMissing returns, because it is
    // expected word for word after the adapter's name.
    const QString reason = QStringLiteral("/opt/zav/zav-publish.so not found");
    QTest::newRow("MQTT") << true << false << false
                          << QStringList{QStringLiteral("MQTT off: ") + reason};
    QTest::newRow("Modbus") << false << false << true
                            << QStringList{QStringLiteral("Modbus TCP off: ") + reason};
    QTest::newRow("all three") << true << true << true
                               << QStringList{QStringLiteral("MQTT off: ") + reason,
                                              QStringLiteral("Prometheus off: ") + reason,
                                              QStringLiteral("Modbus TCP off: ") + reason};
}

void TestOnDemandPublishers::pluginMissing() {
    QFETCH(bool, mqtt);
    QFETCH(bool, metrics);
    QFETCH(bool, modbus);
    QFETCH(QStringList, lines);
    QStringList log;
    OnDemandPublishers publishers(
        4, [&](const QString& line) { log << line; },
        [] {
            // A null plugin with a reason reports the failed load; the reason goes into both the
            // log lines and the status texts.
            return OnDemandPublishers::Loaded{nullptr,
                                              QStringLiteral("/opt/zav/zav-publish.so not found")};
        });
    IntegrationSettings s = IntegrationSettings::defaults(1);
    s.mqttEnabled = mqtt;
    s.metricsEnabled = metrics;
    s.modbusEnabled = modbus;
    publishers.restart(s);
    // Comes before the log is compared, so a snapshot arriving after the failed load must neither
    // log another line nor need a set to go to.
    publishers.take(cycle(1));

    QCOMPARE(log, lines);
    QVERIFY(!publishers.loaded());
    const std::array<std::pair<Adapter, bool>, 3> adapters{
        {{Adapter::Mqtt, mqtt}, {Adapter::Metrics, metrics}, {Adapter::Modbus, modbus}}};
    for (const auto& [adapter, on] : adapters) {
        QVERIFY(!publishers.isRunning(adapter));
        // The reason shows just for adapters that were asked for. In the "Modbus" row MQTT reads
        // plain "Off", while Modbus reads "Off: " and the reason.
        QCOMPARE(publishers.statusText(adapter),
                 on ? QStringLiteral("Off: /opt/zav/zav-publish.so not found")
                    : QStringLiteral("Off"));
    }
}

QTEST_GUILESS_MAIN(TestOnDemandPublishers)
#include "test_on_demand_publishers.moc"
