// The glue between the link's snapshots and what watches the module, without a window:
// snapshots reach the ring and the day file, a reload after history was switched off
// stops the file, the history folder is the user's alone, finished days are compressed
// only when [History] Compress asks, alarm notices come through one at a time,
// and the secret store is asked for the MQTT password only once MQTT is switched on.
#include "app/Monitoring.h"
#include "config/SecretStore.h"
#include "core/EventLog.h"
#include "core/HistorySettings.h"
#include "core/ModuleState.h"
#include "core/Settings.h"
#include "history/HistoryCsv.h"
#include "history/HistoryRecorder.h"
#include "link/LinkSnapshot.h"
#include "monitor/ModuleMonitor.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>
#include <sys/stat.h>

namespace {
// The path is worked out anew on each call from the current date, giving a name such as
// ZAV1_2031-05-04.csv. The fixed 1 agrees with the ModuleIndex that Glue sets.
QString todaysFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZAV/history/ZAV1_%1.csv")
               .arg(QDate::currentDate().toString(Qt::ISODate));
}

// A file that cannot be opened gives an empty list, so a missing day file shows up as a wrong line
// count. The newline at the end of the last row leaves an empty piece after the split, which is
// removed: a header and one row count as 2.
QStringList fileLines() {
    QFile file(todaysFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    lines.removeAll(QString());
    return lines;
}

// Counts the reads and never answers, as a store waiting for its unlock prompt.
class CountingStore : public SecretStore {
public:
    // The counter belongs to the caller and must outlive the store, because the store itself is
    // handed over to Monitoring.
    explicit CountingStore(int& reads) : reads_(reads) {}
    void readMqttPassword(Done /*done*/) override { ++reads_; }

private:
    int& reads_;
};

// Changes only the stored settings. The temporary QSettings writes them back when it goes out of
// scope; a Monitoring that already runs takes them up at its next reloadSettings().
void setMqtt(bool enabled) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                    QStringLiteral("ZAV"));
    store.setValue(QStringLiteral("Integration/MqttEnabled"), enabled ? 1 : 0);
    store.setValue(QStringLiteral("Integration/MqttHost"), QStringLiteral("127.0.0.225"));
}

// A module measuring as the link would leave its state after a cycle; both relays off.
struct Glue {
    // `prepare` runs on the cleared store and folder, before the monitoring starts.
    explicit Glue(bool mqtt = false, const std::function<void()>& prepare = {})
        : log(state), monitor(state, counts) {
        // Folder and store are emptied before anything is written or started, so neither day files
        // nor settings of an earlier test or data row reach this one.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
             QStringLiteral("/ZAV"))
            .removeRecursively();
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                  QStringLiteral("ZAV"))
            .clear();
        setMqtt(mqtt);
        // The default argument is an empty std::function, and calling that would throw.
        if (prepare)
            prepare();
        state.ModuleIndex = 1;
        state.ModuleIP = QStringLiteral("127.0.0.224");
        state.ModuleAlias = QStringLiteral("Kessel");
        state.CyclePauseLimit = 1;
        // All three values lie below the thresholds 154 and 191, which fits two relays that are
        // off: the plain state raises no alarm line.
        state.ChannelValue = {100, 110, 120};
        state.SensorStatus = {1, 1, 1};
        state.DevWarnThreshold = 154;
        state.DevAlarmThreshold = 191;
        state.LastRelay1State = 1; // relay 1 is on at 0
        // Relay 2 has the opposite sense of relay 1: it is on at 1.
        state.LastRelay2State = 0;
        // The sink has to be in place before Monitoring is built, since lines about invalid
        // history settings are already logged during its construction.
        log.setLineSink([this](const QString& line) { logLines << line; });
        // Built last, because the construction already reads the settings and may ask for the
        // password. The store's ownership passes to Monitoring; what it counts stays readable in
        // passwordReads.
        monitoring = std::make_unique<Monitoring>(
            state, log, monitor, [this](const QString& text, BalloonIcon) { notices << text; },
            std::make_unique<CountingStore>(passwordReads));
    }

    // What the window's link tells its monitor.
    void cycleCompleted() {
        // The count goes up first so that the snapshot carries it. The snapshot is made from the
        // state at this moment, so a test changes glue.state before the call.
        ++counts.cycles;
        monitor.feed().cycleCompleted(makeSnapshot(state, Snapshot::Link::Ok, counts));
    }

    // Members are initialised in the order of declaration: state must precede log and monitor, and
    // counts must precede monitor, as their constructors take them.
    ModuleState state;
    EventLog log;
    LinkCounts counts;
    ModuleMonitor monitor;
    QStringList logLines;
    QStringList notices;
    int passwordReads = 0;
    // Declared last and so destroyed first, while notices and passwordReads, which its callback
    // and its store write to, still exist. Being a pointer, it can be built after the store is
    // filled, and a test can end it early with reset().
    std::unique_ptr<Monitoring> monitoring;
};
} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the one of
// the same name without the suffix, which then runs once per row. Each test builds its own Glue
// and thereby starts from an empty store and folder.
class TestMonitoring : public QObject {
    Q_OBJECT
private slots:
    void snapshotsReachRingAndDayFile();
    void reloadStopsAndResumesTheFile();
    void noticesOneAtATime();
    void passwordAskedOnlyForMqtt();
    void savedAlarmSettingsKeepTheConditions();
    void historyFolderIsTheUsersAlone_data();
    void historyFolderIsTheUsersAlone();
    void compressesOnlyWhenAsked_data();
    void compressesOnlyWhenAsked();
    void retentionDeletionsLogged_data();
    void retentionDeletionsLogged();
    void invalidHistoryValuesLogged_data();
    void invalidHistoryValuesLogged();
};

// Two cycles and one lost link are three snapshots: three ring entries, three change calls, and
// four file lines with the header. A lost link gets a row too.
void TestMonitoring::snapshotsReachRingAndDayFile() {
    Glue glue;
    int changed = 0;
    glue.monitoring->setChanged([&] { ++changed; });
    glue.cycleCompleted();
    glue.cycleCompleted();
    glue.monitor.feed().linkLost();

    QCOMPARE(glue.monitoring->history().ring()->size(), 3);
    const QStringList lines = fileLines();
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.first(), QString::fromLatin1(history::HeaderLine));
    // Relay 1 is stored as 1 in the state but written as 0, because the file gives both relays as
    // 0 for off. The row thus ends in three sensor states, two relays and the link's state.
    QVERIFY2(lines.at(1).contains(QStringLiteral(",127.0.0.224,Kessel,0,100,110,120,")) &&
                 lines.at(1).endsWith(QStringLiteral(",1,1,1,0,0,ok")),
             qPrintable(lines.at(1)));
    QVERIFY2(lines.at(3).endsWith(QStringLiteral(",lost")), qPrintable(lines.at(3)));
    QCOMPARE(changed, 3);
    QVERIFY(glue.logLines.isEmpty());
}

// The file goes from 2 lines to 3 over four cycles: the two cycles run while history is off are
// not added later, and resuming on the same day appends without a second header.
void TestMonitoring::reloadStopsAndResumesTheFile() {
    Glue glue;
    glue.cycleCompleted();
    QCOMPARE(fileLines().size(), 2);

    settings::HistorySettings off;
    off.enabled = false;
    off.write();
    // Writing the settings changes only the store; the running Monitoring follows once it is told
    // to reload.
    glue.monitoring->reloadSettings();
    glue.cycleCompleted();
    glue.cycleCompleted();
    QCOMPARE(fileLines().size(), 2);
    QCOMPARE(glue.monitoring->history().ring()->size(), 3); // the trend stays live

    settings::HistorySettings{}.write();
    glue.monitoring->reloadSettings();
    glue.cycleCompleted();
    QCOMPARE(fileLines().size(), 3);
}

void TestMonitoring::noticesOneAtATime() {
    Glue glue;
    // Status 2 is reported as a wire breakage and 3 as a short circuit, while 1 raises nothing, so
    // exactly two alarms come up at the same time.
    glue.state.SensorStatus = {2, 3, 1};
    glue.cycleCompleted();
    glue.cycleCompleted(); // two cycles raise a sensor fault
    QCOMPARE(glue.logLines,
             (QStringList{QStringLiteral("Alarm: Channel 1 wire breakage possible"),
                          QStringLiteral("Alarm: Channel 2 short circuit possible")}));
    QVERIFY(glue.notices.isEmpty()); // shown from the tick, not from the snapshot

    glue.monitoring->tick();
    QCOMPARE(glue.notices, QStringList{QStringLiteral("Alarm: Channel 1 wire breakage possible")});
    // Nothing here closes the first notice, so the further ticks must not bring out the one for
    // channel 2.
    glue.monitoring->tick();
    glue.monitoring->tick();
    QCOMPARE(glue.notices.size(), 1);
    QCOMPARE(glue.monitoring->alarms().balloons().size(), std::size_t(1));
}

// Each case has its own block, so one Glue is gone before the next clears the shared store and
// folder.
void TestMonitoring::passwordAskedOnlyForMqtt() {
    {
        Glue off;
        off.monitoring->reloadSettings();
        QCOMPARE(off.passwordReads, 0);
        setMqtt(true);
        off.monitoring->reloadSettings();
        // The first read is still unanswered, as CountingStore drops the callback. A second reload
        // must not ask again, which would mean another unlock prompt.
        off.monitoring->reloadSettings();
        QCOMPARE(off.passwordReads, 1);
    }
    {
        Glue on(true);
        // The flag is stored before Monitoring is built, so its construction alone has to ask,
        // without any reload.
        QCOMPARE(on.passwordReads, 1);
    }
    {
        // A password typed in the page before MQTT is switched on needs no read.
        Glue typed;
        typed.monitoring->setMqttPassword(QStringLiteral("typed"));
        setMqtt(true);
        typed.monitoring->reloadSettings();
        QCOMPARE(typed.passwordReads, 0);
    }
}

// Saving only another reminder with both relays on and acknowledged switches nothing:
// no relay line again, the acknowledgements and the quiet badge stay.
void TestMonitoring::savedAlarmSettingsKeepTheConditions() {
    Glue glue;
    glue.state.ChannelValue = {200, 200, 200}; // past both thresholds: the relays are plausible
    glue.state.LastRelay1State = 0;
    glue.state.LastRelay2State = 1;
    // One cycle is enough for the relay lines, unlike the sensor faults, which take two.
    glue.cycleCompleted();
    QCOMPARE(glue.logLines, (QStringList{QStringLiteral("Alarm: Warning relay on"),
                                         QStringLiteral("Alarm: Alarm relay on")}));
    QCOMPARE(glue.monitoring->alarms().acknowledgeAll(), 2);
    // Taken after the acknowledgement, as the reference for what must survive the reload.
    const QList<AlarmEntry> before = glue.monitoring->alarms().entries();
    glue.logLines.clear();

    AlarmSettings changed;
    changed.reminderMinutes = 5;
    QVERIFY(AlarmSettings::write(changed));
    glue.monitoring->reloadSettings();
    // The relays are still on in this cycle. If the reload had started the conditions afresh, both
    // relay lines would be logged again here.
    glue.cycleCompleted();
    QCOMPARE(glue.logLines, QStringList());
    QCOMPARE(glue.monitoring->alarms().settings().reminderMinutes, 5);
    QCOMPARE(glue.monitoring->alarms().badge(), Badge::None);
    const QList<AlarmEntry> after = glue.monitoring->alarms().entries();
    QCOMPARE(after.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        // The same id and start time show that the entries were carried over, not dropped and
        // raised anew.
        QCOMPARE(after[i].id, before[i].id);
        QCOMPARE(after[i].since, before[i].since);
        QCOMPARE(after[i].state, AlarmState::ActiveAcknowledged);
    }
}

// The day files show the plant's addresses and names: under umask 022 the folders would
// be open to every local user.
void TestMonitoring::historyFolderIsTheUsersAlone_data() {
    QTest::addColumn<bool>("thereBefore");
    QTest::newRow("made") << false;
    QTest::newRow("there, open to all") << true;
}

void TestMonitoring::historyFolderIsTheUsersAlone() {
    QFETCH(bool, thereBefore);
    // The mask applies to the whole process, so the former one is kept and put back after the
    // block. With 022 a folder made with default rights would end up as 0755.
    const mode_t umaskBefore = ::umask(022);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/ZAV");
    {
        Glue glue;
        if (thereBefore) {
            // The Monitoring built by Glue is ended first, so that the new one starts on folders
            // that already exist with open rights.
            glue.monitoring.reset();
            QVERIFY(QDir().mkpath(data + QStringLiteral("/history")));
            // Qt keeps one hex digit each for owner, user, group and others, so 0x7755 sets the
            // mode 0755.
            QVERIFY(QFile::setPermissions(data, QFileDevice::Permissions(0x7755)));
            QVERIFY(QFile::setPermissions(data + QStringLiteral("/history"),
                                          QFileDevice::Permissions(0x7755)));
            glue.monitoring = std::make_unique<Monitoring>(
                glue.state, glue.log, glue.monitor, [](const QString&, BalloonIcon) {},
                std::make_unique<CountingStore>(glue.passwordReads));
        }
        glue.cycleCompleted();
        // The rows must still get through: a header and one row were written into the folder.
        QCOMPARE(fileLines().size(), 2);
    }
    ::umask(umaskBefore);
    for (const QString& folder : {data, data + QStringLiteral("/history")}) {
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // st_mode also holds the file type; the mask leaves only the nine permission bits.
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }
}

// A spreadsheet opens the day files: compressed only when the store says so.
void TestMonitoring::compressesOnlyWhenAsked_data() {
    QTest::addColumn<bool>("compress");
    QTest::newRow("by default plain") << false;
    QTest::newRow("Compress=1") << true;
}

void TestMonitoring::compressesOnlyWhenAsked() {
    QFETCH(bool, compress);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/ZAV/history");
    // Three days back counts as finished, in contrast to today's file, which is still being
    // written.
    const QString finished =
        folder +
        QStringLiteral("/ZAV1_%1.csv").arg(QDate::currentDate().addDays(-3).toString(Qt::ISODate));
    Glue glue(false, [&] {
        QVERIFY(QDir().mkpath(folder));
        QFile file(finished);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(history::HeaderLine) + '\n');
        // The key is written only for the second row, so the first one checks the default of a
        // store without it.
        if (compress)
            settings::SaveSetting(QStringLiteral("History"), QStringLiteral("Compress"),
                                  QStringLiteral("1"));
    });
    QCOMPARE(settings::HistorySettings::read().compress, compress);
    glue.cycleCompleted();
    // The file is compressed in the background, so the test waits until the .gz is there and the
    // plain file is gone; between the two steps both may exist.
    if (compress)
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(finished + ".gz") && !QFile::exists(finished),
                                 30000);
    glue.monitoring.reset(); // the retention's work done or given up
    // Checked only after Monitoring has ended: in the plain row there is no event to wait for, and
    // work still running could change the result afterwards.
    QCOMPARE(QFile::exists(finished), !compress);
    QCOMPARE(QFile::exists(finished + ".gz"), compress);
    QCOMPARE(fileLines().size(), 2); // today's stays plain
}

// What the retention deletes is in the event log with its count, at start and when a
// shorter one is saved; compressing, the folder's thread deletes and the line comes after.
void TestMonitoring::retentionDeletionsLogged_data() {
    QTest::addColumn<bool>("compress");
    QTest::newRow("plain") << false;
    QTest::newRow("Compress=1") << true;
}

// Files aged 40, 10, 5 and 2 days meet ever shorter limits: 30 days takes the first, 3 days the
// next two, 1 day the last. The log therefore counts 1, 2 and 1.
void TestMonitoring::retentionDeletionsLogged() {
    QFETCH(bool, compress);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/ZAV/history");
    // Keeps only the history lines, so that other log entries do not disturb the counts.
    const auto historyLines = [](const QStringList& lines) {
        return lines.filter(QRegularExpression(QStringLiteral("^History: ")));
    };
    Glue glue(false, [&] {
        QVERIFY(QDir().mkpath(folder));
        for (const int daysAgo : {40, 10, 5, 2}) {
            QFile file(folder +
                       QStringLiteral("/ZAV1_%1.csv")
                           .arg(QDate::currentDate().addDays(-daysAgo).toString(Qt::ISODate)));
            // Empty files created just now will do: their age can only come from the date in the
            // name.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        settings::HistorySettings{true, 30}.write();
        if (compress)
            settings::SaveSetting(QStringLiteral("History"), QStringLiteral("Compress"),
                                  QStringLiteral("1"));
    });
    // The wait runs the event loop, which a line coming from another thread may need. Each limit's
    // line must be in before the next limit is saved, or the deletions would not fall into
    // separate counts.
    QTRY_COMPARE_WITH_TIMEOUT(
        historyLines(glue.logLines),
        QStringList{QStringLiteral("History: 1 day file older than 30 days deleted")}, 30000);

    settings::HistorySettings{true, 3}.write();
    glue.monitoring->reloadSettings();
    QTRY_COMPARE_WITH_TIMEOUT(historyLines(glue.logLines).size(), 2, 30000);
    settings::HistorySettings{true, 1}.write();
    glue.monitoring->reloadSettings();
    QTRY_COMPARE_WITH_TIMEOUT(historyLines(glue.logLines).size(), 3, 30000);
    // With 0 days stored, neither a deletion nor an invalid value may be logged: the list stays at
    // three lines.
    settings::HistorySettings{true, 0}.write();
    glue.monitoring->reloadSettings();
    QCOMPARE(historyLines(glue.logLines),
             (QStringList{QStringLiteral("History: 1 day file older than 30 days deleted"),
                          QStringLiteral("History: 2 day files older than 3 days deleted"),
                          QStringLiteral("History: 1 day file older than 1 day deleted")}));
    // No cycle was run, so there is no file for today. Every kind of file is listed, so a .gz left
    // behind would count as well.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 0);
}

// A stored [History] value that cannot be used is logged as the [Alarms] ones are.
void TestMonitoring::invalidHistoryValuesLogged_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("line"); // empty: none
    QTest::newRow("days not a number") << "Days"
                                       << "abc"
                                       << R"(History: Days "abc" invalid, 90 used)";
    // The value just below the range: 0 is accepted, as the retention test shows.
    QTest::newRow("days below") << "Days"
                                << "-1"
                                << R"(History: Days "-1" invalid, 90 used)";
    QTest::newRow("days above") << "Days"
                                << "36501"
                                << R"(History: Days "36501" invalid, 90 used)";
    QTest::newRow("days valid") << "Days"
                                << "30"
                                << "";
    QTest::newRow("enabled not a flag") << "Enabled"
                                        << "yes"
                                        << R"(History: Enabled "yes" invalid, 1 used)";
    // A number, yet neither 0 nor 1. The value used instead is the key's own default, here 0, but
    // 1 for Enabled.
    QTest::newRow("compress not a flag") << "Compress"
                                         << "2"
                                         << R"(History: Compress "2" invalid, 0 used)";
    QTest::newRow("trend width too small") << "TrendWidth"
                                           << "20"
                                           << R"(History: TrendWidth "20" invalid, 960 used)";
    QTest::newRow("trend height not a number")
        << "TrendHeight"
        << "tall"
        << R"(History: TrendHeight "tall" invalid, 600 used)";
    // A valid number is not enough here, as the range must be one of the offered choices; 168 is
    // one of them.
    QTest::newRow("trend range not a choice") << "TrendRange"
                                              << "5"
                                              << R"(History: TrendRange "5" invalid, 24 used)";
    QTest::newRow("trend range valid") << "TrendRange"
                                       << "168"
                                       << "";
    // The stored text holds a real line break, while the raw string expects a backslash and an n:
    // the value is escaped so that the entry stays on one line.
    QTest::newRow("control character") << "Days"
                                       << "9\n"
                                       << R"(History: Days "9\n" invalid, 90 used)";
}

void TestMonitoring::invalidHistoryValuesLogged() {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, line);
    // Stored through the prepare step, so that the value is already there when Monitoring first
    // reads the settings.
    Glue glue(false, [&] { settings::SaveSetting(QStringLiteral("History"), key, stored); });
    // The whole filtered list is compared, so a complaint logged twice fails too, and an empty
    // line column demands that there is none.
    QCOMPARE(glue.logLines.filter(QRegularExpression(QStringLiteral("^History: "))),
             line.isEmpty() ? QStringList{} : QStringList{line});
}

// Creates the application object that the event loops of the waiting checks need. The moc output
// is included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestMonitoring)
#include "test_monitoring.moc"
