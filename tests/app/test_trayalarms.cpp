// The tray's side of the alarms: its menu, the tip line and badge of what cleared
// unacknowledged, the balloon that opens the alarm window, the flapping relay's quiet.
#include "GuiRig.h"
#include "app/frmAlarms.h"

#include <QAction>
#include <QMenu>

namespace {

// A cycle of the window's module; channel 1's sensor status and the warning relay as given.
Snapshot cycle(quint8 channel1 = 1, bool warningRelay = false) {
    Snapshot s;
    s.link = Snapshot::Link::Ok;
    s.deviceValue = {300, 300, 300};
    s.sensorStatus = {channel1, 1, 1};
    s.devWarnThreshold = 400;
    s.devAlarmThreshold = 500;
    s.warningRelay = warningRelay;
    return s;
}

// Records the alarm notices instead of showing them.
struct Recorder : frmMain {
    using frmMain::frmMain;
    void alarmBalloon(const QString& text, BalloonIcon icon) override {
        notices << QStringLiteral("%1 %2").arg(int(icon)).arg(text);
    }
    QStringList notices;
};

class Rig : public GuiRig {
public:
    Rig() {
        window.reset();
        window = std::make_unique<Recorder>(folder.path(), QStringList{QStringLiteral("zav")});
        window->setProcessEnd([this] { ++processEnds; });
        window->Load();
    }
    Recorder& w() const { return static_cast<Recorder&>(*window); }
    frmAlarms* alarmWindow() const { return window->findChild<frmAlarms*>(); }
    QString tip() const { return window->trayIcon()->toolTip(); }
};

QStringList entries(const QMenu& menu) {
    QStringList texts;
    for (const QAction* a : menu.actions())
        if (!a->isSeparator())
            texts << a->text();
    return texts;
}

} // namespace

class TestTrayAlarms : public QObject {
    Q_OBJECT
private slots:
    // The right click still hides the window, and offers the menu beside it.
    void rightClickHidesAndOffersTheMenu() {
        Rig rig;
        rig.window->show();
        rig.window->trayActivated(QSystemTrayIcon::Context);
        QVERIFY(!rig.window->isVisible());
        QMenu* menu = rig.window->trayMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(entries(*menu), (QStringList{"&Alarms", "&Trend", "Acknowledge a&ll", "&Quit"}));
        menu->hide();
        rig.window->trayActivated(QSystemTrayIcon::Trigger);
        QVERIFY(rig.window->isVisible());

        QVERIFY(!rig.alarmWindow());
        rig.find<QAction>(QStringLiteral("mnuTrayAlarms"))->trigger();
        QVERIFY(rig.alarmWindow() && rig.alarmWindow()->isVisible());

        rig.find<QAction>(QStringLiteral("mnuTrayQuit"))->trigger();
        QCOMPARE(rig.processEnds, 1);
    }

    void balloonClickOpensTheAlarms() {
        Rig rig;
        emit rig.window->trayIcon()->messageClicked();
        QVERIFY(rig.alarmWindow() && rig.alarmWindow()->isVisible());
    }

    // A sensor fault that came and went keeps a tip line until acknowledged.
    void clearedUnacknowledgedShowsInTheTip() {
        Rig rig;
        const QIcon plain = rig.window->trayIcon()->icon();
        for (const quint8 status : {2, 2})
            rig.window->cycleCompleted(cycle(status));
        QVERIFY2(rig.tip().endsWith(QStringLiteral("\nAlarms active: 1")), qPrintable(rig.tip()));
        for (const quint8 status : {1, 1})
            rig.window->cycleCompleted(cycle(status));
        QVERIFY2(rig.tip().endsWith(QStringLiteral("\nCleared, not acknowledged: 1")),
                 qPrintable(rig.tip()));
        QVERIFY(!rig.tip().contains(QStringLiteral("Alarms active")));
        QVERIFY(rig.window->trayIcon()->icon().cacheKey() != plain.cacheKey());

        rig.find<QAction>(QStringLiteral("mnuTrayAcknowledgeAll"))->trigger();
        QVERIFY2(!rig.tip().contains(QStringLiteral("Cleared")), qPrintable(rig.tip()));
        QCOMPARE(rig.window->trayIcon()->icon().cacheKey(), plain.cacheKey());
    }

    // The link's relay notices carry their icon; while the relay flaps they stay away.
    void flappingRelayGivesNoNoticePerSwitch() {
        Rig rig;
        rig.w().notice(QStringLiteral("Warning ON"), LinkEvents::NoticeKind::Warning);
        rig.w().notice(QStringLiteral("Alarm ON"), LinkEvents::NoticeKind::Alarm);
        QCOMPARE(rig.w().notices, (QStringList{"1 Warning ON", "2 Alarm ON"}));
        for (int i = 0; i < 6; ++i)
            rig.window->cycleCompleted(cycle(1, i % 2 == 0));
        QVERIFY(rig.eventLog().contains(
            QStringLiteral("Alarm: Warning relay flapping: 6 switches in 10 min")));
        rig.w().notices.clear();
        rig.w().notice(QStringLiteral("Warning ON"), LinkEvents::NoticeKind::Warning);
        QCOMPARE(rig.w().notices, QStringList{});
        rig.w().notice(QStringLiteral("Alarm ON"), LinkEvents::NoticeKind::Alarm);
        QCOMPARE(rig.w().notices, QStringList{"2 Alarm ON"}); // the other relay is steady
    }
};

QTEST_MAIN(TestTrayAlarms)
#include "test_trayalarms.moc"
