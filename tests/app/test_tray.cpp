// The tray icon in a real notification area: a virtual X server of the test's own
// with the small tray host trayer. Skipped where either is missing.
#include "GuiRig.h"
#include "support/MissingTool.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

namespace {
// Xvfb on a free display number, trayer on it; both end with the test.
class TrayDesktop {
public:
    bool start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        if (xvfb.isEmpty() || trayer.isEmpty())
            return false;
        server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                             QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1024x768x24")});
        QByteArray number;
        while (!number.endsWith('\n') && server_.waitForReadyRead(10000))
            number += server_.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return false;
        display_ = ":" + number.trimmed();
        qputenv("DISPLAY", display_);
        // No session bus: the icon is an XEmbed icon and its notices Qt's own balloons.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        tray_.start(trayer,
                    {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--widthtype"),
                     QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
        return tray_.waitForStarted(5000);
    }
    ~TrayDesktop() {
        for (QProcess* process : {&tray_, &server_}) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished();
        }
    }

private:
    QProcess server_;
    QProcess tray_;
    QByteArray display_;
};

bool desktopReady = false;

QWidget* visibleBalloon() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QBalloonTip") && widget->isVisible())
            return widget;
    return nullptr;
}

QStringList labelTexts(const QWidget* widget) {
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}
} // namespace

class TestTray : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void iconAndNoticeInTheNotificationArea();
};

void TestTray::initTestCase() {
    if (!desktopReady)
        return missingTool("needs Xvfb and trayer");
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

void TestTray::iconAndNoticeInTheNotificationArea() {
    GuiRig rig;
    rig.window->Load();
    QSystemTrayIcon* icon = rig.window->trayIcon();
    // Embedded in the tray, the icon has a place on the screen.
    QTRY_VERIFY_WITH_TIMEOUT(!icon->geometry().isEmpty(), 10000);
    // The tray host moves the icon once more after embedding it, and a balloon whose
    // icon moves is taken down: the notice waits until the icon has stayed put.
    const auto settled = [icon] {
        const QRect before = icon->geometry();
        QTest::qWait(500);
        return icon->geometry() == before;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);

    rig.window->hide();
    rig.window->Ballon(QStringLiteral("Alarm ON"));
    QWidget* balloon = nullptr;
    QTRY_VERIFY((balloon = visibleBalloon()) != nullptr);
    const QStringList texts = labelTexts(balloon);
    QVERIFY2(texts.contains(QStringLiteral("ZAV")), qPrintable(texts.join(u'|')));
    QVERIFY2(texts.contains(QStringLiteral("Alarm ON")), qPrintable(texts.join(u'|')));
    QVERIFY(!rig.window->isVisible()); // a notice leaves the window hidden
    // Long enough to be read (10 s), then gone by itself.
    QTest::qWait(5000);
    QVERIFY(visibleBalloon());
    QTRY_VERIFY_WITH_TIMEOUT(!visibleBalloon(), 10000);

    rig.window->Unload();
    QTRY_VERIFY(icon->geometry().isEmpty());
}

int main(int argc, char* argv[]) {
    TrayDesktop desktop;
    desktopReady = desktop.start();
    if (desktopReady)
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestTray test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tray.moc"
