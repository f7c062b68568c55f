#include "SocketPair.h"
#include "link/EpollWatch.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <algorithm>
#include <array>
#include <fcntl.h>
#include <map>
#include <memory>
#include <numeric>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {} // namespace

// The hub's own duties beyond the socket table: passes bounded by the batch and
// handlers that end or move watches while a pass still holds events for them.
class TestEpollWatch : public QObject {
    Q_OBJECT
private slots:
    // More sockets ready at once than one pass takes: each still comes, once per
    // arrival, on the passes after.
    void moreReadyThanOneBatch() {
        const auto hub = EpollHub::create();
        QVERIFY(hub);
        QObject owner;
        constexpr int Count = 2 * EpollHub::Batch + 5;
        std::vector<std::unique_ptr<Pair>> pairs;
        std::vector<std::unique_ptr<SocketWatch>> watches;
        std::vector<int> calls(Count, 0);
        for (int i = 0; i < Count; ++i) {
            pairs.push_back(std::make_unique<Pair>());
            QVERIFY(pairs.back()->watched >= 0);
            const Pair& pair = *pairs.back();
            watches.push_back(hub->factory()(owner, {[&calls, &pair, i] {
                                                         ++calls[i];
                                                         pair.drain();
                                                     },
                                                     [] { QFAIL("not asked to write"); }}));
            watches.back()->setSocket(pair.watched);
            watches.back()->setReadEnabled(true);
        }
        for (const auto& pair : pairs)
            pair->send();
        QTRY_VERIFY(std::all_of(calls.cbegin(), calls.cend(), [](int n) { return n > 0; }));
        QTest::qWait(50);
        QCOMPARE(calls, std::vector<int>(Count, 1));

        pairs[7]->send();
        QTRY_COMPARE(calls[7], 2);
        QTest::qWait(50);
        QCOMPARE(std::accumulate(calls.cbegin(), calls.cend(), 0), Count + 1);
    }

    // Two sockets ready in one pass; the first handler to run ends the other's watch,
    // or moves it to a socket of its own, or ends its own watch with its write side
    // ready too. Nothing of the old watch runs after that, in this pass or later.
    void handlerEndsAWatchUnderAPass_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("ends the other") << QStringLiteral("end other");
        QTest::newRow("moves the other") << QStringLiteral("move other");
        QTest::newRow("ends its own") << QStringLiteral("end own");
    }
    void handlerEndsAWatchUnderAPass() {
        QFETCH(QString, action);
        QObject owner;
        std::array<Pair, 2> pairs;
        Pair elsewhere;
        QVERIFY(pairs[0].watched >= 0 && pairs[1].watched >= 0 && elsewhere.watched >= 0);
        std::array<std::unique_ptr<SocketWatch>, 2> watches;
        std::map<int, int> reads;
        int writes = 0;
        bool acted = false;
        const auto act = [&](int i) {
            const int other = 1 - i;
            if (action == QLatin1String("end own")) {
                watches[i].reset();
            } else if (action == QLatin1String("move other")) {
                watches[other]->setSocket(elsewhere.watched);
                watches[other]->setReadEnabled(true);
            } else {
                watches[other].reset();
            }
        };
        {
            // Only the watches hold the hub: ending the last one in a handler ends it.
            const SocketWatchFactory factory = EpollHub::create()->factory();
            for (int i = 0; i < 2; ++i) {
                watches[i] = factory(owner, {[&, i] {
                                                 ++reads[i];
                                                 pairs[i].drain();
                                                 elsewhere.drain();
                                                 if (std::exchange(acted, true) &&
                                                     action != QLatin1String("end own"))
                                                     return;
                                                 act(i);
                                             },
                                             [&] { ++writes; }});
                watches[i]->setSocket(pairs[i].watched);
                watches[i]->setReadEnabled(true);
                // A socket with room is writable at once.
                watches[i]->setWriteEnabled(action == QLatin1String("end own"));
            }
        }
        pairs[0].send();
        pairs[1].send();
        QTRY_VERIFY(!reads.empty());
        QTest::qWait(50);
        if (action == QLatin1String("end own")) {
            // Each ends its own in its first read: two reads, and never a write.
            QCOMPARE(reads.size(), std::size_t(2));
            QCOMPARE(reads[0], 1);
            QCOMPARE(reads[1], 1);
            QCOMPARE(writes, 0);
            return;
        }
        // Only the first ran; the other's data, still there, reaches nothing.
        QCOMPARE(reads.size(), std::size_t(1));
        const int first = reads.begin()->first;
        QCOMPARE(reads[first], 1);
        QCOMPARE(writes, 0);
        QVERIFY(watches[first]);
        if (action == QLatin1String("move other")) {
            // The moved watch answers for its new socket only.
            elsewhere.send();
            QTRY_COMPARE(reads.size(), std::size_t(2));
            QTest::qWait(50);
            QCOMPARE(reads[1 - first], 1);
        }
    }
};

#ifdef ZAV_TEST_ON_EPOLL_LOOP
// The same duties with the hub's sockets in the service's own loop.
int main(int argc, char* argv[]) {
    QCoreApplication::setEventDispatcher(new EpollLoop);
    QCoreApplication app(argc, argv);
    TestEpollWatch test;
    return QTest::qExec(&test, argc, argv);
}
#else
QTEST_GUILESS_MAIN(TestEpollWatch)
#endif
#include "test_epollwatch.moc"
