// What the desktop side adds to the main window: its menu entries after the existing
// ones, the [History] section (the preferences dialog's and the trend window's) read
// back through the settings store with the module's own sections left as they were,
// and the tray tip following the link's snapshots.
#include "app/TrendProcess.h"
#include "config/frmPreferences.h"
#include "core/HistorySettings.h"
#include "trend/TrendRig.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <algorithm>

namespace {
// The module address that the seeded settings and the main windows of these tests share.
const QString Address = QStringLiteral("127.0.0.61");

// Copies the store except for the History section, as text. Taken before and after a write, two
// equal maps show that no other key was added, lost or changed.
QMap<QString, QString> moduleSections() {
    QSettings store = rawStore();
    QMap<QString, QString> values;
    for (const QString& key : store.allKeys())
        if (!key.startsWith(u"History/"))
            values[key] = store.value(key).toString();
    return values;
}

// The entries of the menu with that object name, in menu order, with "-" for a separator. Object
// names are compared because they stay the same when a caption changes.
QStringList menuEntries(const frmMain& window, const char* menu) {
    QStringList names;
    for (const QAction* action : window.findChild<QMenu*>(QLatin1String(menu))->actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return names;
}

// Opens the dialog the way a user does, through the menu entry, then looks it up as a child of the
// main window. The result is null if no dialog came up.
frmPreferences* openPreferences(MainWindowRig& rig) {
    rig.trigger("mnuPreferences");
    return rig.window->findChild<frmPreferences*>();
}
} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void roundTripKeepsTheModuleSections();
    void invalidValuesReadAsDefaults_data();
    void invalidValuesReadAsDefaults();
    void newEntriesComeAfterTheExistingOnes();
    void dialogShowsTheStoreAndWritesOnOkOnly();
    void trayTipFollowsTheSnapshots();
    void trendWithoutItsProgramSaysWhy();
};

void TestDesktop::roundTripKeepsTheModuleSections() {
    seedModuleSettings(Address);
    const auto before = moduleSections();
    // The seeded store has no History values yet, so reading must give the same as
    // default-constructed settings.
    QCOMPARE(settings::HistorySettings::read(), settings::HistorySettings{});

    // Both values differ from the defaults, which are on and 90 days. A write that did nothing
    // would therefore show when the settings are read back.
    const settings::HistorySettings history{false, 0};
    history.write();
    // The range is kept in hours: 7 * 24 = 168, the text expected in the store below.
    const settings::TrendSettings trend{QSize(700, 450), 7 * 24};
    trend.write();

    QCOMPARE(settings::HistorySettings::read(), history);
    QCOMPARE(settings::TrendSettings::read(), trend);
    // Reads the stored texts directly. A round trip alone would also pass if write and read shared
    // the same wrong key or format.
    QSettings store = rawStore();
    QCOMPARE(store.value("History/Enabled").toString(), QStringLiteral("0"));
    QCOMPARE(store.value("History/Days").toString(), QStringLiteral("0"));
    QCOMPARE(store.value("History/TrendRange").toString(), QStringLiteral("168"));
    QCOMPARE(moduleSections(), before);
}

// Each row stores one text under one key of the History section and names the field to look at
// with its expected value, as "days=90". Valid texts stand among the invalid ones, so a reader
// that returned defaults for everything would fail too.
void TestDesktop::invalidValuesReadAsDefaults_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("read"); // the field as read back

    QTest::newRow("Enabled 0") << "Enabled"
                               << "0"
                               << "enabled=0";
    // Only "0" switches the history off here; "yes" and "2" both read as the default, on.
    QTest::newRow("Enabled yes") << "Enabled"
                                 << "yes"
                                 << "enabled=1";
    QTest::newRow("Enabled 2") << "Enabled"
                               << "2"
                               << "enabled=1";
    QTest::newRow("Days 0 keeps all") << "Days"
                                      << "0"
                                      << "days=0";
    QTest::newRow("Days 365") << "Days"
                              << "365"
                              << "days=365";
    QTest::newRow("Days negative") << "Days"
                                   << "-1"
                                   << "days=90";
    QTest::newRow("Days not a number") << "Days"
                                       << "ninety"
                                       << "days=90";
    // The blank is not trimmed away, so this reads as 90 and not as 30.
    QTest::newRow("Days with a blank") << "Days"
                                       << " 30"
                                       << "days=90";
    // Digits only: as a floating point number this would be 100, but it falls back to 90.
    QTest::newRow("Days exponent") << "Days"
                                   << "1e2"
                                   << "days=90";
    // A hundred years of 365 days are 36500 days; this is one more.
    QTest::newRow("Days beyond a century") << "Days"
                                           << "36501"
                                           << "days=90";
    // Too large for a 32-bit int, so it must be refused and not wrap round to some other number of
    // days.
    QTest::newRow("Days huge") << "Days"
                               << "99999999999"
                               << "days=90";
    // 30 * 24 hours, a range the trend window offers. The 5 in the next row is a plain number as
    // well but no such range, and gives 24.
    QTest::newRow("range 30 d") << "TrendRange"
                                << "720"
                                << "range=720";
    QTest::newRow("range not offered") << "TrendRange"
                                       << "5"
                                       << "range=24";
    QTest::newRow("width too small") << "TrendWidth"
                                     << "20"
                                     << "width=960";
}

void TestDesktop::invalidValuesReadAsDefaults() {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, read);
    seedModuleSettings(Address);
    // Writes the raw text past the settings types, whose own write() takes typed values and could
    // not store a text like "ninety".
    settings::SaveSetting(QStringLiteral("History"), key, stored);
    const auto history = settings::HistorySettings::read();
    const auto trend = settings::TrendSettings::read();
    // Brings the four fields to int under the names used in the table; enabled becomes 0 or 1. A
    // name in the table must match one of these keys, because value() gives 0 for an unknown one.
    const QMap<QString, int> fields{{"enabled", history.enabled},
                                    {"days", history.days},
                                    {"range", trend.rangeHours},
                                    {"width", trend.size.width()}};
    // Splits the expectation at the equals sign: "days=90" gives the field "days" and the number
    // 90.
    const QString field = read.section(u'=', 0, 0);
    QCOMPARE(fields.value(field), read.section(u'=', 1).toInt());
}

void TestDesktop::newEntriesComeAfterTheExistingOnes() {
    MainWindowRig rig(Address);
    // The whole list is compared, so an entry that is missing, added or moved fails the test. Exit
    // stays last, behind its separator.
    QCOMPARE(menuEntries(*rig.window, "mnuFile"),
             (QStringList{"numSysTray", "-", "mnuFileProperties", "mnuIPchange", "mnuPreferences",
                          "-", "mnuFileExit"}));
    QCOMPARE(menuEntries(*rig.window, "mnuEdit"),
             (QStringList{"mnuMainView", "mnuLogView", "mnuDebugMode", "mnuTrend", "mnuAlarms"}));
    QCOMPARE(rig.window->findChild<QAction*>("mnuPreferences")->text(),
             QStringLiteral("&Preferences..."));
    QCOMPARE(rig.window->findChild<QAction*>("mnuTrend")->text(), QStringLiteral("&Trend"));
}

void TestDesktop::dialogShowsTheStoreAndWritesOnOkOnly() {
    MainWindowRig rig(Address);
    // Written after the main window was built: the dialog has to read the store when it opens, not
    // take over what was known at the start.
    settings::HistorySettings{false, 30}.write();
    const auto before = moduleSections();

    frmPreferences* dialog = openPreferences(rig);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // Not modal, so the main window's menu stays usable and the entry can be triggered again while
    // the dialog is open.
    QVERIFY(!dialog->isModal());
    QCOMPARE(openPreferences(rig), dialog); // one instance, brought forward
    QCOMPARE(rig.window->findChildren<frmPreferences*>().size(), 1);

    auto* enabled = dialog->findChild<QCheckBox*>("chkHistoryEnabled");
    auto* days = dialog->findChild<QSpinBox*>("spinHistoryDays");
    auto* folder = dialog->findChild<QLineEdit*>("txtHistoryFolder");
    QVERIFY(enabled && days && folder);
    QVERIFY(!enabled->isChecked());
    QCOMPARE(days->value(), 30);
    QVERIFY(folder->isReadOnly());
    // Only the end of the path is checked; the part before it depends on the machine and the user.
    QVERIFY(folder->text().endsWith(QStringLiteral("ZAV/history")));
    QVERIFY(dialog->findChild<QPushButton*>("cmdOpenHistoryFolder"));

    // Cancel writes nothing.
    enabled->setChecked(true);
    days->setValue(5);
    dialog->findChild<QPushButton*>("cmdPreferencesCancel")->click();
    // The dialog may go only when the event loop runs, so this waits for it. From here on dialog,
    // enabled and days point to destroyed objects and must not be used.
    QTRY_VERIFY(rig.window->findChild<frmPreferences*>() == nullptr);
    QCOMPARE(settings::HistorySettings::read(), (settings::HistorySettings{false, 30}));

    // OK writes the page; "keep all" is 0.
    dialog = openPreferences(rig);
    // The new dialog shows the store's value again, not the tick that was cancelled. The widgets
    // are looked up afresh because they belong to a new dialog.
    QVERIFY(!dialog->findChild<QCheckBox*>("chkHistoryEnabled")->isChecked());
    dialog->findChild<QCheckBox*>("chkHistoryEnabled")->setChecked(true);
    dialog->findChild<QSpinBox*>("spinHistoryDays")->setValue(0);
    QCOMPARE(dialog->findChild<QSpinBox*>("spinHistoryDays")->text(), QStringLiteral("keep all"));
    dialog->findChild<QPushButton*>("cmdPreferencesOK")->click();
    QTRY_VERIFY(rig.window->findChild<frmPreferences*>() == nullptr);
    QCOMPARE(settings::HistorySettings::read(), (settings::HistorySettings{true, 0}));
    QCOMPARE(rawStore().value("History/Days").toString(), QStringLiteral("0"));
    QCOMPARE(moduleSections(), before);
}

// The window's own link tells it of each cycle and of a lost link.
void TestDesktop::trayTipFollowsTheSnapshots() {
    MainWindowRig rig(Address);
    // The tip's first line, which stays the same throughout; readings or "no data" are added below
    // it.
    const QString fixed = QStringLiteral("ZAV - Links öffnen / Rechts schließen");
    QCOMPARE(rig.window->trayIcon()->toolTip(), fixed);
    ModuleState& state = rig.window->state();
    // The snapshot is made from the window's own state, so no module has to answer. The values 300
    // and 375 appear as 70 °C and 90 °C; the third channel, at 0, gets no line.
    state.SensorOption = 1;
    state.ChannelValue = {300, 375, 0};
    rig.window->cycleCompleted(
        makeSnapshot(state, Snapshot::Link::Ok, rig.window->link().counts()));
    QCOMPARE(rig.window->trayIcon()->toolTip(),
             fixed + QStringLiteral("\nChannel 1: 70 °C\nChannel 2: 90 °C"));
    rig.window->linkLost(LinkEvents::LossCause::SocketError);
    // "no data" replaces the readings; old temperatures must not stay in the tip once the link is
    // lost.
    QCOMPARE(rig.window->trayIcon()->toolTip(), fixed + QStringLiteral("\nno data"));
}

// This test's folder holds no zav-trend (the window rigs that open the trend name the
// built one): the entry says why in a box, and the program runs on without a window.
void TestDesktop::trendWithoutItsProgramSaysWhy() {
    MainWindowRig rig(Address);
    QList<MsgBoxCall> boxes;
    // Setting a handler returns the one before it, which is put back below. The new one refers to
    // the local list, so it must be gone before the function ends. No check stands in between,
    // because a failing check returns at once and would leave it in place.
    const MsgBoxHandler answered =
        setMsgBoxHandler([&boxes](const MsgBoxCall& call) { boxes << call; });
    rig.trigger("mnuTrend");
    // Triggered twice to show that a failed start leaves nothing behind that keeps the second try
    // from reporting again.
    rig.trigger("mnuTrend");
    setMsgBoxHandler(answered);

    // The program is looked for beside the running executable, here the test's own folder, and the
    // message names the path with the platform's separators.
    const QString missing = QDir::toNativeSeparators(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zav-trend")));
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0).text, QStringLiteral("The trend window cannot be opened: ") + missing +
                                   QStringLiteral(" not found"));
    QCOMPARE(boxes.at(0).title, QStringLiteral("ZAV"));
    QCOMPARE(boxes.at(0).icon, MsgIcon::Critical);
    QVERIFY(!rig.window->trendProcess()->running());
}

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
