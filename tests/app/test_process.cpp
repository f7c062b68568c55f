// The built program as a user runs it: a copy of the binary in a program folder of
// its own, its own settings store and runtime folder, a 127.0.0.x module address.
#include "support/ProgramInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <csignal>

namespace {
constexpr auto ModuleAddress = "127.0.0.41";

bool ended(QProcess& process) {
    return process.state() == QProcess::NotRunning || process.waitForFinished(10000);
}

void endProcess(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

// Presses Enter on the screen of a program that runs on the VNC platform, the one
// headless platform that takes key presses from outside: a minimal client of the
// remote framebuffer protocol, version 3.3, without authentication.
bool pressEnterOverVnc(quint16 port) {
    QTcpSocket vnc;
    vnc.connectToHost(QHostAddress::LocalHost, port);
    if (!vnc.waitForConnected(3000))
        return false;
    const auto readExactly = [&vnc](qint64 count) {
        QByteArray bytes;
        while (bytes.size() < count && (vnc.bytesAvailable() > 0 || vnc.waitForReadyRead(3000)))
            bytes += vnc.read(count - bytes.size());
        return bytes;
    };
    if (!readExactly(12).startsWith("RFB 003."))
        return false;
    vnc.write("RFB 003.003\n");
    if (qFromBigEndian<quint32>(readExactly(4).constData()) != 1) // no authentication
        return false;
    vnc.write("\x01", 1); // shared session
    const QByteArray init = readExactly(24);
    if (init.size() != 24)
        return false;
    readExactly(qFromBigEndian<quint32>(init.constData() + 20)); // the desktop's name
    for (const char down : {1, 0}) {
        QByteArray key(8, '\0');
        key[0] = 4; // key event
        key[1] = down;
        qToBigEndian<quint32>(0xff0d, key.data() + 4); // Return
        vnc.write(key);
    }
    return vnc.waitForBytesWritten(3000) || vnc.bytesToWrite() == 0;
}

quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
} // namespace

class TestProcess : public QObject {
    Q_OBJECT
private slots:
    void endedFromOutside_data();
    void endedFromOutside();
    void secondInstanceEndsWhenItsBoxIsClosed();
    void lockOfAKilledInstanceDoesNotBlock();
    void startsWithoutTheLibrariesOfItsPlugins();
    void adapterWithoutItsPluginStaysOff();
};

void TestProcess::endedFromOutside_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("withModule");
    QTest::newRow("SIGTERM") << SIGTERM << false;
    QTest::newRow("SIGINT") << SIGINT << false;
    QTest::newRow("SIGTERM while connected: END goes out") << SIGTERM << true;
}

void TestProcess::endedFromOutside() {
    QFETCH(int, signalNumber);
    QFETCH(bool, withModule);
    ProgramInstall installation(QString::fromLatin1(ModuleAddress));
    QVERIFY2(installation.ready(), qPrintable(installation.errorText()));
    QTcpServer module;
    if (withModule && !module.listen(QHostAddress(QString::fromLatin1(ModuleAddress)), 50013))
        QSKIP("cannot listen on the test's loopback address");

    QVERIFY2(installation.start(), qPrintable(installation.errorText()));
    QProcess& program = installation.process();
    QVERIFY(installation.waitForLog(installation.startLines().last()));

    QByteArray received;
    QTcpSocket* peer = nullptr;
    if (withModule) {
        QTRY_VERIFY_WITH_TIMEOUT(module.hasPendingConnections(), 10000);
        peer = module.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, this, [&] { received += peer->readAll(); });
        peer->write("ZAV1");
        // The program answers with its first request: the link stands.
        QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("GETSTP100000"), 10000);
    }

    ::kill(pid_t(program.processId()), signalNumber);
    QVERIFY(ended(program));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(installation.logTexts(),
             installation.startLines() + QStringList{QStringLiteral("ZAV Software closed")});
    if (withModule) {
        QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(received, QByteArray("GETSTP100000END"));
    }
}

void TestProcess::secondInstanceEndsWhenItsBoxIsClosed() {
    ProgramInstall installation(QString::fromLatin1(ModuleAddress));
    QVERIFY2(installation.ready(), qPrintable(installation.errorText()));
    QVERIFY2(installation.start(), qPrintable(installation.errorText()));
    QProcess& first = installation.process();
    const QStringList startLines = installation.startLines();
    QVERIFY(installation.waitForLog(startLines.last()));

    const quint16 port = freeLoopbackPort();
    QProcess second;
    QProcessEnvironment environment =
        installation.environment(QStringLiteral("vnc:port=%1").arg(port));
    // The box as the program shows it, reported by a style of the test's own.
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), qEnvironmentVariable("ZAV_PROBE_PLUGINS"));
    environment.insert(QStringLiteral("QT_STYLE_OVERRIDE"), QStringLiteral("zavboxprobe"));
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(installation.executable(), {});
    auto cleanSecond = qScopeGuard([&] { endProcess(second); });
    QVERIFY(second.waitForStarted());
    QByteArray reported;
    QVERIFY(QTest::qWaitFor(
        [&] {
            reported += second.readAllStandardOutput();
            return reported.contains('\n') || second.state() == QProcess::NotRunning;
        },
        10000));
    QVERIFY2(reported.startsWith("BOX "), reported.constData());
    const QJsonObject box = QJsonDocument::fromJson(reported.mid(4).trimmed()).object();
    QCOMPARE(box.value("title").toString(), QStringLiteral("ZAV"));
    QCOMPARE(box.value("text").toString(),
             QStringLiteral("Achtung! Es läuft bereits eine Instanz dieser Anwendung.\r\n\r\n"
                            "Ein mehrfaches gleichzeitiges Ausführen ist nicht möglich!"));
    QCOMPARE(box.value("icon").toString(), QStringLiteral("Critical"));
    QCOMPARE(box.value("buttons").toArray(), QJsonArray{QStringLiteral("Ok")});
    // It waits for its message box to be closed, and writes nothing meanwhile.
    QVERIFY(!second.waitForFinished(1500));

    // The box may not be up the moment the screen accepts clients: press until it ends.
    bool pressed = false;
    QDeadlineTimer deadline(10000);
    while (second.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        pressed = pressEnterOverVnc(port) || pressed;
        second.waitForFinished(300);
    }
    QVERIFY(pressed);
    QCOMPARE(second.state(), QProcess::NotRunning);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(installation.logTexts(), startLines);

    // The first instance runs on undisturbed and ends as usual.
    QCOMPARE(first.state(), QProcess::Running);
    ::kill(pid_t(first.processId()), SIGTERM);
    QVERIFY(ended(first));
    QCOMPARE(installation.logTexts(),
             startLines + QStringList{QStringLiteral("ZAV Software closed")});
}

void TestProcess::lockOfAKilledInstanceDoesNotBlock() {
    ProgramInstall installation(QString::fromLatin1(ModuleAddress));
    QVERIFY2(installation.ready(), qPrintable(installation.errorText()));
    QVERIFY2(installation.start(), qPrintable(installation.errorText()));
    const QStringList startLines = installation.startLines();
    QVERIFY(installation.waitForLog(startLines.last()));
    installation.kill(); // no unload, the lock file stays behind
    QVERIFY(QFile::exists(QDir(installation.runtimeFolder()).filePath("ZAV.lock")));

    QVERIFY2(installation.start(), qPrintable(installation.errorText()));
    QTRY_COMPARE_WITH_TIMEOUT(installation.logTexts().count(startLines[1]), 2, 15000);
    QVERIFY2(installation.terminate(), qPrintable(installation.errorText()));
    QCOMPARE(installation.logTexts(),
             startLines + startLines + QStringList{QStringLiteral("ZAV Software closed")});
}

// The trend window's plot runs in a process of its own and the publishers' network
// stacks are a plugin, loaded when used: a program started with every adapter off maps
// none of them.
void TestProcess::startsWithoutTheLibrariesOfItsPlugins() {
    ProgramInstall installation(QString::fromLatin1(ModuleAddress));
    QVERIFY2(installation.ready(), qPrintable(installation.errorText()));
    QVERIFY2(installation.start(), qPrintable(installation.errorText()));
    QVERIFY(installation.waitForLog(installation.startLines().last()));
    // The secret store has answered and the publishers are set up by the time the main
    // window has been idle for a moment.
    QTest::qWait(1000);

    QFile maps(QStringLiteral("/proc/%1/maps").arg(installation.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY2(mapped.contains("libQt6Widgets"), "the maps list the program's libraries");
    for (const char* library :
         {"zav-publish.so", "libQCustomPlot", "libQt6PrintSupport", "libQt6Network",
          "libQt6SerialBus", "libmosquitto", "libprometheus-cpp", "libmicrohttpd", "libssl",
          "libcrypto", "libkrb5"})
        QVERIFY2(!mapped.contains(library), library);
    QVERIFY2(installation.terminate(), qPrintable(installation.errorText()));
}

// A program folder without the plugins: an adapter switched on stays off with one log
// line giving the loader's reason, as one with wrong settings does, and the program runs
// on to a clean end.
void TestProcess::adapterWithoutItsPluginStaysOff() {
    const QString address = QString::fromLatin1(ModuleAddress);
    ProgramInstall installation(address, ProgramInstall::Plugins::Without);
    QVERIFY2(installation.ready(), qPrintable(installation.errorText()));
    StoredSettings stored = storedModule(address, QStringLiteral("Ohne Plugins"));
    stored.insert(QStringLiteral("Integration/MetricsEnabled"), QStringLiteral("1"));
    stored.insert(QStringLiteral("Integration/MetricsListen"), address + QStringLiteral(":9713"));
    QVERIFY(seedSettingsFile(installation.settingsFile(), stored));
    QVERIFY2(installation.start(), qPrintable(installation.errorText()));

    const QString missing =
        QDir::toNativeSeparators(QDir(QFileInfo(installation.programFolder()).canonicalFilePath())
                                     .filePath(QStringLiteral("zav-publish.so")));
    const QString line =
        QStringLiteral("Prometheus off: ") + missing + QStringLiteral(" not found");
    QVERIFY2(installation.waitForLog(line),
             qPrintable(installation.logTexts().join(u'\n') + installation.output()));
    QVERIFY(installation.running());
    QVERIFY2(installation.terminate(), qPrintable(installation.errorText()));
    QCOMPARE(installation.logTexts().count(line), 1);
    QCOMPARE(installation.logTexts().last(), QStringLiteral("ZAV Software closed"));
}

QTEST_GUILESS_MAIN(TestProcess)
#include "test_process.moc"
