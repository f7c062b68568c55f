/*
 * Drives MeasurementDisplay against an in-memory surface and checks which captions, stored values
 * and log lines each call leaves. A test sets raw channel values, thresholds and codes in the
 * shared state, builds a display over that state, the form variables and the surface, calls it,
 * then reads the surface and the state back. Captions and stored values start from marker values,
 * so a part the display leaves alone can be told from one it rewrites. Some tests call the same
 * display twice, because what the first refresh stores in the state and the form changes what the
 * second one shows.
 */
#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/RuntimeError.h"
#include "measure/Display.h"
#include "support/EventLogTexts.h"
#include "support/FakeSurface.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Marker text for a caption nobody has rewritten. It must differ from every text the display can
// produce, or a kept caption would look like a written one.
const QString Old = QStringLiteral("old");

// Fails on one control, to show what an error in the middle of a refresh leaves.
class FailingSurface : public FakeSurface {
public:
    // Throws before the base class stores anything, so the failing control keeps its former text
    // while other controls work as in FakeSurface.
    void setCaption(Ctl control, const QString& text, int index = 0) override {
        if (control == failOn)
            throw RuntimeError::Overflow();
        FakeSurface::setCaption(control, text, index);
    }
    // The index is not looked at, so with this default the very first channel value written raises
    // the error.
    Ctl failOn = Ctl::lblChannelwert;
};
} // namespace

// The members are shared by all tests of the class. Qt Test calls init before each test function
// and again before each data row, which is what keeps the rows independent of each other.
class TestDisplay : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, not one test, so files written by one test are still there
    // for the next unless init deletes them.
    QTemporaryDir dir;
    ModuleState state;
    MainFormVars form;
    FakeSurface surface;

    // Collects a control's captions in channel order, so one comparison covers all three channels
    // and a failure names the differing index.
    QStringList channelCaptions(Ctl control) const {
        return {surface.caption(control, 0), surface.caption(control, 1),
                surface.caption(control, 2)};
    }
    // Puts the same text on the controls the tests look at: four that have one caption per
    // channel, and six that have a single one.
    void fillAllCaptions(const QString& text) {
        for (const Ctl c :
             {Ctl::lblSensorOptions, Ctl::lblChannelwert, Ctl::lblMinMax, Ctl::lblSensorstatus})
            for (int i = 0; i < 3; ++i)
                surface.setCaption(c, text, i);
        for (const Ctl c : {Ctl::lblRelaisstatus1, Ctl::lblRelaisstatus2, Ctl::lblgrenzWarnung,
                            Ctl::lblgrenzalarm, Ctl::lblIP, Ctl::lblalias})
            surface.setCaption(c, text);
    }
    QStringList logTexts() const { return eventLogTexts(state.LogFilePath); }

private slots:
    void init() {
        // The reset has to come before the assignments below, since it also clears the log path
        // and every raw value set there. MainFormVars must be fresh as well, because it holds the
        // flag that says the minimum and maximum were already seeded.
        state = ModuleState{};
        form = MainFormVars{};
        surface = FakeSurface{};
        state.LogFilePath = dir.filePath(QStringLiteral("Log.txt"));
        // Without this, lines logged by an earlier test would show up in logTexts.
        QFile::remove(state.LogFilePath);
        state.ModuleIP = QStringLiteral("127.0.0.5");
        state.ModuleAlias = QStringLiteral("Halle 3");
        state.OperationMode = 1;
        state.ChannelValue = {800, 300, 367}; // 206, 70 and 88 °C; ON, OFF and no code for PTC
        // One channel for each digit that has a text of its own: 1 is OK, 2 is wire breakage, 3 is
        // short circuit.
        state.SensorStatus = {1, 2, 3};
        state.DevWarnThreshold = 375;  // 90 °C
        state.DevAlarmThreshold = 448; // 110 °C
        // None of the expected readings is -5, so a -5 found afterwards means that the refresh did
        // not store a value for that channel.
        state.ChannelDisplay = {-5, -5, -5};
        fillAllCaptions(Old);
    }

    // Each row gives the expected result for one sensor option, starting from the same raw values.
    // An entry of Old says the refresh must not touch that caption, which is different from
    // blanking it with dashes.
    void captionsPerSensorOption_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("minMax");
        QTest::addColumn<QStringList>("status");
        QTest::addColumn<QString>("thresholds"); // warning|alarm
        QTest::addColumn<QList<int>>("shown");   // ChannelDisplay afterwards

        const QString d = QStringLiteral("---");
        const QString dd = QStringLiteral("--- / ---");
        // Channel values have a space before the unit, while the threshold captions in the rows
        // below have none, as in 90°C.
        const QStringList pt100Values{"206 °C", "70 °C", "88 °C"};
        const QStringList pt100MinMax{"206 °C / 206 °C", "70 °C / 70 °C", "88 °C / 88 °C"};
        const QStringList pt100Status{"OK", "wire breakage possible", "short circuit possible"};
        const QString kOhm = QStringLiteral("3.0 kOhm|3.0 kOhm");

        QTest::newRow("0: three PT100")
            << 0 << QStringList{"PT100", "PT100", "PT100"} << pt100Values << pt100MinMax
            << pt100Status << "90°C|110°C" << QList<int>{206, 70, 88};
        // Disabling a channel writes dashes to its captions but leaves its ChannelDisplay entry as
        // it was, hence the -5 at the end.
        QTest::newRow("1: two PT100") << 1 << QStringList{"PT100", "PT100", "disable"}
                                      << QStringList{pt100Values[0], pt100Values[1], d}
                                      << QStringList{pt100MinMax[0], pt100MinMax[1], dd}
                                      << QStringList{pt100Status[0], pt100Status[1], d}
                                      << "90°C|110°C" << QList<int>{206, 70, -5};
        QTest::newRow("2: one PT100")
            << 2 << QStringList{"PT100", "disable", "disable"} << QStringList{pt100Values[0], d, d}
            << QStringList{pt100MinMax[0], dd, dd} << QStringList{pt100Status[0], d, d}
            << "90°C|110°C" << QList<int>{206, -5, -5};
        // The raw value is treated as a state code here: 800 gives ON, 300 gives OFF, and 367
        // matches neither, so the third caption stays Old. ChannelDisplay takes the raw numbers
        // without conversion, and the min/max and status captions are left alone.
        QTest::newRow("3: three PTC")
            << 3 << QStringList{"PTC", "PTC", "PTC"} << QStringList{"ON", "OFF", Old}
            << QStringList{Old, Old, Old} << QStringList{Old, Old, Old} << kOhm
            << QList<int>{800, 300, 367};
        // Unlike option 3, this option blanks the min/max captions of all three channels,
        // including the two active ones. The status is blanked for the disabled channel only.
        QTest::newRow("4: two PTC") << 4 << QStringList{"PTC", "PTC", "disable"}
                                    << QStringList{"ON", "OFF", d} << QStringList{dd, dd, dd}
                                    << QStringList{Old, Old, d} << kOhm << QList<int>{800, 300, -5};
        // No channel caption and no ChannelDisplay entry changes, yet the threshold captions still
        // get the fixed resistance text.
        QTest::newRow("5: unknown option")
            << 5 << QStringList{Old, Old, Old} << QStringList{Old, Old, Old}
            << QStringList{Old, Old, Old} << QStringList{Old, Old, Old} << kOhm
            << QList<int>{-5, -5, -5};
    }
    void captionsPerSensorOption() {
        QFETCH(int, option);
        QFETCH(QStringList, types);
        QFETCH(QStringList, values);
        QFETCH(QStringList, minMax);
        QFETCH(QStringList, status);
        QFETCH(QString, thresholds);
        QFETCH(QList<int>, shown);

        state.SensorOption = quint8(option);
        // 1 and 2 are neither the raw thresholds 375 and 448 nor the converted 90 and 110, so the
        // checks below can tell a stored threshold from an untouched one.
        state.WarnThreshold = 1;
        state.AlarmThreshold = 2;
        MeasurementDisplay(state, form, surface, EventLog(state)).Display();

        QCOMPARE(channelCaptions(Ctl::lblSensorOptions), types);
        QCOMPARE(channelCaptions(Ctl::lblChannelwert), values);
        QCOMPARE(channelCaptions(Ctl::lblMinMax), minMax);
        QCOMPARE(channelCaptions(Ctl::lblSensorstatus), status);
        // Both captions are joined so that one data column can hold the pair.
        QCOMPARE(surface.caption(Ctl::lblgrenzWarnung) + u'|' + surface.caption(Ctl::lblgrenzalarm),
                 thresholds);
        // The entries are widened into a QList<int> because that is the type of the data column;
        // the extra parentheses keep the commas of the braces from splitting the macro arguments.
        QCOMPARE(
            (QList<int>{state.ChannelDisplay[0], state.ChannelDisplay[1], state.ChannelDisplay[2]}),
            shown);
        // Shown thresholds are kept for PT100 only; PTC options leave them alone.
        if (option < 3) {
            // The converted numbers are stored: raw 375 becomes 90 and raw 448 becomes 110, the
            // same numbers the captions show.
            QCOMPARE(state.WarnThreshold, qint16(90));
            QCOMPARE(state.AlarmThreshold, qint16(110));
        } else {
            QCOMPARE(state.WarnThreshold, qint16(1));
            QCOMPARE(state.AlarmThreshold, qint16(2));
        }
        // Module captions and the two list lines, whatever the option.
        QCOMPARE(surface.caption(Ctl::lblIP), QStringLiteral("127.0.0.5"));
        QCOMPARE(surface.caption(Ctl::lblalias), QStringLiteral("Halle 3"));
        QCOMPARE(surface.log, (QStringList{"Anzeigen akutalisieren", "Modus= 1"}));
        // Relay captions belong to the reply handler.
        QCOMPARE(surface.caption(Ctl::lblRelaisstatus1), Old);
    }

    // The second refresh has to replace captions set by the first, so channel 0 goes from ON to
    // OFF and channel 2 from Old to ON.
    void ptcCaptionFollowsStateCode() {
        state.SensorOption = 3;
        MeasurementDisplay display(state, form, surface, EventLog(state));
        display.Display();
        QCOMPARE(channelCaptions(Ctl::lblChannelwert), (QStringList{"ON", "OFF", Old}));
        // 500 is a second code that reads as OFF, next to 300.
        state.ChannelValue = {300, 500, 800};
        display.Display();
        QCOMPARE(channelCaptions(Ctl::lblChannelwert), (QStringList{"OFF", "OFF", "ON"}));
    }

    void statusDigit_data() {
        QTest::addColumn<int>("digit");
        QTest::addColumn<QString>("caption");
        QTest::newRow("1") << 1 << "OK";
        QTest::newRow("2") << 2 << "wire breakage possible";
        QTest::newRow("3") << 3 << "short circuit possible";
        QTest::newRow("0 keeps") << 0 << "OK";
        QTest::newRow("4 keeps") << 4 << "OK";
    }
    void statusDigit() {
        QFETCH(int, digit);
        QFETCH(QString, caption);
        // Channel 1 starts with a real status text, so the rows for 0 and 4 show that a digit
        // outside 1 to 3 keeps the last status instead of clearing it.
        surface.setCaption(Ctl::lblSensorstatus, QStringLiteral("OK"), 1);
        state.SensorStatus[1] = quint8(digit);
        MeasurementDisplay(state, form, surface, EventLog(state)).Display();
        QCOMPARE(surface.caption(Ctl::lblSensorstatus, 1), caption);
    }

    // Seeding overwrites the extremes with the current raw value and does not merge them: 290 and
    // 310 enclose 300, yet both become 300. The flag in the form variables then stops a second
    // seeding.
    void firstDisplaySeedsMinMaxOnce() {
        state.ChannelValue = {300, 0, 0};
        state.ChannelMin = {290, -7, -7};
        state.ChannelMax = {310, 9, 9};
        MeasurementDisplay display(state, form, surface, EventLog(state));
        display.Display();
        QCOMPARE(form.MinMaxInitDone, quint8(1));
        QCOMPARE(state.ChannelMin, (std::array<qint16, 3>{300, 0, 0}));
        QCOMPARE(state.ChannelMax, (std::array<qint16, 3>{300, 0, 0}));
        QCOMPARE(surface.caption(Ctl::lblMinMax, 0), QStringLiteral("70 °C / 70 °C"));

        // Later refreshes show what the reply handler kept.
        state.ChannelMin[0] = 290;
        // Extremes are kept raw and converted for each refresh: 290 shows as 67, 310 as 72, while
        // the value itself stays at 300, shown as 70. Had the refresh seeded again, both would
        // read 70.
        state.ChannelMax[0] = 310;
        display.Display();
        QCOMPARE(surface.caption(Ctl::lblChannelwert, 0), QStringLiteral("70 °C"));
        QCOMPARE(surface.caption(Ctl::lblMinMax, 0), QStringLiteral("67 °C / 72 °C"));
        QCOMPARE(state.ChannelMinDisplay[0], qint16(67));
        QCOMPARE(state.ChannelMaxDisplay[0], qint16(72));
    }

    // Uses an option with a disabled third channel to show that the reset does not look at the
    // sensor option.
    void resetMinMaxCoversEveryChannel() {
        state.SensorOption = 1;
        MeasurementDisplay display(state, form, surface, EventLog(state));
        display.Display();
        // Extremes far from the current values, so one that was not reset stands out. The first
        // refresh above has already done the seeding, which leaves ResetMinMax as the only cause
        // of the change.
        state.ChannelMin = {10, 10, 10};
        state.ChannelMax = {900, 900, 900};
        state.ChannelValue = {300, 375, 448};

        display.ResetMinMax();
        QCOMPARE(state.ChannelMin, state.ChannelValue);
        QCOMPARE(state.ChannelMax, state.ChannelValue);
        // The reset writes the captions itself, without waiting for a refresh, and so puts a
        // reading on the disabled channel too.
        QCOMPARE(channelCaptions(Ctl::lblMinMax),
                 (QStringList{"70 °C / 70 °C", "90 °C / 90 °C", "110 °C / 110 °C"}));
        QCOMPARE(state.ChannelMinDisplay, (std::array<qint16, 3>{70, 90, 110}));
        QCOMPARE(state.ChannelMaxDisplay, (std::array<qint16, 3>{70, 90, 110}));

        // The disabled channel is blanked again by the next refresh.
        display.Display();
        QCOMPARE(surface.caption(Ctl::lblMinMax, 2), QStringLiteral("--- / ---"));
    }

    // An unknown unit code converts nothing and leaves the suffix of the last known unit in place.
    // Raw 300 is first shown as 157 °F and then, with code 3, as 300 °F.
    void unitCodeAboveTwoKeepsSuffixAndValues() {
        state.UnitCode = 1;
        MeasurementDisplay display(state, form, surface, EventLog(state));
        display.Display();
        QCOMPARE(surface.caption(Ctl::lblChannelwert, 1), QStringLiteral("157 °F"));

        state.UnitCode = 3;
        display.Display();
        QCOMPARE(state.UnitSuffix, QStringLiteral("°F"));
        QCOMPARE(surface.caption(Ctl::lblChannelwert, 1), QStringLiteral("300 °F"));
        QCOMPARE(surface.caption(Ctl::lblMinMax, 1), QStringLiteral("300 °F / 300 °F"));
        QCOMPARE(surface.caption(Ctl::lblgrenzWarnung), QStringLiteral("375°F"));
        QCOMPARE(state.ChannelDisplay[1], qint16(300));
    }

    // With no earlier refresh there is no suffix to keep. The channel caption then ends in its
    // separating space, while the threshold caption, which has no separator, is just the number.
    void unitCodeAboveTwoBeforeAnySuffix() {
        state.UnitCode = 7;
        MeasurementDisplay(state, form, surface, EventLog(state)).Display();
        QCOMPARE(state.UnitSuffix, QString());
        QCOMPARE(surface.caption(Ctl::lblChannelwert, 0), QStringLiteral("800 "));
        QCOMPARE(surface.caption(Ctl::lblgrenzalarm), QStringLiteral("448"));
    }

    // Display catches the error itself and logs it, so the call returns normally and the partly
    // updated surface can be examined.
    void errorStopsRefreshUnderItsTrap() {
        FailingSurface failing;
        // This surface did not go through fillAllCaptions, so the one caption that must survive is
        // set by hand. The call passes, since the surface fails on another control.
        failing.setCaption(Ctl::lblSensorOptions, Old, 1);
        MeasurementDisplay(state, form, failing, EventLog(state)).Display();
        // Stopped at the first channel's value: what was set before stays, nothing after.
        QCOMPARE(failing.caption(Ctl::lblSensorOptions, 0), QStringLiteral("PT100"));
        // The thresholds are written before the first channel value, so they are already up to
        // date when the error comes.
        QCOMPARE(failing.caption(Ctl::lblgrenzWarnung), QStringLiteral("90°C"));
        QCOMPARE(failing.caption(Ctl::lblSensorOptions, 1), Old);
        // The log gets the name of the routine first and the error number and text second.
        QCOMPARE(logTexts(), (QStringList{"Display Sub", "[6] Overflow"}));
    }

    void clearDisplayBlanksGridOnly() {
        // A copy taken before the call, to show that clearing works on captions and leaves the
        // stored readings as they are.
        const ModuleState before = state;
        MeasurementDisplay(state, form, surface, EventLog(state)).ClearDisplay();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(surface.caption(Ctl::lblSensorOptions, i), QStringLiteral("---"));
            QCOMPARE(surface.caption(Ctl::lblChannelwert, i), QStringLiteral("---"));
            QCOMPARE(surface.caption(Ctl::lblSensorstatus, i), QStringLiteral("---"));
            QCOMPARE(surface.caption(Ctl::lblMinMax, i), QStringLiteral("--- / ---"));
        }
        for (const Ctl c : {Ctl::lblRelaisstatus1, Ctl::lblRelaisstatus2, Ctl::lblgrenzWarnung,
                            Ctl::lblgrenzalarm})
            QCOMPARE(surface.caption(c), QStringLiteral("---"));
        // The module's address and alias are not part of the cleared grid.
        QCOMPARE(surface.caption(Ctl::lblIP), Old);
        QCOMPARE(surface.caption(Ctl::lblalias), Old);
        QCOMPARE(state.ChannelDisplay, before.ChannelDisplay);
        QVERIFY(surface.log.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDisplay)
#include "test_display.moc"
