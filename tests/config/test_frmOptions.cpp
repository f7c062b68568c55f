/*
 * Exercises the options dialog against the in-memory settings store, so reads and writes can be
 * compared as lists, order included. Constructing the dialog loads the stored settings into the
 * shared state and the boxes and clears the link flag; OK validates, stores, converts the
 * thresholds to device values and asks for a write, while Cancel asks for a read of the module.
 * Sensor option and unit take effect in the state as soon as they are picked, the other inputs
 * wait for OK. State and store must be seeded before open(), since the load happens in the
 * constructor.
 */
#include "FakeSettingsStore.h"
#include "config/frmOptions.h"
#include "core/Autostart.h"
#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "support/EventLogTexts.h"
#include "support/MsgBoxRecorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using Stored = QMap<QString, QString>;
// Lets a whole map be a data column. The alias is needed because the comma in the map's type would
// split the macro argument.
Q_DECLARE_METATYPE(Stored)

namespace {

// Device thresholds used throughout: 90 °C / 194 °F / 363 K and 110 °C / 230 °F / 383 K.
constexpr qint16 DevWarn = 375;
// Raw device numbers, not degrees. okAccepted_data gets the same 448 back from 230 °F and from 383
// K.
constexpr qint16 DevAlarm = 448;

const QString RelaysPT100 =
    QStringLiteral("Relay 1 ---> Warning Value and Relay 2 ---> Alarm Value");

// Built from the program's base name, the same name okAccepted passes to SetRunValue, so both mean
// one file.
QString autostartEntry() {
    return autostartEntryPath(
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

// Selects an entry the way a user does with the keyboard, one step at a time.
void pick(QComboBox* combo, int entry) {
    // Each key press moves one entry and triggers the dialog's change handling, so going from 0 to
    // 4 also passes through 1, 2 and 3. The entry must exist: on the last one the key no longer
    // moves and the loop would not end.
    while (combo->currentIndex() < entry)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > entry)
        QTest::keyClick(combo, Qt::Key_Up);
}

} // namespace

class TestFrmOptions : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    // Declared before log because log is constructed from it; init() resets its content in place,
    // so references to it stay valid.
    ModuleState state;
    EventLog log{state};
    // Parent of the dialog; destroying it removes a dialog that a test left open.
    std::unique_ptr<QWidget> host;
    // Null once the dialog has deleted itself; tests wait on this to see that it closed.
    QPointer<frmOptions> dlg;
    std::unique_ptr<MsgBoxRecorder> boxes;

    // Builds the dialog without showing it. The load has run by the time this returns, which is
    // enough for tests that do not need focus.
    void open() {
        dlg = new frmOptions(state, log, host.get());
        QVERIFY(dlg);
    }
    // For tests about focus and keys: focus works only in an active window. A failure here returns
    // from the helper alone, and the test goes on.
    void openShown() {
        open();
        dlg->show();
        QVERIFY(QTest::qWaitForWindowActive(dlg));
    }
    // Aborts rather than returning null, also when the dialog is already deleted, so it must not
    // be used after a successful OK or Cancel has been processed by the event loop.
    template <typename W> W* w(const char* name) const {
        W* found = dlg ? dlg->findChild<W*>(QLatin1String(name)) : nullptr;
        QTEST_ASSERT(found);
        return found;
    }
    QLineEdit* edit(const char* name) const { return w<QLineEdit>(name); }
    QStringList logTexts() const { return eventLogTexts(state.LogFilePath); }

private slots:
    void init() {
        QVERIFY(folder.isValid());
        state = ModuleState{};
        state.LogFilePath = folder.filePath(QStringLiteral("Log.txt"));
        QFile::remove(state.LogFilePath);
        // Seeds the device values from which the load derives the displayed 90 and 110 in Celsius.
        state.DevWarnThreshold = DevWarn;
        state.DevAlarmThreshold = DevAlarm;
        // Starts at 1 so that load() can see the dialog clear it.
        state.LinkEnabled = 1;
        fakestore::reset();
        // reset() comes first or it would wipe this entry. Just the address is stored, so the
        // other settings of a plain test are defaults.
        fakestore::values()[QStringLiteral("ZAV1/IP")] = QStringLiteral("127.0.0.11");
        QFile::remove(autostartEntry());
        host = std::make_unique<QWidget>();
        boxes = std::make_unique<MsgBoxRecorder>();
    }
    void cleanup() {
        host.reset();
        boxes.reset();
    }

    void window() {
        open();
        QCOMPARE(dlg->windowTitle(), QStringLiteral("ZAV Option"));
        QVERIFY(dlg->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!(dlg->windowFlags() & Qt::WindowMinMaxButtonsHint));
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        QCOMPARE(dlg->minimumSize(), dlg->maximumSize());

        // The frames stand one below the other, OK left of Cancel below them.
        const QStringList titles{QStringLiteral("Module"), QStringLiteral("Sensor options"),
                                 QStringLiteral("Relay"), QStringLiteral("ZAV Software")};
        // -1 lets the first frame start at 0; after that it holds the bottom edge of the frame
        // before, and each must start lower.
        int below = -1;
        for (const QString& title : titles) {
            QGroupBox* frame = nullptr;
            for (auto* g : dlg->findChildren<QGroupBox*>())
                if (g->title() == title)
                    frame = g;
            QVERIFY2(frame, qPrintable(title));
            QVERIFY(frame->geometry().top() > below);
            below = frame->geometry().bottom();
        }
        auto* ok = w<QPushButton>("cmdOK");
        auto* cancel = w<QPushButton>("cmdCancel");
        QVERIFY(ok->geometry().top() > below);
        QVERIFY(ok->geometry().right() < cancel->geometry().left());
        // The default button is what makes Enter in a text box press OK, tested in leaving().
        QVERIFY(ok->isDefault());
        QCOMPARE(w<QCheckBox>("Regedit")->text(), QStringLiteral("Autostart"));
        QCOMPARE(w<QCheckBox>("Sichtbar")->text(), QStringLiteral("Start in system tray"));
    }

    // Each failing row shows how far the load got. It reads Mehide, then Autostart, then the unit,
    // and stops at the first bad value; entry -1, the text in [UNIT] and empty boxes are the
    // untouched design state.
    void load_data() {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<int>("unitEntry");
        QTest::addColumn<QString>("unitName");
        QTest::addColumn<QString>("warn");
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QStringList>("logged");

        // With nothing else stored, defaults give module 1, the alias ZAV 1 and Celsius; the
        // address comes from init().
        QTest::newRow("module 1, Celsius") << Stored{} << 0 << "Celsius"
                                           << "90"
                                           << "110"
                                           << "127.0.0.11"
                                           << "ZAV 1" << false << false << QStringList{};
        // Settings/ZAV selects the group that address and alias are read from. The thresholds are
        // converted for display: 90 x 1.8 + 32 = 194 and 110 x 1.8 + 32 = 230.
        QTest::newRow("module 2, Fahrenheit, both boxes ticked")
            << Stored{{"Settings/ZAV", "2"},       {"Settings/Einheit", "1"},
                      {"Settings/Autostart", "1"}, {"Settings/Mehide", "1"},
                      {"ZAV2/IP", "127.0.0.12"},   {"ZAV2/Alias", "Kessel"}}
            << 1 << "Fahrenheit"
            << "194"
            << "230"
            << "127.0.0.12"
            << "Kessel" << true << true << QStringList{};
        QTest::newRow("Kelvin") << Stored{{"Settings/Einheit", "2"}} << 2 << "Kelvin"
                                << "363"
                                << "383"
                                << "127.0.0.11"
                                << "ZAV 1" << false << false << QStringList{};
        // The list has no entry 7: the load ends there, before the boxes are filled.
        QTest::newRow("stored unit 7")
            << Stored{{"Settings/Einheit", "7"}, {"Settings/Autostart", "1"}} << -1 << "in [UNIT]"
            << ""
            << ""
            << ""
            << "" << true << false
            << QStringList{"Option formload Sub", "[380] Invalid property value"};
        QTest::newRow("Mehide not a number")
            << Stored{{"Settings/Mehide", "abc"}} << -1 << "in [UNIT]"
            << ""
            << ""
            << ""
            << "" << false << false << QStringList{"Option formload Sub", "[13] Type mismatch"};
        // The flag has to fit a byte, 0 to 255, so 256 overflows. In the row with unit 7 the same
        // box is ticked, because Autostart had already been read.
        QTest::newRow("Autostart out of byte range")
            << Stored{{"Settings/Autostart", "256"}} << -1 << "in [UNIT]"
            << ""
            << ""
            << ""
            << "" << false << false << QStringList{"Option formload Sub", "[6] Overflow"};
    }
    void load() {
        QFETCH(Stored, stored);
        QFETCH(int, unitEntry);
        QFETCH(QString, unitName);
        QFETCH(QString, warn);
        QFETCH(QString, alarm);
        QFETCH(QString, ip);
        QFETCH(QString, alias);
        QFETCH(bool, autostart);
        QFETCH(bool, hidden);
        QFETCH(QStringList, logged);
        // Added on top of init()'s entry; a row with the same key replaces it.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            fakestore::values()[it.key()] = it.value();

        open();
        QCOMPARE(state.LinkEnabled, quint8(0));
        QCOMPARE(w<QComboBox>("cobEinheit")->currentIndex(), unitEntry);
        QCOMPARE(w<QLabel>("lblUnit1")->text(), unitName);
        QCOMPARE(w<QLabel>("lblUnit2")->text(), unitName);
        QCOMPARE(edit("txtgrenzWarnung")->text(), warn);
        QCOMPARE(edit("txtgrenzAlarm")->text(), alarm);
        QCOMPARE(edit("txtIPAddress")->text(), ip);
        QCOMPARE(edit("txtalias")->text(), alias);
        QCOMPARE(w<QCheckBox>("Regedit")->isChecked(), autostart);
        QCOMPARE(w<QCheckBox>("Sichtbar")->isChecked(), hidden);
        QCOMPARE(logTexts(), logged);
        // OK writes Settings/New, but the load must not ask for it, nor write anything itself.
        QVERIFY(!fakestore::reads().contains(QStringLiteral("Settings/New")));
        QVERIFY(fakestore::writes().isEmpty());
        // A trapped load stops partway, so the full list of reads, in order and without repeats,
        // holds just for rows that log nothing. The last two keys depend on the module number read
        // first.
        if (logged.isEmpty()) {
            const QString module = QStringLiteral("ZAV%1/").arg(state.ModuleIndex);
            QCOMPARE(fakestore::reads(),
                     (QStringList{"Settings/ZAV", "Settings/Mehide", "Settings/Autostart",
                                  "Settings/Einheit", module + "IP", module + "Alias"}));
            QCOMPARE(state.ModuleIP, ip);
            QCOMPARE(state.ModuleAlias, alias);
            QCOMPARE(state.UnitCode, quint8(unitEntry));
            QCOMPARE(state.WarnThreshold, qint16(warn.toInt()));
            QCOMPARE(state.AlarmThreshold, qint16(alarm.toInt()));
        }
    }

    // The unit and the address reach the state before the unit list is set, so a unit the list
    // refuses still leaves 7, module 3 and its address behind, although the boxes stay empty.
    void storedUnit7StaysInState() {
        fakestore::values()[QStringLiteral("Settings/Einheit")] = QStringLiteral("7");
        fakestore::values()[QStringLiteral("Settings/ZAV")] = QStringLiteral("3");
        open();
        QCOMPARE(state.UnitCode, quint8(7));
        QCOMPARE(state.ModuleIndex, quint8(3));
        QCOMPARE(state.ModuleIP, QStringLiteral("192.168.100.200")); // the default, read only
    }

    // Entries 0 to 2 are the PT100 kinds, which use the threshold boxes and show one relay text; 3
    // and 4 are PTC, which disable the boxes.
    void sensorOptions_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("relays");
        QTest::addColumn<bool>("thresholds");
        QTest::addColumn<bool>("trapped");
        QTest::newRow("1.) PT100 1-3") << 0 << RelaysPT100 << true << false;
        QTest::newRow("3.) PT100 1") << 2 << RelaysPT100 << true << false;
        QTest::newRow("4.) PTC 1-3") << 3 << "Relay 1 and Relay 2 ---> CH 1-3" << false << false;
        QTest::newRow("5.) PTC 1-2")
            << 4 << "Relay 1 ---> CH 1 and Relay 2 ---> CH 2" << false << false;
        // The list ends at index 4, so selecting 5 is refused with error 380 and nothing is
        // selected. The relay text stays empty and the boxes stay enabled.
        QTest::newRow("module reports 5") << 5 << "" << true << true;
    }
    void sensorOptions() {
        QFETCH(int, option);
        QFETCH(QString, relays);
        QFETCH(bool, thresholds);
        QFETCH(bool, trapped);
        // Set before open(), as the constructor selects the entry from the state.
        state.SensorOption = quint8(option);
        open();

        auto* combo = w<QComboBox>("cobsensoroptions");
        const QStringList texts{"1.)                                   Channel 1-3  - PT100",
                                "2.)                                   Channel 1-2  - PT100",
                                "3.)                                   Channel 1     - PT100",
                                "4.)                                   Channel 1-3  - PTC",
                                "5.)                                   Channel 1-2  - PTC"};
        QCOMPARE(combo->count(), int(texts.size()));
        for (int i = 0; i < combo->count(); ++i)
            QCOMPARE(combo->itemText(i), texts[i]);
        QStringList units;
        for (int i = 0; i < w<QComboBox>("cobEinheit")->count(); ++i)
            units << w<QComboBox>("cobEinheit")->itemText(i);
        QCOMPARE(units, (QStringList{"Celsius", "Fahrenheit", "Kelvin"}));

        QCOMPARE(combo->currentIndex(), trapped ? -1 : option);
        QCOMPARE(w<QLabel>("lblsensoroptions")->text(), relays);
        QCOMPARE(edit("txtgrenzWarnung")->isEnabled(), thresholds);
        QCOMPARE(edit("txtgrenzAlarm")->isEnabled(), thresholds);
        const QStringList logged =
            trapped ? QStringList{"Option formload Sub", "[380] Invalid property value"}
                    : QStringList{};
        QCOMPARE(logTexts(), logged);
        // The IP box is filled before the option is selected.
        QCOMPARE(edit("txtIPAddress")->text(), QStringLiteral("127.0.0.11"));
    }

    void optionChangeAppliesAtOnce() {
        open();
        pick(w<QComboBox>("cobsensoroptions"), 4);
        QCOMPARE(state.SensorOption, quint8(4));
        QVERIFY(!edit("txtgrenzAlarm")->isEnabled());
        // Coming up from 4 this passes 3, another PTC entry, before 2 and 1 switch the boxes back
        // on.
        pick(w<QComboBox>("cobsensoroptions"), 1);
        QCOMPARE(state.SensorOption, quint8(1));
        QCOMPARE(w<QLabel>("lblsensoroptions")->text(), RelaysPT100);
        QVERIFY(edit("txtgrenzAlarm")->isEnabled());
    }

    void unitChangeRefillsFromDevice_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warn");
        QTest::addColumn<QString>("alarm");
        QTest::newRow("Fahrenheit") << 1 << "Fahrenheit"
                                    << "194"
                                    << "230";
        QTest::newRow("Kelvin") << 2 << "Kelvin"
                                << "363"
                                << "383";
    }
    void unitChangeRefillsFromDevice() {
        QFETCH(int, entry);
        QFETCH(QString, name);
        QFETCH(QString, warn);
        QFETCH(QString, alarm);
        // A marker: picking a unit must not touch the suffix, which stays at this value until OK.
        state.UnitSuffix = QStringLiteral("°C");
        open();
        // Typed values that the unit change must discard. Converting 55 would give 131 °F; the
        // expected 194 comes from the device value 375.
        edit("txtgrenzWarnung")->setText(QStringLiteral("55"));
        edit("txtgrenzAlarm")->setText(QStringLiteral("66"));

        pick(w<QComboBox>("cobEinheit"), entry);
        QCOMPARE(edit("txtgrenzWarnung")->text(), warn);
        QCOMPARE(edit("txtgrenzAlarm")->text(), alarm);
        QCOMPARE(w<QLabel>("lblUnit1")->text(), name);
        QCOMPARE(w<QLabel>("lblUnit2")->text(), name);
        QCOMPARE(state.UnitCode, quint8(entry));
        // What OK reads is untouched until OK.
        QCOMPARE(state.WarnThreshold, qint16(90));
        QCOMPARE(state.AlarmThreshold, qint16(110));

        // Back to Celsius converts from the device values again, not from the boxes.
        pick(w<QComboBox>("cobEinheit"), 0);
        QCOMPARE(edit("txtgrenzWarnung")->text(), QStringLiteral("90"));

        // Cancel keeps the new unit in the state but stores nothing.
        pick(w<QComboBox>("cobEinheit"), entry);
        w<QPushButton>("cmdCancel")->click();
        QCOMPARE(state.UnitCode, quint8(entry));
        QCOMPARE(state.UnitSuffix, QStringLiteral("°C"));
        QVERIFY(fakestore::writes().isEmpty());
    }

    void okRejected_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("warn");
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("logged");

        const QString ipMsg = QStringLiteral("Invalid IP-Adress input");
        // An address refused by the check brings two messages and gets the focus back. One with an
        // empty part fails during conversion instead, which adds a log entry and a single message,
        // and the row then makes no demand on the focus.
        QTest::newRow("address rejected by the check")
            << "9.1.1.1"
            << "50"
            << "100" << QStringList{ipMsg, ipMsg} << "txtIPAddress" << QStringList{};
        QTest::newRow("address with an empty part")
            << "127.0..1"
            << "50"
            << "100" << QStringList{ipMsg} << ""
            << QStringList{"IP check Sub", "[13] Type mismatch"};
        // 251 is too high for Celsius, while okAccepted_data gets 250.5 through.
        QTest::newRow("alarm invalid") << "127.0.0.12"
                                       << "50"
                                       << "251" << QStringList{"Invalid Alarm value input"}
                                       << "txtgrenzAlarm" << QStringList{};
        QTest::newRow("warning invalid") << "127.0.0.12"
                                         << "-1"
                                         << "100" << QStringList{"Invalid Warning value input"}
                                         << "txtgrenzWarnung" << QStringList{};
        // Warning is checked before alarm and the first fault ends OK, so two bad boxes give one
        // message.
        QTest::newRow("both invalid") << "127.0.0.12"
                                      << "12abc"
                                      << "" << QStringList{"Invalid Warning value input"}
                                      << "txtgrenzWarnung" << QStringList{};
        // 1e999 is beyond the range of a double, so the check itself overflows and is trapped: a
        // log entry but no message box.
        QTest::newRow("threshold check trapped")
            << "127.0.0.12"
            << "1e999"
            << "100" << QStringList{} << "" << QStringList{"Zahlenberechnungs Sub", "[6] Overflow"};
    }
    // Every rejection leaves the dialog open and the state as it was, so a Cancel after
    // it changes nothing but the link flags.
    void okRejected() {
        QFETCH(QString, ip);
        QFETCH(QString, warn);
        QFETCH(QString, alarm);
        QFETCH(QStringList, messages);
        QFETCH(QString, focus);
        QFETCH(QStringList, logged);
        // Stored as 0 so the box starts unticked and ticking it below is a real change.
        fakestore::values()[QStringLiteral("Settings/Mehide")] = QStringLiteral("0");
        openShown();
        // Taken after opening, because the load itself changes the state; the comparison is about
        // OK and Cancel alone.
        const ModuleState before = state;

        // Typed values that OK must not take over when it rejects.
        edit("txtIPAddress")->setText(ip);
        edit("txtalias")->setText(QStringLiteral("Neu"));
        w<QCheckBox>("Sichtbar")->setChecked(true);
        edit("txtgrenzWarnung")->setText(warn);
        edit("txtgrenzAlarm")->setText(alarm);
        w<QPushButton>("cmdOK")->click();

        QCOMPARE(boxes->texts, messages);
        QVERIFY(boxes->allCritical);
        QCOMPARE(logTexts(), logged);
        QVERIFY(dlg && dlg->isVisible());
        if (!focus.isEmpty()) {
            QLineEdit* box = edit(qPrintable(focus));
            QCOMPARE(QApplication::focusWidget(), box);
            // Selected in full, so the next key replaces the refused text.
            QCOMPARE(box->selectedText(), box->text());
        }
        QCOMPARE(state.ConnectRequest, quint8(0));
        QCOMPARE(state.StartSequence, quint8(0));
        QCOMPARE(state.LinkEnabled, quint8(0));

        // Cancel after the refusal would expose any half-taken value: all of OK's checks have to
        // come before its first assignment.
        w<QPushButton>("cmdCancel")->click();
        QCOMPARE(state.ModuleIP, before.ModuleIP);
        QCOMPARE(state.ModuleAlias, before.ModuleAlias);
        QCOMPARE(state.UnitCode, before.UnitCode);
        QCOMPARE(state.UnitSuffix, before.UnitSuffix);
        QCOMPARE(state.SensorOption, before.SensorOption);
        QCOMPARE(state.WarnThreshold, before.WarnThreshold);
        QCOMPARE(state.AlarmThreshold, before.AlarmThreshold);
        QCOMPARE(state.DevWarnThreshold, before.DevWarnThreshold);
        QCOMPARE(state.DevAlarmThreshold, before.DevAlarmThreshold);
        QCOMPARE(state.StartHidden, before.StartHidden);
        QCOMPARE(state.SetupFlag, before.SetupFlag);
        QVERIFY(fakestore::writes().isEmpty());
        QVERIFY(!QFile::exists(autostartEntry()));
        QCOMPARE(state.OperationMode, quint8(ModuleState::ModeReadSettings));
    }

    // Bounds follow the unit picked. 482 is accepted here though 251 is already too high in
    // Celsius, and 34 is refused, one below the limit of 35.
    void okRejectedInFahrenheitChecksFahrenheitBounds() {
        open();
        pick(w<QComboBox>("cobEinheit"), 1);
        edit("txtgrenzWarnung")->setText(QStringLiteral("34")); // below 35 °F
        edit("txtgrenzAlarm")->setText(QStringLiteral("482"));
        w<QPushButton>("cmdOK")->click();
        QCOMPARE(boxes->texts, QStringList{"Invalid Warning value input"});
        edit("txtgrenzWarnung")->setText(QStringLiteral("35"));
        w<QPushButton>("cmdOK")->click();
        QCOMPARE(boxes->texts.size(), 1);
        QCOMPARE(state.WarnThreshold, qint16(35));
        QCOMPARE(state.AlarmThreshold, qint16(482));
    }

    void okAccepted_data() {
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<int>("unitEntry");
        QTest::addColumn<QString>("warn");
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<qint16>("devWarn");
        QTest::addColumn<qint16>("devAlarm");
        QTest::addColumn<QString>("suffix");

        // 200 °F is about 93.3 °C and becomes 387, between 375 for 90 °C and 448 for 110 °C.
        QTest::newRow("Fahrenheit, autostart, in the tray")
            << true << true << 1 << "200"
            << "230" << qint16(387) << qint16(448) << "°F";
        // A warning of 250.5 above an alarm of 1 is accepted: each is checked by itself, not
        // against the other.
        QTest::newRow("Celsius, no autostart") << false << false << 0 << "250.5"
                                               << "1" << qint16(962) << qint16(48) << "°C";
        // 363 K comes back as 374, not the 375 it was displayed for, so display and back is not
        // exact in Kelvin. 383 K does return to 448.
        QTest::newRow("Kelvin") << false << true << 2 << "363"
                                << "383" << qint16(374) << qint16(448) << "K";
    }
    void okAccepted() {
        QFETCH(bool, autostart);
        QFETCH(bool, hidden);
        QFETCH(int, unitEntry);
        QFETCH(QString, warn);
        QFETCH(QString, alarm);
        QFETCH(qint16, devWarn);
        QFETCH(qint16, devAlarm);
        QFETCH(QString, suffix);
        // An existing entry shows that an unticked box removes it.
        const QString program = QCoreApplication::applicationFilePath();
        QVERIFY(SetRunValue(QFileInfo(program).completeBaseName(), program));
        // Starts with the box ticked, so the rows without autostart really untick it.
        fakestore::values()[QStringLiteral("Settings/Autostart")] = QStringLiteral("1");
        open();

        edit("txtIPAddress")->setText(QStringLiteral("127.000.0.013"));
        // An empty alias is stored as empty; the default name is not put in its place.
        edit("txtalias")->setText(QString());
        // The unit must be picked before the thresholds are typed, because a change of unit
        // refills both boxes.
        pick(w<QComboBox>("cobEinheit"), unitEntry);
        edit("txtgrenzWarnung")->setText(warn);
        edit("txtgrenzAlarm")->setText(alarm);
        w<QCheckBox>("Regedit")->setChecked(autostart);
        w<QCheckBox>("Sichtbar")->setChecked(hidden);
        w<QPushButton>("cmdOK")->click();

        QCOMPARE(boxes->texts, QStringList{});
        const QString a = autostart ? "1" : "0";
        const QString h = hidden ? "1" : "0";
        // The exact list fixes order and count of writes: the address already without its padding
        // zeros, flags as 0 or 1, and the module number and Settings/New at the end.
        QCOMPARE(fakestore::writes(),
                 (QStringList{"ZAV1/IP=127.0.0.13",
                              "ZAV1/Alias=", "Settings/Einheit=" + QString::number(unitEntry),
                              "Settings/Autostart=" + a, "Settings/Mehide=" + h, "Settings/ZAV=1",
                              "Settings/New=1"}));
        QCOMPARE(state.ModuleIP, QStringLiteral("127.0.0.13"));
        QCOMPARE(state.ModuleAlias, QString());
        QCOMPARE(state.UnitCode, quint8(unitEntry));
        QCOMPARE(state.UnitSuffix, suffix);
        QCOMPARE(state.DevWarnThreshold, devWarn);
        QCOMPARE(state.DevAlarmThreshold, devAlarm);
        QCOMPARE(state.StartHidden, quint8(hidden));
        QCOMPARE(state.AutostartFlag, quint8(autostart));
        QCOMPARE(state.SetupFlag, quint8(1));
        QCOMPARE(state.ConnectRequest, quint8(1));
        QCOMPARE(state.OperationMode, quint8(ModuleState::ModeWriteSettings));
        QCOMPARE(state.StartSequence, quint8(1));
        QCOMPARE(state.LinkEnabled, quint8(1));
        QCOMPARE(QFile::exists(autostartEntry()), autostart);
        if (autostart) {
            QFile entry(autostartEntry());
            QVERIFY(entry.open(QIODevice::ReadOnly));
            // The program path is quoted so that a path with spaces stays one argument.
            QVERIFY(entry.readAll().contains("Exec=\"" + program.toUtf8() + "\""));
        }
        QTRY_VERIFY(dlg.isNull());
    }

    void ptcOptionsIgnoreThresholdBoxes_data() {
        QTest::addColumn<int>("option");
        QTest::newRow("4.) PTC 1-3") << 3;
        QTest::newRow("5.) PTC 1-2") << 4;
    }
    void ptcOptionsIgnoreThresholdBoxes() {
        QFETCH(int, option);
        open();
        pick(w<QComboBox>("cobsensoroptions"), option);
        // "abc" would be refused with a PT100 option. With PTC the boxes are disabled but
        // setText() still fills them, so OK has to skip both the checks and the conversion.
        edit("txtgrenzWarnung")->setText(QStringLiteral("abc"));
        edit("txtgrenzAlarm")->setText(QString());
        w<QPushButton>("cmdOK")->click();
        QCOMPARE(boxes->texts, QStringList{});
        QCOMPARE(state.SensorOption, quint8(option));
        QCOMPARE(state.WarnThreshold, qint16(90)); // as the load computed them
        QCOMPARE(state.AlarmThreshold, qint16(110));
        // The module gets its own thresholds back unchanged, not values converted again from 90
        // and 110.
        QCOMPARE(state.DevWarnThreshold, DevWarn);
        QCOMPARE(state.DevAlarmThreshold, DevAlarm);
        QCOMPARE(state.OperationMode, quint8(ModuleState::ModeWriteSettings));
        QTRY_VERIFY(dlg.isNull());
    }

    // Loaded in Celsius, then the unit changed: a PT100 option reads the boxes in the
    // new unit, a PTC option writes the module's thresholds back as they were read.
    void okThresholdsAfterUnitChange_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("unitEntry");
        QTest::addColumn<qint16>("devWarn");
        QTest::addColumn<qint16>("devAlarm");
        // 212 °F gives 411 and 230 °F gives 448. In the other rows the same typed numbers must
        // leave 375 and 448 alone.
        QTest::newRow("2.) PT100 1-2, Fahrenheit") << 1 << 1 << qint16(411) << qint16(448);
        QTest::newRow("4.) PTC 1-3, Celsius") << 3 << 0 << DevWarn << DevAlarm;
        QTest::newRow("4.) PTC 1-3, Fahrenheit") << 3 << 1 << DevWarn << DevAlarm;
        QTest::newRow("5.) PTC 1-2, Kelvin") << 4 << 2 << DevWarn << DevAlarm;
    }
    void okThresholdsAfterUnitChange() {
        QFETCH(int, option);
        QFETCH(int, unitEntry);
        open();
        pick(w<QComboBox>("cobsensoroptions"), option);
        pick(w<QComboBox>("cobEinheit"), unitEntry);
        // 212 °F is 100 °C; the PTC options must not read either box.
        edit("txtgrenzWarnung")->setText(QStringLiteral("212"));
        edit("txtgrenzAlarm")->setText(QStringLiteral("230"));
        w<QPushButton>("cmdOK")->click();
        QCOMPARE(boxes->texts, QStringList{});
        QCOMPARE(state.UnitCode, quint8(unitEntry));
        // QTEST compares with the data column of that name, so no QFETCH is needed for it.
        QTEST(state.DevWarnThreshold, "devWarn");
        QTEST(state.DevAlarmThreshold, "devAlarm");
        QCOMPARE(state.OperationMode, quint8(ModuleState::ModeWriteSettings));
        QTRY_VERIFY(dlg.isNull());
    }

    // Mode 2 is the read mode that Cancel sets and 3 the write mode of OK, as the other tests
    // check by name. All four ways out turn the link back on.
    void leaving_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<quint8>("mode");
        QTest::addColumn<quint8>("linkEnabled");
        QTest::newRow("Cancel") << "Cancel" << quint8(2) << quint8(1);
        QTest::newRow("Escape presses Cancel") << "Escape" << quint8(2) << quint8(1);
        QTest::newRow("Enter presses OK") << "Enter" << quint8(3) << quint8(1);
        QTest::newRow("close box acts as Cancel") << "close" << quint8(2) << quint8(1);
    }
    void leaving() {
        QFETCH(QString, how);
        QFETCH(quint8, mode);
        QFETCH(quint8, linkEnabled);
        openShown();
        edit("txtalias")->setFocus();
        if (how == "Cancel")
            w<QPushButton>("cmdCancel")->click();
        else if (how == "Escape")
            QTest::keyClick(edit("txtalias"), Qt::Key_Escape);
        else if (how == "Enter")
            QTest::keyClick(edit("txtalias"), Qt::Key_Return);
        else
            dlg->close();

        QTRY_VERIFY(dlg.isNull());
        const quint8 raised = mode != 0 ? 1 : 0;
        QCOMPARE(state.OperationMode, mode);
        QCOMPARE(state.ConnectRequest, raised);
        QCOMPARE(state.StartSequence, raised);
        QCOMPARE(state.LinkEnabled, linkEnabled);
        QCOMPARE(fakestore::writes().isEmpty(), mode != 3);
        QCOMPARE(boxes->texts, QStringList{});
    }

    void ipBoxFiltersKeys() {
        open();
        QLineEdit* ip = edit("txtIPAddress");
        ip->clear();
        // A comma is turned into a point and other non-digits are dropped: the a, the blank, the x
        // and the semicolon vanish, which leaves 127, 0, 0 and 1 joined by three points.
        QTest::keyClicks(ip, QStringLiteral("127a,0 ,x0;,1"));
        QCOMPARE(ip->text(), QStringLiteral("127.0.0.1"));
        // A letter typed with Alt held is no digit either.
        QTest::keyClick(ip, Qt::Key_A, Qt::AltModifier);
        QTest::keyClick(ip, Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(ip->text(), QStringLiteral("127.0.0.1"));
        QTest::keyClick(ip, Qt::Key_Backspace);
        QCOMPARE(ip->text(), QStringLiteral("127.0.0."));
        QTest::keyClick(ip, Qt::Key_Left); // moving keys are the box's own
        // Left has put the cursor before the final point, which Delete then removes.
        QTest::keyClick(ip, Qt::Key_Delete);
        QCOMPARE(ip->text(), QStringLiteral("127.0.0"));
        QCOMPARE(boxes->texts, QStringList{});

        // Paste arrives as Ctrl+V (22) and is swallowed like any other control key.
        QGuiApplication::clipboard()->setText(QStringLiteral("99"));
        // Without a working clipboard the paste check would pass for no reason, so the rest is
        // skipped; the key checks above have already run.
        if (QGuiApplication::clipboard()->text() != QLatin1String("99"))
            QSKIP("no clipboard on this platform");
        QTest::keyClick(ip, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ip->text(), QStringLiteral("127.0.0"));
        ip->selectAll();
        QTest::keyClick(ip, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(ip->text(), QStringLiteral("127.0.0"));
    }

    void ipBoxLostFocus_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("focus");
        QTest::newRow("normalised") << "127.001.002.003"
                                    << "127.1.2.3" << QStringList{} << "txtalias";
        QTest::newRow("rejected") << "9.1.1.1"
                                  << "9.1.1.1" << QStringList{"Invalid IP-Adress input"}
                                  << "txtIPAddress";
    }
    void ipBoxLostFocus() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QStringList, messages);
        QFETCH(QString, focus);
        openShown();
        QLineEdit* ip = edit("txtIPAddress");
        ip->setFocus();
        ip->setText(typed);
        // Tab takes the focus away, which triggers the check. The valid address is rewritten
        // without leading zeros; the refused one pulls the focus back.
        QTest::keyClick(ip, Qt::Key_Tab);
        QCOMPARE(ip->text(), shown);
        QCOMPARE(boxes->texts, messages);
        QCOMPARE(QApplication::focusWidget(), edit(qPrintable(focus)));
        QCOMPARE(state.IPValid, quint8(messages.isEmpty()));
        QVERIFY(dlg->isVisible());
        if (!messages.isEmpty()) {
            // The rejected address is selected, so typing replaces it.
            QCOMPARE(ip->selectedText(), shown);
            QTest::keyClick(ip, Qt::Key_5);
            QCOMPARE(ip->text(), QStringLiteral("5"));
        }
    }
};

QTEST_MAIN(TestFrmOptions)
#include "test_frmOptions.moc"
