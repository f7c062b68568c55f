#include "FakeFleet.h"
#include "alarms/AlarmRig.h"
#include "web/LiveStream.h"
#include "web/WebConsole.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <memory>

namespace {

// Each test its own addresses: the suite runs in parallel.
const QString Host = QStringLiteral("127.0.42.10");

struct Reply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    bool closed = false;
};

// What the console answers to the request as written, read until it has sent the
// announced body or closed the connection.
Reply exchange(quint16 port, const QByteArray& request, const QString& from = {}) {
    QTcpSocket socket;
    if (!from.isEmpty())
        socket.bind(QHostAddress(from));
    // The console runs in this thread: waiting keeps its events going.
    socket.connectToHost(Host, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 30000))
        return {};
    socket.write(request);
    QByteArray all;
    Reply reply;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        const qsizetype end = all.indexOf("\r\n\r\n");
        if (end >= 0) {
            reply.head = all.left(end);
            const int length = [&] {
                for (const QByteArray& line : reply.head.split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        return line.mid(15).trimmed().toInt();
                return 0;
            }();
            if (all.size() >= end + 4 + length) {
                reply.body = all.mid(end + 4, length);
                break;
            }
        }
        if (socket.state() != QAbstractSocket::ConnectedState && !socket.bytesAvailable()) {
            reply.closed = true;
            break;
        }
        (void)QTest::qWaitFor(
            [&] {
                return socket.bytesAvailable() > 0 ||
                       socket.state() != QAbstractSocket::ConnectedState;
            },
            500);
        all += socket.readAll();
    }
    const QList<QByteArray> status = reply.head.split(' ');
    reply.status = status.size() > 1 ? status.at(1).toInt() : 0;
    return reply;
}

QByteArray get(const QByteArray& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: zav\r\nConnection: close\r\n\r\n";
}

QByteArray header(const Reply& reply, const QByteArray& name) {
    for (const QByteArray& line : reply.head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

Snapshot reading(qint16 value) {
    Snapshot s = okCycle();
    s.cycles = 3;
    s.deviceValue = {value, value, value};
    return s;
}

} // namespace

class TestWebConsole : public QObject {
    Q_OBJECT
private slots:
    void init();
    void answers_data();
    void answers();
    void refusals_data();
    void refusals();
    void headerTimeOut();
    void connectionsPerPeer();
    void liveStream();
    void stuckClientDropped();

private:
    void startConsole(PeerGuard::Limits limits = {});

    FakeFleet fleet_;
    std::unique_ptr<WebConsole> console_;
    quint16 port_ = 0;
};

void TestWebConsole::init() {
    console_.reset();
    fleet_ = FakeFleet();
    fleet_.entries[QStringLiteral("a1")] = {QStringLiteral("Kiln"), QStringLiteral("127.0.42.1"),
                                            true, reading(154), nullptr};
    fleet_.entries[QStringLiteral("b2")] = {
        {}, QStringLiteral("127.0.42.2"), false, Snapshot{}, nullptr};
}

void TestWebConsole::startConsole(PeerGuard::Limits limits) {
    console_ = std::make_unique<WebConsole>(fleet_, limits);
    QVERIFY2(console_->start(Host + QStringLiteral(":19714")), qPrintable(console_->error()));
    port_ = console_->port();
}

void TestWebConsole::answers_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("contains");

    QTest::newRow("page") << QByteArray("/") << 200 << QByteArray("text/html")
                          << QByteArray("<script src=\"/app.js\"");
    QTest::newRow("script") << QByteArray("/app.js") << 200 << QByteArray("text/javascript")
                            << QByteArray("/api/v1/live");
    QTest::newRow("style") << QByteArray("/app.css") << 200 << QByteArray("text/css")
                           << QByteArray("banner");
    QTest::newRow("icon") << QByteArray("/favicon.svg") << 200 << QByteArray("image/svg+xml")
                          << QByteArray("<svg");
    QTest::newRow("fleet") << QByteArray("/api/v1/modules") << 200 << QByteArray("application/json")
                           << QByteArray(R"("summary":{"alarms":0,"reachable":1,"total":2})");
    QTest::newRow("one module") << QByteArray("/api/v1/modules/a1") << 200
                                << QByteArray("application/json")
                                << QByteArray(R"("alias":"Kiln")");
    QTest::newRow("alarms") << QByteArray("/api/v1/alarms") << 200 << QByteArray("application/json")
                            << QByteArray(R"({"alarms":[]})");
    QTest::newRow("bad node") << QByteArray("/api/v1/modules/zz") << 404
                              << QByteArray("application/json") << QByteArray("not found");
    QTest::newRow("unknown path") << QByteArray("/api/v2/modules") << 404
                                  << QByteArray("application/json") << QByteArray("not found");
    QTest::newRow("resource path") << QByteArray("/web/index.html") << 404
                                   << QByteArray("application/json") << QByteArray("not found");
    QTest::newRow("dot dot") << QByteArray("/../../etc/passwd") << 404
                             << QByteArray("application/json") << QByteArray("not found");
    QTest::newRow("encoded dot dot") << QByteArray("/%2e%2e/%2e%2e/etc/passwd") << 404
                                     << QByteArray("application/json") << QByteArray("not found");
    QTest::newRow("no listing") << QByteArray("/api/") << 404 << QByteArray("application/json")
                                << QByteArray("not found");
}

void TestWebConsole::answers() {
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, contains);
    startConsole();
    const Reply reply = exchange(port_, get(path));
    QCOMPARE(reply.status, status);
    QVERIFY2(header(reply, "Content-Type").startsWith(type), reply.head.constData());
    QVERIFY2(reply.body.contains(contains), reply.body.constData());
    // Every answer, the refusals too, keeps the page's code to its own files.
    const QByteArray policy = header(reply, "Content-Security-Policy");
    QVERIFY2(policy.contains("script-src 'self'"), reply.head.constData());
    QVERIFY(!policy.contains("unsafe-inline"));
    QCOMPARE(header(reply, "X-Content-Type-Options"), QByteArray("nosniff"));
}

void TestWebConsole::refusals_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    QTest::newRow("body over the bound")
        << QByteArray(
               "POST /api/v1/modules HTTP/1.1\r\nHost: zav\r\nContent-Length: 1000000\r\n\r\n") +
               QByteArray(4096, 'x')
        << 413;
    QTest::newRow("chunked body")
        << QByteArray(
               "POST /api/v1/modules HTTP/1.1\r\nHost: zav\r\nTransfer-Encoding: chunked\r\n\r\n"
               "5\r\nhello\r\n0\r\n\r\n")
        << 411;
    QTest::newRow("length not a number")
        << QByteArray("POST /api/v1/modules HTTP/1.1\r\nHost: zav\r\nContent-Length: -4\r\n\r\n")
        << 400;
    QTest::newRow("header over the bound")
        << QByteArray("GET / HTTP/1.1\r\nHost: zav\r\nX-Filler: ") + QByteArray(20000, 'y') << 431;
    // A request after a body within the bound is read as the next one.
    QTest::newRow("body within the bound, then a request")
        << QByteArray("POST /nothing HTTP/1.1\r\nHost: zav\r\nContent-Length: 4\r\n\r\nabcd") +
               get("/api/v1/modules/zz")
        << 404;
}

void TestWebConsole::refusals() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    PeerGuard::Limits limits;
    limits.maxBodyBytes = 64 * 1024;
    limits.maxHeaderBytes = 16 * 1024;
    startConsole(limits);
    const Reply reply = exchange(port_, request);
    QCOMPARE(reply.status, status);
    // The console answers on afterwards.
    QCOMPARE(exchange(port_, get("/api/v1/modules/a1")).status, 200);
}

void TestWebConsole::headerTimeOut() {
    PeerGuard::Limits limits;
    limits.headerTimeoutMs = 300;
    startConsole(limits);
    QTcpSocket slow;
    slow.connectToHost(Host, port_);
    QTRY_COMPARE_WITH_TIMEOUT(slow.state(), QAbstractSocket::ConnectedState, 30000);
    slow.write("GET / HTTP/1.1\r\nHost: zav\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(slow.state(), QAbstractSocket::UnconnectedState, 30000);
    // A request that comes whole is answered as ever.
    QCOMPARE(exchange(port_, get("/")).status, 200);
}

void TestWebConsole::connectionsPerPeer() {
    PeerGuard::Limits limits;
    limits.connectionsPerPeer = 3;
    limits.headerTimeoutMs = 120000;
    startConsole(limits);
    const QString idlePeer = QStringLiteral("127.0.42.11");
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < limits.connectionsPerPeer; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(idlePeer));
        s->connectToHost(Host, port_);
        QTRY_COMPARE_WITH_TIMEOUT(s->state(), QAbstractSocket::ConnectedState, 30000);
        idle.push_back(std::move(s));
    }
    QTRY_COMPARE_WITH_TIMEOUT(console_->connectionsOf(QHostAddress(idlePeer)),
                              limits.connectionsPerPeer, 30000);
    QCOMPARE(exchange(port_, get("/"), idlePeer).status, 503);
    // Another peer is served while this one holds its share.
    QCOMPARE(exchange(port_, get("/"), QStringLiteral("127.0.42.12")).status, 200);
    // A connection gone frees its place.
    idle.front()->abort();
    QTRY_COMPARE_WITH_TIMEOUT(console_->connectionsOf(QHostAddress(idlePeer)),
                              limits.connectionsPerPeer - 1, 30000);
    QCOMPARE(exchange(port_, get("/"), idlePeer).status, 200);
}

void TestWebConsole::liveStream() {
    startConsole();
    QWebSocket client;
    QList<QJsonObject> messages;
    QByteArrayList texts;
    connect(&client, &QWebSocket::textMessageReceived, this, [&](const QString& text) {
        texts << text.toUtf8();
        messages << QJsonDocument::fromJson(texts.back()).object();
    });
    client.open(QUrl(QStringLiteral("ws://%1:%2/api/v1/live").arg(Host).arg(port_)));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 30000);
    QCOMPARE(messages[0].value(u"type").toString(), QStringLiteral("full"));
    QCOMPARE(messages[0].value(u"modules").toArray().size(), 2);
    QCOMPARE(messages[0].value(u"summary").toObject().value(u"reachable").toInt(), 1);

    // Only what changed, with the count line.
    fleet_.entries[QStringLiteral("b2")].reachable = true;
    fleet_.entries[QStringLiteral("b2")].last = reading(300);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, 30000);
    const QJsonObject change = messages[1];
    QCOMPARE(change.value(u"type").toString(), QStringLiteral("changes"));
    const QJsonArray changed = change.value(u"modules").toArray();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0].toObject().value(u"node").toString(), QStringLiteral("b2"));
    QCOMPARE(change.value(u"summary").toObject().value(u"reachable").toInt(), 2);

    // A module gone is named once.
    fleet_.entries.erase(QStringLiteral("a1"));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 3, 30000);
    QCOMPARE(messages[2].value(u"removed").toArray(), QJsonArray{QStringLiteral("a1")});
    // Every message in the one compact form, keys in order, whoever writes it.
    for (const QByteArray& text : texts)
        QCOMPARE(QJsonDocument::fromJson(text).toJson(QJsonDocument::Compact), text);

    // A stream on any other path is refused.
    QWebSocket stray;
    QSignalSpy closed(&stray, &QWebSocket::disconnected);
    stray.open(QUrl(QStringLiteral("ws://%1:%2/elsewhere").arg(Host).arg(port_)));
    QVERIFY(closed.wait(30000));
    QCOMPARE(console_->liveClients(), 1);
}

// A browser that stops reading is dropped once what waits for it passes the bound; one
// that reads stays.
void TestWebConsole::stuckClientDropped() {
    for (int i = 0; i < 1000; ++i)
        fleet_.entries[QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0'))] = {
            QStringLiteral("a module with a long alias, to fill the stream"),
            QStringLiteral("127.0.43.1"), true, reading(154), nullptr};
    fleet_.drifting = true;
    startConsole();

    QWebSocket reader;
    int heard = 0;
    connect(&reader, &QWebSocket::textMessageReceived, this, [&] { ++heard; });
    reader.open(QUrl(QStringLiteral("ws://%1:%2/api/v1/live").arg(Host).arg(port_)));
    QTRY_VERIFY_WITH_TIMEOUT(heard > 0, 30000);

    QTcpSocket stuck;
    stuck.setReadBufferSize(1);
    stuck.connectToHost(Host, port_);
    QTRY_COMPARE_WITH_TIMEOUT(stuck.state(), QAbstractSocket::ConnectedState, 30000);
    stuck.write("GET /api/v1/live HTTP/1.1\r\nHost: zav\r\nUpgrade: websocket\r\n"
                "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                "Sec-WebSocket-Version: 13\r\n\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(console_->liveClients(), 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(console_->liveClients(), 1, 120000);
    QCOMPARE(reader.state(), QAbstractSocket::ConnectedState);
    const int before = heard;
    QTRY_VERIFY_WITH_TIMEOUT(heard > before, 30000);
}

QTEST_GUILESS_MAIN(TestWebConsole)
#include "test_web_console.moc"
