/*
 * Drives the About dialog through the main window's menu action, and builds the splash window
 * directly, to check their texts, sizes and ways of closing. The dialog is modal, so opening it
 * blocks the test; runAbout() therefore queues a callback that works inside the dialog's own event
 * loop. Values are copied out there and compared once the dialog has closed, and the rig's
 * counters then show whether message boxes appeared or the process end was requested.
 */
#include "GuiRig.h"
#include "app/Maker.h"
#include "app/frmAbout.h"
#include "app/frmSplash.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {
// Runs `inside` once the modal About dialog opened by "Inf&o " is up; a dialog that
// does not close within 5 s is closed by force and reported.
struct AboutRun {
    // Stays false when the dialog was not the active modal widget, in which case `inside` never
    // ran; callers check it first.
    bool seen = false;
    bool forced = false;
};

AboutRun runAbout(GuiRig& rig, const std::function<void(frmAbout&)>& inside) {
    AboutRun run;
    // Queued before the action is triggered, because trigger() returns only after the dialog has
    // closed. That also keeps `run` and `inside` alive for the references captured here.
    QTimer::singleShot(0, rig.window.get(), [&] {
        auto* about = qobject_cast<frmAbout*>(QApplication::activeModalWidget());
        if (!about)
            return;
        run.seen = true;
        // Armed before `inside` runs, so that a callback which leaves the dialog open cannot hang
        // the test. With the dialog as context object, the timer is dropped if the dialog is
        // destroyed first.
        QTimer::singleShot(5000, about, [&run, about] {
            run.forced = true;
            about->reject();
        });
        inside(*about);
    });
    rig.window->findChild<QAction*>(QStringLiteral("mnuHelpAbout"))->trigger();
    return run;
}

// "Version " and the version the build gives the program, as both windows show it.
QString builtVersionText() {
    return QStringLiteral("Version ") + QLatin1String(ZAV_PROJECT_VERSION);
}

// Only for labels known to exist: findChild gives null for a missing name, and the result is used
// unchecked.
QString text(const QWidget& parent, const char* name) {
    return parent.findChild<QLabel*>(QLatin1String(name))->text();
}
} // namespace

class TestWindows : public QObject {
    Q_OBJECT
private slots:
    void aboutOpensModalAndCloses_data();
    void aboutOpensModalAndCloses();
    void aboutSystemInformationMissing();
    void unloadClosesTheAboutDialog();
    void splash();
};

void TestWindows::aboutOpensModalAndCloses_data() {
    QTest::addColumn<QString>("closeBy");
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("OK") << "OK";
    QTest::newRow("Enter") << "Enter";
}

void TestWindows::aboutOpensModalAndCloses() {
    QFETCH(QString, closeBy);
    GuiRig rig;
    rig.window->Load();
    rig.window->show();

    QStringList shown;
    bool modal = false;
    QWidget* owner = nullptr;
    QString caption;
    QSize size;
    // The dialog is gone when runAbout() returns, so everything to be compared is copied into
    // locals here.
    const AboutRun run = runAbout(rig, [&](frmAbout& about) {
        modal = about.isModal();
        owner = about.parentWidget();
        caption = about.windowTitle();
        size = about.size();
        for (const char* name : {"lblTitle", "lblVersion", "lblDescription", "lblCompany",
                                 "lblProgramming", "Label1", "lblEmail"})
            shown << text(about, name);
        // A failed check in this lambda leaves only the lambda: the dialog stays open until the 5
        // s timer rejects it, and `forced` is then set as well.
        QVERIFY(!text(about, "lblDisclaimer").isEmpty());
        QVERIFY(about.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().width() == 32);
        auto* ok = about.findChild<QPushButton*>(QStringLiteral("cmdOK"));
        // The Enter row sends its key to the dialog, not to the button, so it relies on cmdOK
        // being the default.
        QVERIFY(ok->isDefault());
        if (closeBy == QLatin1String("Esc"))
            QTest::keyClick(&about, Qt::Key_Escape);
        else if (closeBy == QLatin1String("Enter"))
            QTest::keyClick(&about, Qt::Key_Return);
        else
            ok->click();
    });

    QVERIFY(run.seen);
    QVERIFY(!run.forced);
    QVERIFY(modal);
    QCOMPARE(owner, rig.window.get());
    QCOMPARE(caption, QStringLiteral("Info ZAV"));
    // At 15 twips to the pixel, 5865 / 15 = 391 and 6015 / 15 = 401.
    QCOMPARE(size, QSize(391, 401)); // 5865 x 6015 twips
    QCOMPARE(shown, (QStringList{"ZAV", builtVersionText(),
                                 "Control and config programm for Molvar-Temperature-Module",
                                 maker::Company, QStringLiteral("Programm: ") + maker::Programmer,
                                 QStringLiteral("Telefon: ") + maker::Telephone,
                                 QStringLiteral("Email: ") + maker::Email}));
    // Closing must remove the dialog from the window's children, not merely hide it.
    QVERIFY(rig.window->findChildren<frmAbout*>().isEmpty());
    QVERIFY(rig.boxes.calls.isEmpty());
}

void TestWindows::aboutSystemInformationMissing() {
    GuiRig rig;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "");
    const AboutRun run = runAbout(rig, [&](frmAbout& about) {
        about.findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))->click();
        about.accept();
    });
    // Put back before the first check, since a failing one returns at once and would leave the
    // changed PATH to the tests that follow.
    qputenv("PATH", path);
    QVERIFY(run.seen);
    QCOMPARE(rig.boxes.texts,
             QStringList{QStringLiteral("Systeminformationprogramm not available.")});
}

void TestWindows::unloadClosesTheAboutDialog() {
    GuiRig rig;
    rig.window->Load();
    // Unload runs here inside the dialog's event loop and has to end that loop itself; otherwise
    // only the 5 s timer would, and `forced` would show it.
    const AboutRun run = runAbout(rig, [&](frmAbout&) { rig.window->Unload(); });
    QVERIFY(run.seen);
    QVERIFY(!run.forced);
    QCOMPARE(rig.processEnds, 1);
    QVERIFY(!rig.window->trayIcon()->isVisible());
}

void TestWindows::splash() {
    frmSplash splash;
    QCOMPARE(splash.size(), QSize(492, 307)); // 7380 x 4605 twips
    QVERIFY(splash.windowFlags().testFlag(Qt::SplashScreen));
    QCOMPARE(text(splash, "lblVersion"), builtVersionText());
    // The alignment may also carry vertical flags, so the right flag is masked out instead of
    // comparing the whole value.
    QVERIFY(splash.findChild<QLabel*>(QStringLiteral("lblVersion"))->alignment() & Qt::AlignRight);
    auto* product = splash.findChild<QLabel*>(QStringLiteral("lblProductName"));
    QCOMPARE(product->text(), QStringLiteral("ZAV"));
    QVERIFY(product->font().bold());
    QVERIFY(product->font().pointSize() >= 24);
    QCOMPARE(text(splash, "lblCompany"), QString::fromUtf8(maker::Company));
    QCOMPARE(text(splash, "lblStreet"), QString::fromUtf8(maker::Street));
    QCOMPARE(text(splash, "lblCity"), QString::fromUtf8(maker::City));
}

QTEST_MAIN(TestWindows)
#include "test_windows.moc"
