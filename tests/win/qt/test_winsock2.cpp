#include "link/HostLookup.h"
#include "link/PosixWinsock.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
constexpr quint16 Port = 50013;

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
        ::setsockopt(SOCKET(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                     reinterpret_cast<const char*>(&abortive), sizeof abortive);
        peer->abort();
    }
};

// Wine passes its version to programs that ask ntdll for it; Windows has no such entry.
bool underWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

QString dotted(const SocketAddress& address) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address.get());
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}
} // namespace

// What the Winsock2 build of the socket layer does on its own: Windows has no inet_aton,
// signals data, room to write and the peer's close as network events, and resets.
class TestWinsock2 : public QObject {
    Q_OBJECT
private slots:
    // The address forms inet_aton reads, read here without it.
    void numericAddressesAsInetAton_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address"); // empty: no numeric address
        QTest::newRow("four parts") << "192.168.0.7"
                                    << "192.168.0.7";
        QTest::newRow("octal and hex") << "0300.0xa8.00.07"
                                       << "192.168.0.7";
        QTest::newRow("three parts") << "10.1.258"
                                     << "10.1.1.2";
        QTest::newRow("two parts") << "127.16777215"
                                   << "127.255.255.255";
        QTest::newRow("one number") << "4294967295"
                                    << "255.255.255.255";
        QTest::newRow("plus sign") << "+127.0.0.+1"
                                   << "127.0.0.1";
        QTest::newRow("part above 255") << "127.0.0.256"
                                        << "";
        QTest::newRow("last of three above 16 bits") << "10.1.65536"
                                                     << "";
        QTest::newRow("above 32 bits") << "4294967296"
                                       << "";
        QTest::newRow("five parts") << "1.2.3.4.5"
                                    << "";
        QTest::newRow("trailing dot") << "1.2.3."
                                      << "";
        QTest::newRow("empty part") << "1..3.4"
                                    << "";
        QTest::newRow("8 in octal") << "08.0.0.1"
                                    << "";
        QTest::newRow("hex without digits") << "0x.0.0.1"
                                            << "";
        QTest::newRow("letters") << "ZAV1"
                                 << "";
    }
    void numericAddressesAsInetAton() {
        QFETCH(QString, text);
        QFETCH(QString, address);
        const auto found = numericAddress(text, Port);
        QCOMPARE(found.has_value(), !address.isEmpty());
        if (found) {
            QCOMPARE(found->family(), AF_INET);
            QCOMPARE(dotted(*found), address);
            QCOMPARE(ntohs(reinterpret_cast<const sockaddr_in*>(found->get())->sin_port), Port);
        }
    }

    // One arrival is one read of what is there: a reply written in two parts with a
    // pause between them comes as two arrivals, neither joined nor split.
    void replyWrittenInParts() {
        PosixWinsock client;
        Connection link;
        if (!link.listen("127.0.0.181"))
            QSKIP("cannot listen on 127.0.0.181");
        QVERIFY(link.open(client));
        QSignalSpy arrivals(&client, &Winsock::dataArrival);
        QByteArrayList reads;
        QObject::connect(&client, &Winsock::dataArrival, &client,
                         [&] { reads << client.getData(); });
        link.peer->write("SWT1");
        link.peer->flush();
        QTRY_COMPARE(reads.size(), 1);
        link.peer->write("0300");
        link.peer->flush();
        QTRY_COMPARE(reads.size(), 2);
        QTest::qWait(100);
        QCOMPARE(reads, (QByteArrayList{"SWT1", "0300"}));
        QCOMPARE(arrivals.at(0).at(0).toLongLong(), 4);
        QCOMPARE(client.state(), int(Winsock::Connected));
    }

    // A reply larger than one read of the layer arrives whole and in order, and nothing
    // stays behind for a later arrival.
    void largeReplyArrivesWhole() {
        PosixWinsock client;
        Connection link;
        if (!link.listen("127.0.0.182"))
            QSKIP("cannot listen on 127.0.0.182");
        QVERIFY(link.open(client));
        QByteArray large(200 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char('a' + i % 26);
        QByteArray received;
        QObject::connect(&client, &Winsock::dataArrival, &client,
                         [&] { received += client.getData(); });
        link.peer->write(large);
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), large.size(), 10000);
        QCOMPARE(received, large);
        QCOMPARE(client.getData(), QByteArray());
    }

    // More than the system takes at once: the rest goes when Windows says there is room
    // again, in order, and a later send waits behind it.
    void largeSendArrivesWholeAndInOrder() {
        PosixWinsock client;
        Connection link;
        if (!link.listen("127.0.0.183"))
            QSKIP("cannot listen on 127.0.0.183");
        QVERIFY(link.open(client));
        QByteArray large(16 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char('A' + i % 23);
        QSignalSpy errors(&client, &Winsock::errorOccurred);
        client.sendData(large);
        client.sendData("GETSWT100000");
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += link.peer->readAll()).size() >= large.size() + 12,
                                 30000);
        QCOMPARE(received.size(), large.size() + 12);
        QVERIFY(received.startsWith(large));
        QVERIFY(received.endsWith("GETSWT100000"));
        QVERIFY(errors.isEmpty());
        QCOMPARE(client.state(), int(Winsock::Connected));
    }

    // A reset is a broken link (10054), whether a read or a send finds it; only an
    // orderly close is the module's own close (state 8).
    void resetByPeerIsAnError_data() {
        QTest::addColumn<bool>("sendFirst");
        QTest::newRow("noticed by a read") << false;
        QTest::newRow("noticed by a send") << true;
    }
    void resetByPeerIsAnError() {
        QFETCH(bool, sendFirst);
        // Seen here: under wine the client's reads end empty with no error left in the
        // socket after the peer's abortive close, as after an orderly one.
        if (underWine())
            QSKIP("wine shows the peer's reset as an orderly close");
        PosixWinsock client;
        Connection link;
        if (!link.listen("127.0.0.184"))
            QSKIP("cannot listen on 127.0.0.184");
        QVERIFY(link.open(client));
        QSignalSpy errors(&client, &Winsock::errorOccurred);
        QSignalSpy arrivals(&client, &Winsock::dataArrival);
        link.reset();
        if (sendFirst) {
            QTest::qWait(100);
            client.sendData("GETSWT100000");
        }
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toInt(), 10054);
        QCOMPARE(errors.at(0).at(1).toString(),
                 QStringLiteral("The connection is reset by remote side"));
        QCOMPARE(client.state(), int(Winsock::Error));
        QTest::qWait(100);
        QCOMPARE(errors.size(), 1);
        QVERIFY(arrivals.isEmpty());
        client.close();
        QCOMPARE(client.state(), int(Winsock::Closed));
    }
};

QTEST_GUILESS_MAIN(TestWinsock2)
#include "test_winsock2.moc"
