// The Modbus TCP server on loopback, read by Qt's Modbus client and by raw frames: the
// register map for snapshots of every kind, refused functions and addresses, the unit
// id, the allow list, stray bytes and a port taken. The connections' limits and the
// frames it refuses are test_modbus_connections'.

#include "PublishSnapshots.h"
#include "publish/modbus/ModbusImage.h"
#include "publish/modbus/ModbusPublisher.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QModbusReply>
#include <QModbusTcpClient>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <atomic>
#include <cmath>
#include <memory>

using Registers = QList<int>; // as signed 16-bit values
using Bits = QList<int>;

namespace {

const QString Host = QStringLiteral("127.0.0.205");
// Above 1023, so no special rights are needed to listen, unlike on the standard Modbus port 502.
constexpr quint16 Port = 1502;
// 0x8000 as a signed 16-bit value, the lowest a register can hold.
constexpr int Missing = -32768;

// Rounds to the nearest tenth instead of cutting off: 69.68 degrees become 697, not 696.
int tenths(qint16 deviceValue) {
    return int(std::lround(celsius(deviceValue) * 10.0));
}

// Builds a whole Modbus TCP frame by hand, for requests that Qt's client would not send or whose
// raw answer is checked.
QByteArray frame(quint8 unit, const QByteArray& pdu, quint16 transaction = 1) {
    QByteArray adu;
    // Modbus sends the high byte first, so transaction 0x1234 goes out as 12 34.
    adu.append(char(transaction >> 8)).append(char(transaction & 0xff));
    adu.append('\0').append('\0'); // protocol: Modbus
    // The length counts the unit byte as well as the PDU: the five bytes 0400000001 give 6, in a
    // frame of 12 bytes.
    const auto length = quint16(pdu.size() + 1);
    adu.append(char(length >> 8)).append(char(length & 0xff));
    adu.append(char(unit));
    return adu + pdu;
}

const QByteArray readFirstRegister = QByteArray::fromHex("0400000001");

} // namespace

// One server and one client are kept in members and shared by the tests. registerMap() replaces
// the server and reconnects the client for each row; tests that need other settings set up a
// publisher of their own.
class TestModbusServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void registerMap_data();
    void registerMap();
    void heartbeatWraps();
    void refused_data();
    void refused();
    void unitId();
    void allowList();
    void strayBytesLeaveItRunning();
    void addressInUse();

private:
    bool startServer();
    // Gives the reply to the test object, so callers must not delete it. It may be null, and after
    // a time-out it may still be unfinished.
    QModbusReply* send(QModbusTcpClient& client, const QModbusRequest& request, int unit = 1);
    QList<quint16> read(QModbusDataUnit::RegisterType table, int count);

    // Read on the server's thread.
    std::atomic<int> readAfter_ = 0;
    // Declared after readAfter_, so it is destroyed first. Its clock callback reads readAfter_
    // through this object and must not outlive it.
    std::unique_ptr<publish::ModbusPublisher> server_;
    QModbusTcpClient client_;
};

bool TestModbusServer::startServer() {
    // The old server has to let go of the address before a new one can listen on the same port.
    // Creating the new one first would make start() fail.
    server_.reset();
    publish::ModbusSettings settings;
    settings.listen = QStringLiteral("%1:%2").arg(Host).arg(Port);
    // The clock gives the time readAfter_ seconds after the first cycle, so the tests set the age
    // of the data without waiting for it.
    server_ = std::make_unique<publish::ModbusPublisher>(settings,
                                                         [this] { return cycleTime(readAfter_); });
    if (!server_->start())
        qWarning() << server_->error();
    return server_->isRunning();
}

void TestModbusServer::initTestCase() {
    QVERIFY(startServer());

    client_.setConnectionParameter(QModbusDevice::NetworkAddressParameter, Host);
    client_.setConnectionParameter(QModbusDevice::NetworkPortParameter, Port);
    client_.setTimeout(1000);
    // One attempt per request, so an answer that fails to come shows up as an error instead of
    // being hidden by a second try.
    client_.setNumberOfRetries(0);
    QVERIFY(client_.connectDevice());
    // connectDevice() only starts connecting. The macro runs the event loop until the state
    // changes or its time is up.
    QTRY_COMPARE(client_.state(), QModbusDevice::ConnectedState);
}

void TestModbusServer::cleanup() {
    // Qt's server deletes a closed client later, from the event loop: let it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestModbusServer::cleanupTestCase() {
    // The client goes first, so it does not see its server vanish under an open connection.
    client_.disconnectDevice();
    server_.reset();
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Sends any function code with any data and waits up to 5 s with the event loop running, which
// Qt's client needs to receive the answer.
QModbusReply* TestModbusServer::send(QModbusTcpClient& client, const QModbusRequest& request,
                                     int unit) {
    QModbusReply* reply = client.sendRawRequest(request, unit);
    if (reply != nullptr) {
        // The parent deletes the reply when the test object goes, so several replies can be held
        // at once, as unitId() does.
        reply->setParent(this);
        (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000);
    }
    return reply;
}

// Reads from address 0 of unit 1. No reply, a time-out and an error all give an empty list, which
// the callers catch by comparing size or content.
QList<quint16> TestModbusServer::read(QModbusDataUnit::RegisterType table, int count) {
    std::unique_ptr<QModbusReply> reply(client_.sendReadRequest({table, 0, quint16(count)}, 1));
    if (!reply || !QTest::qWaitFor([&] { return reply->isFinished(); }, 5000) ||
        reply->error() != QModbusDevice::NoError)
        return {};
    return reply->result().values();
}

void TestModbusServer::registerMap_data() {
    QTest::addColumn<Snapshots>("snapshots");
    QTest::addColumn<int>("readAfter"); // seconds after the first cycle's time
    // By address: 0-2 temperatures in tenths, 3-5 device values, 6-8 sensor states, 9 sensor
    // option, 10-11 warning and alarm thresholds, 12 relays, 13 reachable, 14 age in seconds, 15
    // heartbeat.
    QTest::addColumn<Registers>("registers");
    // By address: 0 warning relay, 1 alarm relay, 2 reachable, 3-5 sensor fault and 6-8 PTC on,
    // for channels 1 to 3.
    QTest::addColumn<Bits>("bits");

    // Warning on and alarm off give 0b01 in register 12, where the warning is the low bit. States
    // 1, 2, 3 give the fault bits 0, 1, 1.
    const Snapshot pt100 = cycle(0, {300, 118, -100}, {1, 2, 3}, true, false);
    QTest::newRow("PT100 on channels 1-3")
        << Snapshots{pt100} << 5
        << Registers{tenths(300), tenths(118), tenths(-100), 300,         118,  -100, 1, 2,
                     3,           0,           tenths(400),  tenths(500), 0b01, 1,    5, 1}
        << Bits{1, 0, 1, 0, 1, 1, 0, 0, 0};
    // Option 1 has two channels. The third reads as missing with state 0 and no fault bit,
    // although the snapshot gives it -100 and state 2.
    QTest::newRow("PT100 on channels 1-2")
        << Snapshots{cycle(1, {300, 118, -100}, {1, 1, 2}, false, true)} << 0
        << Registers{tenths(300), tenths(118), Missing,     300,         118,  Missing, 1, 1,
                     0,           1,           tenths(400), tenths(500), 0b10, 1,       0, 1}
        << Bits{0, 1, 1, 0, 0, 0, 0, 0, 0};
    // PTC options have no temperatures and no thresholds, so those registers are missing. Code 500
    // is neither on nor off, and its bit reads 0 because a single bit has no way to say unknown;
    // the raw 500 is in register 5.
    QTest::newRow("PTC on channels 1-3")
        << Snapshots{cycle(3, {800, 300, 500}, {1, 1, 2}, true, true)} << 1
        << Registers{Missing, Missing, Missing, 800,     300,  500, 1, 1,
                     2,       3,       Missing, Missing, 0b11, 1,   1, 1}
        << Bits{1, 1, 1, 0, 0, 1, 1, 0, 0};
    QTest::newRow("PTC on channels 1-2")
        << Snapshots{cycle(4, {800, 800, 800}, {3, 1, 3})} << 1
        << Registers{Missing, Missing, Missing, 800,     800, Missing, 3, 1,
                     0,       4,       Missing, Missing, 0,   1,       1, 1}
        << Bits{0, 0, 1, 1, 0, 0, 1, 1, 0};
    // Beyond the 16-bit range of tenths; -32768 stays the mark of a missing value.
    QTest::newRow("temperatures out of range")
        << Snapshots{cycle(2, {32767, -32768, 0})} << 0
        << Registers{32767, Missing, Missing,     32767,       Missing, Missing, 1, 0,
                     0,     2,       tenths(400), tenths(500), 0,       1,       0, 1}
        << Bits{0, 0, 1, 0, 0, 0, 0, 0, 0};
    // The same snapshot three times still moves the heartbeat to 3: it counts cycles taken, not
    // changes of value.
    QTest::newRow("three cycles")
        << Snapshots{pt100, pt100, pt100} << 2
        << Registers{tenths(300), tenths(118), tenths(-100), 300,         118,  -100, 1, 2,
                     3,           0,           tenths(400),  tenths(500), 0b01, 1,    2, 3}
        << Bits{1, 0, 1, 0, 1, 1, 0, 0, 0};

    // Unreachable: no values, and the age goes on from the last cycle.
    const Registers lostRegisters{Missing, Missing, Missing, Missing, Missing, Missing, 0,  0,
                                  0,       Missing, Missing, Missing, 0,       0,       70, 1};
    const Bits none{0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The clock stands 70 s after the only cycle, so the age is 70. The link event neither
    // restarts the age nor moves the heartbeat, which stays 1.
    QTest::newRow("lost") << Snapshots{pt100, linkEvent(Snapshot::Link::Lost)} << 70
                          << lostRegisters << none;
    QTest::newRow("paused") << Snapshots{pt100, linkEvent(Snapshot::Link::Paused)} << 70
                            << lostRegisters << none;
    // Before the first cycle the age has its highest value, not 0, so a reader does not take the
    // empty map for fresh data. The heartbeat of 0 shows that no cycle has come in yet.
    QTest::newRow("nothing yet") << Snapshots{} << 0
                                 << Registers{Missing, Missing, Missing, Missing, Missing, Missing,
                                              0,       0,       0,       Missing, Missing, Missing,
                                              0,       0,       65535,   0}
                                 << none;
    // 100000 s do not fit in 16 bits. Cut down to them they would read 34464, an age that looks
    // real; the register stays at 65535 instead.
    QTest::newRow("age saturates")
        << Snapshots{pt100, linkEvent(Snapshot::Link::Lost)} << 100000
        << Registers{Missing, Missing, Missing, Missing, Missing, Missing, 0,     0,
                     0,       Missing, Missing, Missing, 0,       0,       65535, 1}
        << none;
    // A clock 30 s behind the sample gives age 0. Stored as it is, -30 would read as 65506.
    QTest::newRow("clock behind the sample")
        << Snapshots{pt100} << -30
        << Registers{tenths(300), tenths(118), tenths(-100), 300,         118,  -100, 1, 2,
                     3,           0,           tenths(400),  tenths(500), 0b01, 1,    0, 1}
        << Bits{1, 0, 1, 0, 1, 1, 0, 0, 0};
}

void TestModbusServer::registerMap() {
    QFETCH(Snapshots, snapshots);
    QFETCH(int, readAfter);
    QFETCH(Registers, registers);
    QFETCH(Bits, bits);

    // A fresh server for each row: the heartbeat counts from its start.
    client_.disconnectDevice();
    // The client is disconnected first and connected again afterwards, since its old connection
    // belongs to the server being replaced.
    QVERIFY(startServer());
    QVERIFY(client_.connectDevice());
    QTRY_COMPARE(client_.state(), QModbusDevice::ConnectedState);
    for (const Snapshot& s : snapshots)
        server_->take(s);
    // Set before the read, because the server asks the clock for the age. The variable is atomic
    // as the server reads it on its own thread.
    readAfter_ = readAfter;

    Registers got;
    for (const quint16 value : read(QModbusDataUnit::InputRegisters, 16)) {
        // Values are signed, the age and the heartbeat are not.
        const bool isSigned = got.size() < 6 || (got.size() >= 9 && got.size() <= 11);
        // The size of the list so far is the address of the register being added. Addresses 0-5
        // and 9-11 can hold -32768 and are read as signed. An age of 65535 would turn into -1 if
        // it were too.
        got.append(isSigned ? int(qint16(value)) : int(value));
    }
    QCOMPARE(got, registers);
    Bits gotBits;
    for (const quint16 value : read(QModbusDataUnit::DiscreteInputs, 9))
        gotBits.append(value);
    // Qt's client hands back the bits of whole bytes; the padding reads 0.
    QCOMPARE(gotBits.size(), 16);
    // Nine inputs take two bytes, so seven bits are left over at the end.
    QCOMPARE(gotBits.mid(9), Bits(7, 0));
    QCOMPARE(gotBits.first(9), bits);
}

// Works on the register image directly, without a server or a connection, so that 65537 cycles
// take little time.
void TestModbusServer::heartbeatWraps() {
    publish::ModbusImage image;
    const Snapshot s = cycle(0, {300, 118, -100});
    // One more than a full round of 16 bits: the 65536th cycle brings the counter back to 0 and
    // the last one to 1.
    for (int i = 0; i < 65537; ++i)
        image.take(s);
    QCOMPARE(image.inputRegister(15, cycleTime()), quint16(1));
    // A link event is no cycle, so the heartbeat has to stand still.
    image.take(linkEvent(Snapshot::Link::Lost));
    QCOMPARE(image.inputRegister(15, cycleTime()), quint16(1));
}

// The data column holds what follows the function code, mostly a two-byte address and then a
// two-byte count or value.
void TestModbusServer::refused_data() {
    QTest::addColumn<int>("function");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("exception");
    const int illegalFunction = QModbusPdu::IllegalFunction;
    const int illegalAddress = QModbusPdu::IllegalDataAddress;
    const int illegalValue = QModbusPdu::IllegalDataValue;

    // No coils and no holding registers: neither read nor written.
    QTest::newRow("read coils") << 0x01 << QByteArray::fromHex("00000001") << illegalFunction;
    QTest::newRow("read holding registers")
        << 0x03 << QByteArray::fromHex("00000001") << illegalFunction;
    QTest::newRow("write coil") << 0x05 << QByteArray::fromHex("0000ff00") << illegalFunction;
    QTest::newRow("write register") << 0x06 << QByteArray::fromHex("00000001") << illegalFunction;
    QTest::newRow("write coils") << 0x0f << QByteArray::fromHex("000000010101") << illegalFunction;
    QTest::newRow("write registers")
        << 0x10 << QByteArray::fromHex("0000000102abcd") << illegalFunction;
    QTest::newRow("mask write register")
        << 0x16 << QByteArray::fromHex("0000ffff0000") << illegalFunction;
    QTest::newRow("read/write registers")
        << 0x17 << QByteArray::fromHex("000000010000000102abcd") << illegalFunction;
    QTest::newRow("diagnostics") << 0x08 << QByteArray::fromHex("00000000") << illegalFunction;
    QTest::newRow("user-defined function")
        << 0x41 << QByteArray::fromHex("0102") << illegalFunction;

    // Out of the map, or more than a response can carry.
    QTest::newRow("register past the end")
        << 0x04 << QByteArray::fromHex("00100001") << illegalAddress;
    // Starts at the last register, 15, and asks for two. Register 15 exists, but the request is
    // refused as a whole instead of being answered in part.
    QTest::newRow("registers across the end")
        << 0x04 << QByteArray::fromHex("000f0002") << illegalAddress;
    QTest::newRow("far register") << 0x04 << QByteArray::fromHex("ff000001") << illegalAddress;
    // The nine inputs end at address 8, so 9 is the first one outside.
    QTest::newRow("input past the end")
        << 0x02 << QByteArray::fromHex("00090001") << illegalAddress;
    // Ten inputs from address 0, one more than there are.
    QTest::newRow("inputs across the end")
        << 0x02 << QByteArray::fromHex("0000000a") << illegalAddress;
    // The address is valid and only the count is wrong, so the answer is an illegal value and not
    // an illegal address.
    QTest::newRow("no registers") << 0x04 << QByteArray::fromHex("00000000") << illegalValue;
    // 0x7e is 126, one more than the 125 registers a response can hold. The range would also run
    // past the end of the map, so this row fixes the order: the count is checked before the
    // address.
    QTest::newRow("too many registers") << 0x04 << QByteArray::fromHex("0000007e") << illegalValue;
}

void TestModbusServer::refused() {
    QFETCH(int, function);
    QFETCH(QByteArray, data);
    QFETCH(int, exception);
    // Puts a known value into register 3 for the read at the end, whichever test ran before.
    server_->take(cycle(0, {300, 118, -100}));
    QModbusReply* reply = send(client_, QModbusRequest(QModbusPdu::FunctionCode(function), data));
    QVERIFY(reply != nullptr);
    // A protocol error means that the server answered with an exception. A time-out or a closed
    // connection would give another error.
    QCOMPARE(reply->error(), QModbusDevice::ProtocolError);
    // The exception code is the one byte of the answer; Qt's client keeps the function
    // code of an exception sign-extended, so its own accessors are not asked.
    QCOMPARE(reply->rawResult().data(), QByteArray(1, char(exception)));
    // Nothing was written and the server goes on answering.
    const QList<quint16> values = read(QModbusDataUnit::InputRegisters, 16);
    // The size comes first: a failed read gives an empty list, and at(3) must not be called on
    // that.
    QCOMPARE(values.size(), 16);
    QCOMPARE(values.at(3), quint16(300));
}

// Runs a second server with unit 7 next to the shared one and checks that the unit id alone
// decides whether a request is answered.
void TestModbusServer::unitId() {
    publish::ModbusSettings settings;
    settings.listen = QStringLiteral("127.0.0.206:%1").arg(Port);
    settings.unit = 7;
    publish::ModbusPublisher seventh(settings);
    QVERIFY2(seventh.start(), qPrintable(seventh.error()));
    seventh.take(cycle(0, {300, 118, -100}));

    QModbusTcpClient client;
    client.setConnectionParameter(QModbusDevice::NetworkAddressParameter, "127.0.0.206");
    client.setConnectionParameter(QModbusDevice::NetworkPortParameter, Port);
    client.setTimeout(500);
    client.setNumberOfRetries(0);
    QVERIFY(client.connectDevice());
    QTRY_COMPARE(client.state(), QModbusDevice::ConnectedState);

    // The function code is passed separately, so the data is just the start address 3 and the
    // count 1.
    const QModbusRequest request(QModbusPdu::ReadInputRegisters, QByteArray::fromHex("00030001"));
    QModbusReply* own = send(client, request, 7);
    QCOMPARE(own->error(), QModbusDevice::NoError);
    // Two bytes of data, then 0x012c, which is 300, channel 1's device value.
    QCOMPARE(own->rawResult().data(), QByteArray::fromHex("02012c"));
    // A unit no module has: "gateway target failed to respond", and the connection goes on.
    QModbusReply* other = send(client, request, 1);
    QCOMPARE(other->error(), QModbusDevice::ProtocolError);
    QCOMPARE(other->rawResult().data(), QByteArray(1, '\x0b'));
    // Asked again on the same connection, to show that the refused unit did not close it.
    QCOMPARE(send(client, request, 7)->rawResult().data(), QByteArray::fromHex("02012c"));
}

void TestModbusServer::allowList() {
    publish::ModbusSettings settings;
    settings.listen = QStringLiteral("127.0.0.207:%1").arg(Port);
    // Just this one address may ask; the test then connects from it and from 127.0.0.2.
    settings.allow = QStringList{"127.0.0.3"};
    publish::ModbusPublisher guarded(settings);
    QVERIFY2(guarded.start(), qPrintable(guarded.error()));
    guarded.take(cycle(0, {300, 118, -100}));

    // Waits with the event loop running, as the test's Qt client needs.
    auto exchange = [](const char* from) {
        // Binding before connecting sets the address the server sees as the peer. Each failure on
        // the way returns a text of its own, so it cannot pass for the empty answer expected from
        // a refused peer.
        QTcpSocket socket;
        if (!socket.bind(QHostAddress(QString::fromLatin1(from))))
            return QByteArray("bind failed");
        socket.connectToHost(QHostAddress("127.0.0.207"), Port);
        if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
            return QByteArray("no connection");
        // Asks for register 13, the reachable flag, with a transaction number that is easy to
        // recognise in the answer.
        socket.write(frame(1, QByteArray::fromHex("04000d0001"), 0x1234));
        (void)QTest::qWaitFor(
            [&] {
                // A full answer has 11 bytes: 7 of header, the function code, the byte count and
                // one register. Watching for the close as well ends the wait early for a refused
                // peer.
                return socket.bytesAvailable() >= 11 ||
                       socket.state() == QAbstractSocket::UnconnectedState;
            },
            3000);
        return socket.readAll();
    };
    // Transaction echoed, protocol 0, length 5, unit 1, function 04, 2 bytes: reachable 1.
    QCOMPARE(exchange("127.0.0.3").toHex(), QByteArray("1234000000050104020001"));
    QCOMPARE(exchange("127.0.0.2"), QByteArray()); // closed without a word
}

void TestModbusServer::strayBytesLeaveItRunning() {
    const QList<QByteArray> strays{
        QByteArray(4096, '\xff'),                                       // no frame at all
        QByteArray::fromHex("000100010006010400000001"),                // another protocol
        QByteArray::fromHex("00010000ffff01") + QByteArray(65536, 'x'), // oversized frame
        frame(1, QByteArray::fromHex("04")),                            // truncated request
    };
    // Each kind of stray bytes gets a connection of its own, which stays open on this side while
    // the shared client reads through another.
    for (const QByteArray& stray : strays) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(Host), Port);
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(stray);
        QVERIFY(QTest::qWaitFor([&] { return socket.bytesToWrite() == 0; }));
        // Gives the server time to deal with the bytes before the read checks that it still
        // answers.
        QTest::qWait(100);
        // Others are still served meanwhile.
        QCOMPARE(read(QModbusDataUnit::InputRegisters, 16).size(), 16);
        socket.close();
    }
    QTest::qWait(100); // the server sees the closes before the next test counts clients
    QVERIFY(server_->isRunning());
}

// A plain TCP server holds the address first, so the publisher's start() must return false and
// leave the reason in error().
void TestModbusServer::addressInUse() {
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress("127.0.0.208"), Port));
    publish::ModbusSettings settings;
    settings.listen = QStringLiteral("127.0.0.208:%1").arg(Port);
    publish::ModbusPublisher late(settings);
    QVERIFY(!late.start());
    QVERIFY(!late.isRunning());
    // Only the fixed start of the message is compared here. What follows the last colon is the
    // system's own wording, of which the next check wants just "in use".
    QVERIFY2(late.error().startsWith(
                 QStringLiteral("Modbus TCP: cannot listen on 127.0.0.208:%1: ").arg(Port)),
             qPrintable(late.error()));
    QVERIFY2(late.error().contains(QLatin1String("in use")), qPrintable(late.error()));
}

// A QCoreApplication is needed even without a display, because Qt's Modbus client and sockets work
// through its event loop.
QTEST_GUILESS_MAIN(TestModbusServer)
#include "test_modbus_server.moc"
