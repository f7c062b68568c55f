#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "link/Link.h"
#include "link/QtWinsock.h"
#include "support/FakeLinkHost.h"
#include "support/FakeSurface.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {
constexpr quint16 Port = 50013;

// A listener that never accepts, with a backlog of 0: once its queue is full the
// system drops further connection attempts, which then hang.
class StuckListener {
public:
    explicit StuckListener(const char* address) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(Port);
        ::inet_pton(AF_INET, address, &where.sin_addr);
        listening_ = fd_ >= 0 &&
                     ::bind(fd_, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 &&
                     ::listen(fd_, 0) == 0;
    }
    ~StuckListener() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    StuckListener(const StuckListener&) = delete;
    StuckListener& operator=(const StuckListener&) = delete;
    bool listening() const { return listening_; }

private:
    int fd_ = -1;
    bool listening_ = false;
};

// A client that records when each reply arrived and when the link handed the next
// request to the socket from inside the reply's handler.
class TimedWinsock : public QtWinsock {
public:
    using QtWinsock::QtWinsock;
    void sendData(const QByteArray& data) override {
        if (arrivedAt >= 0) {
            handlingNs.push_back(clock.nsecsElapsed() - arrivedAt);
            arrivedAt = -1;
        }
        QtWinsock::sendData(data);
    }
    QElapsedTimer clock;
    qint64 arrivedAt = -1;
    std::vector<qint64> handlingNs;
};

double percentileUs(std::vector<qint64> ns, double fraction) {
    std::sort(ns.begin(), ns.end());
    return double(ns[std::size_t(fraction * double(ns.size() - 1))]) / 1000.0;
}
} // namespace

// The real client against listeners of its own on loopback.
class TestQtWinsock : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTcpServer> server;
    QTcpSocket* peer = nullptr;

    // Connects the client to a server on `address` and takes the server's side.
    bool connectToServer(QtWinsock& client, const char* address) {
        server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress(QString::fromLatin1(address)), Port))
            return false;
        client.connectTo(QString::fromLatin1(address), Port);
        if (!QTest::qWaitFor([&] { return server->hasPendingConnections(); }, 5000))
            return false;
        peer = server->nextPendingConnection();
        return QTest::qWaitFor([&] { return client.state() == Winsock::Connected; }, 5000);
    }

private slots:
    void cleanup() {
        peer = nullptr;
        server.reset();
    }

    void connectsSendsAndReceives() {
        server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress("127.0.0.161"), Port))
            QSKIP("cannot listen on 127.0.0.161");
        QtWinsock client;
        QSignalSpy errors(&client, &Winsock::errorOccurred);
        QSignalSpy arrivals(&client, &Winsock::dataArrival);
        QCOMPARE(client.state(), int(Winsock::Closed));
        client.connectTo("127.0.0.161", Port);
        QCOMPARE(client.state(), int(Winsock::Connecting));
        QCOMPARE(client.remotePort(), Port);
        QTRY_COMPARE(client.state(), int(Winsock::Connected));
        QTRY_VERIFY(server->hasPendingConnections());
        peer = server->nextPendingConnection();

        peer->write("ZAV1");
        QTRY_COMPARE(arrivals.size(), 1);
        QCOMPARE(arrivals.at(0).at(0).toLongLong(), 4);
        QCOMPARE(client.getData(), QByteArray("ZAV1"));
        QCOMPARE(client.getData(), QByteArray());

        client.sendData("GETSTP100000");
        QTRY_COMPARE(peer->bytesAvailable(), 12);
        QCOMPARE(peer->readAll(), QByteArray("GETSTP100000")); // nothing added

        client.close();
        QCOMPARE(client.state(), int(Winsock::Closed));
        QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(errors.isEmpty());
    }

    // The module's own close is state 8, held until the program closes, never an error.
    void closeByPeerIsHeld() {
        QtWinsock client;
        if (!connectToServer(client, "127.0.0.161"))
            QSKIP("no loopback connection on 127.0.0.161");
        QSignalSpy errors(&client, &Winsock::errorOccurred);
        QSignalSpy arrivals(&client, &Winsock::dataArrival);
        peer->write("BYEBYEBYE");
        peer->disconnectFromHost();
        QTRY_COMPARE(client.state(), int(Winsock::ClosedByPeer));
        QTRY_VERIFY(!arrivals.isEmpty());
        QCOMPARE(client.getData(), QByteArray("BYEBYEBYE"));
        QTest::qWait(100);
        QCOMPARE(client.state(), int(Winsock::ClosedByPeer));
        QVERIFY(errors.isEmpty());
        client.close();
        QCOMPARE(client.state(), int(Winsock::Closed));
    }

    void refusedIsAnErrorHeld() {
        QtWinsock client;
        QSignalSpy errors(&client, &Winsock::errorOccurred);
        client.connectTo("127.0.0.162", Port); // nothing listens there
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toInt(), 10061);
        QCOMPARE(errors.at(0).at(1).toString(),
                 QStringLiteral("Connection is forcefully rejected"));
        QCOMPARE(client.state(), int(Winsock::Error));
        QTest::qWait(100);
        QCOMPARE(client.state(), int(Winsock::Error));
        QCOMPARE(errors.size(), 1);
        client.close();
        QCOMPARE(client.state(), int(Winsock::Closed));
    }

    void connectTimesOut() {
        StuckListener listener("127.0.0.163");
        if (!listener.listening())
            QSKIP("cannot listen on 127.0.0.163");
        // Fill the listener's queue until an attempt hangs.
        std::vector<std::unique_ptr<QTcpSocket>> fillers;
        bool hanging = false;
        for (int i = 0; i < 8 && !hanging; ++i) {
            fillers.push_back(std::make_unique<QTcpSocket>());
            fillers.back()->connectToHost("127.0.0.163", Port);
            hanging = !fillers.back()->waitForConnected(300);
        }
        if (!hanging)
            QSKIP("the system accepts every attempt; no hanging connection to time out");

        QtWinsock client;
        client.setConnectTimeout(500ms);
        QSignalSpy errors(&client, &Winsock::errorOccurred);
        client.connectTo("127.0.0.163", Port);
        QTest::qWait(200);
        QCOMPARE(client.state(), int(Winsock::Connecting));
        QVERIFY(errors.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 5000);
        QCOMPARE(errors.at(0).at(0).toInt(), 10060);
        QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("Connection timed out"));
        QCOMPARE(client.state(), int(Winsock::Error));
        client.close();
        QCOMPARE(client.state(), int(Winsock::Closed));
    }

    // The time from a reply's arrival to the next request handed to the socket, over
    // standard cycles against a peer that answers at once.
    void replyToRequestLatency() {
        TimedWinsock client;
        // Connected before the link, so it runs before the link's handler.
        QObject::connect(&client, &Winsock::dataArrival, &client,
                         [&] { client.arrivedAt = client.clock.nsecsElapsed(); });
        ModuleState state;
        MainFormVars form;
        const EventLog log(state);
        FakeSurface surface;
        FakeLinkHost host;
        Link link(state, form, log, client, surface, host);
        // A reply that leads to no request must not pair with the next tick's request.
        QObject::connect(&client, &Winsock::dataArrival, &client, [&] { client.arrivedAt = -1; });

        if (!connectToServer(client, "127.0.0.164"))
            QSKIP("no loopback connection on 127.0.0.164");
        const QMap<QByteArray, QByteArray> answers{{"GETSWT100000", "SWT10300"},
                                                   {"GETSWT200000", "SWT20301"},
                                                   {"GETSWT300000", "SWT30302"},
                                                   {"GETSST100000", "SST1111"},
                                                   {"GETREL100000", "REL1011"}};
        QElapsedTimer peerClock;
        peerClock.start();
        qint64 repliedAt = -1;
        std::vector<qint64> roundTripNs;
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [&] {
            const QByteArray request = peer->readAll();
            if (repliedAt >= 0)
                roundTripNs.push_back(peerClock.nsecsElapsed() - repliedAt);
            repliedAt = peerClock.nsecsElapsed();
            peer->write(answers.value(request, "NAK"));
            peer->flush();
        });

        state.OperationMode = ModuleState::ModeStandard;
        state.LinkEnabled = 1;
        state.CyclePauseLimit = 8;
        form.SetupDone = form.HideDone = 1;
        form.LastSocketState = Winsock::Connected;
        client.clock.start();
        constexpr int Cycles = 100;
        for (int cycle = 0; cycle < Cycles; ++cycle) {
            repliedAt = -1; // the tick's request ends no round trip
            state.StartSequence = 1;
            link.Tick();
            QTRY_COMPARE(int(state.CyclePauseCounter), 1);
            state.CyclePauseCounter = 0;
        }
        QCOMPARE(client.handlingNs.size(), std::size_t(Cycles * 4));

        const double median = percentileUs(client.handlingNs, 0.5);
        qInfo("reply arrival to next request handed to the socket, %zu replies: median %.1f us, "
              "99th percentile %.1f us, max %.1f us",
              client.handlingNs.size(), median, percentileUs(client.handlingNs, 0.99),
              percentileUs(client.handlingNs, 1.0));
        qInfo("peer's reply written to the next request received, over loopback: median %.1f us, "
              "99th percentile %.1f us",
              percentileUs(roundTripNs, 0.5), percentileUs(roundTripNs, 0.99));
        QVERIFY2(median < 1000.0, "replies must be answered well within 1 ms");
    }
};

QTEST_GUILESS_MAIN(TestQtWinsock)
#include "test_qtwinsock.moc"
