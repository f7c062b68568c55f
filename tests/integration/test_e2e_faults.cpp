// The fault campaign: the built program against the emulator with one fault switch
// on. In every case the program must log what it should, survive, measure again on
// its own once the fault is switched off at run time, and still end cleanly on
// SIGTERM. ZAV_FAULT_GROUP picks one group of rows (all rows without it), so the
// slow groups run as parallel executables.
#include "integration/Traffic.h"
#include "support/ProgramInstall.h"
#include "support/SimProcess.h"

#include <QSet>
#include <QtTest>

namespace {
const QString NoReply = QStringLiteral("No reply from ZAV");
const QString Hangup = QStringLiteral("ZAV closed connection");
const QString ReplyTrap = QStringLiteral("DataArrival Sub");
const QString TypeMismatch = QStringLiteral("[13] Type mismatch");

const QStringList Groups{QStringLiteral("unanswered"), QStringLiteral("unreadable"),
                         QStringLiteral("unrecognised"), QStringLiteral("transport")};

bool inSelectedGroup(const QString& group) {
    const QString selected = qEnvironmentVariable("ZAV_FAULT_GROUP");
    return selected.isEmpty() || selected == group;
}
} // namespace

class TestE2eFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void faultCampaign_data();
    void faultCampaign();
};

void TestE2eFaults::initTestCase() {
    const QString selected = qEnvironmentVariable("ZAV_FAULT_GROUP");
    QVERIFY2(selected.isEmpty() || Groups.contains(selected),
             qPrintable(QStringLiteral("unknown ZAV_FAULT_GROUP \"%1\"").arg(selected)));
}

void TestE2eFaults::faultCampaign_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<QString>("switchOff");
    QTest::addColumn<bool>("rebuildsLink");

    const auto row = [](const char* group, const char* name, const char* address,
                        const QStringList& switches, const QStringList& expectedLog,
                        const char* switchOff, bool rebuildsLink) {
        if (inSelectedGroup(QLatin1String(group)))
            QTest::newRow(name) << QString::fromLatin1(address) << switches << expectedLog
                                << QString::fromLatin1(switchOff) << rebuildsLink;
    };
    // The sequence stops on the second channel's request; only the stall
    // supervision gets the link going again.
    row("unanswered", "NAK to a request", "127.0.0.110", {"--nak", "GETSWT2"}, {NoReply},
        "nak none", true);
    row("unanswered", "silent request", "127.0.0.111", {"--silent", "GETSWT2"}, {NoReply},
        "silent none", true);
    row("unrecognised", "no ZAV1", "127.0.0.112", {"--no-hello"}, {NoReply}, "no-hello off", true);
    // Letters in the value field: the reply handler's trap, then the stall.
    row("unreadable", "unreadable fields", "127.0.0.113", {"--garble", "SWT2"},
        {ReplyTrap, TypeMismatch, NoReply}, "garble none", true);
    // "SWT2" alone has no value field; its second half is no reply at all.
    row("unreadable", "split replies", "127.0.0.114", {"--split", "SWT2"},
        {ReplyTrap, TypeMismatch, NoReply}, "split none", true);
    row("unrecognised", "random bytes with NUL and non-ASCII", "127.0.0.115", {"--noise", "SWT2"},
        {NoReply}, "noise none", true);
    // Three replies (ZAV1, STP1, WAR1), then the module hangs up.
    row("transport", "close after N replies", "127.0.0.116", {"--close-after", "3"}, {Hangup},
        "close-after 0", true);
    // The cycle's last reply grows to 1 MiB; its tail is read before the next request.
    row("transport", "1 MiB reply", "127.0.0.117", {"--huge", "REL1"}, {}, "huge none", false);
}

void TestE2eFaults::faultCampaign() {
    QFETCH(QString, address);
    QFETCH(QStringList, switches);
    QFETCH(QStringList, expectedLog);
    QFETCH(QString, switchOff);
    QFETCH(bool, rebuildsLink);

    SimProcess sim(address, switches);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    ProgramInstall zav(address);
    QVERIFY2(zav.ready(), qPrintable(zav.errorText()));
    QVERIFY2(zav.start({QStringLiteral("-debug")}), qPrintable(zav.errorText()));

    QVERIFY2(!sim.waitForLine(QStringLiteral("^FAULT "), 10000).isNull(),
             qPrintable(sim.lines().join(u'\n')));
    if (expectedLog.isEmpty()) {
        // Nothing to log: the program goes on measuring through the faulty replies.
        QTRY_VERIFY2_WITH_TIMEOUT(traffic::count(sim.lines(), QStringLiteral("^FAULT ")) >= 3,
                                  qPrintable(sim.lines().join(u'\n')), 10000);
        QCOMPARE(traffic::count(sim.lines(), QStringLiteral("^CONNECT ")), 1);
    } else {
        QTRY_VERIFY2_WITH_TIMEOUT(eventlog::inOrder(zav.logTexts(), expectedLog),
                                  qPrintable(zav.logTexts().join(u'\n')), 20000);
    }
    QVERIFY2(zav.running(), qPrintable(zav.output()));

    if (expectedLog.contains(NoReply)) {
        // The program gives up on a standing connection after 20 ticks (10 s).
        QVERIFY(!sim.waitForLine(QStringLiteral("^CLOSE \\d+ peer$")).isNull());
        const QStringList lines = sim.lines();
        const qsizetype fault = traffic::find(lines, QStringLiteral("^FAULT "));
        const qsizetype closed = traffic::find(lines, QStringLiteral("^CLOSE \\d+ peer$"), fault);
        QVERIFY2(closed > fault, qPrintable(lines.join(u'\n')));
        const double waited =
            traffic::secondsBetween(sim.rawLines().at(fault), sim.rawLines().at(closed));
        QVERIFY2(waited >= 9.0 && waited <= 12.5,
                 qPrintable(QStringLiteral("gave up after %1 s").arg(waited)));
    }

    sim.skipSeen();
    const qsizetype switchedOff = sim.lines().size();
    sim.command(switchOff);
    if (rebuildsLink)
        QTRY_VERIFY2_WITH_TIMEOUT(traffic::rebuiltAndMeasuring(sim.lines(), switchedOff),
                                  qPrintable(sim.lines().mid(switchedOff).join(u'\n')), 20000);
    else
        QTRY_VERIFY2_WITH_TIMEOUT(traffic::measuring(sim.lines(), switchedOff),
                                  qPrintable(sim.lines().mid(switchedOff).join(u'\n')), 10000);

    QVERIFY2(zav.terminate(), qPrintable(zav.errorText()));
    QStringList texts = zav.logTexts();
    QCOMPARE(texts.mid(0, 3), zav.startLines());
    QCOMPARE(texts.last(), QStringLiteral("ZAV Software closed"));
    // Between start and end nothing but what this fault should bring.
    texts = texts.mid(3, texts.size() - 4);
    const QSet<QString> allowed(expectedLog.cbegin(), expectedLog.cend());
    for (const QString& text : texts)
        QVERIFY2(allowed.contains(text), qPrintable(QStringLiteral("unexpected: ") + text));
    QVERIFY(eventlog::inOrder(texts, expectedLog));
}

QTEST_GUILESS_MAIN(TestE2eFaults)
#include "test_e2e_faults.moc"
