// The alarms of the real main window while it polls the emulator: a sensor fault raised
// after two cycles, listed, badged, acknowledged and cleared; the module unreachable
// past its configured time and back; a relay on far below its threshold.
#include "integration/Watching.h"
#include "integration/WindowRig.h"
#include "support/SimProcess.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QtTest>

namespace {
// Far below the emulator's warning threshold (154, 30 °C), so no relay switches.
const QStringList LowValues{QStringLiteral("--value1"), QStringLiteral("100"),
                            QStringLiteral("--value2"), QStringLiteral("110"),
                            QStringLiteral("--value3"), QStringLiteral("120")};

QImage picture(const QIcon& icon) {
    return icon.pixmap(22, 22).toImage();
}

bool badged(const WindowRig& rig) {
    return picture(rig.window->trayIcon()->icon()) != picture(rig.window->windowIcon());
}

// A shown notice holds a new tray tip back for its own time.
bool tipEventually(const WindowRig& rig, const QString& end) {
    return QTest::qWaitFor([&] { return rig.window->trayIcon()->toolTip().endsWith(end); }, 12000);
}

QStringList listedConditions(const WindowRig& rig) {
    QStringList texts;
    const auto* table = rig.window->findChild<QTableWidget*>(QStringLiteral("tblAlarms"));
    for (int row = 0; table && row < table->rowCount(); ++row)
        texts << (table->item(row, 0) ? table->item(row, 0)->text() : QString());
    return texts;
}
} // namespace

class TestE2eAlarms : public QObject {
    Q_OBJECT
private slots:
    void init() { watching::removeHistory(); }
    void sensorFaultRaisedListedAcknowledgedCleared();
    void unreachablePastItsTimeAndBack();
    void relayOnFarBelowItsThreshold();
};

void TestE2eAlarms::sensorFaultRaisedListedAcknowledgedCleared() {
    SimProcess sim(QStringLiteral("127.0.0.211"),
                   LowValues + QStringList{QStringLiteral("--sensors"), QStringLiteral("121")});
    WindowRig rig(sim);
    QVERIFY2(rig.startError().isEmpty(), qPrintable(rig.startError()));
    QVERIFY(!badged(rig));

    const QString fault = QStringLiteral("Channel 2 wire breakage possible");
    QCOMPARE(watching::okRowsWhenLogged(rig, QStringLiteral("Alarm: ") + fault, 10000), 2);
    QVERIFY(badged(rig));
    QVERIFY2(tipEventually(rig, QStringLiteral("\nAlarms active: 1")),
             qPrintable(rig.window->trayIcon()->toolTip()));

    rig.trigger("mnuAlarms");
    QCOMPARE(listedConditions(rig), QStringList{fault});

    // Acknowledged while still active: listed on, no badge, still counted in the tip.
    rig.window->findChild<QPushButton*>(QStringLiteral("cmdAcknowledgeAll"))->click();
    QVERIFY(watching::logged(rig, QStringLiteral("Acknowledged: ") + fault));
    QVERIFY(!badged(rig));
    QVERIFY(rig.window->trayIcon()->toolTip().endsWith(QStringLiteral("\nAlarms active: 1")));
    QCOMPARE(listedConditions(rig), QStringList{fault});

    sim.command(QStringLiteral("sensors 111"));
    QVERIFY(watching::okRowsWhenLogged(rig, QStringLiteral("Cleared: ") + fault, 10000) > 0);
    QTRY_VERIFY(listedConditions(rig).isEmpty());
    QVERIFY(!badged(rig));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !rig.window->trayIcon()->toolTip().contains(QStringLiteral("Alarms active"));
        },
        12000));
    // Acknowledged before it cleared: nothing left to acknowledge, one line each.
    QCOMPARE(rig.eventLog().filter(fault).size(), 3);
}

void TestE2eAlarms::unreachablePastItsTimeAndBack() {
    SimProcess sim(QStringLiteral("127.0.0.212"), LowValues);
    WindowRig rig(sim, {{QStringLiteral("Alarms/UnreachableSeconds"), QStringLiteral("10")}});
    QVERIFY2(rig.startError().isEmpty(), qPrintable(rig.startError()));
    QTRY_VERIFY_WITH_TIMEOUT(watching::okRows() >= 1, 5000);

    sim.stop();
    QElapsedTimer away;
    away.start();
    const QString raised = QStringLiteral("Alarm: ZAV not reachable since ");
    QVERIFY(watching::okRowsWhenLogged(rig, raised, 20000) > 0);
    // Counted from the last reply, which came up to a cycle before the stop.
    QVERIFY2(away.elapsed() >= 8500, qPrintable(QString::number(away.elapsed())));
    QVERIFY(badged(rig));

    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    QVERIFY(watching::okRowsWhenLogged(rig, QStringLiteral("Cleared: ZAV not reachable since "),
                                       30000) > 0);
    QCOMPARE(rig.eventLog().filter(raised).size(), 1);
}

void TestE2eAlarms::relayOnFarBelowItsThreshold() {
    SimProcess sim(QStringLiteral("127.0.0.213"),
                   LowValues + QStringList{QStringLiteral("--relay1"), QStringLiteral("on")});
    WindowRig rig(sim);
    QVERIFY2(rig.startError().isEmpty(), qPrintable(rig.startError()));

    QCOMPARE(watching::okRowsWhenLogged(
                 rig,
                 QStringLiteral("Alarm: Warning relay on although every channel is below its "
                                "threshold"),
                 10000),
             3);
    QVERIFY(watching::logged(rig, QStringLiteral("Alarm: Warning relay on")));
    QVERIFY(!watching::logged(rig, QStringLiteral("Alarm: Alarm relay")));
    QVERIFY(badged(rig));
    QVERIFY2(tipEventually(rig, QStringLiteral("\nAlarms active: 2")),
             qPrintable(rig.window->trayIcon()->toolTip()));
}

QTEST_MAIN(TestE2eAlarms)
#include "test_e2e_alarms.moc"
