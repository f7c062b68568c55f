#include "SocketPair.h"
#include "link/EpollLoop.h"
#include "link/EpollWatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

qsizetype openDescriptors() {
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

} // namespace

// The event loop the service runs on: its timers, notifiers, wake-ups from other
// threads, and the fleet's hub inside its set.
class TestEpollLoop : public QObject {
    Q_OBJECT
private slots:
    void runsOnTheLoop() { QVERIFY(EpollLoop::current() != nullptr); }

    // Due timers run in the order they fall due; a repeating one comes again, a
    // single shot once.
    void timersInTheirOrder() {
        QStringList fired;
        QTimer repeating;
        repeating.setInterval(20);
        QObject::connect(&repeating, &QTimer::timeout, [&] { fired << QStringLiteral("r"); });
        repeating.start();
        QTimer::singleShot(0, [&] { fired << QStringLiteral("zero"); });
        QTimer::singleShot(5, [&] { fired << QStringLiteral("five"); });
        QTRY_VERIFY(fired.count(QStringLiteral("r")) >= 3);
        repeating.stop();
        QCOMPARE(fired.mid(0, 3), (QStringList{QStringLiteral("zero"), QStringLiteral("five"),
                                               QStringLiteral("r")}));
        QCOMPARE(fired.count(QStringLiteral("zero")), 1);
        QCOMPARE(fired.count(QStringLiteral("five")), 1);
        const qsizetype repeats = fired.size();
        QTest::qWait(60);
        QCOMPARE(fired.size(), repeats);
    }

    // Two timers due in one pass: the first one's handler stops, or stops and starts
    // again, the second, which then does not run in that pass.
    void timerStoppedUnderAPass_data() {
        QTest::addColumn<bool>("restart");
        QTest::newRow("stopped") << false;
        QTest::newRow("started again") << true;
    }
    void timerStoppedUnderAPass() {
        QFETCH(bool, restart);
        std::array<QTimer, 2> timers;
        std::array<int, 2> runs{};
        for (int i = 0; i < 2; ++i) {
            timers[i].setSingleShot(true);
            timers[i].setInterval(i == 1 && restart ? 200 : 0);
            QObject::connect(&timers[i], &QTimer::timeout, [&, i] {
                ++runs[i];
                QTimer& other = timers[1 - i];
                other.stop();
                if (restart)
                    other.start(200);
            });
        }
        timers[0].start(0);
        timers[1].start(0);
        QTRY_VERIFY(runs[0] + runs[1] > 0);
        QTest::qWait(20);
        QCOMPARE(runs[0] + runs[1], 1);
    }

    void timerInfo() {
        QObject owner;
        const int id = owner.startTimer(10000);
        QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
        const int left = loop->remainingTime(id);
        QVERIFY2(left > 0 && left <= 10000, qPrintable(QString::number(left)));
        const auto infos = loop->registeredTimers(&owner);
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos.first().timerId, id);
        QCOMPARE(infos.first().interval, 10000);
        owner.killTimer(id);
        QCOMPARE(loop->remainingTime(id), -1);
        QVERIFY(loop->registeredTimers(&owner).isEmpty());
    }

    // A read and a write notifier on one socket, each on its own; a notifier switched
    // off hears nothing.
    void readAndWriteOnOneSocket() {
        Pair pair;
        QVERIFY(pair.watched >= 0);
        int reads = 0;
        int writes = 0;
        QSocketNotifier read(pair.watched, QSocketNotifier::Read);
        QSocketNotifier write(pair.watched, QSocketNotifier::Write);
        QObject::connect(&read, &QSocketNotifier::activated, [&] {
            ++reads;
            pair.drain();
        });
        QObject::connect(&write, &QSocketNotifier::activated, [&] {
            ++writes;
            write.setEnabled(false);
        });
        QTRY_COMPARE(writes, 1);
        QCOMPARE(reads, 0);
        pair.send();
        QTRY_COMPARE(reads, 1);
        read.setEnabled(false);
        pair.send();
        QTest::qWait(30);
        QCOMPARE(reads, 1);
        QCOMPARE(writes, 1);
        read.setEnabled(true);
        QTRY_COMPARE(reads, 2);
    }

    // Two sockets ready in one pass: the first handler ends the other's notifier, or
    // ends it and opens a socket that gets the same number. What the pass still holds
    // for the old one reaches neither.
    void notifierEndedUnderAPass_data() {
        QTest::addColumn<bool>("reuse");
        QTest::newRow("ended") << false;
        QTest::newRow("number taken again") << true;
    }
    void notifierEndedUnderAPass() {
        QFETCH(bool, reuse);
        std::array<std::unique_ptr<Pair>, 2> pairs{std::make_unique<Pair>(),
                                                   std::make_unique<Pair>()};
        std::array<std::unique_ptr<QSocketNotifier>, 2> notifiers;
        std::array<int, 2> reads{};
        std::unique_ptr<Pair> successor;
        std::unique_ptr<QSocketNotifier> successorNotifier;
        int successorReads = 0;
        for (int i = 0; i < 2; ++i) {
            notifiers[i] =
                std::make_unique<QSocketNotifier>(pairs[i]->watched, QSocketNotifier::Read);
            QObject::connect(notifiers[i].get(), &QSocketNotifier::activated, [&, i] {
                ++reads[i];
                pairs[i]->drain();
                const int other = 1 - i;
                if (!notifiers[other])
                    return;
                const int number = pairs[other]->watched;
                notifiers[other].reset();
                if (!reuse)
                    return;
                // Closed, then the lowest free number comes back for the new pair.
                pairs[other].reset();
                successor = std::make_unique<Pair>();
                QVERIFY(successor->watched == number || successor->peer == number);
                const int fd = successor->watched == number ? successor->watched : successor->peer;
                successorNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
                QObject::connect(successorNotifier.get(), &QSocketNotifier::activated,
                                 [&] { ++successorReads; });
            });
        }
        pairs[0]->send();
        pairs[1]->send();
        QTRY_VERIFY(reads[0] + reads[1] > 0);
        QTest::qWait(30);
        QCOMPARE(reads[0] + reads[1], 1);
        QCOMPARE(successorReads, 0);
    }

    // Work posted from another thread wakes a loop that waits on nothing else.
    void wokenFromAnotherThread() {
        QObject receiver;
        std::atomic<bool> ran{false};
        std::thread poster([&] {
            QMetaObject::invokeMethod(
                &receiver, [&] { ran = true; }, Qt::QueuedConnection);
        });
        poster.join();
        QTRY_VERIFY(ran.load());
    }

    // The fleet's hub takes the loop's own set: no descriptor of its own, and its
    // sockets come in the loop's pass.
    void hubInTheLoopsSet() {
        Pair pair;
        QVERIFY(pair.watched >= 0);
        const qsizetype before = openDescriptors();
        const auto hub = EpollHub::create();
        QVERIFY(hub);
        QCOMPARE(openDescriptors(), before);
        QObject owner;
        int reads = 0;
        const auto watch = hub->factory()(owner, {[&] {
                                                      ++reads;
                                                      pair.drain();
                                                  },
                                                  [] {}});
        watch->setSocket(pair.watched);
        watch->setReadEnabled(true);
        pair.send();
        QTRY_COMPARE(reads, 1);
        pair.send();
        QTRY_COMPARE(reads, 2);
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication::setEventDispatcher(new EpollLoop);
    QCoreApplication app(argc, argv);
    TestEpollLoop test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_epollloop.moc"
