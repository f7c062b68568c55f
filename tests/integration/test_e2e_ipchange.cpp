// The IP change of the real main window against the emulator: the four octets go
// out, the user restarts the module when asked, and the program follows it to its
// new loopback address.
#include "config/frmIP.h"
#include "integration/CloseBox.h"
#include "integration/Traffic.h"
#include "integration/WindowRig.h"
#include "support/SimProcess.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpSocket>
#include <QtTest>

class TestE2eIPChange : public QObject {
    Q_OBJECT
private slots:
    void moduleFollowedToItsNewAddress();
    void closeBoxResumesMonitoring();
};

void TestE2eIPChange::moduleFollowedToItsNewAddress() {
    const QString oldAddress = QStringLiteral("127.0.0.121");
    const QString newAddress = QStringLiteral("127.0.0.122");
    SimProcess sim(oldAddress);
    WindowRig rig(sim);
    QVERIFY2(rig.startError().isEmpty(), qPrintable(rig.startError()));

    rig.trigger("mnuIPchange");
    QVERIFY(!sim.waitForLine(QStringLiteral("^RX END$")).isNull());
    // The module hangs up after "END"; a user is slower than the tick that closes
    // the program's end (an OK before that would find the link open and close it).
    QTRY_COMPARE(rig.window->link().socketState(), 0);
    auto* dialog = rig.window->findChild<frmIP*>();
    QVERIFY(dialog && dialog->isVisible());
    const QStringList octets = newAddress.split(u'.');
    for (int i = 0; i < 4; ++i)
        dialog->findChild<QLineEdit*>(QStringLiteral("Text1_%1").arg(i))->setText(octets.at(i));

    // The user restarts the module while the box is up, then presses OK.
    bool restarted = false;
    rig.boxes.onBox = [&](const MsgBoxCall& call) {
        if (call.text != QStringLiteral("Please restart the device to change the IP-Adress and "
                                        "click OK"))
            return;
        sim.command(QStringLiteral("restart"));
        restarted =
            !sim.waitForLine(
                    QStringLiteral("^LISTEN %1:50013$").arg(QRegularExpression::escape(newAddress)))
                 .isNull();
    };
    sim.skipSeen();
    const qsizetype ok = sim.lines().size();
    dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();

    QTRY_VERIFY_WITH_TIMEOUT(rig.boxes.calls.size() == 1, 10000);
    QVERIFY(restarted);
    QCOMPARE(rig.boxes.calls.first().title, QStringLiteral("ZAV"));
    QVERIFY(rig.boxes.calls.first().icon == MsgIcon::Information);
    QCOMPARE(traffic::requests(sim.lines(), ok).mid(0, 5),
             (QStringList{QStringLiteral("SETDIP100127"), QStringLiteral("SETDIP2000"),
                          QStringLiteral("SETDIP3000"), QStringLiteral("SETDIP400122"),
                          QStringLiteral("END")}));

    const qsizetype moved = traffic::find(sim.lines(), QStringLiteral("^LISTEN "), ok);
    QVERIFY(moved > ok);
    QTRY_VERIFY2_WITH_TIMEOUT(traffic::rebuiltAndMeasuring(sim.lines(), moved),
                              qPrintable(sim.lines().mid(ok).join(u'\n')), 15000);
    // Nothing listens at the old address any more: that connection went to the new one.
    QTcpSocket probe;
    probe.connectToHost(oldAddress, 50013);
    QVERIFY(!probe.waitForConnected(2000));
    QCOMPARE(probe.error(), QAbstractSocket::ConnectionRefusedError);

    QCOMPARE(rig.window->state().ModuleIP, newAddress);
    QCOMPARE(rig.find<QLabel>(QStringLiteral("lblIP"))->text(), newAddress);
    const QSettings store(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/ZAV/ZAV.conf"),
                          QSettings::IniFormat);
    QCOMPARE(store.value(QStringLiteral("ZAV1/IP")).toString(), newAddress);
    QVERIFY(rig.eventLog().contains(QStringLiteral("New IP Adress: ") + newAddress));
}

// The close box acts as Cancel: after the module has hung up on "END" the link is
// rebuilt at the old address and measures on; no octet is written.
void TestE2eIPChange::closeBoxResumesMonitoring() {
    const QString address = QStringLiteral("127.0.0.126");
    SimProcess sim(address);
    WindowRig rig(sim);
    QVERIFY2(rig.startError().isEmpty(), qPrintable(rig.startError()));

    closeWithCloseBox<frmIP>(rig, sim, "mnuIPchange", QStringLiteral("DIP"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rig.window->state().ModuleIP, address);
    QVERIFY(rig.boxes.calls.isEmpty());
}

QTEST_MAIN(TestE2eIPChange)
#include "test_e2e_ipchange.moc"
