// One module's topics on a connection, without a broker: what a new connection owes and
// in which order, what a busy socket leaves out, and the bound on unconfirmed events.
#include "MqttSnapshots.h"
#include "publish/mqtt/MqttNode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace publish;

namespace {

// Keeps what was sent, in order; busy and refusing at the test's word.
class Outbox final : public MqttOutbox {
public:
    bool send(const MqttMessage& message, int* mid) override {
        if (refuse)
            return false;
        sent.push_back(message);
        if (mid)
            *mid = nextMid++;
        return true;
    }
    bool busy() const override { return isBusy; }

    // "status online", "discovery", "state", "module offline", "event <text>" per message,
    // discovery bursts as one.
    QStringList kinds() const {
        QStringList out;
        for (const MqttMessage& m : sent) {
            const QString leaf = QString::fromUtf8(m.topic.split('/').last());
            QString kind = m.topic.startsWith("homeassistant/") ? QStringLiteral("discovery")
                           : leaf == u"state"                   ? leaf
                           : leaf == u"event"
                               ? QStringLiteral("event ") +
                                     QJsonDocument::fromJson(m.payload)["text"].toString()
                               : leaf + u' ' + QString::fromUtf8(m.payload);
            if (out.isEmpty() || out.last() != kind || kind != u"discovery")
                out << kind;
        }
        return out;
    }
    void clear() { sent.clear(); }

    std::vector<MqttMessage> sent;
    bool isBusy = false;
    bool refuse = false;
    int nextMid = 1;
};

MqttSettings nodeSettings() {
    MqttSettings s = MqttSettings::forModule(2);
    s.node = QStringLiteral("kessel");
    return s;
}

AlarmNotice notice(int i) {
    return {QStringLiteral("SensorFault"), QString::number(i), AlarmNotice::Change::Raised,
            cycleSnapshot().time};
}

} // namespace

class TestMqttNode : public QObject {
    Q_OBJECT
private slots:
    void aNewConnectionOwes_data() {
        QTest::addColumn<QByteArray>("connectionStatus");
        QTest::addColumn<QStringList>("owed");
        QTest::addColumn<QStringList>("goodbye");
        // The desktop: the module's status is the connection's, which says it.
        QTest::newRow("its own connection")
            << QByteArray("zav/kessel/status") << QStringList{"discovery", "state", "module online"}
            << QStringList{};
        // The service: every module says its own beside the service's.
        QTest::newRow("a shared connection")
            << QByteArray("zav/zavd/site/status")
            << QStringList{"status online", "discovery", "state", "module online"}
            << QStringList{"status offline"};
    }
    void aNewConnectionOwes() {
        QFETCH(QByteArray, connectionStatus);
        QFETCH(QStringList, owed);
        QFETCH(QStringList, goodbye);
        MqttNode node(nodeSettings(), connectionStatus);
        Outbox out;
        node.take(cycleSnapshot());
        node.established(out);
        QCOMPARE(out.kinds(), owed);

        // A reconnect owes all of it again.
        out.clear();
        node.established(out);
        QCOMPARE(out.kinds(), owed);

        out.clear();
        node.goodbye(out);
        QCOMPARE(out.kinds(), goodbye);
    }

    void entitiesOnASharedConnectionNeedItOnline() {
        MqttNode node(nodeSettings(), "zav/zavd/site/status");
        Outbox out;
        node.take(cycleSnapshot());
        node.established(out);
        int checked = 0;
        for (const MqttMessage& m : out.sent) {
            if (!m.topic.startsWith("homeassistant/") || m.payload.isEmpty())
                continue;
            const QJsonObject c = QJsonDocument::fromJson(m.payload).object();
            QStringList topics;
            for (const QJsonValue& a : c["availability"].toArray())
                topics << a["topic"].toString();
            // The module's own status stays online when the service dies; the service's
            // last will makes the entities unavailable then.
            QVERIFY2(topics.mid(0, 2) == (QStringList{"zav/kessel/status", "zav/zavd/site/status"}),
                     qPrintable(topics.join(' ')));
            QCOMPARE(c["availability_mode"].toString(), QStringLiteral("all"));
            ++checked;
        }
        QVERIFY(checked >= 6);
    }

    void aBusySocketSkipsOnlyThePeriodicState() {
        MqttNode node(nodeSettings(), "zav/kessel/status");
        Outbox out;
        node.take(cycleSnapshot());
        node.established(out);
        out.clear();

        out.isBusy = true;
        node.take(cycleSnapshot());
        node.publishLatest(out, false);
        QCOMPARE(out.kinds(), QStringList{});
        // A new discovery still brings the state it describes.
        node.take(cycleSnapshot(1));
        node.publishLatest(out, false);
        QCOMPARE(out.kinds(), (QStringList{"discovery", "state"}));

        out.clear();
        out.isBusy = false;
        Snapshot lost = cycleSnapshot(1);
        lost.link = Snapshot::Link::Lost;
        node.take(lost);
        node.publishLatest(out, false);
        QCOMPARE(out.kinds(), (QStringList{"state", "module offline"}));
    }

    void unconfirmedEventsAreBoundedAndComeBackFirst() {
        MqttNode node(nodeSettings(), "zav/kessel/status");
        Outbox out;
        for (int i = 0; i < 30; ++i)
            node.alarm(notice(i));
        const std::vector<int> first = node.sendEvents(out);
        QCOMPARE(first.size(), MqttNode::MaxEventsInFlight);
        QCOMPARE(node.unconfirmedEvents(), std::size_t(20));
        QCOMPARE(node.queuedEvents(), std::size_t(10));

        // Confirmed ones make room; the rest wait.
        for (int i = 0; i < 5; ++i)
            node.confirm(first[std::size_t(i)]);
        QCOMPARE(node.sendEvents(out).size(), std::size_t(5));
        QCOMPARE(node.queuedEvents(), std::size_t(5));

        // The connection goes: 5..24 unconfirmed, back in front of 25..29, in order.
        node.lost();
        QCOMPARE(node.unconfirmedEvents(), std::size_t(0));
        QCOMPARE(node.queuedEvents(), std::size_t(25));
        out.clear();
        QCOMPARE(node.sendEvents(out).size(), std::size_t(20));
        QCOMPARE(out.kinds().first(), QStringLiteral("event 5"));
        QCOMPARE(out.kinds().last(), QStringLiteral("event 24"));

        // A refused event stays queued.
        node.lost();
        out.refuse = true;
        QVERIFY(node.sendEvents(out).empty());
        QCOMPARE(node.queuedEvents(), std::size_t(25));
        QCOMPARE(node.takeNewlyDropped(), quint64(0));
    }
};

QTEST_GUILESS_MAIN(TestMqttNode)
#include "test_mqttnode.moc"
