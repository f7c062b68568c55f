/*
 * Runs a WebConsole on loopback sockets in the test's own thread and checks who may read, log in
 * and acknowledge, over HTTP, WebSocket and TLS. init() drops the last console and refills the
 * fake fleet with one module whose alarms come from a rig's engine. A console test then calls
 * startConsole(), which must come before login() and exchange(), and compares the answers with the
 * engine's state and the collected log. The password, session and throttle tests need no console:
 * they call those parts directly and pass the time in as a number, so nothing waits for a real
 * clock.
 */
#include "FakeFleet.h"
#include "RawHttp.h"
#include "alarms/AlarmRig.h"
#include "support/MissingTool.h"
#include "web/LoginThrottle.h"
#include "web/ReadAccess.h"
#include "web/Sessions.h"
#include "web/TlsFiles.h"
#include "web/UsersFile.h"
#include "web/WebConsole.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <memory>

namespace {

// A loopback address: reading is open here without a login, while acknowledging still needs one.
const QString Host = QStringLiteral("127.0.42.20");
// On the loopback device of the test's own network namespace (script/test makes it):
// an address that is not loopback, so reading needs a login there.
const QString OuterHost = QStringLiteral("192.168.100.200");

// Only where the test's own namespace put it on the loopback: never a real interface.
bool onLoopback(const QString& host) {
    // Looks at the interface named lo and nothing else. Where there is none, the list is empty,
    // the answer is false and the tests on OuterHost are skipped.
    for (const QNetworkAddressEntry& e :
         QNetworkInterface::interfaceFromName(QStringLiteral("lo")).addressEntries())
        if (e.ip() == QHostAddress(host))
            return true;
    return false;
}

// mkpasswd -m yescrypt secret-word
const QByteArray Hash = "$y$j9T$uwTDsFiaApPbBfwzr6mtw.$2CW08h9PAZub3qmBeZ72NCgeoajXW2HcnnU60nGr/r8";

// Whatever goes in extra must be whole header lines, each with its own CRLF, as it is pasted
// between two others. Connection: close matters to requestOverTls(), which reads until the console
// hangs up.
QByteArray post(const QByteArray& path, const QByteArray& body, const QByteArray& extra = {}) {
    return "POST " + path + " HTTP/1.1\r\nHost: zav\r\nConnection: close\r\n" + extra +
           "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

QByteArray loginBody(const QByteArray& user, const QByteArray& password) {
    return R"({"user":")" + user + R"(","password":")" + password + R"("})";
}

// A body that is not a JSON object gives an empty one, so a later value() finds nothing and the
// comparison fails there.
QJsonObject bodyOf(const Reply& r) {
    return QJsonDocument::fromJson(r.body).object();
}

// The whole answer to one request over TLS, the console's certificate checked.
QByteArray requestOverTls(quint16 port, const QSslCertificate& ca, const QByteArray& request) {
    // The given certificate is the sole one accepted, and it must also name Host. If the handshake
    // fails, the socket never becomes encrypted and the answer is empty, which the callers' check
    // for the status line catches.
    QSslSocket socket;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({ca});
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket.setSslConfiguration(config);
    socket.connectToHostEncrypted(Host, port);
    if (!QTest::qWaitFor([&] { return socket.isEncrypted(); }, 30000))
        return {};
    socket.write(request);
    QByteArray all;
    (void)QTest::qWaitFor(
        [&] {
            // Read before the state is looked at, so bytes that came with the close are kept. The
            // end is the close itself, not a Content-Length; on a timeout the caller gets what has
            // arrived.
            all += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        30000);
    return all + socket.readAll();
}

// What a request needs to act for a user: the cookie goes back in Cookie, the token in
// X-CSRF-Token. A cookie without the token is answered 403.
struct Login {
    QByteArray cookie; // "zav_session=..."
    QByteArray csrf;
};

} // namespace

// Slots run in the order declared here, and one object serves them all. The console, the fleet and
// the log are new for each test, but the rig is not: alarms acknowledged in
// acknowledgeReachesEngine() stay so, and refusals(), which expects an unacknowledged one, has to
// run before it.
class TestWebAuth : public QObject {
    Q_OBJECT
private slots:
    void init();
    void readNeedsLoginTable_data();
    void readNeedsLoginTable();
    void refusals_data();
    void refusals();
    void sessionCookie();
    void loginRateLimited();
    void acknowledgeReachesEngine();
    void readingNeedsLogin_data();
    void readingNeedsLogin();
    void streamEndsWithSession_data();
    void streamEndsWithSession();
    void passwords_data();
    void passwords();
    void overTls();
    void sessionsExpireAndMakeRoom();
    void throttleWaitsGrowToBound();

private:
    void startConsole(const QString& host = Host, bool publicRead = false);
    // Needs a started console. With from set, the client binds to that address first, so the
    // console sees another peer; any 127.x address will do on Linux loopback.
    Reply exchange(const QByteArray& request, const QString& from = {}) {
        return exchangeWith(host_, console_->port(), request, from);
    }
    Login login();

    FakeFleet fleet_;
    AlarmRig rig_;
    // Declared after the fleet and the rig, so it is destroyed before them.
    std::unique_ptr<WebConsole> console_;
    QString host_;
    QStringList log_;
    // One level for each line of log_, at the same index.
    QList<weblog::Level> levels_;
};

void TestWebAuth::init() {
    // First, because the console was built on fleet_, which is replaced below along with any hook
    // set in it.
    console_.reset();
    log_.clear();
    levels_.clear();
    fleet_ = FakeFleet();
    Snapshot s = okCycle();
    s.alarmRelay = true;
    s.warningRelay = true;
    // Both relays on should give two active alarms, one for each. If they are still active from an
    // earlier test, no cycle runs; the bound of ten keeps a rig that never raises them from
    // looping for good.
    for (int i = 0; i < 10 && rig_.engine.activeCount() < 2; ++i)
        rig_.cycle(s);
    // The key a1 is how URLs name the module and how its alarm ids begin, as in a1:999.
    fleet_.entries[QStringLiteral("a1")] = {QStringLiteral("Kiln"), QStringLiteral("127.0.42.1"),
                                            true, s, &rig_.engine};
}

// Users, the reading rule and the log connection are in place before start(), so the first request
// already meets them. host_ is kept for exchange(), which connects to the same address.
void TestWebAuth::startConsole(const QString& host, bool publicRead) {
    console_ = std::make_unique<WebConsole>(fleet_);
    console_->setUsers({{QStringLiteral("admin"), Hash}});
    console_->setPublicRead(publicRead);
    connect(console_.get(), &WebConsole::logLine, this,
            [this](const QString& l, weblog::Level level) {
                log_ << l;
                levels_ << level;
            });
    host_ = host;
    QVERIFY2(console_->start(host + QStringLiteral(":19715")), qPrintable(console_->error()));
}

Login TestWebAuth::login() {
    const Reply r = exchange(post("/api/v1/login", loginBody("admin", "secret-word")));
    // The header reads "zav_session=...; HttpOnly; ..." and is cut at the first semicolon, which
    // leaves the pair a Cookie header wants. Without a Set-Cookie the cookie comes out empty, and
    // callers test for that.
    const QByteArray set = header(r, "Set-Cookie");
    return {set.left(set.indexOf(';')), bodyOf(r).value(u"csrf").toString().toLatin1()};
}

void TestWebAuth::readNeedsLoginTable_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("publicRead");
    QTest::addColumn<bool>("needs");
    QTest::newRow("loopback") << "127.0.0.1" << false << false;
    QTest::newRow("loopback, other address") << "127.5.6.7" << false << false;
    QTest::newRow("localhost") << "localhost" << false << false;
    QTest::newRow("ipv6 loopback") << "::1" << false << false;
    // Listening on every address takes in the outer ones too, so it counts as not loopback.
    QTest::newRow("every address") << "0.0.0.0" << false << true;
    QTest::newRow("a lan address") << "192.168.1.20" << false << true;
    QTest::newRow("a lan address, public") << "192.168.1.20" << true << false;
    // Any host that is not known to be loopback errs towards asking for a login.
    QTest::newRow("not an address") << "zav.example" << false << true;
}

// Asks the rule itself, without a console, so none of these addresses has to exist on the machine.
void TestWebAuth::readNeedsLoginTable() {
    QFETCH(QString, host);
    QFETCH(bool, publicRead);
    QFETCH(bool, needs);
    QCOMPARE(readNeedsLogin(host, publicRead), needs);
}

void TestWebAuth::refusals_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("loggedIn");
    // An empty value sends no header at all; anything else but "good" is sent as written.
    QTest::addColumn<QByteArray>("csrf"); // "good": the session's
    QTest::addColumn<int>("status");

    const QByteArray ackAll = "/api/v1/alarms/ack";
    // The token is not sent here, for without a login there is none: the request goes out bare and
    // gets 401, not 403.
    QTest::newRow("ack without a session")
        << ackAll << QByteArray() << false << QByteArray("good") << 401;
    QTest::newRow("ack, wrong csrf")
        << ackAll << QByteArray() << true << QByteArray("forged") << 403;
    QTest::newRow("ack, no csrf") << ackAll << QByteArray() << true << QByteArray() << 403;
    QTest::newRow("logout, no csrf")
        << QByteArray("/api/v1/logout") << QByteArray() << true << QByteArray() << 403;
    // Session and token are right in these three rows, so the 404 comes from the id: no such
    // alarm, no such module, or no colon to split at.
    QTest::newRow("ack of an unknown alarm") << QByteArray("/api/v1/alarms/a1:999/ack")
                                             << QByteArray() << true << QByteArray("good") << 404;
    QTest::newRow("ack of an unknown module") << QByteArray("/api/v1/alarms/zz:1/ack")
                                              << QByteArray() << true << QByteArray("good") << 404;
    QTest::newRow("ack of a malformed id")
        << QByteArray("/api/v1/alarms/a1/ack") << QByteArray() << true << QByteArray("good") << 404;
    const QByteArray in = "/api/v1/login";
    QTest::newRow("login, malformed json")
        << in << QByteArray("{\"user\":") << false << QByteArray() << 400;
    // Valid JSON of the wrong shape is a bad request like broken JSON, not a failed login.
    QTest::newRow("login, an array") << in << QByteArray("[]") << false << QByteArray() << 400;
    QTest::newRow("login, number password")
        << in << QByteArray(R"({"user":"admin","password":5})") << false << QByteArray() << 400;
    QTest::newRow("login, wrong password")
        << in << loginBody("admin", "secret-wort") << false << QByteArray() << 401;
    // The same status as for a wrong password, so it does not tell which names exist.
    QTest::newRow("login, unknown user")
        << in << loginBody("root", "secret-word") << false << QByteArray() << 401;
    // The counterpart: the same request form with the right pair passes, so the 401s above are due
    // to the name or the password.
    QTest::newRow("login, right password")
        << in << loginBody("admin", "secret-word") << false << QByteArray() << 200;
}

// Builds the headers from the row, sends one POST and checks the status, the error text and that
// the alarms are untouched. Each row has its own console, so failed logins do not add up to a 429
// across rows.
void TestWebAuth::refusals() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, loggedIn);
    QFETCH(QByteArray, csrf);
    QFETCH(int, status);
    startConsole();
    QByteArray extra;
    if (loggedIn) {
        const Login l = login();
        QVERIFY(!l.cookie.isEmpty());
        extra = "Cookie: " + l.cookie + "\r\n";
        if (!csrf.isEmpty())
            extra += "X-CSRF-Token: " + (csrf == "good" ? l.csrf : csrf) + "\r\n";
    }
    const Reply r = exchange(post(path, body, extra));
    QCOMPARE(r.status, status);
    QCOMPARE(header(r, "Content-Type"), QByteArray("application/json"));
    if (status != 200)
        QVERIFY2(!bodyOf(r).value(u"error").toString().isEmpty(), r.body.constData());
    // Nothing refused acknowledged anything.
    if (status != 200 || path.endsWith("/login"))
        QCOMPARE(rig_.engine.entries().at(0).state, AlarmState::ActiveUnacknowledged);
}

void TestWebAuth::sessionCookie() {
    startConsole();
    const Reply before = exchange(get("/api/v1/session"));
    QCOMPARE(before.status, 200);
    // The keys must be there and hold null: a missing key reads as undefined, for which isNull()
    // is false.
    QVERIFY(bodyOf(before).value(u"user").isNull());
    QVERIFY(bodyOf(before).value(u"csrf").isNull());
    QCOMPARE(bodyOf(before).value(u"read_needs_login").toBool(), false);

    const Reply in = exchange(post("/api/v1/login", loginBody("admin", "secret-word")));
    QCOMPARE(in.status, 200);
    const QByteArray set = header(in, "Set-Cookie");
    QVERIFY2(set.startsWith("zav_session="), set.constData());
    const QList<QByteArray> attributes = set.split(';');
    // Skips the 12 characters of "zav_session=".
    const QByteArray token = attributes.at(0).mid(12);
    QCOMPARE(QByteArray::fromBase64(token, QByteArray::Base64UrlEncoding).size(), 32);
    for (const char* a : {"HttpOnly", "SameSite=Strict", "Path=/"})
        QVERIFY2(set.contains(a), set.constData());
    // Served without TLS: a Secure cookie would never come back.
    QVERIFY(!set.contains("Secure"));
    QCOMPARE(bodyOf(in).value(u"user").toString(), QStringLiteral("admin"));
    const QByteArray csrf = bodyOf(in).value(u"csrf").toString().toLatin1();
    // The two must differ: the cookie is HttpOnly and hidden from scripts, while the csrf token is
    // handed to the page in the body. Were they equal, the body would give the cookie away.
    QVERIFY(csrf.size() >= 32 && csrf != token);

    // Another cookie stands in front, so the console has to pick out its own by name.
    const QByteArray cookie = "Cookie: other=1; " + attributes.at(0) + "\r\n";
    const QByteArray get1 =
        "GET /api/v1/session HTTP/1.1\r\nHost: zav\r\nConnection: close\r\n" + cookie + "\r\n";
    const Reply during = exchange(get1);
    QCOMPARE(bodyOf(during).value(u"user").toString(), QStringLiteral("admin"));
    // The token belongs to the session and stays the same, so a reloaded page can fetch it again
    // here.
    QCOMPARE(bodyOf(during).value(u"csrf").toString().toLatin1(), csrf);
    // The login alone made a line; asking for the session did not.
    QCOMPARE(log_.size(), 1);
    QVERIFY2(log_.at(0).contains("\"admin\" logged in from 127.0.0.1"), qPrintable(log_.at(0)));
    QCOMPARE(levels_.at(0), weblog::Level::Info);

    const Reply out =
        exchange(post("/api/v1/logout", {}, cookie + "X-CSRF-Token: " + csrf + "\r\n"));
    QCOMPARE(out.status, 200);
    // Max-Age=0 tells a browser to drop the cookie. This client sends it again regardless, so the
    // checks below show that the console has forgotten the session too.
    QVERIFY(header(out, "Set-Cookie").contains("Max-Age=0"));
    QVERIFY(bodyOf(exchange(get1)).value(u"user").isNull());
    // The old cookie acts no more.
    QCOMPARE(
        exchange(post("/api/v1/alarms/ack", {}, cookie + "X-CSRF-Token: " + csrf + "\r\n")).status,
        401);
}

void TestWebAuth::loginRateLimited() {
    startConsole();
    // Its own loopback address, since failures are counted by peer.
    const QString peer = QStringLiteral("127.0.42.21");
    const QByteArray wrong = post("/api/v1/login", loginBody("ad\\u001bmin", "guess"));
    // Five wrong guesses are answered at once; the sixth is the first to be held.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(exchange(wrong, peer).status, 401);
    const Reply limited = exchange(wrong, peer);
    QCOMPARE(limited.status, 429);
    QVERIFY(header(limited, "Retry-After").toInt() > 0);
    // The right password waits as well: the peer is not told which guess was right.
    QCOMPARE(exchange(post("/api/v1/login", loginBody("admin", "secret-word")), peer).status, 429);
    // Another peer is not held up.
    QCOMPARE(exchange(post("/api/v1/login", loginBody("admin", "secret-word")),
                      QStringLiteral("127.0.42.22"))
                 .status,
             200);
    // One line for the burst, one when it is held, the name escaped; then the success.
    QCOMPARE(log_.size(), 3);
    // The ESC in the name is written out as \x1b, so it does not reach a terminal that shows the
    // log.
    QVERIFY2(log_.at(0).contains("failed login as \"ad\\x1bmin\" from 127.0.42.21"),
             qPrintable(log_.at(0)));
    // The peer made seven attempts, but the two answered 429 are not in the count and add no lines
    // of their own.
    QVERIFY2(log_.at(1).contains("5 failed logins from 127.0.42.21"), qPrintable(log_.at(1)));
    // Failures are for the operator to see; a success is not.
    QCOMPARE(levels_, (QList{weblog::Level::Warning, weblog::Level::Warning, weblog::Level::Info}));
}

void TestWebAuth::acknowledgeReachesEngine() {
    startConsole();
    const Login l = login();
    const QByteArray extra = "Cookie: " + l.cookie + "\r\nX-CSRF-Token: " + l.csrf + "\r\n";
    // No cookie is sent for reading: Host is loopback.
    const QJsonArray alarms = bodyOf(exchange(get("/api/v1/alarms"))).value(u"alarms").toArray();
    QCOMPARE(alarms.size(), 2);
    const QString id = alarms.at(0).toObject().value(u"id").toString();
    QVERIFY2(id.startsWith(QStringLiteral("a1:")), qPrintable(id));

    // As a page's encodeURIComponent() writes it.
    const QByteArray encoded = QUrl::toPercentEncoding(id);
    // Makes sure the request below does carry an escaped colon, a1%3A... for a1:..., and so tests
    // that the console decodes the path.
    QVERIFY(encoded.contains("%3A"));
    const Reply one = exchange(post("/api/v1/alarms/" + encoded + "/ack", {}, extra));
    QCOMPARE(one.status, 200);
    QCOMPARE(bodyOf(one).value(u"acknowledged").toInt(), 1);
    // Counted over all entries: exactly one has changed, and the other still waits.
    int acknowledged = 0;
    for (const AlarmEntry& e : rig_.engine.entries())
        acknowledged += e.state == AlarmState::ActiveAcknowledged ? 1 : 0;
    QCOMPARE(acknowledged, 1);
    // No longer waiting.
    QCOMPARE(exchange(post("/api/v1/alarms/" + id.toLatin1() + "/ack", {}, extra)).status, 404);

    const Reply all = exchange(post("/api/v1/alarms/ack", {}, extra));
    QCOMPARE(all.status, 200);
    // Of the two alarms one is already acknowledged, and it is not counted again.
    QCOMPARE(bodyOf(all).value(u"acknowledged").toInt(), 1);
    for (const AlarmEntry& e : rig_.engine.entries())
        QCOMPARE(e.state, AlarmState::ActiveAcknowledged);
    QVERIFY(rig_.lines.join('\n').contains("Acknowledged"));
}

void TestWebAuth::readingNeedsLogin_data() {
    QTest::addColumn<bool>("publicRead");
    QTest::newRow("login needed") << false;
    QTest::newRow("public") << true;
}

void TestWebAuth::readingNeedsLogin() {
    QFETCH(bool, publicRead);
    if (!onLoopback(OuterHost))
        QSKIP("needs 192.168.100.200 on this network namespace's loopback (script/test)");
    startConsole(OuterHost, publicRead);
    // The status expected of the API for a reader without a login, so 200 when reading is public.
    const int refused = publicRead ? 200 : 401;
    QCOMPARE(exchange(get("/api/v1/modules")).status, refused);
    QCOMPARE(exchange(get("/api/v1/modules/a1")).status, refused);
    QCOMPARE(exchange(get("/api/v1/alarms")).status, refused);
    // The history and its CSV are read on workers, behind the same gate.
    for (const QByteArray path : {"/api/v1/modules/a1/history", "/api/v1/modules/a1/history.csv"}) {
        // The module has a default history query, so the status of an allowed read is left open:
        // with public reading it is enough that the answer is not 401.
        const int status = exchange(get(path)).status;
        QVERIFY2(publicRead ? status != 401 : status == 401, path);
    }
    // A page sends the visitor to the login where the API would answer 401. The path wanted goes
    // along percent-encoded, /module/a1 as %2Fmodule%2Fa1.
    const Reply modulePage = exchange(get("/module/a1"));
    QCOMPARE(modulePage.status, publicRead ? 200 : 302);
    if (!publicRead)
        QCOMPARE(header(modulePage, "Location"), QByteArray("/login?next=%2Fmodule%2Fa1"));
    const Reply page = exchange(get("/"));
    QCOMPARE(page.status, publicRead ? 200 : 302);
    if (!publicRead)
        QCOMPARE(header(page, "Location"), QByteArray("/login?next=%2F"));
    QCOMPARE(exchange(get("/app.js")).status, publicRead ? 200 : 302);
    // These stay open in both modes: if the login page were behind the gate, nobody could get in.
    for (const QByteArray path : {"/login", "/login.js", "/app.css", "/common.js", "/favicon.svg"})
        QCOMPARE(exchange(get(path)).status, 200);
    const Reply session = exchange(get("/api/v1/session"));
    QCOMPARE(session.status, 200);
    QCOMPARE(bodyOf(session).value(u"read_needs_login").toBool(), !publicRead);

    const QUrl liveUrl(
        QStringLiteral("ws://%1:%2/api/v1/live").arg(OuterHost).arg(console_->port()));
    QWebSocket stranger;
    QSignalSpy strangerIn(&stranger, &QWebSocket::connected);
    QSignalSpy strangerOut(&stranger, &QWebSocket::disconnected);
    stranger.open(liveUrl);
    // A refused handshake ends in disconnected without a connected before it, so either signal
    // ends the wait and the count of connected tells which it was.
    QTRY_VERIFY_WITH_TIMEOUT(!strangerIn.isEmpty() || !strangerOut.isEmpty(), 30000);
    QCOMPARE(strangerIn.size(), publicRead ? 1 : 0);

    // Logged in, everything reads.
    const Login l = login();
    const QByteArray cookie = "Cookie: " + l.cookie + "\r\n";
    QCOMPARE(exchange("GET /api/v1/modules HTTP/1.1\r\nHost: zav\r\nConnection: close\r\n" +
                      cookie + "\r\n")
                 .status,
             200);
    QNetworkRequest request(liveUrl);
    // The session travels in the handshake's headers, as a browser would send it; nothing about it
    // is in the URL.
    request.setRawHeader("Cookie", l.cookie);
    QWebSocket member;
    QSignalSpy memberIn(&member, &QWebSocket::connected);
    member.open(request);
    QVERIFY(memberIn.wait(30000));
}

void TestWebAuth::streamEndsWithSession_data() {
    QTest::addColumn<bool>("publicRead");
    QTest::addColumn<bool>("expire"); // else log out
    QTest::newRow("logged out") << false << false;
    QTest::newRow("idle too long") << false << true;
    QTest::newRow("open reading, logged out") << true << false;
}

void TestWebAuth::streamEndsWithSession() {
    QFETCH(bool, publicRead);
    QFETCH(bool, expire);
    if (!onLoopback(OuterHost))
        QSKIP("needs 192.168.100.200 on this network namespace's loopback (script/test)");
    startConsole(OuterHost, publicRead);
    QElapsedTimer real;
    real.start();
    // Added to the real time, and captured by reference: changing it moves the console's clock at
    // once.
    qint64 skewMs = 0;
    // Set before the login, so the session is opened and later judged by the same clock.
    console_->setClock([&] { return real.elapsed() + skewMs; });
    const Login l = login();
    QVERIFY(!l.cookie.isEmpty());

    QNetworkRequest request(
        QUrl(QStringLiteral("ws://%1:%2/api/v1/live").arg(OuterHost).arg(console_->port())));
    request.setRawHeader("Cookie", l.cookie);
    QWebSocket live;
    QSignalSpy in(&live, &QWebSocket::connected);
    QSignalSpy out(&live, &QWebSocket::disconnected);
    QSignalSpy pong(&live, &QWebSocket::pong);
    live.open(request);
    QVERIFY(in.wait(30000));
    // The client's connected signal says nothing about the console's own count, so this waits for
    // it.
    QTRY_COMPARE_WITH_TIMEOUT(console_->liveClients(), 1, 30000);

    if (expire) {
        // One past the limit, because a session idle for exactly DefaultIdleMs still lives.
        // Nothing is sent after this: the console has to notice the expiry by itself.
        skewMs = Sessions::DefaultIdleMs + 1;
    } else {
        const QByteArray extra = "Cookie: " + l.cookie + "\r\nX-CSRF-Token: " + l.csrf + "\r\n";
        QCOMPARE(exchange(post("/api/v1/logout", {}, extra)).status, 200);
    }
    // Here the stream does not hang on the session, so it must outlive the logout.
    if (publicRead) {
        // The pong comes after anything the logout sent: no close came before it.
        live.ping();
        QVERIFY(pong.wait(30000));
        QVERIFY(out.isEmpty());
        QCOMPARE(live.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(console_->liveClients(), 1);
        return;
    }
    // It may have closed while the logout's answer was awaited.
    QTRY_VERIFY_WITH_TIMEOUT(!out.isEmpty(), 30000);
    // The code sets this end apart from a lost connection.
    QCOMPARE(live.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    QTRY_COMPARE_WITH_TIMEOUT(console_->liveClients(), 0, 30000);
}

void TestWebAuth::passwords_data() {
    QTest::addColumn<QByteArray>("hash");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("matches");
    // The hash names its own method, $6$ here and $y$ above, and the same function has to check
    // both.
    const QByteArray sha512 =
        "$6$abcdefghijkl$AD8o05PW8Tqq/pQxP.Ywz1X1jv7vkTTxENYLd2Jbl.8S.5eMFX65Dc5m30"
        "Qml9ZUx/HAWgLNtQHpfi0PHwLG4.";
    QTest::newRow("yescrypt, right") << Hash << QByteArray("secret-word") << true;
    QTest::newRow("yescrypt, wrong") << Hash << QByteArray("secret-wor") << false;
    QTest::newRow("yescrypt, empty") << Hash << QByteArray() << false;
    // The 16 bytes hold a NUL after the 11 of the right password. Taken as a C string they would
    // be cut to secret-word and match.
    QTest::newRow("cut at a NUL") << Hash << QByteArray("secret-word\0more", 16) << false;
    QTest::newRow("sha-512, right") << sha512 << QByteArray("secret-word") << true;
    QTest::newRow("sha-512, wrong") << sha512 << QByteArray("Secret-word") << false;
    // A ! in front of a good hash must spoil it, even for the right password.
    QTest::newRow("a locked account")
        << QByteArray("!") + Hash << QByteArray("secret-word") << false;
    // Empty against empty must not count as equal, or an entry without a hash would open to an
    // empty password.
    QTest::newRow("no hash") << QByteArray() << QByteArray() << false;
}

void TestWebAuth::passwords() {
    QFETCH(QByteArray, hash);
    QFETCH(QByteArray, password);
    QFETCH(bool, matches);
    QCOMPARE(webauth::passwordMatches(hash, password), matches);
}

// HTTPS and WSS from a throw-away certificate; the cookie is Secure there.
void TestWebAuth::overTls() {
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        return missingTool("needs openssl");
    QTemporaryDir dir;
    QProcess openssl;
    openssl.setWorkingDirectory(dir.path());
    // The clients connect to an IP address, so the certificate has to list it in subjectAltName;
    // the CN would not do. -nodes leaves the key unencrypted, so it can be loaded without a
    // passphrase.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-days", "1", "-subj", "/CN=zav", "-addext",
                   "subjectAltName=IP:" + Host, "-keyout", "c.key", "-out", "c.crt"});
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);
    TlsProblem problem;
    const auto tls = loadTls(dir.filePath("c.crt"), dir.filePath("c.key"), &problem);
    QVERIFY2(tls, qPrintable(problem.text));

    // The answers are read until the console closes: soon, once idle.
    PeerGuard::Limits limits;
    limits.headerTimeoutMs = 2000;
    console_ = std::make_unique<WebConsole>(fleet_, limits);
    console_->setUsers({{QStringLiteral("admin"), Hash}});
    console_->setTls(*tls);
    QVERIFY2(console_->start(Host + QStringLiteral(":19716")), qPrintable(console_->error()));
    const quint16 port = console_->port();
    // Self-signed, so the certificate itself is the authority the clients check against.
    const QSslCertificate ca = tls->chain.front();

    const QByteArray page = requestOverTls(port, ca, get("/api/v1/modules/a1"));
    QVERIFY2(page.startsWith("HTTP/1.1 200"), page.constData());
    QVERIFY(page.contains(R"("alias":"Kiln")"));
    const QByteArray in =
        requestOverTls(port, ca, post("/api/v1/login", loginBody("admin", "secret-word")));
    QVERIFY2(in.startsWith("HTTP/1.1 200"), in.constData());
    // The opposite of sessionCookie(), where the console serves plain HTTP and leaves the
    // attribute out.
    QVERIFY2(in.contains("; Secure"), in.constData());

    // Plain HTTP on the TLS port gets no answer.
    const Reply plain = exchangeWith(Host, port, get("/"));
    // The status stays 0 when no answer with a status line could be read.
    QCOMPARE(plain.status, 0);

    QWebSocket live;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({ca});
    live.setSslConfiguration(config);
    QList<QJsonObject> messages;
    connect(&live, &QWebSocket::textMessageReceived, this, [&](const QString& text) {
        messages << QJsonDocument::fromJson(text.toUtf8()).object();
    });
    live.open(QUrl(QStringLiteral("wss://%1:%2/api/v1/live").arg(Host).arg(port)));
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 30000);
    // The first message holds the full state, without the client asking for it.
    QCOMPARE(messages.at(0).value(u"type").toString(), QStringLiteral("full"));
}

// Each time given is the session's "now" in milliseconds. An end by timeout, by close or by lack
// of room is reported through onEnded(), once for each session.
void TestWebAuth::sessionsExpireAndMakeRoom() {
    constexpr qint64 Idle = Sessions::DefaultIdleMs;
    QList<QByteArray> ended;
    const auto record = [&](const QByteArray& token) { ended << token; };
    Sessions sessions(3);
    sessions.onEnded(record);
    const QByteArray a = sessions.open(QStringLiteral("a"), 0);
    // A second login of the same user gets a session of its own, with another token.
    QVERIFY(a != sessions.open(QStringLiteral("a"), 0));
    // Each use restarts the idle time.
    QVERIFY(sessions.find(a, Idle));
    QVERIFY(sessions.find(a, 2 * Idle));
    // The last use was at 2 * Idle, so this is Idle + 1 later, one too many. Exactly Idle, as in
    // the two lines above, still counts as in time.
    QVERIFY(!sessions.find(a, 3 * Idle + 1));
    QVERIFY(!sessions.find(a, 3 * Idle + 2)); // gone, not revived
    QCOMPARE(ended, QList{a});
    // Opening one ends those idle too long: the other "a", never used.
    constexpr qint64 Later = 3 * Idle + 2;
    const QByteArray b = sessions.open(QStringLiteral("b"), Later);
    QCOMPARE(ended.size(), 2);
    QVERIFY(ended.at(1) != a && ended.at(1) != b);
    sessions.close(b);
    sessions.close(b); // ends once
    QCOMPARE(ended.size(), 3);
    QCOMPARE(ended.at(2), b);
    // Nobody looks it up: swept all the same.
    const QByteArray c = sessions.open(QStringLiteral("c"), Later);
    // Idle for exactly the limit, so it stays; one millisecond later the next sweep takes it.
    sessions.dropExpired(Later + Idle);
    QCOMPARE(ended.size(), 3);
    sessions.dropExpired(Later + Idle + 1);
    QCOMPARE(ended.size(), 4);
    QCOMPARE(ended.at(3), c);

    Sessions full(3);
    ended.clear();
    full.onEnded(record);
    const QByteArray first = full.open(QStringLiteral("u1"), 10);
    const QByteArray second = full.open(QStringLiteral("u2"), 20);
    const QByteArray third = full.open(QStringLiteral("u3"), 30);
    // The last uses are now 40, 20 and 30. Without this lookup the first, at 10, would be the one
    // to go.
    QVERIFY(full.find(first, 40)); // now the second is idle the longest
    // The table is full at three, so the fourth pushes out the second instead of being refused.
    const QByteArray fourth = full.open(QStringLiteral("u4"), 50);
    QCOMPARE(full.size(), 3);
    QCOMPARE(ended, QList{second});
    QVERIFY(!full.find(second, 60));
    for (const QByteArray& t : {first, third, fourth})
        QVERIFY(full.find(t, 60));
    QCOMPARE(full.find(fourth, 60)->user, QStringLiteral("u4"));
}

void TestWebAuth::throttleWaitsGrowToBound() {
    LoginThrottle::Limits limits;
    // Small limits keep the sums short: two failures are free, then the wait starts at 1 s and
    // doubles up to 5 s.
    limits.freeFailures = 2;
    limits.firstWaitMs = 1000;
    limits.maxWaitMs = 5000;
    limits.forgetMs = 60000;
    limits.peers = 2;
    LoginThrottle throttle(limits);
    const QString p = QStringLiteral("10.0.0.1");
    // True marks the first failure of a burst; the later ones in it give false.
    QVERIFY(throttle.failed(p, 0)); // the burst's first
    QCOMPARE(throttle.retryAfterSeconds(p, 0), 0);
    QVERIFY(!throttle.failed(p, 0));
    QList<int> waits;
    for (int i = 0; i < 4; ++i) {
        waits << throttle.retryAfterSeconds(p, 0);
        QVERIFY(!throttle.failed(p, 0));
    }
    waits << throttle.retryAfterSeconds(p, 0);
    // The wait after the 2nd to the 6th failure: 1, 2, 4, then 8 cut to 5, then 5 again.
    QCOMPARE(waits, (QList<int>{1, 2, 4, 5, 5}));
    // The last failure was at 0, so the wait ends at 5000. At 4001 there are 999 ms left, rounded
    // up to a whole second, so a peer still held is never told 0.
    QCOMPARE(throttle.retryAfterSeconds(p, 4001), 1);
    QCOMPARE(throttle.retryAfterSeconds(p, 5000), 0);
    // Quiet long enough after its wait, the peer starts anew: a new burst.
    QVERIFY(throttle.failed(p, 5000 + 60001));
    // The wait ended at 5000 and forgetMs is 60000, so a failure at 65001 is just past it and
    // counts as the first again.
    QCOMPARE(throttle.failuresOf(p), 1);
    // A success forgets it at once.
    throttle.succeeded(p);
    QCOMPARE(throttle.failuresOf(p), 0);

    // The table holds two peers: the one quiet the longest makes room.
    throttle.failed(QStringLiteral("10.0.0.2"), 100);
    throttle.failed(QStringLiteral("10.0.0.3"), 200);
    throttle.failed(QStringLiteral("10.0.0.4"), 300);
    QCOMPARE(throttle.peerCount(), 2);
    // Last failures were at 100, 200 and 300, so the third peer to arrive pushes out the one from
    // 100, and its count is lost with it.
    QCOMPARE(throttle.failuresOf(QStringLiteral("10.0.0.2")), 0);
    QCOMPARE(throttle.failuresOf(QStringLiteral("10.0.0.4")), 1);

    // However many peers, a second holds only so many verifications.
    LoginThrottle::Limits few;
    few.verificationsPerSecond = 3;
    LoginThrottle budget(few);
    for (int i = 0; i < 3; ++i)
        QVERIFY(budget.takeVerification(100 + i));
    // The three were taken at 100, 101 and 102, so until 1100 all of them lie within the last
    // second. Refused calls use up nothing: otherwise those at 500 and 1099 would block the one at
    // 1100.
    QVERIFY(!budget.takeVerification(500));
    QVERIFY(!budget.takeVerification(1099));
    QVERIFY(budget.takeVerification(1100)); // the first has left the second
    QVERIFY(!budget.takeVerification(1100));
}

// Runs on QCoreApplication: sockets and timers need an event loop but no display.
QTEST_GUILESS_MAIN(TestWebAuth)
#include "test_web_auth.moc"
