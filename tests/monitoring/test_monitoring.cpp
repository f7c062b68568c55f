// The glue between the link's snapshots and what watches the module, without a window:
// snapshots reach the ring and the day file, a reload after history was switched off
// stops the file, and alarm notices come through one at a time.
#include "app/Monitoring.h"
#include "core/EventLog.h"
#include "core/HistorySettings.h"
#include "core/ModuleState.h"
#include "history/HistoryCsv.h"
#include "history/HistoryRecorder.h"
#include "link/SnapshotFeed.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

namespace {
// The name carries module index 1, which Glue sets in its state, and today's date in ISO form, as
// in ZAV1_yyyy-MM-dd.csv. The path is worked out anew at each call.
QString todaysFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZAV/history/ZAV1_%1.csv")
               .arg(QDate::currentDate().toString(Qt::ISODate));
}

// A file that cannot be opened counts as no lines, so a missing day file fails a size check
// instead of stopping here. Empty parts are dropped because the text ends in a line break:
// "a\nb\n" splits into three parts, and two remain.
QStringList fileLines() {
    QFile file(todaysFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    lines.removeAll(QString());
    return lines;
}

// A module measuring as the link would leave its state after a cycle; both relays off.
struct Glue {
    // Data folder and settings are emptied before Monitoring is built. A day file or a
    // switched-off history left by an earlier test would otherwise change the line counts the
    // tests compare.
    Glue() : log(state), feed(state, form) {
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
             QStringLiteral("/ZAV"))
            .removeRecursively();
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                  QStringLiteral("ZAV"))
            .clear();
        state.ModuleIndex = 1;
        state.ModuleIP = QStringLiteral("127.0.0.224");
        state.ModuleAlias = QStringLiteral("Kessel");
        state.CyclePauseLimit = 1;
        state.ChannelValue = {100, 110, 120};
        state.SensorStatus = {1, 1, 1};
        state.DevWarnThreshold = 154;
        state.DevAlarmThreshold = 191;
        // The two relays count the opposite way round: 1 here and 0 for relay 2 both mean off. The
        // day file is expected to show 0 for both.
        form.LastRelay1State = 1; // relay 1 is on at 0
        form.LastRelay2State = 0;
        log.setLineSink([this](const QString& line) { logLines << line; });
        monitoring = std::make_unique<Monitoring>(state, log, feed,
                                                  [this](const QString& text) { notices << text; });
    }

    ModuleState state;
    MainFormVars form;
    EventLog log;
    SnapshotFeed feed;
    QStringList logLines;
    QStringList notices;
    // Declared last, so it is destroyed first, while the state, log and feed it was given and the
    // list its callback fills still exist.
    std::unique_ptr<Monitoring> monitoring;
};
} // namespace

class TestMonitoring : public QObject {
    Q_OBJECT
private slots:
    void snapshotsReachRingAndDayFile();
    void reloadStopsAndResumesTheFile();
    void noticesOneAtATime();
};

void TestMonitoring::snapshotsReachRingAndDayFile() {
    Glue glue;
    int changed = 0;
    glue.monitoring->setChanged([&] { ++changed; });
    glue.feed.cycleCompleted();
    glue.feed.cycleCompleted();
    glue.feed.linkLost(SnapshotFeed::LossCause::SocketError);

    QCOMPARE(glue.monitoring->history().ring().size(), 3);
    const QStringList lines = fileLines();
    // The header and one line for each of the three snapshots; the lost link is recorded too.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.first(), QString::fromLatin1(history::HeaderLine));
    // The values come from Glue: alias, the three channel values, and at the end three sensor
    // states of 1, two relays off and the link.
    QVERIFY2(lines.at(1).contains(QStringLiteral(",127.0.0.224,Kessel,0,100,110,120,")) &&
                 lines.at(1).endsWith(QStringLiteral(",1,1,1,0,0,ok")),
             qPrintable(lines.at(1)));
    QVERIFY2(lines.at(3).endsWith(QStringLiteral(",lost")), qPrintable(lines.at(3)));
    QCOMPARE(changed, 3);
    QVERIFY(glue.logLines.isEmpty());
}

// The file's line count tells whether it is being written: header and first cycle make 2, two
// cycles with history off leave 2, and one cycle after switching it on again makes 3, without a
// second header.
void TestMonitoring::reloadStopsAndResumesTheFile() {
    Glue glue;
    glue.feed.cycleCompleted();
    QCOMPARE(fileLines().size(), 2);

    settings::HistorySettings off;
    off.enabled = false;
    off.write();
    glue.monitoring->reloadSettings();
    glue.feed.cycleCompleted();
    glue.feed.cycleCompleted();
    QCOMPARE(fileLines().size(), 2);
    QCOMPARE(glue.monitoring->history().ring().size(), 3); // the trend stays live

    // Default settings have history enabled, so writing them undoes the change above.
    settings::HistorySettings{}.write();
    glue.monitoring->reloadSettings();
    glue.feed.cycleCompleted();
    QCOMPARE(fileLines().size(), 3);
}

void TestMonitoring::noticesOneAtATime() {
    Glue glue;
    // Channel 1 reads 2 and channel 2 reads 3, which become the wire breakage and the short
    // circuit expected below; channel 3 stays sound.
    glue.state.SensorStatus = {2, 3, 1};
    glue.feed.cycleCompleted();
    glue.feed.cycleCompleted(); // two cycles raise a sensor fault
    QCOMPARE(glue.logLines,
             (QStringList{QStringLiteral("Alarm: Channel 1 wire breakage possible"),
                          QStringLiteral("Alarm: Channel 2 short circuit possible")}));
    QVERIFY(glue.notices.isEmpty()); // shown from the tick, not from the snapshot

    // Two alarms were raised, but the first tick shows one, and two more ticks add nothing while
    // one entry is still held in balloons().
    glue.monitoring->tick();
    QCOMPARE(glue.notices, QStringList{QStringLiteral("Alarm: Channel 1 wire breakage possible")});
    glue.monitoring->tick();
    glue.monitoring->tick();
    QCOMPARE(glue.notices.size(), 1);
    QCOMPARE(glue.monitoring->alarms().balloons().size(), std::size_t(1));
}

QTEST_MAIN(TestMonitoring)
#include "test_monitoring.moc"
