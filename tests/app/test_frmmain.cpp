#include "GuiRig.h"
#include "app/StatusBar.h"
#include "config/frmIP.h"
#include "config/frmOptions.h"
#include "support/ScreenLogLines.h"
#include "support/StuckListener.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <atomic>

namespace {
// Several tests compare this result directly after a click, although new lines reach the list
// widget later and in batches (see logLinesInBatches). They depend on the helper to account for
// lines still waiting.
QStringList listLines(const GuiRig& rig) {
    return screenLogLines(*rig.window);
}

// Counts the layout requests a widget receives.
struct LayoutRequests : QObject {
    // Running total since the filter was installed; statusBarClock expects it to stay 0.
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        // The comparison yields 0 or 1, so other events add nothing.
        count += event->type() == QEvent::LayoutRequest;
        // False hands the event on to the widget, so counting does not disturb the layout it
        // observes.
        return false;
    }
};

// Gives null when no action has that name. A name that belongs to a QMenu is not found here;
// menuCaptions looks those up separately.
QAction* action(const GuiRig& rig, const char* name) {
    return rig.window->findChild<QAction*>(QLatin1String(name));
}

// Called after Load, when the timer is running. Without this, a tick could connect or send a
// command of its own in the middle of a test that compares the received bytes exactly.
void stopTicks(const GuiRig& rig) {
    rig.find<QTimer>(QStringLiteral("Timer1"))->stop();
}

// Shows the window and waits until it takes keys.
bool showActive(const GuiRig& rig) {
    // Key events and focus need an active window, so showing alone is not enough: activation is
    // requested and then awaited. The result is false when the wait times out, and callers pass it
    // to QVERIFY.
    rig.window->show();
    QApplication::setActiveWindow(rig.window.get());
    return QTest::qWaitForWindowActive(rig.window.get());
}

// Connects the window's link to the peer through "(Dis)Connect".
bool connectLink(GuiRig& rig, ModulePeer& module) {
    // The same button closes an open link, so this must be called only while the link is closed.
    rig.find<QPushButton>(QStringLiteral("btn_Connect"))->click();
    // The peer's side comes first; if it accepts nothing, the second wait is skipped. An accepted
    // connection does not yet mean that the window has noticed it, hence up to 5 seconds for state
    // 7.
    return module.accept() &&
           QTest::qWaitFor([&] { return rig.window->link().socketState() == 7; }, 5000);
}
} // namespace

// Qt Test runs the private slots in the order declared here, and calls a slot ending in _data
// first to get the rows for its namesake. Each row is a separate call with a new rig, so no window
// state passes from one row to the next. A failed QVERIFY or QCOMPARE returns from the function it
// stands in, which is why helpers return bool instead of checking themselves.
class TestFrmMain : public QObject {
    Q_OBJECT
private slots:
    void windowAfterLoad();
    void menuCaptions_data();
    void menuCaptions();
    void surfaceReachesItsControls_data();
    void surfaceReachesItsControls();
    void views();
    void unlockKey_data();
    void unlockKey();
    void unlockKeyTwiceFromAFocusedControl_data();
    void unlockKeyTwiceFromAFocusedControl();
    void tray();
    void testNotices_data();
    void testNotices();
    void console_data();
    void console();
    void shutdownSendsEndOnlyWhenConnected_data();
    void shutdownSendsEndOnlyWhenConnected();
    void dialogMenus_data();
    void dialogMenus();
    void dialogMenusWhileConnecting_data();
    void dialogMenusWhileConnecting();
    void closedByTheUserStaysClosed_data();
    void closedByTheUserStaysClosed();
    void unloadClosesOpenDialogsBeforeTheTrayIcon();
    void firstTick_data();
    void firstTick();
    void conversionTest_data();
    void conversionTest();
    void minMaxResetByClick();
    void statusBarPanels();
    void statusBarClock();
    void logFollowsNewestLine();
    void logLinesInBatches();
    void logLineShowsControlCharacters();
};

// Checks the state right after Load and before show, so nothing here may depend on the window
// being visible.
void TestFrmMain::windowAfterLoad() {
    GuiRig rig;
    rig.window->Load();
    frmMain& w = *rig.window;

    QCOMPARE(w.windowTitle(), QStringLiteral("Molvar-Temperature-Module"));
    QVERIFY(!w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // Equal limits mean the user cannot resize the window. At 15 twips to the pixel, 6360 / 15 =
    // 424 and 8145 / 15 = 543.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    // 6360 x 8145 twips; offscreen reports no frame, so the window is that size.
    QCOMPARE(w.frameGeometry().size(), QSize(424, 543));
    QVERIFY(!w.windowIcon().isNull());

    QCOMPARE(rig.find<QLabel>(QStringLiteral("lblIP"))->text(), GuiRig::moduleAddress());
    QCOMPARE(rig.find<QLabel>(QStringLiteral("lblalias"))->text(), QStringLiteral("Prüfstand"));
    // Both service views start locked; the unlock key enables the debug entry later (see
    // unlockKey).
    QVERIFY(!action(rig, "mnuDebugMode")->isEnabled());
    QVERIFY(!action(rig, "mnuLogView")->isEnabled());
    QVERIFY(action(rig, "mnuMainView")->isEnabled());
    const auto* timer = rig.find<QTimer>(QStringLiteral("Timer1"));
    QVERIFY(timer->isActive());
    // Milliseconds, so two ticks a second. Waits in other tests are measured by this: 1500 ms in
    // firstTick covers about three ticks.
    QCOMPARE(timer->interval(), 500);
    QVERIFY(w.trayIcon()->isVisible());
    QCOMPARE(w.trayIcon()->toolTip(), QStringLiteral("ZAV - Links öffnen / Rechts schließen"));
    // The whole log is compared, not just searched, so an extra line or another order fails as
    // well.
    QCOMPARE(rig.eventLog(),
             (QStringList{QStringLiteral("---------------------"),
                          QStringLiteral("ZAV Software started"),
                          QStringLiteral("IP Adress: ") + GuiRig::moduleAddress()}));

    // Every control of the design under its own name, arrays as name_index.
    const QStringList names{"lblBeschriftung8",
                            "lblalias",
                            "lblBeschriftung9",
                            "lblIP",
                            "lblBeschriftung11",
                            "lblVerbindungsstatus",
                            "lblBeschriftung7",
                            "lblModus",
                            "lblChannel1",
                            "lblChannel2",
                            "lblChannel3",
                            "lblbeschriftung1",
                            "lblbeschriftung2",
                            "lblbeschriftung3",
                            "Label8",
                            "lblbeschriftung10",
                            "lblBeschriftung4",
                            "lblBeschriftung5",
                            "lblBeschriftung6",
                            "lblRelais1",
                            "lblRelaisstatus1",
                            "lblgrenzWarnung",
                            "lblRelais2",
                            "lblRelaisstatus2",
                            "lblgrenzalarm",
                            "Line1",
                            "Line2",
                            "Picture1",
                            "StatusBar1",
                            "btn_Status",
                            "Loggerlist",
                            "txtKommandozeile",
                            "cmdsenden",
                            "Label5",
                            "Label6",
                            "Label7",
                            "cmdTestAlarm",
                            "cmdtestwarning",
                            "Command2",
                            "chINI",
                            "txtInterval",
                            "Label3",
                            "btn_Connect",
                            "Label1",
                            "Text1",
                            "Label4",
                            "Command1",
                            "lblSensorOptions_2",
                            "lblChannelwert_0",
                            "lblMinMax_1",
                            "lblSensorstatus_2"};
    // The name is the failure message, as the line number alone would not tell which control is
    // absent.
    for (const QString& name : names)
        QVERIFY2(rig.find(name), qPrintable(name));
    // isVisibleTo asks whether the control would show if the window did. Plain isVisible would be
    // false for every control here, because the window has not been shown.
    QVERIFY(!rig.find(QStringLiteral("Picture1"))->isVisibleTo(&w));
    QVERIFY(rig.find<QPushButton>(QStringLiteral("cmdsenden"))->isDefault());
    QCOMPARE(rig.find<QLineEdit>(QStringLiteral("txtInterval"))->text(), QStringLiteral("7500"));
    // The double and trailing blanks are part of the expected caption.
    QCOMPARE(rig.find<QLabel>(QStringLiteral("lblBeschriftung6"))->text(),
             QStringLiteral("switching  on  threshold  "));
    QVERIFY(rig.find<QLabel>(QStringLiteral("lblChannelwert_0"))->font().bold());
}

// Captions are compared with their ampersands, which set the keyboard mnemonic. "Inf&o " therefore
// pins both the letter o as the mnemonic and the blank at the end.
void TestFrmMain::menuCaptions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("file") << "mnuFile"
                          << "&File";
    QTest::newRow("tray") << "numSysTray"
                          << "&System tray";
    QTest::newRow("option") << "mnuFileProperties"
                            << "&Option";
    QTest::newRow("ip change") << "mnuIPchange"
                               << "&IP change";
    QTest::newRow("quit") << "mnuFileExit"
                          << "&Quit";
    QTest::newRow("edit") << "mnuEdit"
                          << "&Edit";
    QTest::newRow("main view") << "mnuMainView"
                               << "&Main View";
    QTest::newRow("log view, three blanks") << "mnuLogView"
                                            << "&Log   View";
    QTest::newRow("debug mode") << "mnuDebugMode"
                                << "&Debug mode";
    QTest::newRow("info, trailing blank") << "mnuHelpAbout"
                                          << "Inf&o ";
}

// Load is not called: the menus exist as soon as the window is constructed.
void TestFrmMain::menuCaptions() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    GuiRig rig;
    // A name can belong to a menu or to an entry. Menus are tried first and must hang on the menu
    // bar; the return keeps them from reaching the entry checks below.
    if (auto* menu = rig.find<QMenu>(name)) {
        QCOMPARE(menu->title(), caption);
        QVERIFY(rig.window->menuBar()->actions().contains(menu->menuAction()));
        return;
    }
    auto* entry = rig.window->findChild<QAction*>(name);
    QVERIFY(entry);
    QCOMPARE(entry->text(), caption);
    // This entry sits directly on the menu bar and opens no submenu, unlike the other entries, for
    // which only the caption is checked.
    if (name == QLatin1String("mnuHelpAbout")) {
        QVERIFY(rig.window->menuBar()->actions().contains(entry));
        QVERIFY(!entry->menu());
    }
}

// The index counts from 0 and picks one element of a control array, so "sensor type 3" is index 2
// and the widget name ends in _2. Single controls use index 0 and have no suffix in their name.
void TestFrmMain::surfaceReachesItsControls_data() {
    QTest::addColumn<Ctl>("control");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("alias") << Ctl::lblalias << 0 << "lblalias";
    QTest::newRow("ip") << Ctl::lblIP << 0 << "lblIP";
    QTest::newRow("link state") << Ctl::lblVerbindungsstatus << 0 << "lblVerbindungsstatus";
    QTest::newRow("mode") << Ctl::lblModus << 0 << "lblModus";
    QTest::newRow("sensor type 3") << Ctl::lblSensorOptions << 2 << "lblSensorOptions_2";
    QTest::newRow("value 1") << Ctl::lblChannelwert << 0 << "lblChannelwert_0";
    QTest::newRow("value 2") << Ctl::lblChannelwert << 1 << "lblChannelwert_1";
    QTest::newRow("min/max 3") << Ctl::lblMinMax << 2 << "lblMinMax_2";
    QTest::newRow("status 2") << Ctl::lblSensorstatus << 1 << "lblSensorstatus_1";
    QTest::newRow("relay 1") << Ctl::lblRelaisstatus1 << 0 << "lblRelaisstatus1";
    QTest::newRow("relay 2") << Ctl::lblRelaisstatus2 << 0 << "lblRelaisstatus2";
    QTest::newRow("warning") << Ctl::lblgrenzWarnung << 0 << "lblgrenzWarnung";
    QTest::newRow("alarm") << Ctl::lblgrenzalarm << 0 << "lblgrenzalarm";
    QTest::newRow("panel 1") << Ctl::StatusPanel1 << 0 << "StatusPanel1";
    QTest::newRow("panel 2") << Ctl::StatusPanel2 << 0 << "StatusPanel2";
    QTest::newRow("status label") << Ctl::btn_Status << 0 << "btn_Status";
    QTest::newRow("Label1") << Ctl::Label1 << 0 << "Label1";
    QTest::newRow("Label3") << Ctl::Label3 << 0 << "Label3";
    QTest::newRow("Label4") << Ctl::Label4 << 0 << "Label4";
    QTest::newRow("Label5") << Ctl::Label5 << 0 << "Label5";
    QTest::newRow("Label6") << Ctl::Label6 << 0 << "Label6";
    QTest::newRow("Label7") << Ctl::Label7 << 0 << "Label7";
    QTest::newRow("interval") << Ctl::txtInterval << 0 << "txtInterval";
}

// Writes through the Surface interface, then finds the widget by its object name. A control wired
// to the wrong widget shows up because the text contains the name expected there, for example
// "x-lblMinMax_2".
void TestFrmMain::surfaceReachesItsControls() {
    QFETCH(Ctl, control);
    QFETCH(int, index);
    QFETCH(QString, name);
    GuiRig rig;
    Surface& surface = *rig.window;
    surface.setCaption(control, QStringLiteral("x-%1").arg(name), index);

    auto* widget = rig.window->findChild<QWidget*>(name);
    QVERIFY(widget);
    // Labels and line edits have no common text() in QWidget, so the type decides the call. A new
    // row must name one of these two kinds, because the second cast is used without a check.
    const QString shown = qobject_cast<QLabel*>(widget) ? qobject_cast<QLabel*>(widget)->text()
                                                        : qobject_cast<QLineEdit*>(widget)->text();
    QCOMPARE(shown, QStringLiteral("x-%1").arg(name));
    // Reading back through the interface must give the same text as the widget itself, so both
    // directions are covered.
    QCOMPARE(surface.caption(control, index), shown);
}

// Follows the window through main, debug and log view. Only the width may change, from 424 to 892
// pixels; the height and the position on the screen stay.
void TestFrmMain::views() {
    GuiRig rig;
    rig.window->Load();
    QVERIFY(showActive(rig));
    frmMain& w = *rig.window;
    // Taken after the window is shown and active, so that placement by the window system is over
    // before positions are compared.
    const QPoint place = w.pos();

    action(rig, "mnuDebugMode")->trigger(); // disabled: nothing happens
    QCOMPARE(w.frameGeometry().size(), QSize(424, 543));

    // Enables the debug entry, so that the trigger below takes effect where the same trigger did
    // nothing before. The identical call further down disables it again, since the key toggles.
    w.Form_KeyDown(120, 3);
    action(rig, "mnuDebugMode")->trigger();
    QCOMPARE(w.frameGeometry().size(), QSize(892, 543));
    QCOMPARE(w.pos(), place);
    QVERIFY(rig.find(QStringLiteral("Loggerlist"))->isVisible());

    // The log view's size is unchanged, whatever the view before.
    w.SetView(frmMain::LogView);
    QCOMPARE(w.frameGeometry().size(), QSize(892, 543));

    // Locking the entry again leaves the wide view until "&Main View".
    w.Form_KeyDown(120, 3);
    QCOMPARE(w.frameGeometry().size(), QSize(892, 543));
    action(rig, "mnuMainView")->trigger();
    QCOMPARE(w.frameGeometry().size(), QSize(424, 543));
    QCOMPARE(w.pos(), place);
    // The service area is cut off, not moved: its controls keep their places.
    const QWidget* console = rig.find(QStringLiteral("txtKommandozeile"));
    // In the narrow view the console begins at or beyond the right edge of the central widget,
    // which puts it out of sight without hiding it.
    QVERIFY(console->geometry().left() >= w.centralWidget()->width());
}

// The modifiers must match exactly: leaving one out or adding Alt to Ctrl+Shift does not unlock.
// F8 and F10 check the neighbouring keys.
void TestFrmMain::unlockKey_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("unlocks");
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("Ctrl+Shift+F9") << int(Qt::Key_F9) << ctrlShift << true;
    QTest::newRow("Ctrl+F9") << int(Qt::Key_F9) << int(Qt::ControlModifier) << false;
    QTest::newRow("Shift+F9") << int(Qt::Key_F9) << int(Qt::ShiftModifier) << false;
    QTest::newRow("F9") << int(Qt::Key_F9) << int(Qt::NoModifier) << false;
    QTest::newRow("Ctrl+Shift+Alt+F9")
        << int(Qt::Key_F9) << int(ctrlShift | Qt::AltModifier) << false;
    QTest::newRow("Ctrl+Shift+F8") << int(Qt::Key_F8) << ctrlShift << false;
    QTest::newRow("Ctrl+Shift+F10") << int(Qt::Key_F10) << ctrlShift << false;
}

// Sends the key the way a user would, through the focused widget, where views calls the handler
// directly.
void TestFrmMain::unlockKey() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, unlocks);
    GuiRig rig;
    rig.window->Load();
    QVERIFY(showActive(rig));
    // Keys go to the focused control, or to the window when none has the focus.
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : rig.window.get(), Qt::Key(key),
                    Qt::KeyboardModifiers(modifiers));
    QCOMPARE(action(rig, "mnuDebugMode")->isEnabled(), unlocks);
    // The form variable and the menu entry hold the same fact and must agree after the key,
    // whether or not it unlocked.
    QCOMPARE(rig.window->formVars().DebugMenuEnabled, quint8(unlocks ? 1 : 0));
}

void TestFrmMain::unlockKeyTwiceFromAFocusedControl_data() {
    QTest::addColumn<bool>("nested");
    QTest::newRow("a control of the window") << false;
    // A key the control ignores travels up through every parent: seen once only.
    QTest::newRow("a control two levels down") << true;
}

// Each press must toggle the lock once, wherever the focus is. If every parent on the way up
// handled the key, a press could toggle twice and end where it began; two presses with a check
// after each reveal that.
void TestFrmMain::unlockKeyTwiceFromAFocusedControl() {
    QFETCH(bool, nested);
    GuiRig rig;
    rig.window->Load();
    QVERIFY(showActive(rig));
    auto* input = rig.find<QLineEdit>(QStringLiteral("Text1"));
    if (nested) {
        // An extra parent between the input and the central widget, so the ignored key passes
        // through one more level. The new input starts with "801", the text Text1 has in the other
        // row, so the last comparison fits both.
        auto* box = new QWidget(rig.window->centralWidget());
        input = new QLineEdit(QStringLiteral("801"), box);
        box->show();
    }
    input->setFocus();
    // Focus can arrive late, and a key sent before that would not test the focused path.
    QTRY_COMPARE(QApplication::focusWidget(), input);

    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::keyClick(input, Qt::Key_F9, ctrlShift);
    QVERIFY(action(rig, "mnuDebugMode")->isEnabled());
    QTest::keyClick(input, Qt::Key_F9, ctrlShift);
    QVERIFY(!action(rig, "mnuDebugMode")->isEnabled());
    // The control still gets its keys.
    QTest::keyClicks(input, QStringLiteral("5"));
    // The 5 is appended to "801": the cursor stands at the end of the text, and focus set by code
    // does not select it.
    QCOMPARE(input->text(), QStringLiteral("8015"));
}

// A right click on the icon hides the window, a left or double click shows it, and a middle click
// changes nothing. The menu entry hides it too.
void TestFrmMain::tray() {
    GuiRig rig;
    rig.window->Load();
    frmMain& w = *rig.window;
    w.show();

    w.trayActivated(QSystemTrayIcon::Context);
    QVERIFY(!w.isVisible());
    w.Ballon(QStringLiteral("Alarm ON")); // a notice leaves the window hidden
    QVERIFY(!w.isVisible());
    w.trayActivated(QSystemTrayIcon::Trigger);
    QVERIFY(w.isVisible());
    w.trayActivated(QSystemTrayIcon::MiddleClick);
    QVERIFY(w.isVisible());

    action(rig, "numSysTray")->trigger();
    QVERIFY(!w.isVisible());
    w.trayActivated(QSystemTrayIcon::DoubleClick);
    QVERIFY(w.isVisible());
    // Hidden or shown, the program runs on.
    QVERIFY(rig.find<QTimer>(QStringLiteral("Timer1"))->isActive());
    // Hiding must not be taken for closing, so the end-of-process hook has not been called.
    QCOMPARE(rig.processEnds, 0);
}

// Records the notices instead of showing them.
class NoticeWindow : public GuiRig {
public:
    // The rig has already built an ordinary window. It is destroyed before the recording one is
    // made, so two windows never share the folder at the same time. The new window needs its own
    // end hook; this one is empty, so processEnds does not count for it.
    NoticeWindow() {
        window.reset();
        window = std::make_unique<Recorder>(folder.path(), QStringList{});
        window->setProcessEnd([] {});
    }
    struct Recorder : frmMain {
        using frmMain::frmMain;
        // Takes effect inside frmMain's own click handlers because Ballon is virtual.
        void Ballon(const QString& text) override { notices << text; }
        QStringList notices;
    };
    // The cast holds because the constructor puts a Recorder into window; putting another type
    // there would break it.
    QStringList notices() const { return static_cast<Recorder*>(window.get())->notices; }
};

void TestFrmMain::testNotices_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("notice");
    QTest::newRow("alarm") << "cmdTestAlarm"
                           << "Alarm ON";
    QTest::newRow("warning") << "cmdtestwarning"
                             << "Warning ON";
    QTest::newRow("hello") << "Command2"
                           << "Hallo";
}

// Works without Load, as the buttons are connected during construction. Comparing the whole list
// also catches a notice given twice.
void TestFrmMain::testNotices() {
    QFETCH(QString, button);
    QFETCH(QString, notice);
    NoticeWindow rig;
    rig.find<QPushButton>(button)->click();
    QCOMPARE(rig.notices(), QStringList{notice});
}

// The words "close" and "quit" are recognised in lower case only; "CLOSE" and "Quit" go to the
// module as ordinary commands. An empty sent column means that not a single byte may arrive.
void TestFrmMain::console_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("linkStays");
    QTest::addColumn<bool>("unloads");
    QTest::newRow("command") << "GETSWT100000" << false << QByteArray("GETSWT100000") << true
                             << false;
    QTest::newRow("CLOSE is a command") << "CLOSE" << false << QByteArray("CLOSE") << true << false;
    QTest::newRow("Quit is a command") << "Quit" << false << QByteArray("Quit") << true << false;
    QTest::newRow("trimmed") << "  END1  " << false << QByteArray("END1") << true << false;
    QTest::newRow("close") << "close" << false << QByteArray() << false << false;
    QTest::newRow("quit: closed first, so no END")
        << "quit" << false << QByteArray() << false << true;
    QTest::newRow("Enter in the main view")
        << "GETREL100000" << true << QByteArray("GETREL100000") << true << false;
    QTest::newRow("Enter, empty console") << "" << true << QByteArray() << true << false;
    QTest::newRow("blank") << "   " << false << QByteArray() << true << false;
}

void TestFrmMain::console() {
    QFETCH(QString, text);
    QFETCH(bool, byEnter);
    QFETCH(QByteArray, sent);
    QFETCH(bool, linkStays);
    QFETCH(bool, unloads);
    GuiRig rig;
    ModulePeer module;
    if (!module.listen())
        QSKIP("cannot listen on the test's loopback address");
    rig.window->Load();
    // The received bytes are compared exactly below, so the timer must not add a command of its
    // own.
    stopTicks(rig);
    QVERIFY(connectLink(rig, module));

    auto* console = rig.find<QLineEdit>(QStringLiteral("txtKommandozeile"));
    console->setText(text);
    // The button and the Enter key have to lead to the same result. Only the key needs an active
    // window and the focus.
    if (byEnter) {
        QVERIFY(showActive(rig));
        console->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), console);
        QTest::keyClick(console, Qt::Key_Return);
    } else {
        rig.find<QPushButton>(QStringLiteral("cmdsenden"))->click();
    }

    QVERIFY(console->text().isEmpty());
    // TxCommand keeps the text as typed, while the module gets it trimmed: "  END1  " is stored
    // with its blanks and sent as "END1".
    if (!unloads) // the unload sets "END"
        QCOMPARE(rig.window->state().TxCommand, text);
    if (linkStays) {
        QCOMPARE(rig.window->link().socketState(), 7);
    } else {
        QCOMPARE(rig.window->link().socketState(), 0);
        // The window's own state is 0 at once, but the peer learns of the close only through its
        // socket, so this is awaited.
        QTRY_VERIFY(module.disconnected());
    }
    if (!sent.isEmpty()) {
        QTRY_COMPARE(module.received, sent);
        QVERIFY(listLines(rig).contains(QStringLiteral("TX : ") + QString::fromLatin1(sent)));
    }
    // Gives surplus bytes time to arrive. Without the pause, the comparison with an empty sent
    // column would pass before anything could have come.
    QTest::qWait(100);
    QCOMPARE(module.received, sent);
    QCOMPARE(rig.processEnds, unloads ? 1 : 0);
    QCOMPARE(rig.eventLog().contains(QStringLiteral("ZAV Software closed")), unloads);
}

void TestFrmMain::shutdownSendsEndOnlyWhenConnected_data() {
    QTest::addColumn<bool>("closeBox"); // else "&Quit"
    QTest::addColumn<bool>("connected");
    QTest::newRow("&Quit, connected") << false << true;
    QTest::newRow("&Quit, closed") << false << false;
    QTest::newRow("close box, connected") << true << true;
    QTest::newRow("close box, closed") << true << false;
}

// Both ways out must unload once, write the closing line and remove the tray icon. "END" goes to
// the module only over an open connection.
void TestFrmMain::shutdownSendsEndOnlyWhenConnected() {
    QFETCH(bool, closeBox);
    QFETCH(bool, connected);
    GuiRig rig;
    ModulePeer module;
    if (!module.listen())
        QSKIP("cannot listen on the test's loopback address");
    rig.window->Load();
    stopTicks(rig);
    if (connected)
        QVERIFY(connectLink(rig, module));

    if (closeBox) {
        // What the window system sends when the user clicks the title bar's close box.
        rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        // Sent to the native window handle rather than the widget, so it takes the same route as a
        // close request from the window system.
        QCloseEvent close;
        QCoreApplication::sendEvent(rig.window->windowHandle(), &close);
    } else {
        action(rig, "mnuFileExit")->trigger();
    }
    QCOMPARE(rig.processEnds, 1);
    QVERIFY(!rig.window->trayIcon()->isVisible());
    // The closing line comes last and once, and with it the complete log of a short run.
    QCOMPARE(rig.eventLog(), (QStringList{QStringLiteral("---------------------"),
                                          QStringLiteral("ZAV Software started"),
                                          QStringLiteral("IP Adress: ") + GuiRig::moduleAddress(),
                                          QStringLiteral("ZAV Software closed")}));
    // The bytes are still under way when the unload returns, so the peer's side is awaited.
    if (connected)
        QTRY_COMPARE(module.received, QByteArray("END"));
    else
        QCOMPARE(rig.window->link().socketState(), 0);

    // A second request to close (the close box after "&Quit") does not unload again.
    rig.window->close();
    QCOMPARE(rig.processEnds, 1);
    QCOMPARE(rig.eventLog().count(QStringLiteral("ZAV Software closed")), 1);
}

// The two dialogs differ in one respect: the options take the link out of use while open, the IP
// change does not.
void TestFrmMain::dialogMenus_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("listLine");
    QTest::addColumn<bool>("linkEnabledWhileOpen");
    QTest::addColumn<QString>("inputBox"); // a box of the dialog the user types into
    QTest::newRow("options") << "mnuFileProperties"
                             << "Optionsmenü geöffnet" << false << "txtgrenzWarnung";
    QTest::newRow("IP change") << "mnuIPchange"
                               << "IP Change menü geöffnet" << true << "Text1_0";
}

// Opening either dialog ends the exchange with "END", clears the reconnect counter and blanks the
// values. The test opens it, chooses it again while open, closes it and opens it anew.
void TestFrmMain::dialogMenus() {
    QFETCH(QString, menu);
    QFETCH(QString, listLine);
    QFETCH(bool, linkEnabledWhileOpen);
    QFETCH(QString, inputBox);
    GuiRig rig;
    ModulePeer module;
    if (!module.listen())
        QSKIP("cannot listen on the test's loopback address");
    rig.window->Load();
    stopTicks(rig);
    QVERIFY(connectLink(rig, module));
    // Set to something other than the expected result, like the caption below; otherwise the later
    // checks for 0 and "---" could pass with nothing done.
    rig.window->state().ReconnectCounter = 3;
    rig.window->setCaption(Ctl::lblChannelwert, QStringLiteral("21 °C"), 1);

    rig.window->findChild<QAction*>(menu)->trigger();
    QTRY_COMPARE(module.received, QByteArray("END"));
    QCOMPARE(rig.window->state().ReconnectCounter, quint8(0));
    QCOMPARE(rig.find<QLabel>(QStringLiteral("lblChannelwert_1"))->text(), QStringLiteral("---"));
    QCOMPARE(listLines(rig).last(), listLine);
    QCOMPARE(rig.window->state().LinkEnabled, quint8(linkEnabledWhileOpen ? 1 : 0));

    // Counts only dialogs of the chosen kind, and is a lambda because it is asked again after each
    // step.
    const auto dialogs = [&] {
        return menu == QLatin1String("mnuFileProperties")
                   ? rig.window->findChildren<frmOptions*>().size()
                   : rig.window->findChildren<frmIP*>().size();
    };
    QCOMPARE(dialogs(), 1);
    QDialog* dialog = rig.window->findChildren<QDialog*>().first();
    QVERIFY(dialog->isVisible());
    // The main window must stay usable while the dialog is open, which is also what lets the same
    // menu entry be chosen again.
    QVERIFY(!dialog->isModal());

    // Chosen again while open: the exchange is ended and the grid blanked again, the
    // dialog brought forward with what the user typed, not loaded a second time. The
    // stand-in keeps the connection after "END", so the second one goes out too.
    auto* typed = dialog->findChild<QLineEdit*>(inputBox);
    QVERIFY(typed);
    // Stands for unsaved input; a dialog loaded afresh would lose it.
    typed->setText(QStringLiteral("77"));
    rig.window->state().ReconnectCounter = 2;
    rig.window->setCaption(Ctl::lblChannelwert, QStringLiteral("22 °C"), 1);
    rig.window->findChild<QAction*>(menu)->trigger();
    QCOMPARE(dialogs(), 1);
    // The peer collects bytes over the whole connection, so a second "END" makes the total
    // "ENDEND".
    QTRY_COMPARE(module.received, QByteArray("ENDEND"));
    QCOMPARE(listLines(rig).count(listLine), 2);
    QCOMPARE(rig.window->state().ReconnectCounter, quint8(0));
    QCOMPARE(rig.find<QLabel>(QStringLiteral("lblChannelwert_1"))->text(), QStringLiteral("---"));
    QCOMPARE(typed->text(), QStringLiteral("77"));
    QVERIFY(dialog->isVisible());

    // Closed, it is gone; the next choice loads a new one.
    dialog->close();
    // Closing hides the dialog at once, but its object may go only when the event loop runs. The
    // next choice must not find the old one.
    QTRY_COMPARE(dialogs(), 0);
    rig.window->findChild<QAction*>(menu)->trigger();
    QCOMPARE(dialogs(), 1);
}

void TestFrmMain::dialogMenusWhileConnecting_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("listLine");
    QTest::newRow("options") << "mnuFileProperties"
                             << "Optionsmenü geöffnet";
    QTest::newRow("IP change") << "mnuIPchange"
                               << "IP Change menü geöffnet";
}

// A connection attempt still under way (state 6) is given up, so the dialog's OK or
// Cancel can start afresh.
void TestFrmMain::dialogMenusWhileConnecting() {
    QFETCH(QString, menu);
    QFETCH(QString, listLine);
    const QByteArray address = GuiRig::moduleAddress().toLatin1();
    // Meant to leave the window's attempt without an answer, so that it stays in state 6. The port
    // is the one the link dials; if attempts cannot be made to hang here, the test is skipped, not
    // failed.
    StuckListener listener(address.constData(), 50013);
    if (!listener.listening())
        QSKIP("cannot listen on the test's loopback address");
    if (!listener.fill())
        QSKIP("the system accepts every attempt; no hanging connection attempt");
    GuiRig rig;
    rig.window->Load();
    stopTicks(rig);
    rig.find<QPushButton>(QStringLiteral("btn_Connect"))->click();
    QTest::qWait(200);
    // Confirms the starting point: after 200 ms the attempt is neither accepted nor refused.
    QCOMPARE(rig.window->link().socketState(), 6);

    rig.window->findChild<QAction*>(menu)->trigger();
    // Checked without waiting, since giving up the attempt happens within the menu call.
    QCOMPARE(rig.window->link().socketState(), 0);
    QCOMPARE(listLines(rig).last(), listLine);
    // There was no connection to end, so "END" must not even be logged as sent.
    QVERIFY(!listLines(rig).contains(QStringLiteral("TX : END")));
    QCOMPARE(rig.window->findChildren<QDialog*>().size(), 1);
}

void TestFrmMain::closedByTheUserStaysClosed_data() {
    QTest::addColumn<bool>("byConsole"); // else "(Dis)Connect"
    QTest::newRow("(Dis)Connect") << false;
    QTest::newRow("console \"close\"") << true;
}

// The user's close is no fault: neither the reconnect supervision nor the stall
// supervision reopens the link, however many ticks follow.
void TestFrmMain::closedByTheUserStaysClosed() {
    QFETCH(bool, byConsole);
    GuiRig rig;
    ModulePeer module;
    if (!module.listen())
        QSKIP("cannot listen on the test's loopback address");
    rig.window->Load();
    stopTicks(rig);
    Link& link = rig.window->link();
    // Ticks are called directly, which makes the sequence independent of the timer and its
    // half-second pace.
    link.Tick(); // the load asked for the link
    QVERIFY(module.accept());
    QTRY_COMPARE(link.socketState(), 7);
    // The module's greeting, which moves the start sequence to 1; the next tick then sends the
    // first request.
    module.peer->write("ZAV1");
    QTRY_COMPARE(rig.window->state().StartSequence, quint8(1));
    link.Tick();
    QTRY_COMPARE(module.received, QByteArray("GETSTP100000")); // in use: reading settings

    if (byConsole) {
        rig.find<QLineEdit>(QStringLiteral("txtKommandozeile"))->setText(QStringLiteral("close"));
        rig.find<QPushButton>(QStringLiteral("cmdsenden"))->click();
    } else {
        rig.find<QPushButton>(QStringLiteral("btn_Connect"))->click();
    }
    QCOMPARE(link.socketState(), 0);
    QTRY_VERIFY(module.disconnected());

    // Three times the stall limit, so a supervision that counts ticks would have run out more than
    // once. Events are processed in each round, so a new attempt could make progress and be seen.
    for (int tick = 0; tick < 3 * Link::StallTicks; ++tick) {
        link.Tick();
        QCoreApplication::processEvents();
    }
    QTest::qWait(200);
    // The first connection was already taken from the queue by accept, so a pending one would be a
    // new attempt.
    QVERIFY(!module.server.hasPendingConnections());
    QCOMPARE(link.socketState(), 0);
    // The link is still allowed to connect. It stays closed because the user closed it, not
    // because it was taken out of use as under the options dialog.
    QCOMPARE(rig.window->state().LinkEnabled, quint8(1));
    // One line per attempt is logged, so a single one means that none followed the first.
    QCOMPARE(listLines(rig).count(QStringLiteral("Port: 50013")), 1);

    // Only the user opens it again.
    rig.find<QPushButton>(QStringLiteral("btn_Connect"))->click();
    QTRY_VERIFY(module.server.hasPendingConnections());
}

// Open dialogs must be gone before the tray icon is. The order is observed from outside through
// their hide events.
void TestFrmMain::unloadClosesOpenDialogsBeforeTheTrayIcon() {
    GuiRig rig;
    rig.window->Load();
    stopTicks(rig);
    action(rig, "mnuFileProperties")->trigger();
    action(rig, "mnuIPchange")->trigger();
    const auto open = rig.window->findChildren<QDialog*>();
    QCOMPARE(open.size(), 2);

    // Who is hidden in which order, and whether the tray icon is still there then.
    struct HideWatcher : QObject {
        // Called at the moment of hiding, so it sees the tray icon as it is then and not as it is
        // after the unload.
        std::function<void()> onHide;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide)
                onHide();
            return false;
        }
    };
    QStringList closes;
    // The dialogs hold plain pointers to their filters. Owning each watcher through a unique_ptr
    // keeps its address unchanged while the vector grows.
    std::vector<std::unique_ptr<HideWatcher>> watchers;
    for (QDialog* dialog : open) {
        auto watcher = std::make_unique<HideWatcher>();
        const QString kind =
            qobject_cast<frmOptions*>(dialog) ? QStringLiteral("options") : QStringLiteral("ip");
        // The name is copied because it ends with the loop round, while the list and the rig
        // outlive the unload and can be captured by reference.
        watcher->onHide = [&, kind] {
            closes << kind + (rig.window->trayIcon()->isVisible() ? "+tray" : "-tray");
        };
        dialog->installEventFilter(watcher.get());
        watchers.push_back(std::move(watcher));
    }

    rig.window->Unload();
    // The IP dialog, opened last, is hidden first, and both still find the icon present.
    QCOMPARE(closes, (QStringList{QStringLiteral("ip+tray"), QStringLiteral("options+tray")}));
    QVERIFY(!rig.window->trayIcon()->isVisible());
    QCOMPARE(rig.processEnds, 1);
}

void TestFrmMain::firstTick_data() {
    QTest::addColumn<QString>("setupDone");
    QTest::addColumn<QString>("startHidden");
    QTest::addColumn<bool>("optionsOpen");
    QTest::addColumn<bool>("windowShown");
    QTest::addColumn<bool>("connects");
    QTest::newRow("stored settings") << "1"
                                     << "0" << false << true << true;
    // The dialog's load takes the link out of use before the tick's connect runs.
    QTest::newRow("first start") << "0"
                                 << "0" << true << true << false;
    QTest::newRow("start in the tray") << "1"
                                       << "1" << false << false << true;
}

// Leaves the timer running, unlike most link tests, because the first real tick is what opens the
// options, hides the window or connects.
void TestFrmMain::firstTick() {
    QFETCH(QString, setupDone);
    QFETCH(QString, startHidden);
    QFETCH(bool, optionsOpen);
    QFETCH(bool, windowShown);
    QFETCH(bool, connects);
    ModulePeer module;
    if (!module.listen())
        QSKIP("cannot listen on the test's loopback address");
    // The stored settings must be in place before Load, so they are passed to the rig's
    // constructor.
    GuiRig rig(setupDone, startHidden);
    rig.window->Load();
    rig.window->show();
    // Marks that the first tick has done its part about showing or hiding; before that the checks
    // below would see the state left by show.
    QTRY_COMPARE(rig.window->formVars().HideDone, quint8(1));
    QCOMPARE(rig.window->findChildren<frmOptions*>().size(), optionsOpen ? 1 : 0);
    QCOMPARE(rig.window->isVisible(), windowShown);

    const QStringList connectLines{QStringLiteral("Verbinden"),
                                   QStringLiteral("Adresse: ") + GuiRig::moduleAddress()};
    // Both lines appear even when no connection follows. Only the "Port" line tells that an
    // attempt was really made.
    QCOMPARE(listLines(rig).mid(0, 2), connectLines);
    if (connects) {
        QTRY_VERIFY(module.server.hasPendingConnections());
        QVERIFY(listLines(rig).contains(QStringLiteral("Port: 50013")));
    } else {
        // A few more ticks with the dialog open: still no attempt.
        QTest::qWait(1500);
        QVERIFY(!module.server.hasPendingConnections());
        QCOMPARE(rig.window->link().socketState(), 0);
        QCOMPARE(rig.window->state().LinkEnabled, quint8(0));
        // Later ticks do not ask for the connection again while the link is out of use.
        QCOMPARE(listLines(rig).count(QStringLiteral("Verbinden")), 1);
        QVERIFY(!listLines(rig).contains(QStringLiteral("Port: 50013")));
    }
}

// Label4 shows the number read from the text, the second list line the converted value with its
// suffix. Unit 0 turns 801 into 206, and unit 3 leaves it as it is.
void TestFrmMain::conversionTest_data() {
    QTest::addColumn<quint8>("unit");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label4");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("before the first display") << quint8(0) << ""
                                              << "801"
                                              << "801" << QStringList{"Einheit: 0", "206"};
    QTest::newRow("Celsius") << quint8(0) << "°C"
                             << "801"
                             << "801" << QStringList{"Einheit: 0", "206°C"};
    QTest::newRow("unit 3 leaves the value") << quint8(3) << "°C"
                                             << "801"
                                             << "801" << QStringList{"Einheit: 3", "801°C"};
    // A tie goes to the even neighbour: 800.5 becomes 800, where rounding half up would give 801.
    QTest::newRow("rounded to even") << quint8(3) << ""
                                     << "800.5"
                                     << "800" << QStringList{"Einheit: 3", "800"};
    // The unit line is written before the text is read, so it stands in the list even when the
    // conversion fails. The error takes the place of the value and the label stays empty.
    QTest::newRow("not a number") << quint8(0) << ""
                                  << "abc"
                                  << "" << QStringList{"Einheit: 0", "[13] Type mismatch"};
    // 40000 is above 32767, the largest signed 16-bit number.
    QTest::newRow("beyond 16 bits") << quint8(0) << ""
                                    << "40000"
                                    << "" << QStringList{"Einheit: 0", "[6] Overflow"};
}

void TestFrmMain::conversionTest() {
    QFETCH(quint8, unit);
    QFETCH(QString, suffix);
    QFETCH(QString, text);
    QFETCH(QString, label4);
    QFETCH(QStringList, lines);
    GuiRig rig;
    rig.window->state().UnitCode = unit;
    rig.window->state().UnitSuffix = suffix;
    rig.find<QLineEdit>(QStringLiteral("Text1"))->setText(text);

    rig.find<QPushButton>(QStringLiteral("Command1"))->click();
    QCOMPARE(rig.find<QLabel>(QStringLiteral("Label4"))->text(), label4);
    QCOMPARE(listLines(rig), lines);
}

// A click on one channel's label resets all three: the middle one is clicked, and the outer two
// are checked by their text.
void TestFrmMain::minMaxResetByClick() {
    GuiRig rig;
    rig.window->show();
    ModuleState& state = rig.window->state();
    state.ChannelValue = {300, 310, 320};
    state.ChannelMin = {290, 290, 290};
    state.ChannelMax = {330, 330, 330};
    state.UnitSuffix = QStringLiteral("°C");

    QTest::mouseClick(rig.find(QStringLiteral("lblMinMax_1")), Qt::LeftButton);
    // Minimum and maximum both become the current value. The state holds raw values and the label
    // converted ones: 300 shows as 70 °C, and 320 on the third channel as 75 °C.
    QCOMPARE(rig.find<QLabel>(QStringLiteral("lblMinMax_0"))->text(),
             QStringLiteral("70 °C / 70 °C"));
    QCOMPARE(rig.find<QLabel>(QStringLiteral("lblMinMax_2"))->text(),
             QStringLiteral("75 °C / 75 °C"));
    // The middle channel is checked in the state itself: 290 and 330 have both become 310.
    QCOMPARE(state.ChannelMin[1], qint16(310));
    QCOMPARE(state.ChannelMax[1], qint16(310));
}

void TestFrmMain::statusBarPanels() {
    GuiRig rig;
    auto* bar = rig.window->statusBar();
    QCOMPARE(bar->objectName(), QStringLiteral("StatusBar1"));
    // Panels are numbered from 1, as in their object names.
    const auto panel = [&](int n) {
        return bar->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(n));
    };
    QCOMPARE(panel(1)->text(), QStringLiteral("Status:"));
    QVERIFY(panel(2)->text().isEmpty());
    QCOMPARE(panel(3)->text(),
             QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    // Only checked for being present, since the minute may change between two readings;
    // statusBarClock checks the text with a clock of its own.
    QVERIFY(!panel(4)->text().isEmpty());
}

// The date and time panels keep themselves current on the wall clock, in the locale's
// short formats: a new minute, a new day and a clock set back show within a second or
// two; within the minute shown nothing is formatted again; a new text no wider than
// the panel has been costs no relayout of the bar (it would run in the poll tick's pass
// of the event loop).
void TestFrmMain::statusBarClock() {
    const qint64 lastSeconds =
        QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58, 500)).toMSecsSinceEpoch();
    // The bar reads the time through the function it is given, so it stands still until the test
    // moves it. Starting at 23:59:58.5 on the last day of a year lets one step change both the
    // minute and the date.
    std::atomic<qint64> now = lastSeconds;
    StatusBar bar(nullptr, [&now] { return now.load(); });
    const QLocale locale = QLocale::system();
    const auto shows = [&](qint64 ms) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
        return bar.panel(3)->text() == locale.toString(t.date(), QLocale::ShortFormat) &&
               bar.panel(4)->text() == locale.toString(t.time(), QLocale::ShortFormat);
    };
    // The panels must be filled by the constructor, before the bar is shown or any time has
    // passed.
    QVERIFY(shows(lastSeconds));
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    // A marker the bar would never write. If it is still there after the wait, the panel was not
    // formatted again.
    bar.panel(4)->setText(QStringLiteral("x"));
    now += 300; // the same second, the same minute
    // Real time, long enough for the bar to look at the clock again, while the test's clock has
    // moved only from 58.5 to 58.8 seconds.
    QTest::qWait(1500);
    QCOMPARE(bar.panel(4)->text(), QStringLiteral("x"));
    const qint64 newYear = QDateTime(QDate(2027, 1, 1), QTime(0, 0)).toMSecsSinceEpoch() + 100;
    now = newYear;
    QTRY_VERIFY_WITH_TIMEOUT(shows(newYear), 2500);
    // Back to 23:59:38.5 on the old day. A bar that only reacted to later times would keep showing
    // the new year.
    now = lastSeconds - 20'000; // set back
    QTRY_VERIFY_WITH_TIMEOUT(shows(lastSeconds - 20'000), 2500);
    // The panels have grown to both texts now.
    QCoreApplication::sendPostedEvents();
    LayoutRequests layoutRequests;
    // Installed only after the pending events have been delivered, so requests caused by the
    // earlier, growing texts are not counted.
    bar.installEventFilter(&layoutRequests);
    now = newYear;
    QTRY_VERIFY_WITH_TIMEOUT(shows(newYear), 2500);
    // Layout requests are posted, not sent at once; without delivering them here, the count could
    // be 0 merely because they were still queued.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(layoutRequests.count, 0);
}

void TestFrmMain::logLinesInBatches() {
    GuiRig rig;
    frmMain& w = *rig.window;
    auto* list = rig.find<QListWidget>(QStringLiteral("Loggerlist"));
    int batches = 0;
    // The model signals once for each insertion, however many rows it brings, so this counts
    // batches and not lines.
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list, [&] { ++batches; });
    const QStringList cycle{QStringLiteral("RX : SWT10117"), QStringLiteral("TX : GETSWT200000"),
                            QStringLiteral("RX : SWT20233"), QStringLiteral("TX : GETSWT300000")};
    for (const QString& line : cycle)
        w.addLogLine(line);
    // Counted at once (the 1000-line limit sees them), not listed in the same pass of
    // the event loop, then listed together and in their order.
    QCOMPARE(w.logLineCount(), 4);
    // Delivers the posted events only. The list must still be empty afterwards, so the listing
    // does not hang on a posted event.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(list->count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 4, 1000);
    // Four lines, one insertion.
    QCOMPARE(batches, 1);
    QCOMPARE(listLines(rig), cycle);

    // A clear also drops the lines not yet listed; the next batch has only the new one.
    w.addLogLine(QStringLiteral("NewComSeq"));
    // Comes before the batch is due, so "NewComSeq" is dropped from the waiting lines and the
    // count returns to 0 at once.
    w.clearLog();
    QCOMPARE(w.logLineCount(), 0);
    w.addLogLine(QStringLiteral("TX : GETSWT100000"));
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 1000);
    QCOMPARE(listLines(rig), QStringList{QStringLiteral("TX : GETSWT100000")});
    QCOMPARE(w.logLineCount(), 1);
}

// Text from the module is shown as visible escapes, so it can neither break the line nor cut it
// short.
void TestFrmMain::logLineShowsControlCharacters() {
    GuiRig rig;
    auto* list = rig.find<QListWidget>(QStringLiteral("Loggerlist"));
    // A reply with a line end, a NUL and an escape sequence stays one readable line.
    rig.window->addLogLine(QStringLiteral("RX : SWT2\r\n") + QChar(0) + QStringLiteral("\x1b[2J"));
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 1000);
    // The raw string holds real backslashes: the NUL is shown as \0 and the escape character as
    // \x1b, while the printable "[2J" after it is left as it is.
    QCOMPARE(listLines(rig), QStringList{QStringLiteral(R"(RX : SWT2\r\n\0\x1b[2J)")});
}

// The view follows new lines only while it stands at the end. Each stage adds lines in another
// situation: at the end, scrolled back, hidden, in the narrow view and after a clear.
void TestFrmMain::logFollowsNewestLine() {
    GuiRig rig;
    rig.window->Load();
    stopTicks(rig);
    QVERIFY(showActive(rig));
    frmMain& w = *rig.window;
    w.SetView(frmMain::DebugView);
    auto* list = rig.find<QListWidget>(QStringLiteral("Loggerlist"));
    const QScrollBar* bar = list->verticalScrollBar();
    const auto addLines = [&w](int count) {
        for (int i = 0; i < count; ++i)
            w.addLogLine(QStringLiteral("RX : SWT1%1").arg(i));
    };
    // The scroll bar at its end is not proof enough, so the last item's rectangle must also lie
    // wholly within the viewport.
    const auto newestLineShown = [list] {
        const QRect newest = list->visualItemRect(list->item(list->count() - 1));
        return list->viewport()->rect().contains(newest);
    };

    addLines(100);
    // With no overflow, value and maximum would both be 0 and the comparison would pass at once. A
    // maximum above 0 shows that the lines have arrived and no longer fit.
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    QVERIFY(newestLineShown());

    // Scrolled back to read: new lines leave the view where it is.
    list->verticalScrollBar()->setValue(0);
    // Lines are listed later than they are added. Waiting until the maximum exceeds this value
    // makes sure that the new batch is in the list before the position is checked.
    int before = bar->maximum();
    addLines(10);
    QTRY_VERIFY(bar->maximum() > before);
    QCOMPARE(bar->value(), 0);

    // Back at the end, it follows again.
    list->verticalScrollBar()->setValue(bar->maximum());
    before = bar->maximum();
    addLines(10);
    QTRY_VERIFY(bar->maximum() > before && bar->value() == bar->maximum());

    // Lines that arrive while the window is in the tray are in view when it comes back.
    w.hide();
    // Taken while the window is hidden and before the lines are added, so the growth is seen
    // whether they are listed now or only when it is shown.
    before = bar->maximum();
    addLines(10);
    QVERIFY(showActive(rig));
    QTRY_VERIFY(bar->maximum() > before && bar->value() == bar->maximum());
    QVERIFY(newestLineShown());

    // Lines that arrive in the main view, where the list is cut off, are in view
    // once the debug view shows it.
    w.SetView(frmMain::MainView);
    before = bar->maximum();
    addLines(10);
    w.SetView(frmMain::DebugView);
    // The change of view and the late batch can come in either order; both must have ended with
    // the newest line in view.
    QTRY_VERIFY(bar->maximum() > before && bar->value() == bar->maximum());
    QVERIFY(newestLineShown());

    // A cleared list follows its first lines.
    w.clearLog();
    addLines(100);
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
}

// Creates the QApplication that the widgets need and runs the slots of the class. The moc output
// included after it needs the full class definition, so it has to stay below the class.
QTEST_MAIN(TestFrmMain)
#include "test_frmmain.moc"
