// The options dialog of the real main window against the emulator: OK writes the
// sensor option and both thresholds to the module and reads them back.
#include "config/frmOptions.h"
#include "integration/CloseBox.h"
#include "integration/Traffic.h"
#include "integration/WindowRig.h"
#include "support/SimProcess.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// The reply the emulator wrote right after it received this request.
QString replyTo(const QStringList& lines, const QString& request, qsizetype from) {
    const qsizetype asked = traffic::find(
        lines, QStringLiteral("^RX %1$").arg(QRegularExpression::escape(request)), from);
    const qsizetype answered = traffic::find(lines, QStringLiteral("^TX "), asked);
    return asked >= 0 && answered > asked ? lines.at(answered).mid(3) : QString();
}
} // namespace

class TestE2eOptions : public QObject {
    Q_OBJECT
private slots:
    void okWritesOptionAndThresholdsAndReadsThemBack();
    void closeBoxResumesMonitoring();
};

void TestE2eOptions::okWritesOptionAndThresholdsAndReadsThemBack() {
    const QString address = QStringLiteral("127.0.0.120");
    // The module starts with option 0 and 30 C / 40 C (154 / 191 device units).
    SimProcess sim(address);
    WindowRig rig(sim);
    QVERIFY2(rig.startError().isEmpty(), qPrintable(rig.startError()));
    QCOMPARE(rig.find<QLabel>(QStringLiteral("lblgrenzWarnung"))->text(), QStringLiteral("30°C"));

    rig.trigger("mnuFileProperties");
    QVERIFY(!sim.waitForLine(QStringLiteral("^RX END$")).isNull());
    QVERIFY(!sim.waitForLine(QStringLiteral("^CLOSE \\d+ end$")).isNull());
    // The module hangs up after "END"; a user is slower than the tick that closes
    // the program's end (an OK before that would find the link open and close it).
    QTRY_COMPARE(rig.window->link().socketState(), 0);
    auto* dialog = rig.window->findChild<frmOptions*>();
    QVERIFY(dialog && dialog->isVisible());

    // The third entry, channel 1 with PT100 (option 2): two down, as the keyboard picks it.
    auto* option = dialog->findChild<QComboBox*>(QStringLiteral("cobsensoroptions"));
    QCOMPARE(option->currentIndex(), 0);
    QTest::keyClick(option, Qt::Key_Down);
    QTest::keyClick(option, Qt::Key_Down);
    QCOMPARE(option->currentIndex(), 2);
    // 35 C and 45 C: (35 + 12) * 3.673 = 172.6 and (45 + 12) * 3.673 = 209.4.
    dialog->findChild<QLineEdit*>(QStringLiteral("txtgrenzWarnung"))->setText(QStringLiteral("35"));
    dialog->findChild<QLineEdit*>(QStringLiteral("txtgrenzAlarm"))->setText(QStringLiteral("45"));

    sim.skipSeen();
    const qsizetype ok = sim.lines().size();
    dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();

    const QStringList expected{QStringLiteral("SETSTP100002"), QStringLiteral("SETWAR100173"),
                               QStringLiteral("SETALE100209")};
    QTRY_VERIFY2_WITH_TIMEOUT(
        traffic::measuring(sim.lines(), ok),
        qPrintable(sim.lines().mid(ok).join(u'\n') + u'\n' + rig.screenLog().join(u'\n')), 10000);
    const QStringList lines = sim.lines();
    const qsizetype connected = traffic::find(lines, QStringLiteral("^CONNECT "), ok);
    QVERIFY(connected >= ok);
    QCOMPARE(traffic::requests(lines, connected).mid(0, 9),
             expected + traffic::ReadSettings + traffic::Cycle.mid(0, 3));
    // What the module answers to the reads that follow: the values just written.
    QCOMPARE(replyTo(lines, QStringLiteral("GETSTP100000"), connected), QStringLiteral("STP12"));
    QCOMPARE(replyTo(lines, QStringLiteral("GETWAR100000"), connected), QStringLiteral("WAR10173"));
    QCOMPARE(replyTo(lines, QStringLiteral("GETALE100000"), connected), QStringLiteral("ALE10209"));

    QVERIFY(!rig.window->findChild<frmOptions*>());
    QCOMPARE(rig.window->state().SensorOption, quint8(2));
    QTRY_COMPARE(rig.find<QLabel>(QStringLiteral("lblgrenzWarnung"))->text(),
                 QStringLiteral("35°C"));
    QCOMPARE(rig.find<QLabel>(QStringLiteral("lblgrenzalarm"))->text(), QStringLiteral("45°C"));
    QVERIFY(rig.boxes.calls.isEmpty());
    QCOMPARE(rig.eventLog(), (QStringList{QStringLiteral("---------------------"),
                                          QStringLiteral("ZAV Software started"),
                                          QStringLiteral("IP Adress: 127.0.0.120")}));
}

// The close box acts as Cancel: the link reads the settings again and measures on.
void TestE2eOptions::closeBoxResumesMonitoring() {
    const QString address = QStringLiteral("127.0.0.125");
    SimProcess sim(address);
    WindowRig rig(sim);
    QVERIFY2(rig.startError().isEmpty(), qPrintable(rig.startError()));

    closeWithCloseBox<frmOptions>(rig, sim, "mnuFileProperties", QStringLiteral("SET"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rig.window->state().LinkEnabled, quint8(1));
    QVERIFY(rig.boxes.calls.isEmpty());
}

QTEST_MAIN(TestE2eOptions)
#include "test_e2e_options.moc"
