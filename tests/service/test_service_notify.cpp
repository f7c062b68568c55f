// The service manager's notify protocol without a service manager: the test is the
// manager, with a datagram socket of its own in NOTIFY_SOCKET and a watchdog interval.
#include "ZavdProcess.h"
#include "support/SimProcess.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// One line of a notification, with the milliseconds since the socket was set up.
struct Message {
    qint64 atMs;
    QString text;
};

// The manager's end: one datagram per notification.
class NotifySocket {
public:
    // When the socket can't be made or the path is too long, the constructor returns early and
    // bound() stays false, so a test has to check it first.
    explicit NotifySocket(const QString& path) : path_(path) {
        // Non-blocking, so that read() can empty the queue and return; close-on-exec, so that zavd
        // doesn't inherit the manager's end.
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        // A name that fills sun_path exactly is refused too, since the zero after it needs a byte.
        // The structure was zeroed above, which supplies that byte.
        if (fd_ < 0 || std::size_t(name.size()) >= sizeof where.sun_path)
            return;
        std::copy(name.begin(), name.end(), where.sun_path);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
        clock_.start();
        // Read as they come, so each message has the time it arrived.
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { read(); });
    }
    ~NotifySocket() {
        // The notifier goes before the descriptor is closed, as it must not watch a closed one.
        notifier_.reset();
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice, and the notifier's lambda holds the address of
    // this object.
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool bound() const { return bound_; }

    // Takes what has arrived; waits until a message matches or the time is up.
    bool waitFor(const QString& text, int timeoutMs) {
        // Messages are never removed, so one that came before the call matches at once. The text
        // must equal the whole line.
        return QTest::qWaitFor(
            [&] {
                read();
                return std::any_of(messages_.begin(), messages_.end(),
                                   [&](const Message& m) { return m.text == text; });
            },
            timeoutMs);
    }
    void read() {
        char buffer[4096];
        ssize_t got = 0;
        // Ends with -1 once the queue is empty.
        while ((got = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) {
            // A datagram may carry several lines.
            for (const QByteArray& line : QByteArray(buffer, got).split('\n'))
                if (!line.isEmpty())
                    messages_ << Message{clock_.elapsed(), QString::fromUtf8(line)};
        }
    }
    const QList<Message>& messages() const { return messages_; }

private:
    QString path_;
    int fd_ = -1;
    bool bound_ = false;
    QElapsedTimer clock_;
    QList<Message> messages_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

int indexOf(const QList<Message>& messages, const QString& text) {
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (messages[i].text == text)
            return int(i);
    return -1;
}
} // namespace

class TestServiceNotify : public QObject {
    Q_OBJECT

private slots:
    void readyStatusWatchdogStopping();
    void nothingWithoutAManager();
    void takenListenerStaysOff_data();
    void takenListenerStaysOff();
};

void TestServiceNotify::readyStatusWatchdogStopping() {
    QTemporaryDir dir;
    SimProcess sim(QStringLiteral("127.0.5.161"));
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    NotifySocket manager(dir.filePath(QStringLiteral("notify")));
    QVERIFY(manager.bound());

    ZavdProcess zavd(dir.path());
    QVERIFY(zavd.writeConfig("[module.a]\naddress = 127.0.5.161\n"
                             "[module.b]\naddress = 127.0.5.162\n"
                             "[prometheus]\nlisten = 127.0.5.161:19713\n"));
    QProcessEnvironment env = ZavdProcess::cleanEnvironment();
    env.insert(QStringLiteral("NOTIFY_SOCKET"), dir.filePath(QStringLiteral("notify")));
    env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000"));
    QVERIFY2(zavd.start({}, env), qPrintable(zavd.errorText()));

    QVERIFY(manager.waitFor(QStringLiteral("READY=1"), 30000));
    // Ready means listening: the scrape endpoint takes a connection now.
    QTcpSocket scrape;
    scrape.connectToHost(QStringLiteral("127.0.5.161"), 19713);
    QVERIFY(scrape.waitForConnected(30000));
    QVERIFY(indexOf(manager.messages(), QStringLiteral("STATUS=0 of 2 modules reachable")) >= 0);

    QVERIFY(manager.waitFor(QStringLiteral("STATUS=1 of 2 modules reachable"), 30000));
    // Keep-alives at half the interval (200 ms), also while a module is down. A loaded
    // machine delays single beats, and the timer keeps its step; so the mean gap.
    QList<qint64> beats;
    const auto count = [&] {
        manager.read();
        beats.clear();
        for (const Message& m : manager.messages())
            if (m.text == u"WATCHDOG=1")
                beats << m.atMs;
        return beats.size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(count() >= 8, 30000);
    const qint64 meanGap = (beats.last() - beats.first()) / (beats.size() - 1);
    QVERIFY2(meanGap >= 120 && meanGap <= 320, qPrintable(QStringLiteral("%1 ms").arg(meanGap)));

    // The reachable module removed by a reload leaves the count.
    QVERIFY(zavd.writeConfig("[module.b]\naddress = 127.0.5.162\n"
                             "[prometheus]\nlisten = 127.0.5.161:19713\n"));
    zavd.signal(SIGHUP);
    QVERIFY(manager.waitFor(QStringLiteral("STATUS=0 of 1 modules reachable"), 10000));

    zavd.signal(SIGTERM);
    QVERIFY(zavd.process().waitForFinished(30000));
    QVERIFY(manager.waitFor(QStringLiteral("STOPPING=1"), 10000));
}

void TestServiceNotify::nothingWithoutAManager() {
    // A watchdog asked for another process is not this one's.
    QTemporaryDir dir;
    NotifySocket manager(dir.filePath(QStringLiteral("notify")));
    QVERIFY(manager.bound());
    ZavdProcess zavd(dir.path());
    QVERIFY(zavd.writeConfig("[module.a]\naddress = 127.0.5.163\n"));
    QProcessEnvironment env = ZavdProcess::cleanEnvironment();
    env.insert(QStringLiteral("NOTIFY_SOCKET"), dir.filePath(QStringLiteral("notify")));
    env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000"));
    env.insert(QStringLiteral("WATCHDOG_PID"), QStringLiteral("1"));
    QVERIFY2(zavd.start({}, env), qPrintable(zavd.errorText()));
    QVERIFY(manager.waitFor(QStringLiteral("READY=1"), 30000));
    QTest::qWait(800);
    manager.read();
    QCOMPARE(indexOf(manager.messages(), QStringLiteral("WATCHDOG=1")), -1);
}

void TestServiceNotify::takenListenerStaysOff_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("section"); // %1: the address taken
    QTest::addColumn<QString>("failure"); // %1: the address taken
    QTest::addColumn<QString>("adapter");
    QTest::newRow("metrics") << QStringLiteral("127.0.5.164")
                             << QStringLiteral("[prometheus]\nlisten = %1\n")
                             << QStringLiteral("Prometheus: cannot listen on %1: ")
                             << QStringLiteral("Prometheus:");
    QTest::newRow("modbus") << QStringLiteral("127.0.5.165")
                            << QStringLiteral("modbus_unit = 1\n[modbus]\nlisten = %1\n")
                            // the fleet's one listener, no module's
                            << QStringLiteral("Modbus TCP: cannot listen on %1: ")
                            << QStringLiteral("Modbus TCP:");
    QTest::newRow("web console") << QStringLiteral("127.0.5.166")
                                 << QStringLiteral("[web]\nlisten = %1\n")
                                 << QStringLiteral("web console: cannot listen on %1: ")
                                 << QStringLiteral("web console:");
}

// A port another program holds keeps that listener off; the module is polled all the same.
void TestServiceNotify::takenListenerStaysOff() {
    QFETCH(QString, host);
    QFETCH(QString, section);
    QFETCH(QString, failure);
    QFETCH(QString, adapter);
    QTemporaryDir dir;
    SimProcess sim(host);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress(host), 0));
    const QString taken = QStringLiteral("%1:%2").arg(host).arg(holder.serverPort());
    failure = failure.arg(taken);
    NotifySocket manager(dir.filePath(QStringLiteral("notify")));
    QVERIFY(manager.bound());

    ZavdProcess zavd(dir.path());
    QVERIFY(zavd.writeConfig(
        (QStringLiteral("[module.a]\naddress = %1\n").arg(host) + section.arg(taken)).toUtf8()));
    QProcessEnvironment env = ZavdProcess::cleanEnvironment();
    env.insert(QStringLiteral("NOTIFY_SOCKET"), dir.filePath(QStringLiteral("notify")));
    QVERIFY2(zavd.start({}, env), qPrintable(zavd.errorText()));
    QVERIFY(!sim.waitForLine(QStringLiteral("^RX GETREL100000$"), 30000).isNull());
    QVERIFY(manager.waitFor(QStringLiteral("READY=1"), 30000));
    const auto statusWith = [&](const QString& count) {
        manager.read();
        return std::any_of(manager.messages().begin(), manager.messages().end(),
                           [&](const Message& m) {
                               return m.text.startsWith(QStringLiteral("STATUS=") + count +
                                                        QStringLiteral("; ") + failure) &&
                                      m.text.contains(QLatin1String("in use"));
                           });
    };
    QVERIFY(statusWith(QStringLiteral("0 of 1 modules reachable")));
    QVERIFY(QTest::qWaitFor([&] { return statusWith(QStringLiteral("1 of 1 modules reachable")); },
                            30000));

    // One line names it, at error level, its adapter once.
    QStringList mentions;
    for (const QString& line : zavd.lines())
        if (line.contains(QLatin1String("cannot listen")))
            mentions << line;
    QCOMPARE(mentions.size(), 1);
    QVERIFY2(mentions.first().startsWith(QStringLiteral("<3>") + failure),
             qPrintable(mentions.first()));
    QCOMPARE(mentions.first().count(adapter), 1);
}

QTEST_GUILESS_MAIN(TestServiceNotify)
#include "test_service_notify.moc"
