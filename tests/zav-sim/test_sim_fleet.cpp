/*
 * Starts one emulator process with several modules and talks to them over TCP on consecutive
 * loopback addresses. Fleet owns the process and the log file its output goes to; greeting() and
 * ask() play the client, and nth() turns a module's index into its address. Fleet::start() returns
 * true only after enough LISTEN lines are in the log, so a test connects after that. The tests
 * share one port and some of their addresses, so one emulator has to be gone before the next
 * starts. The last test runs the program without Fleet, because there it has to exit by itself
 * with an error.
 */
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <memory>
#include <sys/resource.h>
#include <vector>

// Many modules in one emulator process (--count), on loopback addresses of their own:
// 127.0.0.241-246, 127.0.59.254-127.0.60.0 and 127.0.60.1-127.0.63.232.
class TestSimFleet : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before the first test. The raised descriptor limit belongs to the process
    // and is inherited by the emulators it starts.
    void initTestCase();
    void modulesOnConsecutiveAddresses_data();
    void modulesOnConsecutiveAddresses();
    void modulesAreIndependent();
    void switchesActOnEveryModule();
    void randomFaultsFollowEachModulesSeed();
    void refusesBadRanges_data();
    void refusesBadRanges();
};

namespace {

// The LISTEN texts in modulesAreIndependent() spell this number out, so the two have to change
// together.
constexpr quint16 Port = 50013;

// With ZAV_BUILD_DIR unset the path becomes "/zav-sim", and starting it fails.
QString program() {
    return qEnvironmentVariable("ZAV_BUILD_DIR") + QStringLiteral("/zav-sim");
}

// The emulator with its traffic in a file: a thousand modules write more than a pipe
// holds while the test is busy connecting.
class Fleet {
public:
    explicit Fleet(QStringList arguments) : arguments_(std::move(arguments)) {}
    ~Fleet() {
        // kill() only sends the signal. Without the wait the next test could start while the old
        // process still holds the same addresses. This body runs before the members are destroyed,
        // so the process is stopped before its log directory goes.
        process_.kill();
        process_.waitForFinished(5000);
    }

    // Started and listening with count modules.
    bool start(int count) {
        // The redirection has to be set before start() to take effect. Standard error is not
        // redirected here, so it never shows up in lines().
        process_.setStandardOutputFile(dir_.filePath(QStringLiteral("traffic.log")));
        process_.start(program(), arguments_);
        // waitFor() gives an empty list on a timeout, so a non-empty one means that at least count
        // modules have logged LISTEN. A count of 0 would therefore never succeed.
        return process_.waitForStarted(5000) &&
               !waitFor(QStringLiteral("LISTEN "), count, 20000).isEmpty();
    }

    // A console command; in a fleet it acts on every module.
    void command(const QByteArray& line) {
        process_.write(line + '\n');
        // This waits until the bytes have left for the pipe, not until the command has run. A test
        // has to wait for a log line to know that it took effect.
        process_.waitForBytesWritten(1000);
    }

    // The traffic lines without their timestamp.
    QStringList lines() const {
        // The whole file is read again on each call, so results count from the start of the
        // process, and a last line still being written can appear cut short. A log that cannot be
        // opened yet looks like an empty one, and waitFor() then simply tries again.
        QFile file(dir_.filePath(QStringLiteral("traffic.log")));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                out << QString::fromLatin1(line).section(QLatin1Char(' '), 1);
            }
        }
        return out;
    }

    // Lines containing the text, once there are at least count of them.
    QStringList waitFor(const QString& text, int count, int timeoutMs = 5000) const {
        QStringList found;
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            // The match is a plain substring over the whole log, old lines included. To see an
            // event happen again, ask for a higher count, as modulesAreIndependent() does with 2
            // for a second LISTEN.
            found = lines().filter(text);
            if (found.size() >= count) {
                return found;
            }
            QTest::qWait(20);
        }
        return {};
    }

private:
    QStringList arguments_;
    // Declared before process_ and so destroyed after it; the directory and its log are removed
    // together.
    QTemporaryDir dir_;
    QProcess process_;
};

// Connected, greeted with whatever comes first; empty when nothing does.
QByteArray greeting(QTcpSocket& socket, const QString& address) {
    socket.connectToHost(address, Port);
    if (!socket.waitForConnected(3000) || !socket.waitForReadyRead(3000)) {
        return {};
    }
    return socket.readAll();
}

// Returns what the first wait brings, so it suits short replies that arrive in one piece. Empty
// means three seconds of silence.
QByteArray ask(QTcpSocket& socket, const QByteArray& request) {
    socket.write(request);
    return socket.waitForReadyRead(3000) ? socket.readAll() : QByteArray();
}

QString nth(const QString& first, int n) {
    return QHostAddress(QHostAddress(first).toIPv4Address() + quint32(n)).toString();
}

} // namespace

void TestSimFleet::initTestCase() {
    // A thousand client sockets here too.
    rlimit limit{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
    // A process may raise its soft limit up to the hard one without privileges. The 1100 checked
    // below leaves about a hundred descriptors beyond the thousand client sockets.
    limit.rlim_cur = limit.rlim_max;
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &limit) == 0);
    QVERIFY2(limit.rlim_cur >= 1100, "the hard limit of open files is below 1100");
}

void TestSimFleet::modulesOnConsecutiveAddresses_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("one, untagged") << 1 << "127.0.0.241"
                                   << "127.0.0.241";
    QTest::newRow("three") << 3 << "127.0.0.242"
                           << "127.0.0.244";
    QTest::newRow("over an octet") << 3 << "127.0.59.254"
                                   << "127.0.60.0";
    // The last address is the first plus 999: 60 * 256 + 1 + 999 = 16360 = 63 * 256 + 232.
    QTest::newRow("a thousand") << 1000 << "127.0.60.1"
                                << "127.0.63.232";
}

void TestSimFleet::modulesOnConsecutiveAddresses() {
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QStringList args{QStringLiteral("--listen"), first};
    // A single module is started without --count, which is the case whose log lines carry no
    // address tag.
    if (count > 1) {
        args << QStringLiteral("--count") << QString::number(count);
    }
    Fleet fleet(args);
    QVERIFY(fleet.start(count));
    QCOMPARE(nth(first, count - 1), last);

    const QStringList listening = fleet.lines().filter(QStringLiteral("LISTEN "));
    // start() is content with at least count lines; this demands exactly that many. The loop below
    // also fixes their order, as line i has to name address i.
    QCOMPARE(listening.size(), count);
    for (int i = 0; i < count; ++i) {
        const QString address = nth(first, i);
        // Alone the lines look as they always did; in a fleet each names its module.
        const QString expected = count == 1
                                     ? QStringLiteral("LISTEN %1:%2").arg(address).arg(Port)
                                     : QStringLiteral("%1 LISTEN %1:%2").arg(address).arg(Port);
        QCOMPARE(listening.at(i), expected);
    }

    // Every module answers at the same time, each on its own connection.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < count; ++i) {
        // A QTcpSocket can be neither copied nor moved, so the vector holds pointers. Keeping them
        // all keeps every earlier connection open while the next module greets.
        sockets.push_back(std::make_unique<QTcpSocket>());
        QCOMPARE(greeting(*sockets.back(), nth(first, i)), QByteArray("ZAV1"));
    }
    // Asks a sample: for 1000 modules the step is 142, giving indexes 0, 142 and so on to 994. For
    // 1 or 3 modules count / 7 is 0, and max() keeps the step at 1, without which the loop would
    // not end.
    for (int i = 0; i < count; i += std::max(1, count / 7)) {
        QVERIFY(ask(*sockets.at(std::size_t(i)), "GETSTP100000") == "STP10");
    }
    QTcpSocket beyond;
    // The address right after the last module must not accept, which shows that the range ends
    // where it should.
    beyond.connectToHost(nth(first, count), Port);
    QVERIFY(!beyond.waitForConnected(1000));
}

void TestSimFleet::modulesAreIndependent() {
    Fleet fleet({QStringLiteral("--listen"), QStringLiteral("127.0.0.242"),
                 QStringLiteral("--count"), QStringLiteral("3")});
    QVERIFY(fleet.start(3));
    std::array<QTcpSocket, 3> sockets;
    QSet<QByteArray> firstReadings;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(greeting(sockets.at(i), nth(QStringLiteral("127.0.0.242"), i)),
                 QByteArray("ZAV1"));
        QByteArray reading;
        for (const char* request : {"GETSWT100000", "GETSWT200000", "GETSWT300000"}) {
            reading += ask(sockets.at(i), request);
        }
        // The three channels are joined into one text per module. The set reaches size 3 only if
        // no two modules gave the same text.
        firstReadings << reading;
    }
    // Each module's rooms are its own from the first reply on.
    QCOMPARE(firstReadings.size(), 3);
    // What one module is told stays with it.
    QCOMPARE(ask(sockets[1], "SETWAR100200"), QByteArray("WAR10200"));
    QCOMPARE(ask(sockets[1], "SETSTP100002"), QByteArray("STP12"));
    // The neighbours on both sides are asked after module 1 was changed: they still report warning
    // threshold 154 and sensor option 0.
    QCOMPARE(ask(sockets[0], "GETWAR100000"), QByteArray("WAR10154"));
    QCOMPARE(ask(sockets[2], "GETSTP100000"), QByteArray("STP10"));
    QCOMPARE(ask(sockets[1], "GETWAR100000"), QByteArray("WAR10200"));
    // A restart moves only the module whose new address was written.
    for (const char* request : {"SETDIP100127", "SETDIP2000", "SETDIP3000", "SETDIP400246"}) {
        QVERIFY(ask(sockets[2], request).startsWith("DIP"));
    }
    fleet.command("restart");
    QVERIFY(!fleet.waitFor(QStringLiteral("127.0.0.244 LISTEN 127.0.0.246:50013"), 1).isEmpty());
    QVERIFY(!fleet.waitFor(QStringLiteral("127.0.0.243 LISTEN 127.0.0.243:50013"), 2).isEmpty());
    for (const char* address : {"127.0.0.242", "127.0.0.243", "127.0.0.246"}) {
        QTcpSocket again;
        QCOMPARE(greeting(again, QString::fromLatin1(address)), QByteArray("ZAV1"));
    }
}

void TestSimFleet::switchesActOnEveryModule() {
    Fleet fleet({QStringLiteral("--listen"), QStringLiteral("127.0.0.245"),
                 QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--nak"),
                 QStringLiteral("GETSWT1"), QStringLiteral("--value2"), QStringLiteral("150")});
    QVERIFY(fleet.start(2));
    for (int i = 0; i < 2; ++i) {
        const QString address = nth(QStringLiteral("127.0.0.245"), i);
        QTcpSocket socket;
        QCOMPARE(greeting(socket, address), QByteArray("ZAV1"));
        // The nak switch names channel 1 only, so channel 2 still answers, with the 150 given by
        // --value2.
        QCOMPARE(ask(socket, "GETSWT100000"), QByteArray("NAK"));
        QCOMPARE(ask(socket, "GETSWT200000"), QByteArray("SWT20150"));
        QVERIFY(!fleet.waitFor(address + QStringLiteral(" FAULT nak"), 1).isEmpty());
    }
}

void TestSimFleet::randomFaultsFollowEachModulesSeed() {
    // Every reply gets a fault, picked from the module's own seed: the greetings of the
    // three modules fail in different orders.
    Fleet fleet({QStringLiteral("--listen"), QStringLiteral("127.0.0.242"),
                 QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--random-faults"),
                 QStringLiteral("1"), QStringLiteral("--seed"), QStringLiteral("5")});
    QVERIFY(fleet.start(3));
    constexpr int Greetings = 4;
    for (int round = 0; round < Greetings; ++round) {
        for (int i = 0; i < 3; ++i) {
            QTcpSocket socket;
            socket.connectToHost(nth(QStringLiteral("127.0.0.242"), i), Port);
            QVERIFY(socket.waitForConnected(3000));
            QVERIFY(!fleet.waitFor(QStringLiteral(" FAULT random"), round * 3 + i + 1).isEmpty());
        }
    }
    QSet<QStringList> orders;
    for (int i = 0; i < 3; ++i) {
        const QString tag = nth(QStringLiteral("127.0.0.242"), i) + QStringLiteral(" FAULT");
        QStringList faults = fleet.lines().filter(tag);
        QCOMPARE(faults.size(), Greetings);
        // Removing the address leaves only the fault texts in their order. Without that the three
        // lists would differ by their tags alone and the size check would prove nothing.
        orders << faults.replaceInStrings(tag, QString());
    }
    QCOMPARE(orders.size(), 3);
}

void TestSimFleet::refusesBadRanges_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("past the end of 127/8")
        << QStringList{"--listen", "127.255.255.253", "--count", "3"} << "leaves 127.0.0.0/8";
    QTest::newRow("off loopback") << QStringList{"--listen", "192.0.2.1", "--count", "2"}
                                  << "needs a first address in 127.0.0.0/8";
    QTest::newRow("IPv6") << QStringList{"--listen", "::1", "--count", "2"}
                          << "needs a first address in 127.0.0.0/8";
    QTest::newRow("none") << QStringList{"--count", "0"} << "bad value for count";
    // refusesBadRanges() compares this row's name to choose the shell start, so a rename has to be
    // made in both places.
    QTest::newRow("more than the descriptors allow")
        << QStringList{"--listen", "127.0.0.241", "--count", "100000"} << "need";
}

void TestSimFleet::refusesBadRanges() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess sim;
    if (QTest::currentDataTag() == QLatin1String("more than the descriptors allow")) {
        // Whatever the machine allows, a small hard limit is below 100000 modules.
        sim.setProgram(QStringLiteral("/bin/sh"));
        // After -c and the script, sh takes the next argument as $0, here the program, and the
        // rest as "$@". ulimit -n lowers both the soft and the hard limit, so the emulator cannot
        // raise it again, and exec makes the exit code and error text the emulator's own.
        sim.setArguments({QStringLiteral("-c"),
                          QStringLiteral("ulimit -n 4096 && exec \"$0\" \"$@\""), program()});
        sim.setArguments(sim.arguments() + arguments);
        sim.start();
    } else {
        sim.start(program(), arguments);
    }
    // An emulator that wrongly accepted the range would keep running and fail here by timeout.
    QVERIFY(sim.waitForFinished(10000));
    QVERIFY(sim.exitCode() != 0);
    const QString error = QString::fromLocal8Bit(sim.readAllStandardError());
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(sim.readAllStandardOutput().isEmpty()); // nothing listened
}

QTEST_GUILESS_MAIN(TestSimFleet)
#include "test_sim_fleet.moc"
