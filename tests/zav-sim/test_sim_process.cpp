/*
 * Runs the emulator program and checks it from two sides, the bytes a TCP client sees and the
 * lines the process logs. SimProcess starts it, sends console commands and waits for log lines
 * matching a pattern; connectTo(), readSome() and ask() are the client. The greeting has to be
 * read before the first ask(), or it would be taken for the answer. Commands and requests travel
 * on separate channels, so where their order matters a test waits for the logged COMMAND line
 * before it sends a request.
 */
#include "support/SimProcess.h"

#include <QDateTime>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

// The emulator as a process on loopback addresses of its own (127.0.0.231-239).
class TestSimProcess : public QObject {
    Q_OBJECT
private slots:
    void greetsAnswersAndLogs();
    void endClosesAfterGoodbye();
    void ipChangeTakesEffectOnRestart();
    void faultsSwitchedAtRunTime();
    void refusesToStart();
};

namespace {

// False covers both a refusal and a timeout, so tests also use it to show that nothing listens at
// an address.
bool connectTo(QTcpSocket& socket, const QString& address) {
    socket.connectToHost(address, SimProcess::DefaultPort);
    return socket.waitForConnected(3000);
}

QByteArray readSome(QTcpSocket& socket, int timeoutMs = 3000) {
    // waitForReadyRead() waits for new data and does not count bytes already buffered. Without
    // this check a reply that had arrived earlier would cost the full timeout.
    if (socket.bytesAvailable() == 0) {
        socket.waitForReadyRead(timeoutMs);
    }
    return socket.readAll();
}

QByteArray ask(QTcpSocket& socket, const QByteArray& request) {
    socket.write(request);
    socket.flush();
    return readSome(socket);
}

} // namespace

void TestSimProcess::greetsAnswersAndLogs() {
    SimProcess sim(QStringLiteral("127.0.0.231"), {QStringLiteral("--value1"), "150"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));

    QTcpSocket socket;
    QVERIFY(connectTo(socket, sim.address()));
    QCOMPARE(readSome(socket), QByteArray("ZAV1"));
    QCOMPARE(ask(socket, "GETSWT100000"), QByteArray("SWT10150"));
    // The 150 on channel 1 is just below the default warning threshold of 154, so both relays are
    // off.
    QCOMPARE(ask(socket, "GETREL100000"), QByteArray("REL1010"));

    QVERIFY(!sim.waitForLine(QStringLiteral(R"(^CONNECT 1 127(\.\d+){3}:\d+$)")).isNull());
    QVERIFY(!sim.waitForLine(QStringLiteral("^TX ZAV1$")).isNull());
    QVERIFY(!sim.waitForLine(QStringLiteral("^RX GETSWT100000$")).isNull());
    QVERIFY(!sim.waitForLine(QStringLiteral("^TX SWT10150$")).isNull());
    QVERIFY(!sim.waitForLine(QStringLiteral("^TX REL1010$")).isNull());

    // The length is given because the text contains a zero byte, at which the plain constructor
    // would stop. The log shows both unprintable bytes as \x00 and \xff.
    socket.write(QByteArray("BAD\0\xff", 5));
    QCOMPARE(readSome(socket), QByteArray("NAK"));
    QVERIFY(!sim.waitForLine(QStringLiteral(R"(^RX BAD\\x00\\xff$)")).isNull());

    socket.disconnectFromHost();
    // The number is that of the connection, the word the reason it ended: peer here, and end,
    // restart or fault in the other tests.
    QVERIFY(!sim.waitForLine(QStringLiteral("^CLOSE 1 peer$")).isNull());

    // Every line carries its timestamp first.
    for (const QString& raw : sim.rawLines()) {
        // Uses the raw lines because the patterns above match text that begins after the
        // timestamp.
        const QString stamp = raw.section(QLatin1Char(' '), 0, 0);
        QVERIFY2(QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).isValid(),
                 qPrintable(raw));
    }
}

void TestSimProcess::endClosesAfterGoodbye() {
    SimProcess sim(QStringLiteral("127.0.0.232"), {QStringLiteral("--bye")});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    QTcpSocket socket;
    QVERIFY(connectTo(socket, sim.address()));
    QCOMPARE(readSome(socket), QByteArray("ZAV1"));
    QCOMPARE(ask(socket, "END"), QByteArray("BYEBYEBYE"));
    // The connection may already have closed while the reply was being read. waitForDisconnected()
    // returns false in that case, so the state is checked first.
    QVERIFY(socket.state() == QAbstractSocket::UnconnectedState ||
            socket.waitForDisconnected(3000));
    QVERIFY(!sim.waitForLine(QStringLiteral("^CLOSE 1 end$")).isNull());
}

void TestSimProcess::ipChangeTakesEffectOnRestart() {
    SimProcess sim(QStringLiteral("127.0.0.233"));
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    {
        QTcpSocket socket;
        QVERIFY(connectTo(socket, sim.address()));
        QCOMPARE(readSome(socket), QByteArray("ZAV1"));
        QCOMPARE(ask(socket, "SETDIP100127"), QByteArray("DIP1"));
        QCOMPARE(ask(socket, "SETDIP2000"), QByteArray("DIP2"));
        QCOMPARE(ask(socket, "SETDIP3000"), QByteArray("DIP3"));
        QCOMPARE(ask(socket, "SETDIP400234"), QByteArray("DIP4"));
        // Taken only on a restart: still answering at the old address.
        QCOMPARE(ask(socket, "GETSTP100000"), QByteArray("STP10"));
        // Ending this connection and waiting for it leaves nothing open at the first restart. The
        // connection made after it is number 2, which the CLOSE line below relies on.
        socket.write("END");
        QVERIFY(socket.waitForDisconnected(3000));
    }
    sim.command(QStringLiteral("restart"));
    QVERIFY(!sim.waitForLine(QStringLiteral("^RESTART$")).isNull());
    QVERIFY(!sim.waitForLine(QStringLiteral(R"(^ADDRESS 127\.0\.0\.234$)")).isNull());
    QVERIFY(!sim.waitForLine(QStringLiteral(R"(^LISTEN 127\.0\.0\.234:50013$)")).isNull());

    QTcpSocket old;
    // The module has moved, not added an address: the old one has to refuse.
    QVERIFY(!connectTo(old, QStringLiteral("127.0.0.233")));

    QTcpSocket socket;
    QVERIFY(connectTo(socket, QStringLiteral("127.0.0.234")));
    QCOMPARE(readSome(socket), QByteArray("ZAV1"));
    // An address off this machine is noted, never listened on; SIGHUP restarts too.
    for (const char* request : {"SETDIP100192", "SETDIP200168", "SETDIP300100", "SETDIP4005"}) {
        QVERIFY(ask(socket, request).startsWith("DIP"));
    }
    // The first restart logged the same RESTART and LISTEN lines. Without skipping them the waits
    // below could match those and pass before the hangup did anything.
    sim.skipSeen();
    sim.hangup();
    QVERIFY(!sim.waitForLine(QStringLiteral("^RESTART$")).isNull());
    QVERIFY(!sim.waitForLine(QStringLiteral("^CLOSE 2 restart$")).isNull());
    QVERIFY(!sim.waitForLine(
                    QStringLiteral(R"(^ADDRESS 192\.168\.100\.5 ignored: not a loopback address$)"))
                 .isNull());
    QVERIFY(!sim.waitForLine(QStringLiteral(R"(^LISTEN 127\.0\.0\.234:50013$)")).isNull());
    QVERIFY(socket.state() == QAbstractSocket::UnconnectedState ||
            socket.waitForDisconnected(3000));

    QTcpSocket again;
    QVERIFY(connectTo(again, QStringLiteral("127.0.0.234")));
    QCOMPARE(readSome(again), QByteArray("ZAV1"));
}

void TestSimProcess::faultsSwitchedAtRunTime() {
    SimProcess sim(QStringLiteral("127.0.0.235"),
                   {QStringLiteral("--value1"), "140", QStringLiteral("--value2"), "130"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    QTcpSocket socket;
    QVERIFY(connectTo(socket, sim.address()));
    QCOMPARE(readSome(socket), QByteArray("ZAV1"));

    sim.command(QStringLiteral("nak GETSWT1"));
    // The command goes through the console and the request through the socket, so without this
    // wait the request could be handled first and get a normal answer.
    QVERIFY(!sim.waitForLine(QStringLiteral("^COMMAND nak GETSWT1$")).isNull());
    QCOMPARE(ask(socket, "GETSWT100000"), QByteArray("NAK"));

    sim.command(QStringLiteral("split SWT2"));
    sim.command(QStringLiteral("split-pause 300"));
    // Waiting for the last command is enough for both, since they go down the same console in
    // order.
    QVERIFY(!sim.waitForLine(QStringLiteral("^COMMAND split-pause 300$")).isNull());
    // The reply SWT20130 is cut after the given text SWT2, and the pause of 300 ms keeps the two
    // parts from being read together.
    QCOMPARE(ask(socket, "GETSWT200000"), QByteArray("SWT2"));
    QCOMPARE(readSome(socket), QByteArray("0130"));

    sim.command(QStringLiteral("huge SST1"));
    QVERIFY(!sim.waitForLine(QStringLiteral("^COMMAND huge SST1$")).isNull());
    // Not sent with ask(), which would return after the first piece of a reply this large.
    socket.write("GETSST100000");
    QByteArray huge;
    while (huge.size() < 1024 * 1024 && socket.waitForReadyRead(3000)) {
        huge += socket.readAll();
    }
    // The loop also ends after three seconds of silence, so a reply that is too short fails here
    // instead of hanging.
    QCOMPARE(huge.size(), qsizetype(1024 * 1024));
    // The normal reply SST1111 comes first and the filler after it.
    QVERIFY(huge.startsWith("SST1111X"));

    sim.command(QStringLiteral("clear"));
    sim.command(QStringLiteral("close-after 1"));
    sim.command(QStringLiteral("frobnicate"));
    QVERIFY(!sim.waitForLine(QStringLiteral("^ERROR unknown command")).isNull());
    // The plain value shows that clear removed the nak set for this request. It is also the one
    // reply that close-after 1 lets through before the connection is closed.
    QCOMPARE(ask(socket, "GETSWT100000"), QByteArray("SWT10140"));
    QVERIFY(socket.state() == QAbstractSocket::UnconnectedState ||
            socket.waitForDisconnected(3000));
    QVERIFY(!sim.waitForLine(QStringLiteral("^FAULT close-after 1$")).isNull());
    QVERIFY(!sim.waitForLine(QStringLiteral("^CLOSE 1 fault$")).isNull());

    // A client that is never greeted.
    sim.command(QStringLiteral("no-hello"));
    QVERIFY(!sim.waitForLine(QStringLiteral("^COMMAND no-hello$")).isNull());
    QTcpSocket unwelcome;
    QVERIFY(connectTo(unwelcome, sim.address()));
    QVERIFY(!sim.waitForLine(QStringLiteral("^FAULT no-hello$")).isNull());
    // The FAULT line above shows that the connection was already handled, so 300 ms of silence
    // means no greeting rather than a late one.
    QVERIFY(!unwelcome.waitForReadyRead(300));
}

void TestSimProcess::refusesToStart() {
    const QString exe = SimProcess::program();
    QVERIFY2(QFileInfo(exe).isExecutable(), qPrintable(exe));

    QProcess outside;
    outside.start(exe, {QStringLiteral("--listen"), QStringLiteral("192.0.2.1")});
    // An emulator that wrongly started listening would not exit, so the wait would time out and
    // fail.
    QVERIFY(outside.waitForFinished(5000));
    QVERIFY(outside.exitCode() != 0);
    QVERIFY(outside.readAllStandardError().contains("not a loopback address"));

    QProcess typo;
    typo.start(exe, {QStringLiteral("--optoin"), QStringLiteral("3")});
    QVERIFY(typo.waitForFinished(5000));
    // A misspelled option has its own exit code, 2, where the refused address only has to give
    // something other than 0.
    QCOMPARE(typo.exitCode(), 2);

    SimProcess first(QStringLiteral("127.0.0.236"));
    QVERIFY2(first.start(), qPrintable(first.errorText()));
    SimProcess second(QStringLiteral("127.0.0.236"));
    // The first emulator is still running and holds the address and port, so the second cannot
    // listen. The shorter timeout limits the wait for a start that is expected to fail.
    QVERIFY(!second.start(3000));
    QVERIFY2(second.errorText().contains(QLatin1String("not listening")),
             qPrintable(second.errorText()));

    QProcess help;
    help.start(exe, {QStringLiteral("--help")});
    QVERIFY(help.waitForFinished(5000));
    QCOMPARE(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    // The help has to cover console commands and log lines as well as options, hence restart and
    // LISTEN in the list.
    for (const char* word : {"--listen", "--nak", "--random-faults", "restart", "LISTEN"}) {
        QVERIFY2(text.contains(word), word);
    }
}

QTEST_GUILESS_MAIN(TestSimProcess)
#include "test_sim_process.moc"
