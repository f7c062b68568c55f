// The built program with bad local surroundings: a settings store full of garbage,
// and a program folder it may not write to (its event log goes to the data folder).
#include "integration/Traffic.h"
#include "support/MissingTool.h"
#include "support/ProgramInstall.h"
#include "support/SimProcess.h"

#include <QtTest>
#include <unistd.h>

class TestE2eLocalInput : public QObject {
    Q_OBJECT
private slots:
    void garbageSettings();
    void unwritableProgramFolder();
};

void TestE2eLocalInput::garbageSettings() {
    // Every key but the address holds garbage; the address stays a loopback one of
    // this test's own, so nothing could ever leave the machine.
    const QString address = QStringLiteral("127.0.0.104");
    SimProcess sim(address);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    ProgramInstall zav(address);
    QVERIFY2(zav.ready(), qPrintable(zav.errorText()));
    QVERIFY(zav.writeSettingsFile("[Settings]\n"
                                  "New=zwei\n"
                                  "ZAV=300\n"
                                  "Mehide=-1\n"
                                  "Autostart=\\x01\\xff\n"
                                  "Einheit=1e99\n"
                                  "\n"
                                  "[ZAV1]\n"
                                  "IP=127.0.0.104\n"
                                  "Alias=\\0\\x7f\n"));
    QVERIFY2(zav.start({QStringLiteral("-debug")}), qPrintable(zav.errorText()));

    // The load stops at the first setting ("New"), before the start lines; the first
    // tick then opens the options dialog, whose own load stops at "ZAV".
    const QStringList expected{QStringLiteral("Formload Sub"), QStringLiteral("runlevel 1 - 40%"),
                               QStringLiteral("[13] Type mismatch"),
                               QStringLiteral("Option formload Sub"),
                               QStringLiteral("[6] Overflow")};
    QTRY_COMPARE_WITH_TIMEOUT(zav.logTexts(), expected, 15000);
    // The load never asked for the link, and the dialog holds it out of use.
    QTest::qWait(3000);
    QVERIFY2(zav.running(), qPrintable(zav.output()));
    QCOMPARE(traffic::count(sim.lines(), QStringLiteral("^CONNECT ")), 0);

    QVERIFY2(zav.terminate(), qPrintable(zav.errorText()));
    QCOMPARE(zav.logTexts(), expected + QStringList{QStringLiteral("ZAV Software closed")});
}

void TestE2eLocalInput::unwritableProgramFolder() {
    const QString address = QStringLiteral("127.0.0.105");
    SimProcess sim(address);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    ProgramInstall zav(address);
    QVERIFY2(zav.ready(), qPrintable(zav.errorText()));

    // Root writes wherever it likes: run the program as "nobody" then.
    if (::geteuid() == 0) {
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            return missingTool("needs setpriv to run as an unprivileged user");
        if (!zav.startAs(65534, 65534, {QStringLiteral("-debug")}))
            QSKIP(qPrintable(QStringLiteral("cannot run as an unprivileged user: ") +
                             zav.errorText()));
    } else {
        QVERIFY(QFile::setPermissions(zav.programFolder(),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY2(zav.start({QStringLiteral("-debug")}), qPrintable(zav.errorText()));
    }

    // Polling runs as usual; the event log is kept in the user's data folder, begun
    // with why it is there.
    const QString data = QDir(zav.dataFolder()).filePath(QStringLiteral("ZAV"));
    const QString log = QDir(data).filePath(QStringLiteral("Log.txt"));
    const QString why = QStringLiteral("Program folder %1 not writable: Log.txt and Value.ini "
                                       "are kept in %2")
                            .arg(zav.programFolder(), data);
    QTRY_COMPARE_WITH_TIMEOUT(eventLogTexts(log).mid(0, 4), QStringList{why} + zav.startLines(),
                              15000);
    QTRY_VERIFY2_WITH_TIMEOUT(traffic::rebuiltAndMeasuring(sim.lines(), 0),
                              qPrintable(sim.lines().join(u'\n') + zav.output()), 15000);
    sim.skipSeen();
    const qsizetype later = sim.lines().size();
    QTRY_VERIFY_WITH_TIMEOUT(traffic::measuring(sim.lines(), later), 10000);

    QVERIFY2(zav.terminate(), qPrintable(zav.errorText()));
    QVERIFY(!sim.waitForLine(QStringLiteral("^RX END$")).isNull());
    QVERIFY(!QFile::exists(zav.logFile()));
    QCOMPARE(QDir(zav.programFolder()).entryList(QDir::Files, QDir::Name), zav.installedFiles());
    QCOMPARE(eventLogTexts(log).last(), QStringLiteral("ZAV Software closed"));
    QVERIFY(!eventLogTexts(log).join(u'\n').contains(u'?')); // every line date, time, text
}

QTEST_GUILESS_MAIN(TestE2eLocalInput)
#include "test_e2e_localinput.moc"
