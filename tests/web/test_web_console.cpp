/*
 * Runs a WebConsole on a loopback address and talks to it as browsers would, with raw HTTP
 * requests and WebSocket streams. QTest calls init() before each test and each data row: it drops
 * the last console and refills the fake fleet with two modules. The test then calls
 * startConsole(), which must come before port_ is used, and sends requests or edits fleet_ in
 * place and waits for the console to report the edit. The QTRY waits keep the event loop turning,
 * which the sockets need; their time limits are ceilings, not delays.
 */
#include "FakeFleet.h"
#include "RawHttp.h"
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

// The address in from is the one the console counts the connection under, so the cap tests use it
// to act as different peers. Tests that don't care who asks leave it empty.
Reply exchange(quint16 port, const QByteArray& request, const QString& from = {}) {
    return exchangeWith(Host, port, request, from);
}

// Puts the same raw value on all three channels, so that a test can change one of them and expect
// that channel alone in the stream. Raw 154 comes out as 29.93 degrees Celsius and 301 as 69.95,
// which the stream tests rely on.
Snapshot reading(qint16 value) {
    Snapshot s = okCycle();
    s.cycles = 3;
    s.deviceValue = {value, value, value};
    return s;
}

} // namespace

// The slots ending in _data supply the rows for the slot of the same name; the order of columns
// there must match the order of values in each row, and the names must match the QFETCH lines.
class TestWebConsole : public QObject {
    Q_OBJECT
private slots:
    void init();
    void answers_data();
    void answers();
    void refusals_data();
    void refusals();
    void headerTimeOut();
    void connectionCaps_data();
    void connectionCaps();
    void liveStream();
    void liveStreamLetGo();
    void stuckClientDropped();
    void transitionsKept();

private:
    void startConsole(PeerGuard::Limits limits = {});

    // Declared before console_, so it is destroyed after it: the console works on this very
    // object, not on a copy, and must not outlive it.
    FakeFleet fleet_;
    // Held by pointer so that each test can start it with limits of its own, and can end it early
    // to see what it leaves behind.
    std::unique_ptr<WebConsole> console_;
    quint16 port_ = 0;
};

void TestWebConsole::init() {
    // The console goes first: it still uses fleet_ and has a hook in it, so the fleet must not be
    // replaced beneath it.
    console_.reset();
    fleet_ = FakeFleet();
    // One reachable module with an alias and a reading, and one that is unreachable and has
    // neither. This is where the expected summary of 1 reachable out of 2 comes from; adding a
    // module here changes the counts in several tests.
    fleet_.entries[QStringLiteral("a1")] = {QStringLiteral("Kiln"), QStringLiteral("127.0.42.1"),
                                            true, reading(154), nullptr};
    fleet_.entries[QStringLiteral("b2")] = {
        {}, QStringLiteral("127.0.42.2"), false, Snapshot{}, nullptr};
}

// Called with default limits unless a test is about a limit. On failure the console's own error
// text is shown.
void TestWebConsole::startConsole(PeerGuard::Limits limits) {
    console_ = std::make_unique<WebConsole>(fleet_, limits);
    QVERIFY2(console_->start(Host + QStringLiteral(":19714")), qPrintable(console_->error()));
    // Taken from the console once it has started, so the tests follow the port it reports and
    // don't repeat the number above.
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
    // The text is matched as written: keys in alphabetical order and no blanks, as QJsonDocument
    // writes a compact object. A new summary key would need a place in this string.
    QTest::newRow("fleet") << QByteArray("/api/v1/modules") << 200 << QByteArray("application/json")
                           << QByteArray(R"("summary":{"alarms":0,"reachable":1,"total":2})");
    QTest::newRow("one module") << QByteArray("/api/v1/modules/a1") << 200
                                << QByteArray("application/json")
                                << QByteArray(R"("alias":"Kiln")");
    // Both lists are present even when empty, so a reader of the answer need not check for missing
    // keys.
    QTest::newRow("alarms") << QByteArray("/api/v1/alarms") << 200 << QByteArray("application/json")
                            << QByteArray(R"({"alarms":[],"transitions":[]})");
    QTest::newRow("alarms page") << QByteArray("/alarms") << 200 << QByteArray("text/html")
                                 << QByteArray("<script src=\"/alarms.js\"");
    QTest::newRow("alarms script") << QByteArray("/alarms.js") << 200
                                   << QByteArray("text/javascript") << QByteArray("/api/v1/alarms");
    QTest::newRow("bad node") << QByteArray("/api/v1/modules/zz") << 404
                              << QByteArray("application/json") << QByteArray("not found");
    QTest::newRow("unknown path") << QByteArray("/api/v2/modules") << 404
                                  << QByteArray("application/json") << QByteArray("not found");
    // Pages answer only under their public paths. A path that looks like a file's place in a
    // source tree gets the same 404 as any unknown one.
    QTest::newRow("resource path") << QByteArray("/web/index.html") << 404
                                   << QByteArray("application/json") << QByteArray("not found");
    QTest::newRow("dot dot") << QByteArray("/../../etc/passwd") << 404
                             << QByteArray("application/json") << QByteArray("not found");
    // The same climb as the row above with the dots percent-encoded, so that decoding the path
    // can't turn a refused request into an accepted one.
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
    // Only the start is compared, which leaves room for a charset after the media type.
    QVERIFY2(header(reply, "Content-Type").startsWith(type), reply.head.constData());
    QVERIFY2(reply.body.contains(contains), reply.body.constData());
    // Every answer, the refusals too, keeps the page's code to its own files.
    const QByteArray policy = header(reply, "Content-Security-Policy");
    QVERIFY2(policy.contains("script-src 'self'"), reply.head.constData());
    // An inline allowance would undo the rule checked above, since scripts written into the page
    // would then run too.
    QVERIFY(!policy.contains("unsafe-inline"));
    QCOMPARE(header(reply, "X-Content-Type-Options"), QByteArray("nosniff"));
}

void TestWebConsole::refusals_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    // Declares 1000000 bytes but sends only 4096, well under the bound of 65536 set in refusals().
    // The 413 must therefore come from the declared length, without waiting for the body.
    QTest::newRow("body over the bound")
        << QByteArray(
               "POST /api/v1/modules HTTP/1.1\r\nHost: zav\r\nContent-Length: 1000000\r\n\r\n") +
               QByteArray(4096, 'x')
        << 413;
    // A chunked body doesn't tell its length beforehand, so it can't be held against the bound;
    // the answer is 411, length required, even for these five bytes.
    QTest::newRow("chunked body")
        << QByteArray(
               "POST /api/v1/modules HTTP/1.1\r\nHost: zav\r\nTransfer-Encoding: chunked\r\n\r\n"
               "5\r\nhello\r\n0\r\n\r\n")
        << 411;
    QTest::newRow("length not a number")
        << QByteArray("POST /api/v1/modules HTTP/1.1\r\nHost: zav\r\nContent-Length: -4\r\n\r\n")
        << 400;
    // 20000 filler bytes pass the bound of 16384, and no blank line ever ends the head. The
    // refusal has to come while the head is still incomplete.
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
    // The rows are sized against these two bounds; change them together.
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
    // The blank line that would end the head is left out on purpose, so the request stays
    // incomplete and the 300 ms limit runs out.
    slow.write("GET / HTTP/1.1\r\nHost: zav\r\n");
    // The test never closes this socket itself, so reaching this state means the console did.
    QTRY_COMPARE_WITH_TIMEOUT(slow.state(), QAbstractSocket::UnconnectedState, 30000);
    // A request that comes whole is answered as ever.
    QCOMPARE(exchange(port_, get("/")).status, 200);
}

// Connections held at a cap, oldest first: what each sent, from which peer. A newcomer
// from the first peer takes the place of the one that waited longest for a request
// head, or is refused when every place is busy.
void TestWebConsole::connectionCaps_data() {
    QTest::addColumn<int>("perPeer");
    QTest::addColumn<int>("all");
    QTest::addColumn<QByteArrayList>("held");
    QTest::addColumn<bool>("samePeer");
    QTest::addColumn<int>("closed"); // which held one makes way; -1: the newcomer gets 503

    // No blank line at the end: the console is still waiting for the head, just as with a
    // connection that sent nothing.
    const QByteArray partial = "GET / HTTP/1.1\r\nHost: zav\r\n";
    // Declares 9 body bytes and sends 2. The head is complete and 7 bytes are due, so the
    // connection counts as busy.
    const QByteArray midBody = "POST /nothing HTTP/1.1\r\nHost: zav\r\nContent-Length: 9\r\n\r\nab";
    // A whole request without "Connection: close", so under HTTP/1.1 the connection stays open
    // after the answer. connectionCaps() picks its way of waiting by the words "app.css" here and
    // "websocket" below; keep them in the texts.
    const QByteArray served = "GET /app.css HTTP/1.1\r\nHost: zav\r\n\r\n";
    const QByteArray stream =
        "GET /api/v1/live HTTP/1.1\r\nHost: zav\r\nUpgrade: websocket\r\n"
        "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Sec-WebSocket-Version: 13\r\n\r\n";
    // In the rows for one peer the bound on all is 1024, far out of reach, so only the cap of 3
    // can act. The later rows turn this round with 64 and 3.
    QTest::newRow("idle: the oldest goes") << 3 << 1024 << QByteArrayList{{}, {}, {}} << true << 0;
    QTest::newRow("half a head waits as long as nothing")
        << 3 << 1024 << QByteArrayList{partial, {}, {}} << true << 0;
    QTest::newRow("a body under way stays")
        << 3 << 1024 << QByteArrayList{midBody, {}, {}} << true << 1;
    QTest::newRow("a stream stays") << 3 << 1024 << QByteArrayList{stream, {}, {}} << true << 1;
    // The other two are in the middle of a body, so the served one is the only connection that can
    // make way, although it has been answered.
    QTest::newRow("kept alive after an answer, it waits again")
        << 3 << 1024 << QByteArrayList{served, midBody, midBody} << true << 0;
    QTest::newRow("every place busy")
        << 3 << 1024 << QByteArrayList{stream, midBody, stream} << true << -1;
    // The bound on all: any peer's longest waiting connection.
    QTest::newRow("all: another peer's idle one goes")
        << 64 << 3 << QByteArrayList{midBody, {}, {}} << false << 1;
    // Three peers with one connection each, far below 64 per peer. The newcomer is refused on the
    // total alone.
    QTest::newRow("all: every place busy")
        << 64 << 3 << QByteArrayList{stream, midBody, stream} << false << -1;
}

void TestWebConsole::connectionCaps() {
    QFETCH(int, perPeer);
    QFETCH(int, all);
    QFETCH(QByteArrayList, held);
    QFETCH(bool, samePeer);
    QFETCH(int, closed);
    PeerGuard::Limits limits;
    limits.connectionsPerPeer = perPeer;
    limits.connections = all;
    // Long enough that no idle connection is closed by the time limit during the test; a
    // connection that closes has then made way for the newcomer.
    limits.headerTimeoutMs = 120000;
    startConsole(limits);
    const QString newcomer = QStringLiteral("127.0.42.11");
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (qsizetype i = 0; i < held.size(); ++i) {
        const QString peer = samePeer ? newcomer : QStringLiteral("127.0.42.%1").arg(20 + i);
        auto s = std::make_unique<QTcpSocket>();
        // Binding before connecting sets the source address, which is what the console sees as the
        // peer.
        s->bind(QHostAddress(peer));
        s->connectToHost(Host, port_);
        QTRY_COMPARE_WITH_TIMEOUT(s->state(), QAbstractSocket::ConnectedState, 30000);
        // Waits until the console itself has counted the connection, not just until the client
        // side is connected. Each is thus taken in before the next one comes, and index 0 is truly
        // the oldest.
        QTRY_COMPARE_WITH_TIMEOUT(console_->connectionsOf(QHostAddress(peer)),
                                  samePeer ? int(i) + 1 : 1, 30000);
        if (held[i].contains("websocket")) {
            const int streams = console_->liveClients();
            s->write(held[i]);
            // The count goes up only once the upgrade has gone through; from then on the
            // connection is a stream and keeps its place.
            QTRY_COMPARE_WITH_TIMEOUT(console_->liveClients(), streams + 1, 30000);
        } else if (!held[i].isEmpty()) {
            s->write(held[i]);
            QVERIFY(s->waitForBytesWritten(30000));
            if (held[i].contains("app.css")) {
                // The first bytes of the answer show that the request was handled, so this
                // connection is back to waiting for a head.
                QTRY_VERIFY_WITH_TIMEOUT(s->bytesAvailable() > 0, 30000);
            } else {
                // Sent before the probe came: read by the time the probe is answered.
                const QString probe = QStringLiteral("127.0.42.13");
                // A half head or a half body gets no answer to wait for, hence the probe. It comes
                // from a peer of its own so as not to use up the cap of the one under test.
                QCOMPARE(exchange(port_, get("/api/v1/modules/a1"), probe).status, 200);
                // The probe must be gone before the next connection is opened. Under a total of 3
                // it would otherwise still hold a place and push out one of the held connections.
                QTRY_COMPARE_WITH_TIMEOUT(console_->connectionsOf(QHostAddress(probe)), 0, 30000);
            }
        }
        sockets.push_back(std::move(s));
    }
    const Reply reply = exchange(port_, get("/"), newcomer);
    // When something can make way the newcomer gets its page; a closed of -1 means nothing could,
    // and the answer is 503.
    QCOMPARE(reply.status, closed < 0 ? 503 : 200);
    if (closed >= 0)
        QTRY_COMPARE_WITH_TIMEOUT(sockets[closed]->state(), QAbstractSocket::UnconnectedState,
                                  30000);
    // Exactly one connection may make way. With closed at -1 no index matches, so all of them must
    // still be open.
    for (qsizetype i = 0; i < qsizetype(sockets.size()); ++i)
        if (i != closed)
            QVERIFY2(sockets[i]->state() == QAbstractSocket::ConnectedState,
                     qPrintable(QStringLiteral("held connection %1 closed").arg(i)));
    // Another peer is served while this one holds its share.
    if (samePeer)
        QCOMPARE(exchange(port_, get("/"), QStringLiteral("127.0.42.12")).status, 200);
    // A connection gone frees its place.
    if (closed < 0) {
        // Read before the abort, as a closed socket no longer knows its address.
        const QHostAddress peer = sockets[1]->localAddress();
        sockets[1]->abort();
        // For one peer with a cap of 3 the count falls to 2, which also needs the refused newcomer
        // to be gone; for separate peers it falls from 1 to 0.
        QTRY_COMPARE_WITH_TIMEOUT(console_->connectionsOf(peer), samePeer ? perPeer - 1 : 0, 30000);
        QCOMPARE(exchange(port_, get("/"), newcomer).status, 200);
    }
}

void TestWebConsole::liveStream() {
    startConsole();
    QWebSocket client;
    QList<QJsonObject> messages;
    QByteArrayList texts;
    // The raw text is kept beside the parsed object because the first message is also compared
    // byte for byte.
    connect(&client, &QWebSocket::textMessageReceived, this, [&](const QString& text) {
        texts << text.toUtf8();
        messages << QJsonDocument::fromJson(texts.back()).object();
    });
    client.open(QUrl(QStringLiteral("ws://%1:%2/api/v1/live").arg(Host).arg(port_)));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 30000);
    QCOMPARE(messages[0].value(u"type").toString(), QStringLiteral("full"));
    QCOMPARE(messages[0].value(u"modules").toArray().size(), 2);
    // Written as one compact document would be, though it is put together from parts.
    QCOMPARE(texts[0], QJsonDocument(messages[0]).toJson(QJsonDocument::Compact));
    QCOMPARE(messages[0].value(u"summary").toObject().value(u"reachable").toInt(), 1);

    // Only what changed: one channel of a1, nothing of b2.
    fleet_.entries[QStringLiteral("a1")].last.deviceValue[1] = 301;
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, 30000);
    QCOMPARE(messages[1].value(u"type").toString(), QStringLiteral("changes"));
    QCOMPARE(messages[1].value(u"modules").toArray(), QJsonArray{});
    QCOMPARE(QJsonDocument(messages[1].value(u"changed").toArray()).toJson(QJsonDocument::Compact),
             QByteArray(R"([{"channels":{"1":{"celsius":69.95}},"node":"a1"}])"));

    // With the count line.
    fleet_.entries[QStringLiteral("b2")].reachable = true;
    fleet_.entries[QStringLiteral("b2")].last = reading(300);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 3, 30000);
    const QJsonArray changed = messages[2].value(u"changed").toArray();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0].toObject().value(u"node").toString(), QStringLiteral("b2"));
    QCOMPARE(changed[0].toObject().value(u"reachable").toBool(), true);
    // The summary comes along because the count moved from 1 to 2.
    QCOMPARE(messages[2].value(u"summary").toObject().value(u"reachable").toInt(), 2);

    // A module that comes is sent whole.
    fleet_.entries[QStringLiteral("c3")] = {
        {}, QStringLiteral("127.0.42.3"), true, reading(100), nullptr};
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 4, 30000);
    QCOMPARE(messages[3].value(u"changed").toArray(), QJsonArray{});
    const QJsonArray added = messages[3].value(u"modules").toArray();
    QCOMPARE(added.size(), 1);
    // The object in the stream and the API's answer for the same module must be equal, so a page
    // can use either in the same way.
    QCOMPARE(added[0].toObject(),
             QJsonDocument::fromJson(exchange(port_, get("/api/v1/modules/c3")).body).object());

    // A newcomer gets the whole fleet as the API has it.
    QWebSocket late;
    QList<QJsonObject> lateMessages;
    connect(&late, &QWebSocket::textMessageReceived, this, [&](const QString& text) {
        lateMessages << QJsonDocument::fromJson(text.toUtf8()).object();
    });
    late.open(QUrl(QStringLiteral("ws://%1:%2/api/v1/live").arg(Host).arg(port_)));
    QTRY_COMPARE_WITH_TIMEOUT(lateMessages.size(), 1, 30000);
    QCOMPARE(lateMessages[0].value(u"type").toString(), QStringLiteral("full"));
    const QJsonObject fleet =
        QJsonDocument::fromJson(exchange(port_, get("/api/v1/modules")).body).object();
    QCOMPARE(lateMessages[0].value(u"modules"), fleet.value(u"modules"));
    late.close();
    // Waits for the console to notice the close, so that only the first client is left when the
    // next change is made.
    QTRY_COMPARE_WITH_TIMEOUT(console_->liveClients(), 1, 30000);
    // Starts the count afresh: the removal is now the first message, at index 0.
    messages.clear();

    // A module gone is named once.
    fleet_.entries.erase(QStringLiteral("a1"));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 30000);
    QCOMPARE(messages[0].value(u"removed").toArray(), QJsonArray{QStringLiteral("a1")});

    // A stream on any other path is refused.
    QWebSocket stray;
    // Set up before the stream is opened, so that an early disconnect can't be missed.
    QSignalSpy closed(&stray, &QWebSocket::disconnected);
    stray.open(QUrl(QStringLiteral("ws://%1:%2/elsewhere").arg(Host).arg(port_)));
    QVERIFY(closed.wait(30000));
    QCOMPARE(console_->liveClients(), 1);
}

// Nobody listening, nothing of the fleet is kept for them; the next one starts from the
// fleet as it is then, and hears its changes against that.
void TestWebConsole::liveStreamLetGo() {
    startConsole();
    const QUrl live(QStringLiteral("ws://%1:%2/api/v1/live").arg(Host).arg(port_));
    {
        QWebSocket first;
        int heard = 0;
        connect(&first, &QWebSocket::textMessageReceived, this, [&] { ++heard; });
        first.open(live);
        QTRY_COMPARE_WITH_TIMEOUT(heard, 1, 30000);
        // a1 and b2: while someone listens, the console holds each module to compare later
        // readings with.
        QCOMPARE(console_->liveHeldModules(), 2);
        first.close();
        QTRY_COMPARE_WITH_TIMEOUT(console_->liveClients(), 0, 30000);
    }
    QCOMPARE(console_->liveHeldModules(), 0);

    // Two changes while nobody listens: b2 goes and channel 2 of a1 rises from 154 to 301. The
    // next client must see both in its first message and not hear of them as changes.
    fleet_.entries.erase(QStringLiteral("b2"));
    fleet_.entries[QStringLiteral("a1")].last.deviceValue[2] = 301;
    QWebSocket next;
    QList<QJsonObject> messages;
    connect(&next, &QWebSocket::textMessageReceived, this, [&](const QString& text) {
        messages << QJsonDocument::fromJson(text.toUtf8()).object();
    });
    next.open(live);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 30000);
    const QJsonArray modules = messages[0].value(u"modules").toArray();
    QCOMPARE(modules.size(), 1);
    QCOMPARE(modules[0].toObject(),
             QJsonDocument::fromJson(exchange(port_, get("/api/v1/modules/a1")).body).object());
    QCOMPARE(console_->liveHeldModules(), 1);

    // Back to the value the first client knew. Had the console still compared with what it held
    // then, 154 against 154 would give no message; one comes because the base is now 301.
    fleet_.entries[QStringLiteral("a1")].last.deviceValue[2] = 154;
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, 30000);
    // b2 went before this client came, so its removal is not reported to it.
    QCOMPARE(messages[1].value(u"removed").toArray(), QJsonArray{});
    QCOMPARE(QJsonDocument(messages[1].value(u"changed").toArray()).toJson(QJsonDocument::Compact),
             QByteArray(R"([{"channels":{"2":{"celsius":29.93}},"node":"a1"}])"));
}

// A browser that stops reading is dropped once what waits for it passes the bound; one
// that reads stays.
void TestWebConsole::stuckClientDropped() {
    // Names run from m0000 to m0999, padded to four digits. Together with the two from init() that
    // makes 1002 modules, enough for each full message to be large.
    for (int i = 0; i < 1000; ++i)
        fleet_.entries[QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0'))] = {
            QStringLiteral("a module with a long alias, to fill the stream"),
            QStringLiteral("127.0.43.1"), true, reading(154), nullptr};
    // The test makes no edits of its own after this, so the messages it goes on waiting for have
    // to come from changes within the fleet.
    fleet_.drifting = true;
    startConsole();

    QWebSocket reader;
    int heard = 0;
    connect(&reader, &QWebSocket::textMessageReceived, this, [&] { ++heard; });
    reader.open(QUrl(QStringLiteral("ws://%1:%2/api/v1/live").arg(Host).arg(port_)));
    QTRY_VERIFY_WITH_TIMEOUT(heard > 0, 30000);

    QTcpSocket stuck;
    // With room for one byte the socket stops taking data from the system, whose own buffer then
    // fills up, and TCP holds the sender back. What the console sends from then on piles up on its
    // side. A QWebSocket would go on reading, so the handshake is written by hand.
    stuck.setReadBufferSize(1);
    stuck.connectToHost(Host, port_);
    QTRY_COMPARE_WITH_TIMEOUT(stuck.state(), QAbstractSocket::ConnectedState, 30000);
    stuck.write("GET /api/v1/live HTTP/1.1\r\nHost: zav\r\nUpgrade: websocket\r\n"
                "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                "Sec-WebSocket-Version: 13\r\n\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(console_->liveClients(), 2, 30000);
    // First both clients are counted, then one is gone. The limit is longer here because the
    // buffers on the way must fill before anything waits in the console.
    QTRY_COMPARE_WITH_TIMEOUT(console_->liveClients(), 1, 120000);
    QCOMPARE(reader.state(), QAbstractSocket::ConnectedState);
    // An open state alone could hide a stream gone silent, so the reader must also hear something
    // new after the other was dropped.
    const int before = heard;
    QTRY_VERIFY_WITH_TIMEOUT(heard > before, 30000);
}

// The fleet's transitions reach the alarms' answer while the console runs, and the
// fleet is let go of with it.
void TestWebConsole::transitionsKept() {
    startConsole();
    // The console sets the hook when it is started; the test calls it below in place of the fleet.
    QVERIFY(fleet_.transitionHook);
    // The offset is given as 7200 seconds, two hours, so the expected text doesn't depend on the
    // time zone of the machine.
    const QDateTime at(QDate(2024, 5, 6), QTime(14, 0, 0), Qt::OffsetFromUTC, 7200);
    const AlarmTransition raised{AlarmTransition::Kind::Raised,
                                 7,
                                 Condition::AlarmRelay,
                                 0,
                                 at,
                                 QStringLiteral("Alarm: alarm relay on"),
                                 Severity::AlarmRelay};
    AlarmTransition acknowledged = raised;
    acknowledged.kind = AlarmTransition::Kind::Acknowledged;
    acknowledged.time = at.addSecs(30);
    fleet_.transitionHook(QStringLiteral("a1"), raised);
    fleet_.transitionHook(QStringLiteral("a1"), acknowledged);

    const Reply reply = exchange(port_, get("/api/v1/alarms"));
    QCOMPARE(reply.status, 200);
    const QJsonArray listed =
        QJsonDocument::fromJson(reply.body).object().value(u"transitions").toArray();
    QCOMPARE(listed.size(), 2);
    // Newest first: the acknowledgement was reported last and is listed at 0, the raising at 1.
    QCOMPARE(listed.at(0).toObject().value(u"change").toString(), QStringLiteral("acknowledged"));
    // 14:00:00 plus 30 seconds, still with +02:00: the time keeps the offset it was given and is
    // not turned into UTC.
    QCOMPARE(listed.at(0).toObject().value(u"time").toString(),
             QStringLiteral("2024-05-06T14:00:30+02:00"));
    QCOMPARE(listed.at(1).toObject().value(u"text").toString(),
             QStringLiteral("Alarm: alarm relay on"));

    // The fleet lives on after the console here, so a hook left behind would call into a destroyed
    // object.
    console_.reset();
    QVERIFY(!fleet_.transitionHook);
}

// Sets up a QCoreApplication, which gives sockets their event loop without needing a display. The
// moc file has to be included here because the Q_OBJECT class is defined in a source file, not in
// a header.
QTEST_GUILESS_MAIN(TestWebConsole)
#include "test_web_console.moc"
