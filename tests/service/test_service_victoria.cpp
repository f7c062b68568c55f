// A site's long-term store scraping the fleet: the real VictoriaMetrics scrapes zavd's
// /metrics (two modules of the emulator behind it) and answers a query with what zavd
// serves.
#include "ZavdProcess.h"
#include "publish/HttpProbe.h"
#include "support/MissingTool.h"
#include "support/SimProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString Host = QStringLiteral("127.0.5.191");
const QString StoreHost = QStringLiteral("127.0.5.192");

// Binding to port 0 lets the system choose a port. The probe closes on return, which leaves the
// port for the program started next; 0 means the address could not be bound.
quint16 freePort(const QString& host) {
    QTcpServer probe;
    return probe.listen(QHostAddress(host), 0) ? probe.serverPort() : 0;
}

// The sample's value as zavd itself serves it, empty when the series is missing.
QString servedValue(const QByteArray& exposition, const QString& series) {
    // The series name holds braces, which have a meaning in a pattern, hence the escaping.
    // Multiline mode lets ^ and $ match at each line of the page: the line
    // zav_device_value{module="b",channel="1"} 160 gives "160".
    const QRegularExpression line(
        QStringLiteral("^%1 (\\S+)$").arg(QRegularExpression::escape(series)),
        QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(exposition)).captured(1);
}

// The value of the one series a query finds in the store; empty while it finds none.
QString storedValue(quint16 port, const QByteArray& query) {
    const HttpReply reply =
        httpGet(StoreHost, port, "/api/v1/query?query=" + query.toPercentEncoding());
    // A body that is not JSON gives an empty array here, so a store that is not answering yet
    // looks like one without the series and the caller can go on asking.
    const QJsonArray result = QJsonDocument::fromJson(reply.body)["data"]["result"].toArray();
    // Several matching series also give an empty text, so a query must be narrow enough to find
    // exactly one.
    if (result.size() != 1)
        return {};
    // An instant query returns each value as a pair of timestamp and text, such as [1700000000,
    // "160"]; the second entry is the sample.
    return result.at(0)["value"].toArray().at(1).toString();
}
} // namespace

class TestServiceVictoria : public QObject {
    Q_OBJECT

private slots:
    void storeKeepsWhatZavdServes();
};

// Started in the order the data flows: emulators, zavd, then the store that scrapes it. What zavd
// serves is captured first and then looked for in the store.
void TestServiceVictoria::storeKeepsWhatZavdServes() {
    const QString store = QStandardPaths::findExecutable(QStringLiteral("victoria-metrics"));
    if (store.isEmpty())
        return missingTool("needs VictoriaMetrics (Debian package victoria-metrics)");

    // The two emulators get different values, so a mix-up of the modules would show in the result.
    SimProcess a(QStringLiteral("127.0.5.193"),
                 {QStringLiteral("--value1"), QStringLiteral("150")});
    SimProcess b(QStringLiteral("127.0.5.194"),
                 {QStringLiteral("--value1"), QStringLiteral("160")});
    for (SimProcess* sim : {&a, &b})
        QVERIFY2(sim->start(), qPrintable(sim->errorText()));
    const quint16 metricsPort = freePort(Host);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ZavdProcess zavd(dir.path());
    QVERIFY(zavd.writeConfig(QStringLiteral("[module.a]\naddress = 127.0.5.193\n"
                                            "[module.b]\naddress = 127.0.5.194\n"
                                            "[prometheus]\nlisten = %1:%2\n")
                                 .arg(Host)
                                 .arg(metricsPort)
                                 .toUtf8()));
    QVERIFY2(zavd.start(), qPrintable(zavd.errorText()));

    QFile config(dir.filePath(QStringLiteral("scrape.yml")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Scraping every second keeps the wait for a first stored sample short.
    config.write(QStringLiteral("global:\n"
                                "  scrape_interval: 1s\n"
                                "scrape_configs:\n"
                                "  - job_name: zavd\n"
                                "    static_configs:\n"
                                "      - targets: ['%1:%2']\n")
                     .arg(Host)
                     .arg(metricsPort)
                     .toUtf8());
    // The store reads this file at its start, so the text has to be on disk by then.
    config.close();
    const quint16 storePort = freePort(StoreHost);
    QVERIFY(storePort != 0);
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    // The data directory lies in the test's temporary directory, so the store starts empty and
    // leaves nothing behind.
    server.start(
        store, {QStringLiteral("-httpListenAddr=%1:%2").arg(StoreHost).arg(storePort),
                QStringLiteral("-storageDataPath=") + dir.filePath(QStringLiteral("store")),
                QStringLiteral("-promscrape.config=") + config.fileName(),
                // Samples answer queries as soon as they are stored.
                QStringLiteral("-search.latencyOffset=0s"),
                QStringLiteral("-memory.allowedPercent=5"), QStringLiteral("-loggerLevel=ERROR")});
    QVERIFY(server.waitForStarted());
    // Also runs when a check below returns early. Declared after the directory and the process, it
    // stops the store before either is destroyed; the store gets ten seconds to end by itself
    // before it is killed.
    auto stopServer = qScopeGuard([&] {
        server.terminate();
        if (!server.waitForFinished(10000))
            server.kill();
    });

    // Both modules polled (a value in device units each) before the store is asked.
    QByteArray served;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Each attempt overwrites the page, so after the wait it holds the one page on which
            // both modules had a value, and the Celsius value below is taken from that same page.
            served = httpGet(Host, metricsPort, "/metrics").body;
            return !servedValue(served,
                                QStringLiteral("zav_device_value{module=\"b\",channel=\"1\"}"))
                        .isEmpty() &&
                   !servedValue(served,
                                QStringLiteral("zav_device_value{module=\"a\",channel=\"1\"}"))
                        .isEmpty();
        }(),
        30000);
    const QString celsiusA =
        servedValue(served, QStringLiteral("zav_temperature_celsius{module=\"a\",channel=\"1\"}"));
    QVERIFY2(!celsiusA.isEmpty(), served.constData());

    // The first scrapes stored: seconds after the start.
    QString device;
    // The assignment inside the condition keeps the answer of the attempt that succeeded. A
    // failure after 60 seconds prints the store's own output.
    QTRY_VERIFY2_WITH_TIMEOUT(
        !(device = storedValue(storePort, "zav_device_value{module=\"b\",channel=\"1\"}"))
             .isEmpty(),
        qPrintable(QString::fromLocal8Bit(server.readAll())), 60000);
    // Module b's emulator was started with 160, which has to arrive unchanged through zavd and the
    // store.
    QCOMPARE(device, QStringLiteral("160"));
    // The job label comes from job_name in the scrape configuration, so it appears in the store
    // but not on zavd's page. Comparing as numbers accepts another spelling of the same value,
    // such as 21.50 for 21.5.
    QCOMPARE(
        storedValue(storePort, "zav_temperature_celsius{module=\"a\",channel=\"1\",job=\"zavd\"}")
            .toDouble(),
        celsiusA.toDouble());
}

QTEST_GUILESS_MAIN(TestServiceVictoria)
#include "test_service_victoria.moc"
