/*
 * Seeds the settings store, runs ReadStoredSettings or the whole MainLoad on a fresh ModuleState
 * and MainFormVars, and compares the fields, the order of the step hooks and the texts in Log.txt.
 * The settings have to be stored before the load, which takes its values from them. State and form
 * are local to each test, so no flag carries over, while the folder with the log is shared and has
 * its log removed before each run.
 */
#include "core/EventLog.h"
#include "core/MainLoad.h"
#include "core/ModuleState.h"
#include "core/Settings.h"
#include "support/EventLogTexts.h"
#include "support/SettingsSeed.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The main window's load: settings into the state, start lines, flags, and the trap
// lines when a stored value is no byte.
class TestMainLoad : public QObject {
    Q_OBJECT
private:
    // One folder serves the whole run: MainLoad gets its path, and the log is read back from
    // Log.txt inside it.
    QTemporaryDir programFolder;

    // A failed QVERIFY returns from this helper only. The failure is recorded, but the calling
    // test goes on.
    static void store(const StoredSettings& values) { QVERIFY(seedSettings(values)); }

    QStringList logTexts() const {
        return eventLogTexts(programFolder.filePath(QStringLiteral("Log.txt")));
    }

private slots:
    // Qt Test calls this before each data row too, so the exact line lists compared below hold
    // lines of the current load only. Where there is no file yet, remove just returns false.
    void init() { QFile::remove(programFolder.filePath(QStringLiteral("Log.txt"))); }

    void readsSettings_data() {
        QTest::addColumn<StoredSettings>("stored");
        QTest::addColumn<int>("setupDone");
        QTest::addColumn<int>("moduleIndex");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("hidden");

        // With nothing stored the module index is 1 while the setup flag, unit and hidden flag are
        // 0; address and alias have defaults of their own.
        QTest::newRow("first start: defaults") << StoredSettings{} << 0 << 1 << "192.168.100.200"
                                               << "ZAV 1" << 0 << 0;
        QTest::newRow("stored module 1") << StoredSettings{{"Settings/New", "1"},
                                                           {"Settings/Einheit", "2"},
                                                           {"Settings/Mehide", "1"},
                                                           {"ZAV1/IP", "127.0.0.9"},
                                                           {"ZAV1/Alias", "Kessel"}}
                                         << 1 << 1 << "127.0.0.9"
                                         << "Kessel" << 2 << 1;
        QTest::newRow("ZAV 2 selects section ZAV2") << StoredSettings{{"Settings/ZAV", "2"},
                                                                      {"ZAV1/IP", "127.0.0.1"},
                                                                      {"ZAV2/IP", "127.0.0.2"},
                                                                      {"ZAV2/Alias", "second"}}
                                                    << 0 << 2 << "127.0.0.2"
                                                    << "second" << 0 << 0;
        // The load asks only whether the value fits a byte, not whether the unit is known: 7
        // arrives unchanged, whereas the 300 further down ends the load.
        QTest::newRow("unit 7 loads as it is")
            << StoredSettings{{"Settings/Einheit", "7"}} << 0 << 1 << "192.168.100.200"
            << "ZAV 1" << 7 << 0;
        // A stored empty text is not the same as a missing key: only the missing key yields the
        // alias "ZAV 1".
        QTest::newRow("empty alias stays empty")
            << StoredSettings{{"ZAV1/Alias", ""}} << 0 << 1 << "192.168.100.200"
            << "" << 0 << 0;
    }
    void readsSettings() {
        QFETCH(StoredSettings, stored);
        store(stored);
        ModuleState state;
        MainFormVars form;
        ReadStoredSettings(state, form);
        // QTEST needs the value to have the very type of the column, hence the conversions to int
        // here and below.
        QTEST(int(form.SetupDone), "setupDone");
        QTEST(int(state.ModuleIndex), "moduleIndex");
        QTEST(state.ModuleIP, "ip");
        QTEST(state.ModuleAlias, "alias");
        QTEST(int(state.UnitCode), "unit");
        QTEST(int(state.StartHidden), "hidden");
    }

    void fullLoad() {
        store({{"Settings/New", "1"}, {"ZAV1/IP", "127.0.0.9"}});
        ModuleState state;
        MainFormVars form;
        QStringList steps;
        // Each hook records its name when called. The last one adds ModuleIP, which proves that
        // the settings were in the state before the captions step ran.
        const MainLoadSteps hooks{[&] { steps << "size"; }, [&] { steps << "tray"; },
                                  [&] { steps << "timer"; }, [&] { steps << "menus"; },
                                  [&] { steps << "captions:" + state.ModuleIP; }};
        // The test sets no log path itself; the lines are expected in Log.txt of the folder passed
        // here.
        MainLoad(state, form, EventLog(state), programFolder.path(), {"zav"}, hooks);
        QCOMPARE(steps, (QStringList{"size", "tray", "timer", "menus", "captions:127.0.0.9"}));
        QCOMPARE(logTexts(), (QStringList{"---------------------", "ZAV Software started",
                                          "IP Adress: 127.0.0.9"}));
        QCOMPARE(state.ConnectRequest, 1);
        QCOMPARE(state.OperationMode, 2);
        QCOMPARE(state.LinkEnabled, 1);
        QCOMPARE(state.CyclePauseLimit, 8);
        QCOMPARE(state.LastRelay1State, 1);
        QCOMPARE(state.LastRelay2State, 0);
        QCOMPARE(state.StartSequence, 0);
    }

    void debugWord_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("limit");
        // The limit drops from 8 to 1 only if the exact word is the sole argument after the
        // program name; another case, a trailing blank or a further argument leaves it at 8.
        QTest::newRow("exactly -debug") << QStringList{"zav", "-debug"} << 1;
        QTest::newRow("other case") << QStringList{"zav", "-Debug"} << 8;
        QTest::newRow("trailing blank") << QStringList{"zav", "-debug "} << 8;
        QTest::newRow("further argument") << QStringList{"zav", "-debug", "x"} << 8;
        QTest::newRow("none") << QStringList{"zav"} << 8;
    }
    void debugWord() {
        QFETCH(QStringList, arguments);
        store({{"ZAV1/IP", "127.0.0.9"}});
        ModuleState state;
        MainFormVars form;
        // All hooks are left empty here, so the load must get past steps that nobody has set.
        MainLoad(state, form, EventLog(state), programFolder.path(), arguments, {});
        QTEST(int(state.CyclePauseLimit), "limit");
    }

    void badByteEndsLoadAtForty_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("bracket");
        // A number outside 0 to 255 ends in error 6 and a text that is no number in error 13. The
        // rows with -1 and 256 sit right beside the two limits.
        QTest::newRow("Einheit 300") << "Einheit"
                                     << "300"
                                     << "[6] Overflow";
        QTest::newRow("Einheit abc") << "Einheit"
                                     << "abc"
                                     << "[13] Type mismatch";
        QTest::newRow("New -1") << "New"
                                << "-1"
                                << "[6] Overflow";
        QTest::newRow("ZAV x") << "ZAV"
                               << "x"
                               << "[13] Type mismatch";
        QTest::newRow("Mehide 256") << "Mehide"
                                    << "256"
                                    << "[6] Overflow";
        // An empty stored value does not count as 0 or as missing; it is a type mismatch like any
        // other text without a number.
        QTest::newRow("Autostart empty") << "Autostart"
                                         << ""
                                         << "[13] Type mismatch";
    }
    void badByteEndsLoadAtForty() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // A good address is stored as well, so the empty ModuleIP checked at the end shows that
        // the load stopped before setting it, not that there was none to read.
        store({{"Settings/" + key, value}, {"ZAV1/IP", "127.0.0.9"}});
        ModuleState state;
        MainFormVars form;
        bool menusDisabled = false;
        // Only the menu step is hooked; it would reveal a load that went on after the bad value.
        MainLoadSteps hooks;
        hooks.disableMenus = [&] { menusDisabled = true; };
        MainLoad(state, form, EventLog(state), programFolder.path(), {"zav"}, hooks);
        QFETCH(QString, bracket);
        // The list is exact: the trap's name, how far the load got, and the error. "ZAV Software
        // started" is absent, so a bad value stops the load before its start lines.
        QCOMPARE(logTexts(), (QStringList{"Formload Sub", "runlevel 1 - 40%", bracket}));
        // The rest of the load did not run.
        QVERIFY(!menusDisabled);
        // A complete load leaves 1, 2 and 1 in these three fields, as fullLoad shows.
        QCOMPARE(state.ConnectRequest, 0);
        QCOMPARE(state.OperationMode, 0);
        QCOMPARE(state.LinkEnabled, 0);
        QVERIFY(state.ModuleIP.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMainLoad)
#include "test_mainload.moc"
