// The service manager's requests and reports without a manager: the requests from a
// thread of their own (as the Windows manager's handler sends them) and from signals (as
// systemd does), the status reports' state machine, and the bounded log file the Windows
// service writes.
#include "core/SignalPipe.h"
#include "service/Journal.h"
#include "service/LogFile.h"
#include "service/ServiceControl.h"
#include "service/ServiceStatus.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <thread>

using Request = ServiceControl::Request;
using servicestatus::Report;
using servicestatus::State;

// The test table stores QList<Request> columns as QVariant values, for which the meta-type system
// has to know the element type.
Q_DECLARE_METATYPE(Request)

namespace {
// Builds the expected report in one call, with an exit code of 0 unless a test names another, so
// each step below compares as a whole value.
Report report(State state, std::uint32_t checkPoint, std::uint32_t waitHintMs, bool accepts,
              std::uint32_t exitCode = 0) {
    return Report{state, checkPoint, waitHintMs, accepts, exitCode};
}

// Splitting at the newline leaves an empty piece after the last one, which is dropped here along
// with any blank line. A file that cannot be opened gives the same empty list as an empty file, so
// callers check for content.
QByteArrayList lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList all = file.readAll().split('\n');
    all.removeAll(QByteArray());
    return all;
}
} // namespace

class TestServiceControl : public QObject {
    Q_OBJECT
private slots:
    void requestsFromAnotherThread_data();
    void requestsFromAnotherThread();
    void nothingAfterStop();
    void signalsTakeTheSamePath();
    void statusThroughARun();
    void statusRefusedSteps();
    void logFileRotatesAtItsBound();
    void journalIntoLogFile();
};

// Each row pairs a burst of posts with the requests that may come out of it: three reloads
// collapse into one, and a stop swallows the reloads before and after it.
void TestServiceControl::requestsFromAnotherThread_data() {
    QTest::addColumn<QList<Request>>("posted");
    QTest::addColumn<QList<Request>>("delivered");
    QTest::newRow("reload") << QList{Request::Reload} << QList{Request::Reload};
    QTest::newRow("reloads read the file once")
        << QList{Request::Reload, Request::Reload, Request::Reload} << QList{Request::Reload};
    QTest::newRow("stop") << QList{Request::Stop} << QList{Request::Stop};
    QTest::newRow("stop wins over reloads around it")
        << QList{Request::Reload, Request::Stop, Request::Reload} << QList{Request::Stop};
}

void TestServiceControl::requestsFromAnotherThread() {
    QFETCH(QList<Request>, posted);
    QFETCH(QList<Request>, delivered);
    ServiceControl control;
    QList<Request> got;
    QList<bool> onLoopThread;
    connect(&control, &ServiceControl::requested, this, [&](Request request) {
        got << request;
        onLoopThread << (QThread::currentThread() == thread());
    });
    // All posted before the loop runs, as a burst from the manager's thread would be.
    std::thread manager([&] {
        for (Request request : posted)
            control.post(request);
    });
    // After the join every post has been made, yet no event loop has run on this thread, so the
    // list must still be empty. Delivery starts only with the waiting compare below.
    manager.join();
    QVERIFY(got.isEmpty());
    QTRY_COMPARE(got, delivered);
    // The compare above returns at the first match; the extra wait gives a surplus request time to
    // show up.
    QTest::qWait(50);
    QCOMPARE(got, delivered);
    QVERIFY(!onLoopThread.contains(false));
}

void TestServiceControl::nothingAfterStop() {
    ServiceControl control;
    QList<Request> got;
    connect(&control, &ServiceControl::requested, this, [&](Request r) { got << r; });
    control.post(Request::Reload);
    // Waiting for delivery here keeps the two reloads from collapsing into one.
    QTRY_COMPARE(got, QList{Request::Reload});
    // A second reload, read apart from the first.
    control.post(Request::Reload);
    QTRY_COMPARE(got, (QList{Request::Reload, Request::Reload}));
    control.post(Request::Stop);
    // Only the count is awaited; the final compare checks that the third request is the stop and
    // that the two later posts added nothing.
    QTRY_COMPARE(got.size(), 3);
    control.post(Request::Reload);
    control.post(Request::Stop);
    QTest::qWait(50);
    QCOMPARE(got, (QList{Request::Reload, Request::Reload, Request::Stop}));
}

void TestServiceControl::signalsTakeTheSamePath() {
    SignalPipe pipe({SIGHUP, SIGTERM});
    // Must hold before anything is raised: with its default action, SIGHUP or SIGTERM would end
    // the test process itself.
    QVERIFY(pipe.isActive());
    ServiceControl control;
    control.listenTo(pipe);
    QList<Request> got;
    connect(&control, &ServiceControl::requested, this, [&](Request r) { got << r; });
    std::raise(SIGHUP);
    QTRY_COMPARE(got, QList{Request::Reload});
    // Arriving together, the end wins.
    std::raise(SIGHUP);
    // Both signals are raised before the event loop runs again, so they are read together and give
    // one request, not two.
    std::raise(SIGTERM);
    QTRY_COMPARE(got, (QList{Request::Reload, Request::Stop}));
    QTest::qWait(50);
    QCOMPARE(got.size(), 2);
}

// Follows one whole run. The check point counts 1, 2 while starting, is 0 once running, begins
// again at 1 for the stop and goes on to 3, then is 0 when stopped. A step that does not fit the
// current state gives nullopt, so there is nothing to report.
void TestServiceControl::statusThroughARun() {
    using servicestatus::StartWaitHintMs;
    using servicestatus::StopWaitHintMs;
    servicestatus::Machine machine;
    QCOMPARE(machine.starting(), report(State::StartPending, 1, StartWaitHintMs, false));
    QCOMPARE(machine.progress(), report(State::StartPending, 2, StartWaitHintMs, false));
    QCOMPARE(machine.running(), report(State::Running, 0, 0, true));
    QCOMPARE(machine.progress(), std::nullopt);
    QCOMPARE(machine.running(), std::nullopt);
    QCOMPARE(machine.stopping(), report(State::StopPending, 1, StopWaitHintMs, false));
    // A stop asked again while stopping counts on.
    QCOMPARE(machine.stopping(), report(State::StopPending, 2, StopWaitHintMs, false));
    QCOMPARE(machine.progress(), report(State::StopPending, 3, StopWaitHintMs, false));
    QCOMPARE(machine.running(), std::nullopt);
    QCOMPARE(machine.stopped(0), report(State::Stopped, 0, 0, false));
    QCOMPARE(machine.stopped(0), std::nullopt);
    QCOMPARE(machine.stopping(), std::nullopt);
    QCOMPARE(machine.progress(), std::nullopt);
    QCOMPARE(machine.state(), State::Stopped);
}

void TestServiceControl::statusRefusedSteps() {
    // Nothing before the first report: the handler is not registered yet.
    servicestatus::Machine idle;
    QCOMPARE(idle.progress(), std::nullopt);
    QCOMPARE(idle.running(), std::nullopt);
    QCOMPARE(idle.stopping(), std::nullopt);
    QCOMPARE(idle.stopped(0), std::nullopt);

    // A file that does not validate: stopped straight from starting, with its code.
    servicestatus::Machine failed;
    // Called only to leave the initial state; its report is checked in the test above.
    failed.starting();
    QCOMPARE(failed.stopped(1), report(State::Stopped, 0, 0, false, 1));
    QCOMPARE(failed.running(), std::nullopt);

    // A stop while still starting: no running in between.
    servicestatus::Machine early;
    early.starting();
    // The check point is 1 again rather than 2: the count belongs to the pending state, not to the
    // machine's life.
    QCOMPARE(early.stopping(), report(State::StopPending, 1, servicestatus::StopWaitHintMs, false));
    QCOMPARE(early.running(), std::nullopt);
}

void TestServiceControl::logFileRotatesAtItsBound() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zavd.log"));
    const QString previous = path + QStringLiteral(".1");
    // An old file from before, past the bound already: moved aside by the first entry.
    {
        // The inner scope closes the file, so its bytes are on disk before the log opens it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(300, 'x') + '\n');
    }
    constexpr qint64 Bound = 200;
    LogFile log(path, Bound);
    QVERIFY(log.open());
    log.append("info", "entry 0");
    // 300 characters and a newline: the old file was moved whole, not cut to the bound.
    QCOMPARE(QFile(previous).size(), 301);
    // A line takes 38 bytes (24 of time stamp, 6 for the level and its blanks, 7 of text, a
    // newline), or 39 from entry 10 on. At most five fit into 200 bytes, so twenty entries force
    // several rotations.
    for (int i = 1; i < 20; ++i)
        log.append("info", "entry " + QByteArray::number(i));

    const QByteArrayList current = lines(path);
    const QByteArrayList before = lines(previous);
    QVERIFY(QFile(path).size() <= Bound);
    // Holds only if a later rotation replaced the 301-byte file.
    QVERIFY(QFile(previous).size() <= Bound);
    QVERIFY(!current.isEmpty());
    QVERIFY(current.last().endsWith(" info entry 19"));
    // The two files hold the latest entries in order, the oldest gone.
    const QByteArrayList both = before + current;
    // Entries run from 0 to 19, so if the files hold ten lines together, the first must be entry
    // 10. The loop then expects each number to be one higher than the last, which shows any gap,
    // repeat or swap at a rotation.
    const int first = 20 - int(both.size());
    QVERIFY(first > 0);
    const QRegularExpression stamped(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z info entry (\d+)$)"));
    for (int i = 0; i < both.size(); ++i) {
        const auto match = stamped.match(QString::fromUtf8(both[i]));
        QVERIFY2(match.hasMatch(), both[i].constData());
        QCOMPARE(match.captured(1).toInt(), first + i);
    }
}

void TestServiceControl::journalIntoLogFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zavd.log"));
    // A bound of 1 MiB keeps rotation out of this test.
    LogFile log(path, 1 << 20);
    QVERIFY(log.open());
    Journal journal;
    journal.setFile(&log);
    // The line break must become a blank and the escape character the four visible characters
    // \x1b, so that one message stays one line.
    journal.error(QStringLiteral("bad\nline\x1b[2J"));
    journal.warning(QStringLiteral("careful"));
    journal.info(QStringLiteral("started"));
    // Debug lines are off until switched on, so this one must not reach the file.
    journal.debugLine(QStringLiteral("dropped"));
    journal.setDebug(true);
    journal.debugLine(QStringLiteral("traffic"));
    journal.setFile(nullptr);
    journal.setDebug(false);

    QByteArrayList texts;
    // Cuts each line after its first blank, which removes the time stamp and leaves level and
    // text.
    for (const QByteArray& line : lines(path))
        texts << line.mid(line.indexOf(' ') + 1);
    QCOMPARE(texts, (QByteArrayList{"error bad line\\x1b[2J", "warning careful", "info started",
                                    "debug traffic"}));
}

// Runs the tests under a QCoreApplication, which gives the event loop the deliveries need without
// a display.
QTEST_GUILESS_MAIN(TestServiceControl)
#include "test_service_control.moc"
