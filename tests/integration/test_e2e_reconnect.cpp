// The built program finds its module again on its own: after a start while nothing
// listened, and after the emulator went away and came back. Each time the link is
// rebuilt in "read settings" mode before measuring resumes.
#include "integration/Traffic.h"
#include "support/ProgramInstall.h"
#include "support/SimProcess.h"

#include <QtTest>

class TestE2eReconnect : public QObject {
    Q_OBJECT
private slots:
    void refusedStart();
    void emulatorStoppedAndStartedAgain();
};

void TestE2eReconnect::refusedStart() {
    const QString address = QStringLiteral("127.0.0.102");
    ProgramInstall zav(address);
    QVERIFY2(zav.ready(), qPrintable(zav.errorText()));
    QVERIFY2(zav.start({QStringLiteral("-debug")}), qPrintable(zav.errorText()));
    QVERIFY(zav.waitForLog(zav.startLines().last()));
    // Long enough for the first attempt to be refused and a retry to be counted.
    QTest::qWait(3500);
    QVERIFY2(zav.running(), qPrintable(zav.output()));

    SimProcess sim(address);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    QTRY_VERIFY2_WITH_TIMEOUT(traffic::rebuiltAndMeasuring(sim.lines(), 0),
                              qPrintable(sim.lines().join(u'\n')), 15000);
    QCOMPARE(traffic::count(sim.lines(), QStringLiteral("^CONNECT ")), 1);

    QVERIFY2(zav.terminate(), qPrintable(zav.errorText()));
    // Refused attempts are link events, not event-log entries.
    QCOMPARE(zav.logTexts(), zav.startLines() + QStringList{QStringLiteral("ZAV Software closed")});
}

void TestE2eReconnect::emulatorStoppedAndStartedAgain() {
    const QString address = QStringLiteral("127.0.0.103");
    auto sim = std::make_unique<SimProcess>(address);
    QVERIFY2(sim->start(), qPrintable(sim->errorText()));
    ProgramInstall zav(address);
    QVERIFY2(zav.ready(), qPrintable(zav.errorText()));
    QVERIFY2(zav.start({QStringLiteral("-debug")}), qPrintable(zav.errorText()));
    QTRY_VERIFY2_WITH_TIMEOUT(traffic::rebuiltAndMeasuring(sim->lines(), 0),
                              qPrintable(sim->lines().join(u'\n')), 15000);

    // Gone: the system closes its end of the connection, the program sees the module
    // hang up and keeps trying while nothing listens.
    sim.reset();
    QVERIFY(zav.waitForLog(QStringLiteral("ZAV closed connection"), 5000));
    QTest::qWait(3000);
    QVERIFY2(zav.running(), qPrintable(zav.output()));

    sim = std::make_unique<SimProcess>(address);
    QVERIFY2(sim->start(), qPrintable(sim->errorText()));
    QTRY_VERIFY2_WITH_TIMEOUT(traffic::rebuiltAndMeasuring(sim->lines(), 0),
                              qPrintable(sim->lines().join(u'\n')), 15000);

    QVERIFY2(zav.terminate(), qPrintable(zav.errorText()));
    const QStringList expected =
        zav.startLines() +
        QStringList{QStringLiteral("ZAV closed connection"), QStringLiteral("ZAV Software closed")};
    QCOMPARE(zav.logTexts(), expected);
}

QTEST_GUILESS_MAIN(TestE2eReconnect)
#include "test_e2e_reconnect.moc"
