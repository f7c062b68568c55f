// The Modbus TCP server's connections, from raw sockets on loopback: headers that close
// a connection, truncated requests answered with their function's exception and the
// connection going on, the unit table, the cap per peer address, the idle time-out, a
// full table making room for a new client, and the closes logged once per peer.
// The server runs on its own thread, so the clients here simply block.

#include "PublishSnapshots.h"
#include "publish/modbus/ModbusPublisher.h"
#include "publish/modbus/ModbusServer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <vector>

namespace {

constexpr quint16 Port = 1502;

QByteArray frame(quint8 unit, const QByteArray& pdu, quint16 transaction = 1) {
    QByteArray adu;
    adu.append(char(transaction >> 8)).append(char(transaction & 0xff));
    adu.append('\0').append('\0');
    const auto length = quint16(pdu.size() + 1);
    adu.append(char(length >> 8)).append(char(length & 0xff));
    adu.append(char(unit));
    return adu + pdu;
}

// Register 3 of unit 1: channel 1's device value, 300 in the snapshot served.
const QByteArray readRegister3 = frame(1, QByteArray::fromHex("0400030001"));
const QByteArray register3Answer = QByteArray::fromHex("000100000005010402012c");

// A blocking client from an address of its own.
class Client {
public:
    bool open(const QString& server, const QString& from = {}) {
        if (!from.isEmpty() && !socket_.bind(QHostAddress(from)))
            return false;
        socket_.connectToHost(QHostAddress(server), Port);
        return socket_.waitForConnected(10000);
    }
    // The answer to `request`, as many bytes as `expected` has, or what came before the
    // server closed the connection or 10 s passed.
    QByteArray ask(const QByteArray& request, qsizetype expected) {
        socket_.write(request);
        socket_.waitForBytesWritten(10000);
        return answer(expected);
    }
    QByteArray answer(qsizetype expected) {
        QByteArray got;
        while (got.size() < expected) {
            if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(10000))
                break;
            got += socket_.read(expected - got.size());
        }
        return got;
    }
    // True when the server closes the connection within `ms`.
    bool closedWithin(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            if (socket_.state() == QAbstractSocket::UnconnectedState)
                return true;
            socket_.waitForReadyRead(50);
            socket_.readAll();
        }
        return socket_.state() == QAbstractSocket::UnconnectedState;
    }
    QTcpSocket& socket() { return socket_; }

private:
    QTcpSocket socket_;
};

} // namespace

class TestModbusConnections : public QObject {
    Q_OBJECT

private slots:
    void malformedHeaderCloses_data();
    void malformedHeaderCloses();
    void truncatedRequestGetsItsException_data();
    void truncatedRequestGetsItsException();
    void unitTable_data();
    void unitTable();
    void perPeerCap();
    void idleConnectionsClose();
    void fullTableMakesRoom();
    void closesAreLoggedOncePerPeer();

private:
    std::unique_ptr<publish::ModbusPublisher> serve(const QString& host, int idleSeconds = 60);

    QMutex logMutex_;
    QStringList log_; // from the server's thread
};

std::unique_ptr<publish::ModbusPublisher> TestModbusConnections::serve(const QString& host,
                                                                       int idleSeconds) {
    publish::ModbusSettings settings;
    settings.listen = QStringLiteral("%1:%2").arg(host).arg(Port);
    settings.idleSeconds = idleSeconds;
    auto server = std::make_unique<publish::ModbusPublisher>(
        settings, publish::ModbusClock{}, [this](const QString& line) {
            const QMutexLocker lock(&logMutex_);
            log_ << line;
        });
    if (!server->start()) {
        qWarning() << server->error();
        return {};
    }
    server->take(cycle(0, {300, 118, -100}));
    return server;
}

void TestModbusConnections::malformedHeaderCloses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("length 0") << QByteArray(7, '\0');
    QTest::newRow("length 1, no function") << QByteArray::fromHex("00010000000101");
    QTest::newRow("length 255") << QByteArray::fromHex("000100000100ff04") + QByteArray(254, '\0');
    QTest::newRow("length 65535") << QByteArray::fromHex("00010000ffff01") + QByteArray(4096, 'x');
    QTest::newRow("protocol 1") << QByteArray::fromHex("000100010006010400030001");
    QTest::newRow("protocol ffff") << QByteArray::fromHex("0001ffff0006010400030001");
}

void TestModbusConnections::malformedHeaderCloses() {
    QFETCH(QByteArray, bytes);
    const QString host = QStringLiteral("127.0.9.21");
    const auto server = serve(host);
    QVERIFY(server);
    Client bad;
    QVERIFY(bad.open(host));
    // Closed without an answer, whatever follows the header.
    QCOMPARE(bad.ask(bytes + readRegister3, 1), QByteArray());
    QVERIFY(bad.closedWithin(5000));
    Client good;
    QVERIFY(good.open(host));
    QCOMPARE(good.ask(readRegister3, register3Answer.size()).toHex(), register3Answer.toHex());
}

void TestModbusConnections::truncatedRequestGetsItsException_data() {
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<QByteArray>("answer");
    const QByteArray registersValue = QByteArray::fromHex("00010000000301"
                                                          "8403");
    const QByteArray inputsValue = QByteArray::fromHex("00010000000301"
                                                       "8203");
    QTest::newRow("04 alone") << QByteArray::fromHex("04") << registersValue;
    QTest::newRow("04 without a count") << QByteArray::fromHex("040003") << registersValue;
    QTest::newRow("04 half a count") << QByteArray::fromHex("04000300") << registersValue;
    QTest::newRow("04 a byte too many") << QByteArray::fromHex("040003000100") << registersValue;
    QTest::newRow("02 alone") << QByteArray::fromHex("02") << inputsValue;
    QTest::newRow("02 without a count") << QByteArray::fromHex("020000") << inputsValue;
    // Other functions stay "illegal function", however long.
    QTest::newRow("03 alone") << QByteArray::fromHex("03")
                              << QByteArray::fromHex("00010000000301"
                                                     "8301");
}

void TestModbusConnections::truncatedRequestGetsItsException() {
    QFETCH(QByteArray, pdu);
    QFETCH(QByteArray, answer);
    const QString host = QStringLiteral("127.0.9.22");
    const auto server = serve(host);
    QVERIFY(server);
    Client client;
    QVERIFY(client.open(host));
    QCOMPARE(client.ask(frame(1, pdu), answer.size()).toHex(), answer.toHex());
    // The same connection goes on answering; twice in one write as well.
    QCOMPARE(client.ask(readRegister3, register3Answer.size()).toHex(), register3Answer.toHex());
    QCOMPARE(
        client.ask(frame(1, pdu) + readRegister3, answer.size() + register3Answer.size()).toHex(),
        (answer + register3Answer).toHex());
}

void TestModbusConnections::unitTable_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("the module's") << 1 << register3Answer;
    // "Gateway target device failed to respond": no module has the unit.
    QTest::newRow("another") << 2 << QByteArray::fromHex("00010000000302840b");
    QTest::newRow("0") << 0 << QByteArray::fromHex("00010000000300840b");
    QTest::newRow("255") << 255 << QByteArray::fromHex("000100000003ff840b");
}

void TestModbusConnections::unitTable() {
    QFETCH(int, unit);
    QFETCH(QByteArray, answer);
    const QString host = QStringLiteral("127.0.9.23");
    const auto server = serve(host);
    QVERIFY(server);
    Client client;
    QVERIFY(client.open(host));
    QCOMPARE(
        client.ask(frame(quint8(unit), QByteArray::fromHex("0400030001")), answer.size()).toHex(),
        answer.toHex());
    QCOMPARE(client.ask(readRegister3, register3Answer.size()).toHex(), register3Answer.toHex());
}

void TestModbusConnections::perPeerCap() {
    const QString host = QStringLiteral("127.0.9.24");
    const auto server = serve(host);
    QVERIFY(server);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < publish::ModbusServer::MaxPerPeer; ++i) {
        clients.push_back(std::make_unique<Client>());
        QVERIFY(clients.back()->open(host, QStringLiteral("127.0.9.124")));
        QCOMPARE(clients.back()->ask(readRegister3, register3Answer.size()), register3Answer);
    }
    Client fifth;
    QVERIFY(fifth.open(host, QStringLiteral("127.0.9.124"))); // the kernel accepts it
    QCOMPARE(fifth.ask(readRegister3, 1), QByteArray());
    QVERIFY(fifth.closedWithin(5000));
    // The four keep theirs, and another address is let in.
    for (const auto& c : clients)
        QCOMPARE(c->ask(readRegister3, register3Answer.size()), register3Answer);
    Client other;
    QVERIFY(other.open(host, QStringLiteral("127.0.9.125")));
    QCOMPARE(other.ask(readRegister3, register3Answer.size()), register3Answer);
}

void TestModbusConnections::idleConnectionsClose() {
    const QString host = QStringLiteral("127.0.9.25");
    const auto server = serve(host, 2);
    QVERIFY(server);
    Client silent;
    Client talking;
    QVERIFY(silent.open(host));
    QVERIFY(talking.open(host));
    // A request every half second keeps a connection past the idle time; the silent one
    // is closed after it (the margins are seconds: nothing here is about speed).
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 4000) {
        QCOMPARE(talking.ask(readRegister3, register3Answer.size()), register3Answer);
        QTest::qSleep(500);
    }
    QVERIFY(silent.closedWithin(10000));
    QCOMPARE(talking.socket().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(talking.ask(readRegister3, register3Answer.size()), register3Answer);
}

void TestModbusConnections::fullTableMakesRoom() {
    const QString host = QStringLiteral("127.0.9.26");
    const auto server = serve(host);
    QVERIFY(server);
    // The table filled by silent clients, four from each of eight addresses; the first
    // of them has been silent longest.
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < publish::ModbusServer::MaxClients; ++i) {
        silent.push_back(std::make_unique<Client>());
        QVERIFY(silent.back()->open(host, QStringLiteral("127.0.9.%1").arg(130 + i / 4)));
        QTest::qSleep(5); // an order of silence the server can tell apart
    }
    QTest::qSleep(200); // all taken in
    Client real;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(real.open(host, QStringLiteral("127.0.9.140")));
    QCOMPARE(real.ask(readRegister3, register3Answer.size()), register3Answer);
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    // The oldest went for it; the others are still there.
    QVERIFY(silent.front()->closedWithin(5000));
    for (std::size_t i = 1; i < silent.size(); ++i)
        QCOMPARE(silent[i]->socket().state(), QAbstractSocket::ConnectedState);
}

void TestModbusConnections::closesAreLoggedOncePerPeer() {
    const QString host = QStringLiteral("127.0.9.27");
    const auto server = serve(host);
    QVERIFY(server);
    {
        const QMutexLocker lock(&logMutex_);
        log_.clear();
    }
    for (const char* from : {"127.0.9.150", "127.0.9.150", "127.0.9.150", "127.0.9.151"}) {
        Client bad;
        QVERIFY(bad.open(host, QString::fromLatin1(from)));
        bad.socket().write(QByteArray(7, '\0'));
        QVERIFY(bad.closedWithin(5000));
    }
    const QMutexLocker lock(&logMutex_);
    QCOMPARE(log_, (QStringList{QStringLiteral("Modbus TCP: closed a connection from 127.0.9.150: "
                                               "length too short"),
                                QStringLiteral("Modbus TCP: closed a connection from 127.0.9.151: "
                                               "length too short")}));
}

QTEST_GUILESS_MAIN(TestModbusConnections)
#include "test_modbus_connections.moc"
