// The scrape endpoint on loopback: what it serves and refuses, HEAD beside GET, stray and
// slow clients, one peer's connection cap, a port taken, and the real promtool and Prometheus
// server reading it.

#include "HttpProbe.h"
#include "PublishSnapshots.h"
#include "SlowClients.h"
#include "publish/metrics/MetricsExposer.h"
#include "publish/metrics/MetricsFeed.h"
#include "support/MissingTool.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <locale>
#include <memory>
#include <vector>

namespace {

const QString Host = QStringLiteral("127.0.0.201");
constexpr quint16 Port = 9713;
const QString PrometheusHost = QStringLiteral("127.0.0.202");
const QString SlowPeer = QStringLiteral("127.0.0.203");
const QString OtherPeer = QStringLiteral("127.0.0.2");

// Writes 1234.5 as 1.234,5: the grouping string holds the number 3, for groups of three digits. A
// stream that picks up the global locale would print a temperature of 69.68 as 69,68.
struct GermanNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

quint16 freePort(const QString& host) {
    // Port 0 lets the system choose. The probe closes on return, which leaves the port for the
    // caller to listen on; 0 comes back if listening failed.
    QTcpServer probe;
    return probe.listen(QHostAddress(host), 0) ? probe.serverPort() : 0;
}

} // namespace

// One registry, filled once in initTestCase(), feeds all the servers here. Most tests use the
// shared exposer_ on the fixed port; those that need other limits start their own on a free port,
// so that slow or held connections do not use up the shared one's places.
class TestMetricsExposer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void servesOnlyMetrics_data();
    void servesOnlyMetrics();
    void headAnswersLikeGet_data();
    void headAnswersLikeGet();
    void promtoolAcceptsScrape();
    void strayClientsLeaveItRunning();
    void slowClientsLeaveScrapesThrough_data();
    void slowClientsLeaveScrapesThrough();
    void onePeerHoldsAFewConnections();
    void addressInUse();
    void prometheusServerScrapesIt();

private:
    // Declared ahead of feed_ and exposer_, which are initialised from it: members are built in
    // the order of declaration.
    std::shared_ptr<publish::MetricsRegistry> registry_ =
        std::make_shared<publish::MetricsRegistry>();
    publish::MetricsFeed feed_{registry_};
    publish::MetricsExposer exposer_{registry_};
    // A default-constructed locale is a copy of the global one at that moment, so this keeps the
    // state from before initTestCase() changes it.
    std::locale savedLocale_;
};

void TestMetricsExposer::initTestCase() {
    // The whole endpoint under German number rules: scrapers read "." only.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The locale counts references to the facet and deletes it with the last one, so the bare new
    // needs no delete.
    std::locale::global(std::locale(std::locale::classic(), new GermanNumbers));

    // The device value 300 on channel 1 is the one followed through the tests: 300 / 3.673 - 12 =
    // 69.677, exposed as 69.68. Channel 2 reports status 2.
    feed_.take(cycle(0, {300, 118, -100}, {1, 2, 1}, true, false));
    publish::MetricsSettings settings;
    settings.listen = QStringLiteral("%1:%2").arg(Host).arg(Port);
    // One second instead of the default, so the stray clients are dropped well within the ten
    // seconds their test allows.
    settings.requestTimeoutMs = 1000;
    QVERIFY2(exposer_.start(settings), qPrintable(exposer_.error()));
    QCOMPARE(exposer_.port(), Port);
}

void TestMetricsExposer::cleanupTestCase() {
    exposer_.stop();
    std::locale::global(savedLocale_);
}

void TestMetricsExposer::servesOnlyMetrics_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::newRow("metrics") << QByteArray("GET") << QByteArray("/metrics") << 200;
    QTest::newRow("metrics with a query") << QByteArray("GET") << QByteArray("/metrics?a=1") << 200;
    QTest::newRow("root") << QByteArray("GET") << QByteArray("/") << 404;
    QTest::newRow("below metrics") << QByteArray("GET") << QByteArray("/metrics/x") << 404;
    QTest::newRow("metrics prefix") << QByteArray("GET") << QByteArray("/metricsx") << 404;
    // httpGet() sends the target as it stands, so the dots reach the server, where a browser would
    // have resolved them first.
    QTest::newRow("file") << QByteArray("GET") << QByteArray("/../../etc/passwd") << 404;
    // The path exists but the method is refused, hence 405 and not 404.
    QTest::newRow("post") << QByteArray("POST") << QByteArray("/metrics") << 405;
    QTest::newRow("put") << QByteArray("PUT") << QByteArray("/metrics") << 405;
}

void TestMetricsExposer::servesOnlyMetrics() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    const HttpReply reply = httpGet(Host, Port, target, method);
    QCOMPARE(reply.status, status);
    const bool metrics = reply.body.contains("zav_module_up{module=\"zav1\"} 1\n");
    // Checked in both directions: a refused request must not carry the metrics in its error page
    // either.
    QCOMPARE(metrics, status == 200);
    // The point in 69.68 also shows that the German rules set in initTestCase() did not get into
    // the output.
    if (status == 200)
        QVERIFY2(
            reply.body.contains("zav_temperature_celsius{module=\"zav1\",channel=\"1\"} 69.68"),
            reply.body.constData());
}

void TestMetricsExposer::headAnswersLikeGet_data() {
    QTest::addColumn<QByteArray>("headers");
    QTest::newRow("plain") << QByteArray();
    // The line brings its own line end, because httpGet() puts the closing blank line directly
    // after the headers.
    QTest::newRow("gzip") << QByteArray("Accept-Encoding: gzip\r\n");
}

// HEAD first: a GET counts a scrape, which the next exposition shows.
void TestMetricsExposer::headAnswersLikeGet() {
    QFETCH(QByteArray, headers);
    const HttpReply head = httpGet(Host, Port, "/metrics", "HEAD", headers);
    const HttpReply get = httpGet(Host, Port, "/metrics", "GET", headers);
    QCOMPARE(get.status, 200);
    // The whole head is compared, Content-Length included: HEAD has to announce the size of the
    // body that GET would send, although its own body is empty.
    QCOMPARE(head.head, get.head);
    QCOMPARE(head.body, QByteArray());
    QVERIFY(!get.body.isEmpty());
    QVERIFY2(get.head.contains("\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"),
             get.head.constData());
    QCOMPARE(get.head.contains("\r\nContent-Encoding: gzip\r\n"), !headers.isEmpty());
    // The length is that of the bytes received, so in the gzip row it is the compressed size.
    QVERIFY2(get.head.contains("\r\nContent-Length: " + QByteArray::number(get.body.size())),
             get.head.constData());
}

void TestMetricsExposer::promtoolAcceptsScrape() {
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty())
        return missingTool("needs promtool (Debian package prometheus)");
    const HttpReply reply = httpGet(Host, Port, "/metrics");
    QCOMPARE(reply.status, 200);
    QProcess check;
    check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
    QVERIFY(check.waitForStarted());
    check.write(reply.body);
    // promtool reads its input to the end; without closing the channel it would go on waiting and
    // the test would run into the timeout.
    check.closeWriteChannel();
    QVERIFY(check.waitForFinished(30000));
    const QByteArray said = check.readAllStandardOutput() + check.readAllStandardError();
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0, said.constData());
}

void TestMetricsExposer::strayClientsLeaveItRunning() {
    // Silent, garbage and oversized requests, all open at once.
    QTcpSocket silent;
    QTcpSocket garbage;
    QTcpSocket huge;
    for (QTcpSocket* s : {&silent, &garbage, &huge}) {
        s->connectToHost(QHostAddress(Host), Port);
        QVERIFY(s->waitForConnected(5000));
    }
    // The length is given because the text starts with a zero byte, and as a C string it would be
    // empty: 4 raw bytes, 9 for the word and its blank, 4 for the line ends.
    garbage.write(QByteArray("\x00\xff\x16\x03 nonsense\r\n\r\n", 17));
    // A single header value of 1 MiB, with no blank line to end the request.
    huge.write("GET /metrics HTTP/1.1\r\nX-Filler: " + QByteArray(1 << 20, 'a'));

    // httpGet() blocks this thread without running its event loop, so the answer has to come from
    // a thread of the server's own.
    QCOMPARE(httpGet(Host, Port, "/metrics").status, 200);

    // The server ends each of them: none holds a thread or a buffer for good.
    for (QTcpSocket* s : {&silent, &garbage, &huge}) {
        // The macro runs the event loop between attempts, which is how the socket learns that the
        // server closed it. Reading on each attempt clears away any error reply.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                s->readAll();
                return s->state() == QAbstractSocket::UnconnectedState;
            }(),
            10000);
    }
    QCOMPARE(httpGet(Host, Port, "/metrics").status, 200);
}

void TestMetricsExposer::slowClientsLeaveScrapesThrough_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("16") << 16;
    QTest::newRow("200") << 200;
}

// A stubborn peer keeps reopening connections that never finish a request: it holds as
// many as it may, scrapes from elsewhere get through all the same, and the server ends
// the slow ones itself.
void TestMetricsExposer::slowClientsLeaveScrapesThrough() {
    QFETCH(int, count);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        return missingTool("needs curl");
    publish::MetricsExposer exposer(registry_);
    publish::MetricsSettings settings; // the shipped header deadline
    const quint16 port = freePort(Host);
    settings.listen = QStringLiteral("%1:%2").arg(Host).arg(port);
    QVERIFY2(exposer.start(settings), qPrintable(exposer.error()));

    // Declared after the exposer and so destroyed before it: the clients stop reopening before the
    // server goes away.
    SlowClients slow(SlowPeer, Host, port, count);
    // At least, not exactly: a client counts as connected from the moment the system completes the
    // connection, which can be before the server closes it for being over the limit.
    QTRY_VERIFY_WITH_TIMEOUT(slow.connected() >= publish::MetricsConnectionsPerPeer, 10000);
    const QString url = QStringLiteral("http://%1:%2/metrics").arg(Host).arg(port);
    for (int i = 0; i < 10; ++i) {
        QProcess scrape;
        // curl runs as its own process because httpGet() would block the event loop that keeps the
        // slow clients going. --interface makes it come from the other address, --fail turns an
        // HTTP error into a failing exit code, and --max-time gives each scrape two seconds.
        scrape.start(curl, {QStringLiteral("--silent"), QStringLiteral("--show-error"),
                            QStringLiteral("--fail"), QStringLiteral("--max-time"),
                            QStringLiteral("2"), QStringLiteral("--interface"), OtherPeer, url});
        QVERIFY(scrape.waitForStarted());
        // The event loop runs meanwhile: the slow clients trickle and come back.
        QVERIFY(QTest::qWaitFor([&] { return scrape.state() == QProcess::NotRunning; }, 30000));
        const QByteArray body = scrape.readAllStandardOutput();
        QVERIFY2(scrape.exitStatus() == QProcess::NormalExit && scrape.exitCode() == 0,
                 qPrintable(QStringLiteral("scrape %1: %2")
                                .arg(i)
                                .arg(QString::fromLocal8Bit(scrape.readAllStandardError()))));
        QVERIFY(body.contains("zav_module_up{module=\"zav1\"} 1\n"));
    }
    // Each of them within a few header deadlines, the trickling ones too.
    QTRY_VERIFY_WITH_TIMEOUT(slow.eachEnded(), 8000);
}

// Connections a peer holds open beyond its few are closed at once, and no scrape from it
// gets through them, while another address is served; one of its own let go, it is
// served again. Only the cap ends connections here: the header deadline is far off.
void TestMetricsExposer::onePeerHoldsAFewConnections() {
    publish::MetricsExposer exposer(registry_);
    publish::MetricsSettings settings;
    // Ten minutes, far longer than the waits below, so a connection that closes was not closed by
    // the deadline.
    settings.requestTimeoutMs = 600000;
    const quint16 port = freePort(Host);
    settings.listen = QStringLiteral("%1:%2").arg(Host).arg(port);
    QVERIFY2(exposer.start(settings), qPrintable(exposer.error()));

    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < publish::MetricsConnectionsPerPeer; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        // Binding before connecting sets the address the server sees, and its limit goes by that
        // address.
        held.back()->bind(QHostAddress(SlowPeer));
        held.back()->connectToHost(QHostAddress(Host), port);
        QVERIFY(held.back()->waitForConnected(5000));
    }
    // The server takes queued connections in order: these four come before the next.
    QTcpSocket beyond;
    beyond.bind(QHostAddress(SlowPeer));
    beyond.connectToHost(QHostAddress(Host), port);
    QVERIFY(beyond.waitForConnected(5000));
    // The server may have closed it already, and waitForDisconnected() returns false on an
    // unconnected socket, so the state is looked at first.
    QVERIFY(beyond.state() == QAbstractSocket::UnconnectedState ||
            beyond.waitForDisconnected(10000));
    // Status 0 is httpExchange()'s sign for no reply: the connection was closed without an answer,
    // not refused with an HTTP error.
    QCOMPARE(httpGet(Host, port, "/metrics", "GET", {}, SlowPeer).status, 0);

    QCOMPARE(httpGet(Host, port, "/metrics", "GET", {}, OtherPeer).status, 200);
    // The extra connections must be the ones that go; those already held stay.
    for (const auto& socket : held)
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);

    // abort() closes at once and frees one place. The server notices in its own time, so the
    // request is repeated until one gets through; a refused attempt just gives 0 again.
    held.front()->abort();
    QTRY_COMPARE_WITH_TIMEOUT(httpGet(Host, port, "/metrics", "GET", {}, SlowPeer).status, 200,
                              10000);
}

void TestMetricsExposer::addressInUse() {
    publish::MetricsExposer second(registry_);
    publish::MetricsSettings settings;
    settings.listen = QStringLiteral("%1:%2").arg(Host).arg(Port);
    QVERIFY(!second.start(settings));
    QVERIFY(!second.isRunning());
    // The message names the address that was asked for, followed by the reason. The first server
    // must go on answering after the failed start.
    QVERIFY2(second.error().startsWith(
                 QStringLiteral("Prometheus: cannot listen on %1:%2: ").arg(Host).arg(Port)),
             qPrintable(second.error()));
    QVERIFY2(second.error().contains(QLatin1String("in use")), qPrintable(second.error()));
    QCOMPARE(httpGet(Host, Port, "/metrics").status, 200);

    // A host name is refused even though it would resolve: the listen setting wants a numeric
    // address, and the error says so.
    settings.listen = QStringLiteral("localhost:9713");
    QVERIFY(!second.start(settings));
    QVERIFY2(second.error().contains(QLatin1String("IPv4")), qPrintable(second.error()));
}

void TestMetricsExposer::prometheusServerScrapesIt() {
    const QString prometheus = QStandardPaths::findExecutable(QStringLiteral("prometheus"));
    if (prometheus.isEmpty())
        return missingTool("needs the Prometheus server (Debian package prometheus)");
    // Holds the configuration and the server's database. Declared before the process, so it is
    // removed only after the server has been stopped.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile config(dir.filePath(QStringLiteral("prometheus.yml")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("global:\n"
                                "  scrape_interval: 1s\n"
                                "scrape_configs:\n"
                                "  - job_name: zav\n"
                                "    static_configs:\n"
                                "      - targets: ['%1:%2']\n")
                     .arg(Host)
                     .arg(Port)
                     .toUtf8());
    config.close();
    const quint16 webPort = freePort(PrometheusHost);
    QVERIFY(webPort != 0);

    QProcess server;
    // Both output streams in one, so readAll() gives the complete log for the failure message.
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(prometheus,
                 {QStringLiteral("--config.file=") + config.fileName(),
                  QStringLiteral("--storage.tsdb.path=") + dir.filePath(QStringLiteral("data")),
                  QStringLiteral("--web.listen-address=%1:%2").arg(PrometheusHost).arg(webPort),
                  QStringLiteral("--log.level=warn")});
    QVERIFY(server.waitForStarted());
    // A failing check returns from the function early; the guard stops the server on that way out
    // too, by force if it has not ended after ten seconds.
    auto stopServer = qScopeGuard([&] {
        server.terminate();
        if (!server.waitForFinished(10000))
            server.kill();
    });

    // Polled until the first scrape is stored: seconds after the start.
    double celsius1 = 0;
    QString module;
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            // The encoded part is {channel="1"}; braces and quotes may not stand unencoded in a
            // request target.
            const HttpReply reply =
                httpGet(PrometheusHost, webPort,
                        "/api/v1/query?query=zav_temperature_celsius%7Bchannel%3D%221%22%7D");
            const QJsonArray result =
                QJsonDocument::fromJson(reply.body)["data"]["result"].toArray();
            // Also the case while the server is not listening yet: the empty body parses to a null
            // document, and that gives an empty array.
            if (result.isEmpty())
                return false;
            module = result.at(0)["metric"]["module"].toString();
            // Prometheus returns a sample as a pair of timestamp and value, with the value as a
            // string.
            celsius1 = result.at(0)["value"].toArray().at(1).toString().toDouble();
            return true;
        }(),
        qPrintable(QString::fromLocal8Bit(server.readAll())), 60000);
    QCOMPARE(module, QStringLiteral("zav1"));
    // The expected value is already rounded to 69.68, so the tolerance only covers the conversion
    // from text.
    QVERIFY2(qAbs(celsius1 - celsius2(300)) < 1e-9, qPrintable(QString::number(celsius1)));
}

QTEST_GUILESS_MAIN(TestMetricsExposer)
#include "test_metrics_exposer.moc"
