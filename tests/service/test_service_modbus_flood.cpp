// Five modules polled from the emulator while the service's Modbus port takes 20 s of
// zero bytes and of headers that announce 65535 bytes, each from a client that
// reconnects as fast as it is thrown out: no module's cycle takes longer than 1.1 times
// its period before the flood, a real read is answered right after, and the closes are
// logged once per peer, not once per frame. About 45 s; it runs beside the other tests
// on addresses of its own.
#include "ZavdProcess.h"
#include "support/SimProcess.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
const QString Host = QStringLiteral("127.0.6.10");
constexpr int Modules = 5;
constexpr int FloodMs = 20000;

QString simAddress(int i) {
    return QStringLiteral("127.0.6.%1").arg(11 + i);
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress(Host), 0);
    return probe.serverPort();
}

QList<QDateTime> cycleStarts(const SimProcess& sim) {
    QList<QDateTime> stamps;
    for (const QString& raw : sim.rawLines()) {
        const qsizetype blank = raw.indexOf(u' ');
        if (blank > 0 && raw.mid(blank + 1) == QLatin1String("RX GETSWT100000"))
            stamps << QDateTime::fromString(raw.left(blank), Qt::ISODateWithMs);
    }
    return stamps;
}

// Sends `chunk` over and over from `from`, connecting again each time it is thrown out,
// until told to stop; counts what the kernel took.
class Flood {
public:
    Flood(QByteArray chunk, QString from, quint16 port)
        : chunk_(std::move(chunk)), from_(std::move(from)), port_(port) {}
    void start() {
        thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
    }
    void stop() {
        thread_.request_stop();
        if (thread_.joinable())
            thread_.join();
    }
    long long bytes() const { return bytes_; }
    int connections() const { return connections_; }

private:
    void run(const std::stop_token& stop) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from_.toLatin1().constData(), &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port_);
        inet_pton(AF_INET, Host.toLatin1().constData(), &server.sin_addr);
        while (!stop.stop_requested()) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const timeval second{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &second, sizeof second);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
                ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) {
                ++connections_;
                while (!stop.stop_requested()) {
                    const ssize_t sent =
                        ::send(fd, chunk_.constData(), std::size_t(chunk_.size()), MSG_NOSIGNAL);
                    if (sent <= 0)
                        break;
                    bytes_ += sent;
                }
            }
            ::close(fd);
        }
    }

    QByteArray chunk_;
    QString from_;
    quint16 port_;
    std::atomic<long long> bytes_ = 0;
    std::atomic<int> connections_ = 0;
    std::jthread thread_;
};

// Register 13 (reachable) of a unit, read with a plain socket; -1 on no answer in 2 s.
int reachable(quint16 port, int unit) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(Host), port);
    if (!socket.waitForConnected(2000))
        return -1;
    socket.write(QByteArray::fromHex("000700000006") + char(unit) +
                 QByteArray::fromHex("04000d0001"));
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < 11 && timer.elapsed() < 2000) {
        if (socket.waitForReadyRead(int(2000 - timer.elapsed())))
            got += socket.readAll();
    }
    if (got.size() != 11 || !got.startsWith(QByteArray::fromHex("000700000005") + char(unit)))
        return -1;
    return (quint8(got[9]) << 8) | quint8(got[10]);
}
} // namespace

class TestServiceModbusFlood : public QObject {
    Q_OBJECT
private slots:
    void pollingKeepsItsPeriod();
};

void TestServiceModbusFlood::pollingKeepsItsPeriod() {
    std::vector<std::unique_ptr<SimProcess>> sims;
    QByteArray config;
    for (int i = 0; i < Modules; ++i) {
        sims.push_back(std::make_unique<SimProcess>(simAddress(i)));
        QVERIFY2(sims.back()->start(), qPrintable(sims.back()->errorText()));
        config += QStringLiteral("[module.m%1]\naddress = %2\nmodbus_unit = %3\n")
                      .arg(i)
                      .arg(simAddress(i))
                      .arg(i + 1)
                      .toUtf8();
    }
    const quint16 port = freePort();
    config += QStringLiteral("[modbus]\nlisten = %1:%2\n").arg(Host).arg(port).toUtf8();
    QTemporaryDir dir;
    ZavdProcess zavd(dir.path());
    QVERIFY(zavd.writeConfig(config));
    QVERIFY2(zavd.start(), qPrintable(zavd.errorText()));

    // The period as it is: the median of the gaps between cycle starts, three a module.
    for (const auto& sim : sims)
        for (int cycle = 0; cycle < 4; ++cycle)
            QVERIFY(!sim->waitForLine(QStringLiteral("^RX GETSWT100000$"), 30000).isNull());
    QList<qint64> gaps;
    for (const auto& sim : sims) {
        const QList<QDateTime> starts = cycleStarts(*sim);
        for (qsizetype i = 1; i < starts.size(); ++i)
            gaps << starts[i - 1].msecsTo(starts[i]);
    }
    std::sort(gaps.begin(), gaps.end());
    const qint64 normal = gaps.at(gaps.size() / 2);
    QVERIFY2(normal > 3000 && normal < 7000, qPrintable(QString::number(normal)));

    const QDateTime floodStart = QDateTime::currentDateTime();
    Flood zeros(QByteArray(65536, '\0'), QStringLiteral("127.0.6.30"), port);
    QByteArray headers;
    while (headers.size() < 65536)
        headers += QByteArray::fromHex("00010000ffff01");
    Flood announced(headers, QStringLiteral("127.0.6.31"), port);
    zeros.start();
    announced.start();
    QTest::qWait(FloodMs); // the emulators' lines come in meanwhile
    zeros.stop();
    announced.stop();
    const QDateTime floodEnd = QDateTime::currentDateTime();
    // Asked right after, every unit; the answers are judged below, after the periods.
    QList<int> answers;
    for (int unit = 1; unit <= Modules; ++unit)
        answers << reachable(port, unit);

    // Every cycle that began in the flood or the one after it came in its period.
    QTest::qWait(int(normal) + 1000);
    const QDateTime checked = QDateTime::currentDateTime();
    for (const auto& sim : sims) {
        const QList<QDateTime> starts = cycleStarts(*sim);
        int during = 0;
        for (qsizetype i = 1; i < starts.size(); ++i) {
            if (starts[i] < floodStart || starts[i - 1] > floodEnd)
                continue;
            ++during;
            const qint64 gap = starts[i - 1].msecsTo(starts[i]);
            QVERIFY2(gap * 10 <= normal * 11, qPrintable(QStringLiteral("%1: %2 ms, normal %3 ms")
                                                             .arg(sim->address())
                                                             .arg(gap)
                                                             .arg(normal)));
        }
        // A cycle still waiting to start is a gap as well.
        const qint64 open = starts.isEmpty() ? -1 : starts.last().msecsTo(checked);
        QVERIFY2(open >= 0 && open * 10 <= normal * 11,
                 qPrintable(QStringLiteral("%1: no cycle for %2 ms, normal %3 ms")
                                .arg(sim->address())
                                .arg(open)
                                .arg(normal)));
        QVERIFY2(during >= FloodMs / int(normal), qPrintable(sim->address()));
    }

    QCOMPARE(answers, QList<int>(Modules, 1));
    QVERIFY2(zeros.connections() > 10 && announced.connections() > 10,
             qPrintable(QStringLiteral("%1 and %2 connections")
                            .arg(zeros.connections())
                            .arg(announced.connections())));

    // One line for each flooding peer in the minute, not one per frame.
    const QStringList closes =
        zavd.lines().filter(QStringLiteral("Modbus TCP: closed a connection from"));
    QVERIFY2(closes.size() == 2, qPrintable(closes.join(u'\n')));
    QVERIFY(closes.filter(QStringLiteral("from 127.0.6.30: length too short")).size() == 1);
    QVERIFY(closes.filter(QStringLiteral("from 127.0.6.31: length over 254")).size() == 1);
}

QTEST_GUILESS_MAIN(TestServiceModbusFlood)
#include "test_service_modbus_flood.moc"
