// What every face of a module shares: each snapshot reaches the history, then the
// alarms, then the publishers in the order they were added; each alarm transition
// becomes the face's log line first and then the notice of every publisher that takes
// notices, as the desktop and the service both expect.
#include "alarms/AlarmRig.h"
#include "alarms/AlarmTexts.h"
#include "core/ModuleState.h"
#include "link/LinkSnapshot.h"
#include "monitor/ModuleMonitor.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
using Change = publish::AlarmNotice::Change;

// A publisher that notes, with each snapshot, what the history and the alarms had
// already seen of it.
struct Publisher : SnapshotSink {
    explicit Publisher(const ModuleMonitor* const& monitor) : monitor(monitor) {}
    void take(const Snapshot& snapshot) override {
        taken << snapshot;
        ringSizes << int(monitor->history().ring()->size());
        activeAlarms << monitor->alarms().activeCount();
    }
    const ModuleMonitor* const& monitor;
    QList<Snapshot> taken;
    QList<int> ringSizes;
    QList<int> activeAlarms;
};

// A module measuring PT100 on three channels; channel 1's sensor reads a wire breakage,
// which two cycles make an alarm.
struct Rig {
    Rig() {
        state.ModuleIndex = 1;
        state.ModuleIP = QStringLiteral("127.0.0.226");
        state.ChannelValue = {100, 110, 120};
        state.SensorStatus = {2, 1, 1};
        state.DevWarnThreshold = 400;
        state.DevAlarmThreshold = 500;
        state.LastRelay1State = 1;
        HistoryRecorder::Setup setup;
        setup.folder = folder.path();
        setup.moduleIndex = 1;
        ModuleMonitor::Hooks hooks;
        hooks.historyFailed = [this](const QString& line) { events << "history: " + line; };
        hooks.alarmLine = [this](const QString& line, AlarmTransition::Kind kind) {
            events << QStringLiteral("line %1: %2").arg(int(kind)).arg(line);
        };
        hooks.changed = [this] { ++changed; };
        monitor = std::make_unique<ModuleMonitor>(state, counts);
        monitor->start(clock, setup, std::move(hooks), [] { return AlarmSettings{}; });
        seen = monitor.get();
        monitor->addPublisher(first, [this](const publish::AlarmNotice& notice) {
            events << "notice: " + notice.text;
            notices << notice;
        });
        monitor->addPublisher(second);
    }

    // A cycle as the link tells it.
    void cycle() {
        ++counts.cycles;
        monitor->feed().cycleCompleted(makeSnapshot(state, Snapshot::Link::Ok, counts));
    }

    QTemporaryDir folder;
    ModuleState state;
    LinkCounts counts;
    FakeClock clock;
    const ModuleMonitor* seen = nullptr;
    Publisher first{seen};
    Publisher second{seen};
    QStringList events;
    QList<publish::AlarmNotice> notices;
    int changed = 0;
    std::unique_ptr<ModuleMonitor> monitor;
};
} // namespace

class TestModuleMonitor : public QObject {
    Q_OBJECT
private slots:
    void snapshotsInOrder();
    void transitionsBecomeLineAndNotice_data();
    void transitionsBecomeLineAndNotice();
    void leavesTheFeed();
};

void TestModuleMonitor::snapshotsInOrder() {
    Rig rig;
    rig.cycle();
    rig.clock.advance(4000);
    rig.cycle(); // raises the sensor fault
    rig.monitor->feed().linkLost();

    for (const Publisher* publisher : {&rig.first, &rig.second}) {
        QCOMPARE(publisher->taken.size(), 3);
        QCOMPARE(publisher->ringSizes, (QList<int>{1, 2, 3}));
        QCOMPARE(publisher->activeAlarms.mid(0, 2), (QList<int>{0, 1}));
        QCOMPARE(publisher->taken.last().link, Snapshot::Link::Lost);
    }
    QCOMPARE(rig.monitor->last().link, Snapshot::Link::Lost);
    QCOMPARE(rig.monitor->last().time, rig.first.taken.last().time);
    QCOMPARE(rig.notices.size(), 1);
    QCOMPARE(rig.changed, 3 + 1); // three snapshots and the raised alarm
    QVERIFY(rig.events.filter(QStringLiteral("history:")).isEmpty());
}

// Raised by two faulty cycles, then acknowledged, then cleared by a sound sensor.
void TestModuleMonitor::transitionsBecomeLineAndNotice_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<Change>("change");
    QTest::newRow("raised") << 0 << Change::Raised;
    QTest::newRow("acknowledged") << 1 << Change::Acknowledged;
    QTest::newRow("cleared") << 2 << Change::Cleared;
}

void TestModuleMonitor::transitionsBecomeLineAndNotice() {
    QFETCH(int, step);
    QFETCH(Change, change);
    Rig rig;
    const auto cycle = [&rig] {
        rig.clock.advance(4000);
        rig.cycle();
    };
    cycle();
    cycle();
    if (step >= 1)
        QCOMPARE(rig.monitor->alarms().acknowledgeAll(), 1);
    if (step >= 2) {
        rig.state.SensorStatus = {1, 1, 1};
        for (int i = 0; i < 5 && rig.monitor->alarms().activeCount() > 0; ++i)
            cycle();
    }

    const QList<AlarmTransition> transitions = rig.monitor->alarms().transitions();
    QCOMPARE(transitions.size(), step + 1);
    QCOMPARE(rig.notices.size(), step + 1);
    const AlarmTransition& t = transitions.last();
    const publish::AlarmNotice& notice = rig.notices.last();
    QCOMPARE(notice.change, change);
    QCOMPARE(notice.kind, alarmtexts::conditionName(Condition::SensorFault));
    QCOMPARE(notice.text, t.logLine);
    QCOMPARE(notice.time, t.time);
    QVERIFY(!t.logLine.isEmpty());
    // The face's line comes before the publishers' notice.
    const QStringList lastTwo = rig.events.mid(rig.events.size() - 2);
    QCOMPARE(lastTwo, (QStringList{QStringLiteral("line %1: %2").arg(int(t.kind)).arg(t.logLine),
                                   "notice: " + t.logLine}));
    QCOMPARE(rig.events.size(), 2 * (step + 1));
}

void TestModuleMonitor::leavesTheFeed() {
    Rig rig;
    rig.monitor->stop();
    rig.cycle();
    QVERIFY(rig.first.taken.isEmpty());
    QCOMPARE(rig.changed, 0);
    QCOMPARE(rig.monitor->last().cycles, quint64(1)); // the feed goes on
}

QTEST_GUILESS_MAIN(TestModuleMonitor)
#include "test_modulemonitor.moc"
