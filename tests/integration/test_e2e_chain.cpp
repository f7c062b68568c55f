// The built program against the emulator: the greeting, the settings read, the
// measuring cycles and the pause between them, as the emulator saw them.
#include "integration/Traffic.h"
#include "support/ProgramInstall.h"
#include "support/SimProcess.h"

#include <QtTest>

class TestE2eChain : public QObject {
    Q_OBJECT
private slots:
    void chainAndPause_data();
    void chainAndPause();
};

void TestE2eChain::chainAndPause_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<double>("shortestPause");
    QTest::addColumn<double>("longestPause");
    // Eight ticks of pause: 4 to 4.5 s; one tick with -debug: 0.5 to 1 s. The bounds
    // leave room for a busy machine and still keep the two modes far apart.
    QTest::newRow("standard pause") << QStringLiteral("127.0.0.100") << QStringList{} << 3.9 << 5.5;
    QTest::newRow("-debug") << QStringLiteral("127.0.0.101")
                            << QStringList{QStringLiteral("-debug")} << 0.4 << 1.6;
    // The whole command line counts, words the toolkit knows as well.
    QTest::newRow("-debug and a further word")
        << QStringLiteral("127.0.0.187")
        << QStringList{QStringLiteral("-debug"), QStringLiteral("-reverse")} << 3.9 << 5.5;
}

void TestE2eChain::chainAndPause() {
    QFETCH(QString, address);
    QFETCH(QStringList, arguments);
    QFETCH(double, shortestPause);
    QFETCH(double, longestPause);

    SimProcess sim(address);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    ProgramInstall zav(address);
    QVERIFY2(zav.ready(), qPrintable(zav.errorText()));
    QVERIFY2(zav.start(arguments), qPrintable(zav.errorText()));

    constexpr int Cycles = 3;
    for (int cycle = 0; cycle < Cycles; ++cycle)
        QVERIFY2(!sim.waitForLine(QStringLiteral("^TX REL1"), 15000).isNull(),
                 qPrintable(sim.lines().join(u'\n')));

    const QStringList lines = sim.lines();
    const QStringList raw = sim.rawLines();
    QCOMPARE(traffic::count(lines, QStringLiteral("^CONNECT ")), 1);
    const qsizetype greeted = traffic::find(lines, QStringLiteral("^TX ZAV1$"));
    QVERIFY(greeted >= 0);
    QStringList expected = traffic::ReadSettings;
    for (int cycle = 0; cycle < Cycles; ++cycle)
        expected += traffic::Cycle;
    QCOMPARE(traffic::requests(lines, greeted).mid(0, expected.size()), expected);

    // From the last reply of a cycle to the first request of the next.
    qsizetype replied = traffic::find(lines, QStringLiteral("^TX REL1"));
    for (int pause = 0; pause + 1 < Cycles; ++pause) {
        const qsizetype next = traffic::find(lines, QStringLiteral("^RX GETSWT100000$"), replied);
        QVERIFY(next > replied);
        const double seconds = traffic::secondsBetween(raw.at(replied), raw.at(next));
        QVERIFY2(seconds >= shortestPause && seconds <= longestPause,
                 qPrintable(QStringLiteral("pause %1 s").arg(seconds)));
        replied = traffic::find(lines, QStringLiteral("^TX REL1"), next);
    }

    QVERIFY2(zav.terminate(), qPrintable(zav.errorText()));
    QCOMPARE(zav.logTexts(), zav.startLines() + QStringList{QStringLiteral("ZAV Software closed")});
    // The unload said goodbye on the standing link.
    QVERIFY(!sim.waitForLine(QStringLiteral("^RX END$")).isNull());
}

QTEST_GUILESS_MAIN(TestE2eChain)
#include "test_e2e_chain.moc"
