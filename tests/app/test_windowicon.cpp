// The programs' icon as the desktop program shows it: the same picture in the main
// window, the tray and the About dialog.
#include "app/frmAbout.h"
#include "app/frmMain.h"
#include "icon/AppIcon.h"

#include <QLabel>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QImage picture(const QIcon& icon, int size) {
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}
} // namespace

class TestWindowIcon : public QObject {
    Q_OBJECT

private slots:
    void windowTrayAndAboutShowIt();
};

void TestWindowIcon::windowTrayAndAboutShowIt() {
    const QImage expected = picture(zavIcon(), 32);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    frmMain window(folder.path(), {QStringLiteral("zav")});
    QCOMPARE(picture(window.windowIcon(), 32), expected);
    QVERIFY(window.trayIcon());
    QCOMPARE(picture(window.trayIcon()->icon(), 32), expected);

    frmAbout about;
    const auto* image = about.findChild<QLabel*>(QStringLiteral("Image1"));
    QVERIFY(image);
    QCOMPARE(image->pixmap().toImage().convertToFormat(QImage::Format_ARGB32), expected);
}

QTEST_MAIN(TestWindowIcon)
#include "test_windowicon.moc"
