/*
 * Runs QtWinsock over real loopback TCP connections and checks its state numbers, its signals and
 * the bytes it carries. The tests hold the server's side of a connection themselves, in a
 * QTcpServer and the socket it accepted, and let the event loop run until both ends agree.
 * Failures are expected as Winsock error numbers whatever the platform. The last test puts a Link
 * on top of the client and plays the module, answering each request at once. A test whose address
 * cannot be set up is skipped, not failed.
 */
#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "link/Link.h"
#include "link/QtWinsock.h"
#include "support/FakeLinkHost.h"
#include "support/FakeSurface.h"
#include "support/StuckListener.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;

namespace {
constexpr quint16 Port = 50013;

// A client that counts the requests the link hands it from inside a reply's handler.
class HandlerWinsock : public QtWinsock {
public:
    using QtWinsock::QtWinsock;
    // Clearing the flag on the first send means one reply counts for at most one request, even if
    // its handler sends more.
    void sendData(const QByteArray& data) override {
        if (insideReply) {
            ++answeredReplies;
            insideReply = false;
        }
        QtWinsock::sendData(data);
    }
    bool insideReply = false;
    int answeredReplies = 0;
};
} // namespace

// The real client against listeners of its own on loopback.
class TestQtWinsock : public QObject {
    Q_OBJECT
private:
    // Owns the accepted socket too: nextPendingConnection() returns a child of the server, so peer
    // is valid only as long as this server is.
    std::unique_ptr<QTcpServer> server;
    QTcpSocket* peer = nullptr;

    // Connects the client to a server on `address` and takes the server's side.
    bool connectToServer(QtWinsock& client, const char* address) {
        server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress(QString::fromLatin1(address)), Port))
            return false;
        client.connectTo(QString::fromLatin1(address), Port);
        // The wait runs the event loop, which the client and the server both need to make progress
        // in this single thread.
        if (!QTest::qWaitFor([&] { return server->hasPendingConnections(); }, 5000))
            return false;
        peer = server->nextPendingConnection();
        // The server can hold the connection before the client has handled its own side, so both
        // are awaited before a test goes on.
        return QTest::qWaitFor([&] { return client.state() == Winsock::Connected; }, 5000);
    }

private slots:
    void cleanup() {
        // The pointer is dropped first because resetting the server deletes the socket behind it.
        // This slot also runs after a skipped or failed test, so the next one can listen again.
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
        // No event loop has run since connectTo(), so this sees the state set by the call itself:
        // a numeric address goes straight to Connecting.
        QCOMPARE(client.state(), int(Winsock::Connecting));
        QCOMPARE(client.remotePort(), Port);
        QTRY_COMPARE(client.state(), int(Winsock::Connected));
        QTRY_VERIFY(server->hasPendingConnections());
        peer = server->nextPendingConnection();

        peer->write("ZAV1");
        QTRY_COMPARE(arrivals.size(), 1);
        QCOMPARE(arrivals.at(0).at(0).toLongLong(), 4);
        QCOMPARE(client.getData(), QByteArray("ZAV1"));
        // The first getData() took all that had arrived; reading again gives an empty array and
        // not the same bytes.
        QCOMPARE(client.getData(), QByteArray());

        client.sendData("GETSTP100000");
        QTRY_COMPARE(peer->bytesAvailable(), 12);
        QCOMPARE(peer->readAll(), QByteArray("GETSTP100000")); // nothing added

        client.close();
        QCOMPARE(client.state(), int(Winsock::Closed));
        // Closing must reach the other end as well, not only change the client's own state number.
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
        // disconnectFromHost() lets the pending bytes go out before it closes, so the client gets
        // the nine bytes and the close, possibly close together. The data must still be readable
        // once the state is ClosedByPeer.
        peer->disconnectFromHost();
        QTRY_COMPARE(client.state(), int(Winsock::ClosedByPeer));
        QTRY_VERIFY(!arrivals.isEmpty());
        QCOMPARE(client.getData(), QByteArray("BYEBYEBYE"));
        // Keeps the event loop running so that a late error or a fall back to Closed would show in
        // the checks below.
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
        // Time for a second error or a state change to turn up: the error must be reported once
        // and stay until close().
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

        QtWinsock client;
        // The check after 200 ms falls well inside this limit and must still find the attempt
        // pending; the later wait allows up to 5000 ms for a slow machine.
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

    // Each reply within a standard cycle is answered by the next request from inside
    // its own handler, against a peer that answers at once. How fast is the bench's
    // figure (script/bench): a busy machine must not fail a test.
    void everyReplyAnsweredFromItsHandler() {
        HandlerWinsock client;
        // Connected before the link, so it runs before the link's handler.
        QObject::connect(&client, &Winsock::dataArrival, &client,
                         [&] { client.insideReply = true; });
        ModuleState state;
        MainFormVars form;
        const EventLog log(state);
        FakeSurface surface;
        FakeLinkHost host;
        // Direct connections run in the order they were made, so the link's own handler sits
        // between the one above, which sets the flag, and the one below, which clears it.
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
        // Each readAll() is taken as one whole request. That holds because the link waits for a
        // reply before it sends the next one; two requests run together would match no entry and
        // get "NAK".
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
        // Matches the state the client already has after connectToServer(), so the ticks start
        // from a standing connection.
        form.LastSocketState = Winsock::Connected;
        constexpr int Cycles = 100;
        for (int cycle = 0; cycle < Cycles; ++cycle) {
            state.StartSequence = 1;
            link.Tick();
            // The counter reaching 1 marks the end of the cycle. It is put back to 0 below, or the
            // next round's wait would succeed at once, before its replies were in.
            QTRY_COMPARE(int(state.CyclePauseCounter), 1);
            state.CyclePauseCounter = 0;
        }
        // Of the five requests in a cycle the first comes from Tick(), outside any reply, and the
        // last reply leads to none. That leaves four per cycle, 400 in all.
        QCOMPARE(client.answeredReplies, Cycles * 4);
        const QByteArrayList cycle{"GETSWT100000", "GETSWT200000", "GETSWT300000", "GETSST100000",
                                   "GETREL100000"};
        QCOMPARE(requests.size(), Cycles * cycle.size());
        // The order must repeat without gaps or extras: request 7, for example, is entry 7 % 5 =
        // 2, "GETSWT300000".
        for (qsizetype i = 0; i < requests.size(); ++i)
            QCOMPARE(requests.at(i), cycle.at(i % cycle.size()));
    }
};

QTEST_GUILESS_MAIN(TestQtWinsock)
#include "test_qtwinsock.moc"
