#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "link/Link.h"
#include "link/PosixWinsock.h"
#ifdef __linux__
#include "link/EpollWatch.h"
#endif
#include "support/FakeLinkHost.h"
#include "support/FakeSurface.h"
#include "support/QtWinsock.h"
#include "support/StuckListener.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;

namespace {
constexpr quint16 Port = 50013;

#ifdef __linux__
// The service's watches: the clients alive at once share one epoll set.
SocketWatchFactory sharedEpollWatches() {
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
#endif

// A client of the layer the test row names: "posix", the program's, "posix epoll", the
// same watched through an epoll set as the service does, or "qt", the QTcpSocket layer
// it replaced, which every case here holds it to.
std::unique_ptr<Winsock> makeClient(std::chrono::milliseconds connectTimeout = 20000ms) {
    QFETCH_GLOBAL(QString, layer);
    if (layer == QLatin1String("qt")) {
        auto client = std::make_unique<QtWinsock>();
        client->setConnectTimeout(connectTimeout);
        return client;
    }
    std::unique_ptr<PosixWinsock> client;
#ifdef __linux__
    if (layer == QLatin1String("posix epoll"))
        client = std::make_unique<PosixWinsock>(SocketCalls::system(), sharedEpollWatches());
#endif
    if (!client)
        client = std::make_unique<PosixWinsock>();
    client->setConnectTimeout(connectTimeout);
    return client;
}

// Passes everything on to a client of the layer under test and counts the requests the
// link hands it from inside a reply's handler.
class HandlerWinsock : public Winsock {
public:
    explicit HandlerWinsock(std::unique_ptr<Winsock> inner) : inner_(std::move(inner)) {
        QObject::connect(inner_.get(), &Winsock::dataArrival, this, &Winsock::dataArrival);
        QObject::connect(inner_.get(), &Winsock::errorOccurred, this, &Winsock::errorOccurred);
    }
    int state() const override { return inner_->state(); }
    void connectTo(const QString& remoteHost, quint16 remotePort) override {
        inner_->connectTo(remoteHost, remotePort);
    }
    quint16 remotePort() const override { return inner_->remotePort(); }
    void close() override { inner_->close(); }
    QByteArray getData() override { return inner_->getData(); }
    void sendData(const QByteArray& data) override {
        if (insideReply) {
            ++answeredReplies;
            insideReply = false;
        }
        inner_->sendData(data);
    }
    bool insideReply = false;
    int answeredReplies = 0;

private:
    std::unique_ptr<Winsock> inner_;
};
} // namespace

// The socket layers against listeners of their own on loopback, one table for both.
class TestWinsock : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTcpServer> server;
    QTcpSocket* peer = nullptr;

    // Connects the client to a server on `address` and takes the server's side.
    bool connectToServer(Winsock& client, const char* address) {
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
    void initTestCase_data() {
        QTest::addColumn<QString>("layer");
        QTest::newRow("posix") << QStringLiteral("posix");
#ifdef __linux__
        QTest::newRow("posix epoll") << QStringLiteral("posix epoll");
#endif
        QTest::newRow("qt") << QStringLiteral("qt");
    }

    void cleanup() {
        peer = nullptr;
        server.reset();
    }

    void connectsSendsAndReceives() {
        server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress("127.0.0.161"), Port))
            QSKIP("cannot listen on 127.0.0.161");
        const auto owned = makeClient();
        Winsock& client = *owned;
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
        const auto owned = makeClient();
        Winsock& client = *owned;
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
        const auto owned = makeClient();
        Winsock& client = *owned;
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
        StuckListener listener("127.0.0.163", Port);
        if (!listener.listening())
            QSKIP("cannot listen on 127.0.0.163");
        if (!listener.fill())
            QSKIP("the system accepts every attempt; no hanging connection to time out");

        const auto owned = makeClient(500ms);
        Winsock& client = *owned;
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

    // A module that goes away while the attempt hangs refuses the attempt's next try.
    void peerGoneWhileConnecting() {
        auto listener = std::make_unique<StuckListener>("127.0.0.166", Port);
        if (!listener->listening())
            QSKIP("cannot listen on 127.0.0.166");
        if (!listener->fill())
            QSKIP("the system accepts every attempt; no hanging connection");
        const auto owned = makeClient();
        Winsock& client = *owned;
        QSignalSpy errors(&client, &Winsock::errorOccurred);
        client.connectTo("127.0.0.166", Port);
        QTest::qWait(100);
        QCOMPARE(client.state(), int(Winsock::Connecting));
        listener.reset();
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 10000);
        QCOMPARE(errors.at(0).at(0).toInt(), 10061);
        QCOMPARE(client.state(), int(Winsock::Error));
    }

    // Accepted and closed before the client has seen its connection stand: still the
    // module's own close, with nothing before it.
    void peerClosesAtOnce() {
        QTcpServer closer;
        if (!closer.listen(QHostAddress("127.0.0.167"), Port))
            QSKIP("cannot listen on 127.0.0.167");
        QObject::connect(&closer, &QTcpServer::newConnection, &closer, [&] {
            QTcpSocket* s = closer.nextPendingConnection();
            s->disconnectFromHost();
        });
        const auto owned = makeClient();
        Winsock& client = *owned;
        QSignalSpy errors(&client, &Winsock::errorOccurred);
        QSignalSpy arrivals(&client, &Winsock::dataArrival);
        client.connectTo("127.0.0.167", Port);
        QTRY_COMPARE(client.state(), int(Winsock::ClosedByPeer));
        QTest::qWait(100);
        QCOMPARE(client.state(), int(Winsock::ClosedByPeer));
        QVERIFY(errors.isEmpty());
        QVERIFY(arrivals.isEmpty());
    }

    // How the module's address text is read: every form of an IPv4 address connects
    // without a lookup; a host name is looked up first (state 4); a text that is no
    // host name at all is not found, asking no name server.
    void addressTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stateAtOnce");
        QTest::addColumn<int>("error");
        QTest::newRow("blanks around it") << " 127.0.0.165 " << int(Winsock::Connecting) << 0;
        QTest::newRow("hexadecimal part") << "0x7f.0.0.165" << int(Winsock::Connecting) << 0;
        QTest::newRow("two parts") << "127.165" << int(Winsock::Connecting) << 0;
        QTest::newRow("one number") << "2130706597" << int(Winsock::Connecting) << 0;
        QTest::newRow("host name") << "localhost" << int(Winsock::ResolvingHost) << 0;
        QTest::newRow("empty") << "" << int(Winsock::ResolvingHost) << 11001;
        QTest::newRow("with a blank") << "ZAV 1" << int(Winsock::ResolvingHost) << 11001;
        QTest::newRow("with a port") << "127.0.0.165:50013" << int(Winsock::ResolvingHost) << 11001;
    }
    void addressTexts() {
        QFETCH(QString, text);
        QFETCH(int, stateAtOnce);
        QFETCH(int, error);
        // "localhost" is 127.0.0.1, which other tests use: a port of its own there.
        const bool named = text == QLatin1String("localhost");
        QTcpServer listener;
        if (!listener.listen(QHostAddress(named ? "127.0.0.1" : "127.0.0.165"), named ? 0 : Port))
            QSKIP("cannot listen on loopback");
        const auto owned = makeClient();
        Winsock& client = *owned;
        QSignalSpy errors(&client, &Winsock::errorOccurred);
        client.connectTo(text, listener.serverPort());
        QCOMPARE(client.state(), stateAtOnce);
        QCOMPARE(client.remotePort(), listener.serverPort());
        if (error == 0) {
            QTRY_COMPARE(client.state(), int(Winsock::Connected));
            QTRY_VERIFY(listener.hasPendingConnections());
            QVERIFY(errors.isEmpty());
        } else {
            QTRY_COMPARE(errors.size(), 1);
            QCOMPARE(errors.at(0).at(0).toInt(), error);
            QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("Host not found"));
            QCOMPARE(client.state(), int(Winsock::Error));
        }
    }

    // Each reply within a standard cycle is answered by the next request from inside
    // its own handler, against a peer that answers at once. How fast is the bench's
    // figure (script/bench): a busy machine must not fail a test.
    void everyReplyAnsweredFromItsHandler() {
        HandlerWinsock client(makeClient());
        // Connected before the link, so it runs before the link's handler.
        QObject::connect(&client, &Winsock::dataArrival, &client,
                         [&] { client.insideReply = true; });
        ModuleState state;
        MainFormVars form;
        const EventLog log(state);
        FakeSurface surface;
        FakeLinkHost host;
        Link link(state, form, log, client, surface, host);
        // A reply that leads to no request must not pair with the next tick's request.
        QObject::connect(&client, &Winsock::dataArrival, &client,
                         [&] { client.insideReply = false; });

        if (!connectToServer(client, "127.0.0.164"))
            QSKIP("no loopback connection on 127.0.0.164");
        const QMap<QByteArray, QByteArray> answers{{"GETSWT100000", "SWT10300"},
                                                   {"GETSWT200000", "SWT20301"},
                                                   {"GETSWT300000", "SWT30302"},
                                                   {"GETSST100000", "SST1111"},
                                                   {"GETREL100000", "REL1011"}};
        QByteArrayList requests;
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [&] {
            const QByteArray request = peer->readAll();
            requests << request;
            peer->write(answers.value(request, "NAK"));
            peer->flush();
        });

        state.OperationMode = ModuleState::ModeStandard;
        state.LinkEnabled = 1;
        state.CyclePauseLimit = 8;
        form.SetupDone = form.HideDone = 1;
        form.LastSocketState = Winsock::Connected;
        constexpr int Cycles = 100;
        for (int cycle = 0; cycle < Cycles; ++cycle) {
            state.StartSequence = 1;
            link.Tick();
            QTRY_COMPARE(int(state.CyclePauseCounter), 1);
            state.CyclePauseCounter = 0;
        }
        QCOMPARE(client.answeredReplies, Cycles * 4);
        const QByteArrayList cycle{"GETSWT100000", "GETSWT200000", "GETSWT300000", "GETSST100000",
                                   "GETREL100000"};
        QCOMPARE(requests.size(), Cycles * cycle.size());
        for (qsizetype i = 0; i < requests.size(); ++i)
            QCOMPARE(requests.at(i), cycle.at(i % cycle.size()));
    }
};

QTEST_GUILESS_MAIN(TestWinsock)
#include "test_winsock.moc"
