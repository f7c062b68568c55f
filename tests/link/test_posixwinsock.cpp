#include "link/EpollWatch.h"
#include "link/PosixWinsock.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <malloc.h>
#include <memory>
#include <sys/socket.h>
#include <vector>

namespace {
constexpr quint16 Port = 50013;

template <typename T> T take(std::deque<T>& answers) {
    const T answer = answers.front();
    answers.pop_front();
    return answer;
}

// The system's own calls, except where a test has put an answer in front of them.
class ScriptedCalls : public SocketCalls {
public:
    // An errno instead of the call; EINTR comes after the real call, whose attempt goes on.
    std::deque<int> connectErrors;
    // One answer per call: a negative errno to fail with instead of the call, else the
    // most bytes the call may take.
    std::deque<int> sends;
    std::deque<int> recvErrors;
    // Sends the system took only in part, or not at all for now.
    int partialSends = 0;

    int connect(int fd, const sockaddr* to, socklen_t size) override {
        if (connectErrors.empty())
            return SocketCalls::connect(fd, to, size);
        const int error = take(connectErrors);
        if (error == EINTR)
            SocketCalls::connect(fd, to, size);
        errno = error;
        return -1;
    }
    ssize_t send(int fd, const char* data, std::size_t size) override {
        std::size_t allowed = size;
        if (!sends.empty()) {
            const int answer = take(sends);
            if (answer < 0) {
                errno = -answer;
                return -1;
            }
            allowed = std::min(size, std::size_t(answer));
        }
        const ssize_t n = SocketCalls::send(fd, data, allowed);
        if (n < 0 ? errno == EAGAIN : std::size_t(n) < size)
            ++partialSends;
        return n;
    }
    ssize_t recv(int fd, char* data, std::size_t size) override {
        if (!recvErrors.empty()) {
            errno = take(recvErrors);
            return -1;
        }
        return SocketCalls::recv(fd, data, size);
    }
};

// The watches the test row names: the event loop's notifiers, as the program has them,
// or one epoll set shared by the clients alive at once, as the service has it.
SocketWatchFactory watches() {
    QFETCH_GLOBAL(QString, watch);
    if (watch == QLatin1String("notifier"))
        return makeNotifierWatch;
    static std::weak_ptr<EpollHub> current;
    auto hub = current.lock();
    if (!hub) {
        hub = EpollHub::create();
        if (!hub)
            qFatal("the system gives no epoll set");
        current = hub;
    }
    return hub->factory();
}

// A connection from the client under test to a server of the test's own.
struct Connection {
    QTcpServer server;
    QTcpSocket* peer = nullptr;

    bool listen(const char* address) {
        return server.listen(QHostAddress(QString::fromLatin1(address)), Port);
    }
    bool open(Winsock& client) {
        client.connectTo(server.serverAddress().toString(), Port);
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000))
            return false;
        peer = server.nextPendingConnection();
        return QTest::qWaitFor([&] { return client.state() == Winsock::Connected; }, 5000);
    }
    // The peer ends the connection with a reset instead of an orderly close.
    void reset() {
        const linger abortive{1, 0};
        ::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive,
                     sizeof abortive);
        peer->abort();
    }
};
} // namespace

// What the native layer can get wrong that QTcpSocket used to do for it: short and
// interrupted system calls, resets, and handlers that close the socket under a read.
class TestPosixWinsock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() {
        QTest::addColumn<QString>("watch");
        QTest::newRow("notifier") << QStringLiteral("notifier");
        QTest::newRow("epoll") << QStringLiteral("epoll");
    }

    // A reset is a broken link, reported like any other failure; only an orderly close
    // is the module's own close (state 8).
    void resetByPeerIsAnError_data() {
        QTest::addColumn<bool>("sendFirst");
        QTest::newRow("noticed by a read") << false;
        QTest::newRow("noticed by a send") << true;
    }
    void resetByPeerIsAnError() {
        QFETCH(bool, sendFirst);
        PosixWinsock client(SocketCalls::system(), watches());
        Connection link;
        if (!link.listen("127.0.0.168"))
            QSKIP("cannot listen on 127.0.0.168");
        QVERIFY(link.open(client));
        QSignalSpy errors(&client, &Winsock::errorOccurred);
        QSignalSpy arrivals(&client, &Winsock::dataArrival);
        link.reset();
        if (sendFirst) {
            client.sendData("GETSWT100000");
            QCOMPARE(errors.size(),
                     1); // within the send, as any failure the system reports at once
        }
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toInt(), 10054);
        QCOMPARE(errors.at(0).at(1).toString(),
                 QStringLiteral("The connection is reset by remote side"));
        QCOMPARE(client.state(), int(Winsock::Error));
        QTest::qWait(100);
        QCOMPARE(client.state(), int(Winsock::Error));
        QCOMPARE(errors.size(), 1);
        QVERIFY(arrivals.isEmpty());
        client.close();
        QCOMPARE(client.state(), int(Winsock::Closed));
    }

    // More than the system takes at once: the rest follows as the peer reads, in order,
    // and a later send waits behind it.
    void partialWritesArriveWholeAndInOrder() {
        ScriptedCalls calls;
        PosixWinsock client(calls, watches());
        Connection link;
        if (!link.listen("127.0.0.169"))
            QSKIP("cannot listen on 127.0.0.169");
        QVERIFY(link.open(client));
        QByteArray large(16 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char('A' + i % 23);
        QSignalSpy errors(&client, &Winsock::errorOccurred);
        client.sendData(large);
        client.sendData("GETSWT100000");
        if (calls.partialSends == 0)
            QSKIP("the system took 16 MiB at once");
        QCOMPARE(client.state(), int(Winsock::Connected));
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += link.peer->readAll()).size() >= large.size() + 12,
                                 20000);
        QCOMPARE(received.size(), large.size() + 12);
        QVERIFY(received.startsWith(large));
        QVERIFY(received.endsWith("GETSWT100000"));
        QVERIFY(errors.isEmpty());
    }

    // Calls the system interrupts or cannot complete yet change nothing the module or
    // the program sees: each request arrives once and whole, each reply is one arrival.
    void interruptedAndWouldBlockCalls_data() {
        QTest::addColumn<QList<int>>("sends"); // see ScriptedCalls::sends
        QTest::addColumn<QList<int>>("recvErrors");
        QTest::newRow("send interrupted") << QList<int>{-EINTR} << QList<int>{};
        QTest::newRow("send would block") << QList<int>{-EAGAIN} << QList<int>{};
        QTest::newRow("send taken in part, then would block")
            << QList<int>{5, -EAGAIN, 3} << QList<int>{};
        QTest::newRow("read interrupted") << QList<int>{} << QList<int>{EINTR};
        QTest::newRow("nothing to read after all")
            << QList<int>{} << QList<int>{EAGAIN, EWOULDBLOCK};
    }
    void interruptedAndWouldBlockCalls() {
        QFETCH(QList<int>, sends);
        QFETCH(QList<int>, recvErrors);
        ScriptedCalls calls;
        PosixWinsock client(calls, watches());
        Connection link;
        if (!link.listen("127.0.0.171"))
            QSKIP("cannot listen on 127.0.0.171");
        QVERIFY(link.open(client));
        QSignalSpy errors(&client, &Winsock::errorOccurred);
        QSignalSpy arrivals(&client, &Winsock::dataArrival);
        calls.sends.assign(sends.cbegin(), sends.cend());
        calls.recvErrors.assign(recvErrors.cbegin(), recvErrors.cend());

        client.sendData("GETSWT100000");
        client.sendData("GETSWT200000");
        QByteArray requests;
        QTRY_VERIFY((requests += link.peer->readAll()).size() >= 24);
        QCOMPARE(requests, QByteArray("GETSWT100000GETSWT200000"));

        link.peer->write("SWT10300");
        link.peer->flush();
        QTRY_COMPARE(arrivals.size(), 1);
        QCOMPARE(client.getData(), QByteArray("SWT10300"));
        QTest::qWait(50);
        QCOMPARE(arrivals.size(), 1);
        QVERIFY(calls.sends.empty());
        QVERIFY(calls.recvErrors.empty());
        QVERIFY(errors.isEmpty());
        QCOMPARE(client.state(), int(Winsock::Connected));
    }

    void interruptedConnectGoesOn() {
        ScriptedCalls calls;
        calls.connectErrors = {EINTR};
        PosixWinsock client(calls, watches());
        QSignalSpy errors(&client, &Winsock::errorOccurred);
        Connection link;
        if (!link.listen("127.0.0.172"))
            QSKIP("cannot listen on 127.0.0.172");
        QVERIFY(link.open(client));
        QVERIFY(calls.connectErrors.empty());
        QVERIFY(errors.isEmpty());
    }

    // What the system refuses at once is reported within connectTo(), as the program's
    // connect has always seen it: its own lines follow the error's.
    void failureAtOnce_data() {
        QTest::addColumn<int>("systemError");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::newRow("refused") << ECONNREFUSED << 10061 << "Connection is forcefully rejected";
        QTest::newRow("blackhole route") << EINVAL << 10061 << "Connection is forcefully rejected";
        QTest::newRow("no route") << ENETUNREACH << 10051 << "Network is unreachable";
        QTest::newRow("host unreachable") << EHOSTUNREACH << 10051 << "Network is unreachable";
        QTest::newRow("prohibited") << EACCES << 10013 << "Permission denied";
        QTest::newRow("out of buffers") << ENOBUFS << 10055 << "No buffer space is available";
        QTest::newRow("other") << EADDRNOTAVAIL << 10000
                               << QString::fromLocal8Bit(std::strerror(EADDRNOTAVAIL));
    }
    void failureAtOnce() {
        QFETCH(int, systemError);
        QFETCH(int, number);
        QFETCH(QString, description);
        ScriptedCalls calls;
        calls.connectErrors = {systemError};
        PosixWinsock client(calls, watches());
        QSignalSpy errors(&client, &Winsock::errorOccurred);
        client.connectTo(QStringLiteral("127.0.0.173"), Port);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toInt(), number);
        QCOMPARE(errors.at(0).at(1).toString(), description);
        QCOMPARE(client.state(), int(Winsock::Error));
        QTest::qWait(50);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(client.state(), int(Winsock::Error));
    }

    // The last reply and the module's close come in one read; the reply's handler closes
    // the socket, or opens a new connection, and the close that came with the reply
    // must not touch what the handler left.
    void handlerClosesUnderARead_data() {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("closed") << false;
        QTest::newRow("reopened") << true;
    }
    void handlerClosesUnderARead() {
        QFETCH(bool, reopen);
        PosixWinsock client(SocketCalls::system(), watches());
        Connection link;
        if (!link.listen("127.0.0.174"))
            QSKIP("cannot listen on 127.0.0.174");
        QVERIFY(link.open(client));
        qsizetype arrived = 0;
        QObject::connect(&client, &Winsock::dataArrival, &client, [&] {
            arrived += client.getData().size();
            if (reopen)
                client.connectTo(QStringLiteral("127.0.0.174"), Port);
            else
                client.close();
        });
        // Whole reads of the layer's size, whatever it is, and the close behind them.
        const QByteArray reply(64 * 1024, 'R');
        link.peer->write(reply);
        link.peer->flush();
        link.peer->disconnectFromHost();
        QTRY_VERIFY(arrived > 0);
        QCOMPARE(arrived, reply.size()); // one arrival, nothing kept back or split
        if (reopen) {
            QTRY_VERIFY(link.server.hasPendingConnections());
            QTRY_COMPARE(client.state(), int(Winsock::Connected));
        }
        QTest::qWait(100);
        QCOMPARE(client.state(), int(reopen ? Winsock::Connected : Winsock::Closed));
    }

    // A fleet keeps thousands of sockets: each must cost what its state does, not a
    // read area of its own, whatever it has read.
    void socketsShareTheirReadArea() {
        Connection link;
        if (!link.listen("127.0.0.175"))
            QSKIP("cannot listen on 127.0.0.175");
        constexpr int Count = 64;
        const std::size_t before = mallinfo2().uordblks;
        std::vector<std::unique_ptr<PosixWinsock>> clients;
        for (int i = 0; i < Count; ++i)
            clients.push_back(std::make_unique<PosixWinsock>(SocketCalls::system(), watches()));
        const double perSocket = double(mallinfo2().uordblks - before) / Count;
        QVERIFY2(perSocket < 4096, qPrintable(QString::number(perSocket) + " bytes a socket"));

        // Two of them reading at once still get each its own bytes, whole.
        PosixWinsock& first = *clients[0];
        PosixWinsock& second = *clients[1];
        QVERIFY(link.open(first));
        QTcpSocket* firstPeer = link.peer;
        QVERIFY(link.open(second));
        QByteArray gotFirst;
        QByteArray gotSecond;
        QObject::connect(&first, &Winsock::dataArrival, &first,
                         [&] { gotFirst += first.getData(); });
        QObject::connect(&second, &Winsock::dataArrival, &second,
                         [&] { gotSecond += second.getData(); });
        const QByteArray a(40000, 'A');
        const QByteArray b(40000, 'B');
        firstPeer->write(a);
        link.peer->write(b);
        QTRY_COMPARE(gotFirst.size(), a.size());
        QTRY_COMPARE(gotSecond.size(), b.size());
        QCOMPARE(gotFirst, a);
        QCOMPARE(gotSecond, b);
    }
};

QTEST_GUILESS_MAIN(TestPosixWinsock)
#include "test_posixwinsock.moc"
