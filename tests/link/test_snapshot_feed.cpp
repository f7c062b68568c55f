// What the link hands through its host's feed to history, alarms and publishers: one
// snapshot per completed cycle with the values the cycle read, one per loss of the
// link however often it fails, and the counters behind them.
#include "LinkRig.h"
#include "monitor/SnapshotFeed.h"

#include <QTest>
#include <memory>

namespace {
// Each snapshot is stored as a copy, so a test can still check an earlier one after later cycles
// or losses have been given.
struct Recorder : SnapshotSink {
    QList<Snapshot> taken;
    void take(const Snapshot& snapshot) override { taken.append(snapshot); }
};

// The host's part: what the link tells it goes on to the feed.
struct FeedHost : LinkEvents {
    // The feed is held by reference, so it has to outlive this host. In the initializer the outer
    // name is the member and the inner one the parameter.
    explicit FeedHost(SnapshotFeed& feed) : feed(feed) {}
    void linkStateChanged(int, const QString&) override {}
    void cycleCompleted(const Snapshot& snapshot) override { feed.cycleCompleted(snapshot); }
    void linkLost(LossCause) override { feed.linkLost(); }
    void notice(const QString&, NoticeKind) override {}
    SnapshotFeed& feed;
};
} // namespace

class TestSnapshotFeed : public QObject {
    Q_OBJECT

    std::unique_ptr<LinkRig> rig;
    std::unique_ptr<SnapshotFeed> feed;
    std::unique_ptr<FeedHost> host;
    Recorder sink;

    void deliver(const char* reply) { rig->socket.deliver(reply); }
    // Plays one full cycle as replies only. The digit after SWT is the sensor and the rest its
    // value, so "SWT2-020" gives sensor 2 the value -20; "SST1123" gives the three sensors the
    // states 1, 2 and 3.
    void standardCycle(const char* relays) {
        rig->standing(ModuleState::ModeStandard);
        for (const char* reply : {"SWT10300", "SWT2-020", "SWT30800", "SST1123"})
            deliver(reply);
        // The relay reply must come last, because it is the one that completes the cycle and makes
        // the feed give a snapshot.
        deliver(relays);
    }

private slots:
    // The order matters: the feed is built on the rig's state and the link's counters, and the
    // host on the feed. The sink belongs to the test object and lives through all tests, so it is
    // emptied here.
    void init() {
        rig = std::make_unique<LinkRig>();
        rig->state.SensorOption = 1;
        rig->state.DevWarnThreshold = 400;
        rig->state.DevAlarmThreshold = 500;
        sink.taken.clear();
        feed = std::make_unique<SnapshotFeed>(rig->state, rig->link.counts());
        host = std::make_unique<FeedHost>(*feed);
        rig->host.shown = host.get();
        feed->addSink(sink);
    }
    // The rig goes first because its host keeps a raw pointer to ours, and ours refers to the
    // feed; each is destroyed before what it points to.
    void cleanup() {
        rig.reset();
        host.reset();
        feed.reset();
    }

    void completedCycle_data() {
        QTest::addColumn<QString>("relays");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<bool>("alarm");
        // Relay 1 (warning) is on at digit 0, relay 2 (alarm) at digit 1.
        QTest::newRow("both off") << "REL1010" << false << false;
        // The last two digits are the relays, and 0 means on: "00" has the warning on by its first
        // digit, while the alarm, on at 1, stays off.
        QTest::newRow("warning on") << "REL1000" << true << false;
        QTest::newRow("alarm on") << "REL1011" << false << true;
        QTest::newRow("both on") << "REL1001" << true << true;
    }
    void completedCycle() {
        QFETCH(QString, relays);
        QFETCH(bool, warning);
        QFETCH(bool, alarm);
        // The temporary byte array lives until the end of this statement, so the pointer is good
        // for the whole call.
        standardCycle(relays.toLatin1().constData());

        QCOMPARE(sink.taken.size(), 1);
        const Snapshot& s = sink.taken.first();
        QCOMPARE(s.link, Snapshot::Link::Ok);
        QVERIFY(s.time.isValid());
        QCOMPARE(s.moduleIP, QStringLiteral("127.0.0.66"));
        QCOMPARE(s.alias, QStringLiteral("Kessel"));
        QCOMPARE(int(s.sensorOption), 1);
        QCOMPARE(s.deviceValue, (std::array<qint16, 3>{300, -20, 800}));
        QCOMPARE(s.sensorStatus, (std::array<quint8, 3>{1, 2, 3}));
        QCOMPARE(s.warningRelay, warning);
        QCOMPARE(s.alarmRelay, alarm);
        QCOMPARE(s.devWarnThreshold, qint16(400));
        QCOMPARE(s.devAlarmThreshold, qint16(500));
        QCOMPARE(s.cycles, quint64(1));
    }

    // Only the reply that ends the cycle gives a snapshot.
    void partialCycleGivesNothing() {
        rig->standing(ModuleState::ModeStandard);
        deliver("SWT10300");
        deliver("SST1111");
        QVERIFY(sink.taken.isEmpty());
    }

    void lossesAreGivenOnceAndCountedEach() {
        standardCycle("REL1010");
        rig->socket.raiseError(10061, QStringLiteral("Connection refused"));
        rig->socket.raiseError(10061, QStringLiteral("Connection refused"));
        // One snapshot from the cycle and one from the first error; the second error adds none.
        QCOMPARE(sink.taken.size(), 2);
        QCOMPARE(sink.taken.last().link, Snapshot::Link::Lost);
        // The last snapshot dates from the first error, so it still says 1. The second error is
        // counted all the same and shows in the next cycle's snapshot as 2.
        QCOMPARE(feed->last().socketErrors, quint64(1));

        standardCycle("REL1010");
        QCOMPARE(sink.taken.size(), 3);
        QCOMPARE(sink.taken.last().socketErrors, quint64(2));
        QCOMPARE(sink.taken.last().cycles, quint64(2));
    }

    void stallIsALoss() {
        rig->standing(ModuleState::ModeStandard);
        // Lets the ticks start a cycle that no reply ever answers, which is what the link has to
        // notice as a stall.
        rig->state.StartSequence = 1;
        rig->ticks(Link::StallTicks + 1);
        QCOMPARE(sink.taken.size(), 1);
        QCOMPARE(sink.taken.first().link, Snapshot::Link::Lost);
        QCOMPARE(sink.taken.first().stalls, quint64(1));
        QCOMPARE(sink.taken.first().socketErrors, quint64(0));
    }

    void moduleClosingIsALossOnlyWithoutEnd_data() {
        QTest::addColumn<bool>("endSent");
        QTest::addColumn<int>("given");
        QTest::newRow("module hung up on its own") << false << 1;
        QTest::newRow("after END") << true << 0;
    }
    void moduleClosingIsALossOnlyWithoutEnd() {
        QFETCH(bool, endSent);
        QFETCH(int, given);
        rig->state.ConnectRequest = 0;
        rig->socket.stateOnConnect = Winsock::Connected;
        rig->link.connect();
        // A tick with the socket still connected, so that the later tick meets the change from
        // connected to closed by the peer.
        rig->link.Tick();
        if (endSent) {
            rig->state.TxCommand = QStringLiteral("END");
            rig->link.TX_Data();
        }
        rig->socket.socketState = Winsock::ClosedByPeer;
        rig->link.Tick();
        QCOMPARE(sink.taken.size(), given);
        // After END the list is empty, and first() must not be called on it.
        if (given)
            QCOMPARE(sink.taken.first().link, Snapshot::Link::Lost);
    }

    void pauseIsGivenOnce() {
        standardCycle("REL1010");
        // The pause is told to the feed directly, without the link; repeating it adds no further
        // snapshot.
        feed->linkPaused();
        feed->linkPaused();
        QCOMPARE(sink.taken.size(), 2);
        QCOMPARE(sink.taken.last().link, Snapshot::Link::Paused);
    }

    void reconnectionsAreCounted() {
        rig->socket.raiseError(10061, QStringLiteral("Connection refused"));
        // Enough ticks for the link to try again after the error; the log line confirms that it
        // did before the cycle is played.
        rig->ticks(6);
        QVERIFY(rig->surface.log.contains(QStringLiteral("Reconnecting")));
        standardCycle("REL1010");
        QCOMPARE(sink.taken.last().reconnects, quint64(1));
    }

    void removedSinkTakesNothing() {
        // Undoes the addSink() of init(), so the full cycle that follows runs with no sink of the
        // test's attached.
        feed->removeSink(sink);
        standardCycle("REL1010");
        QVERIFY(sink.taken.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSnapshotFeed)
#include "test_snapshot_feed.moc"
