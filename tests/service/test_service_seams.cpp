// What the service changes in the shared code and adds around it: the event log's line
// sink, the history's file-name prefix, the journald log and the headless host, which
// hands the snapshots on and tells when its module is reachable.
#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "history/HistoryRecorder.h"
#include "link/LinkSnapshot.h"
#include "link/Winsock.h"
#include "monitor/SnapshotFeed.h"
#include "service/Headless.h"
#include "service/Journal.h"
#include "service/ModuleRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {
// A journal writing into memory, read back as lines.
class CapturedJournal {
public:
    CapturedJournal() : file_(std::tmpfile()), journal_(file_) {}
    ~CapturedJournal() { std::fclose(file_); }
    // Two copies would share one stream and close it twice.
    CapturedJournal(const CapturedJournal&) = delete;
    CapturedJournal& operator=(const CapturedJournal&) = delete;

    Journal& journal() { return journal_; }
    // Returns everything written since construction, not just what is new since the last call.
    // Reading until nothing is left puts the stream at its end, so the journal can go on writing
    // behind the old lines.
    QStringList lines() const {
        // What the journal wrote may still sit in the stream's buffer, and C wants a flush or a
        // seek between writing and reading.
        std::fflush(file_);
        std::rewind(file_);
        QByteArray all;
        char buffer[512];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
            all.append(buffer, qsizetype(got));
        // Dropping empty parts removes the one behind the last line break, and makes an untouched
        // journal an empty list, which the "debug dropped" row relies on.
        return QString::fromUtf8(all).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    // Must stay ahead of journal_: members are initialised in the order of their declaration, and
    // the journal is built from this stream.
    std::FILE* file_;
    Journal journal_;
};

// A file that cannot be opened reads as empty, so a caller sees no difference between a missing
// and an empty one.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Each test builds its own objects, and its own temporary folder where it needs files, so the
// order of the slots does not matter.
class TestServiceSeams : public QObject {
    Q_OBJECT

private slots:
    void eventLogSinkTakesTheLines();
    void historyNamePrefix();
    void historyRetentionKeepsToItsPrefix();
    void moduleKeepsNoRing();
    void journalPrefixes_data();
    void journalPrefixes();
    void journalEscapesOutsideText_data();
    void journalEscapesOutsideText();
    void headlessHost();
    void headlessReachability_data();
    void headlessReachability();
};

void TestServiceSeams::eventLogSinkTakesTheLines() {
    QTemporaryDir dir;
    ModuleState state;
    state.LogFilePath = dir.filePath(QStringLiteral("Log.txt"));
    EventLog log(state);

    // Without a sink: the file, as the desktop has it.
    log.WriteLog(QStringLiteral("ZAV Software started"));
    // Only the end is compared, as the line may carry something ahead of the text; the line break
    // is CR LF.
    QVERIFY(bytesOf(state.LogFilePath).endsWith("ZAV Software started\r\n"));
    // Kept to show below that nothing reaches the file once a sink is set.
    const QByteArray before = bytesOf(state.LogFilePath);

    QStringList taken;
    log.setLineSink([&taken](const QString& text) { taken << text; });
    log.WriteLog(QStringLiteral("No reply from ZAV"));
    // A trap makes two lines, the place and then the error in brackets, so the two calls after the
    // sink was set give three entries.
    log.writeTrap(QStringLiteral("Timer Sub"), RuntimeError::Overflow());
    QCOMPARE(taken, (QStringList{QStringLiteral("No reply from ZAV"), QStringLiteral("Timer Sub"),
                                 RuntimeError::Overflow().bracketLine()}));
    QCOMPARE(bytesOf(state.LogFilePath), before);
}

void TestServiceSeams::historyNamePrefix() {
    QTemporaryDir dir;
    // Read once and returned by both recorders' clocks, so a run across midnight cannot put
    // another date in the file names than the one expected.
    const QDateTime now = QDateTime::currentDateTime();
    Snapshot snapshot;
    snapshot.time = now;
    const QString date = now.date().toString(Qt::ISODate);

    HistoryRecorder::Setup desktop{dir.path(), 1, 90};
    HistoryRecorder::Setup service{dir.path(), 1, 90};
    service.namePrefix = QStringLiteral("boiler_");
    HistoryRecorder a(desktop, [now] { return now; }, {});
    HistoryRecorder b(service, [now] { return now; }, {});
    a.take(snapshot);
    b.take(snapshot);
    QCOMPARE(QFileInfo(a.store().currentPath()).fileName(),
             QStringLiteral("ZAV1_%1.csv").arg(date));
    QCOMPARE(QFileInfo(b.store().currentPath()).fileName(),
             QStringLiteral("boiler_ZAV1_%1.csv").arg(date));
    // The prefix changes the name alone; the content is the same byte for byte. Different names
    // also let both recorders write into one folder.
    QCOMPARE(bytesOf(a.store().currentPath()), bytesOf(b.store().currentPath()));
}

// A module of the fleet records into its day files only: the desktop's day of samples
// in memory would be read by nothing, and so would its last alarm transitions.
void TestServiceSeams::moduleKeepsNoRing() {
    QTemporaryDir dir;
    CapturedJournal captured;
    SystemAlarmClock clock;
    auto config = std::make_shared<ServiceConfig>();
    config->historyDir = dir.path();
    ModuleConfig module;
    module.node = QStringLiteral("boiler");
    module.address = QStringLiteral("127.0.5.91");
    config->modules << module;
    const ModuleRunner runner(module, FleetShared{captured.journal(), clock, config, {}, {}});
    QCOMPARE(runner.history().ring(), nullptr);
    // Nor a list of its last alarm transitions: the journal has their lines.
    QCOMPARE(runner.monitor().alarms().transitionsKept(), std::size_t(0));

    // The desktop's recorder keeps its day, and one without a ring still writes the file.
    HistoryRecorder::Setup setup{dir.path(), 1, 90};
    // The recorder is a temporary that is gone after this statement, so its ring is only tested
    // for being there and not kept.
    QVERIFY(HistoryRecorder(setup, [] { return QDateTime::currentDateTime(); }, {}).ring());
    // A limit of 0 means no ring at all: ring() is then null, not an empty ring.
    setup.ringLimit = 0;
    HistoryRecorder bare(setup, [] { return QDateTime::currentDateTime(); }, {});
    Snapshot snapshot;
    snapshot.time = QDateTime::currentDateTime();
    bare.take(snapshot);
    QCOMPARE(bare.ring(), nullptr);
    QVERIFY(!bytesOf(bare.store().currentPath()).isEmpty());
}

void TestServiceSeams::historyRetentionKeepsToItsPrefix() {
    QTemporaryDir dir;
    // Against a limit of 30 days and a today of 2026-12-20, the two boiler_ files of 2026-01-01
    // go, the numbered -2 one included. The one of 12-19 is a day old and stays. The pump_ file
    // and the one without a prefix are as old but belong to others, and the notes have no date in
    // their name.
    const QStringList names{"boiler_ZAV1_2026-01-01.csv",   "boiler_ZAV1_2026-12-19.csv",
                            "boiler_ZAV1_2026-01-01-2.csv", "pump_ZAV1_2026-01-01.csv",
                            "ZAV1_2026-01-01.csv",          "boiler_ZAV1_notes.csv"};
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x\n");
    }
    HistoryRecorder::Setup setup{dir.path(), 1, 30};
    setup.namePrefix = QStringLiteral("boiler_");
    const QDateTime today(QDate(2026, 12, 20), QTime(12, 0));
    // Building the recorder is enough to clear out old files; no snapshot is taken here.
    const HistoryRecorder recorder(setup, [today] { return today; }, {});
    // Sorted by name with case counting, so the capital Z comes before the small b.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"ZAV1_2026-01-01.csv", "boiler_ZAV1_2026-12-19.csv",
                          "boiler_ZAV1_notes.csv", "pump_ZAV1_2026-01-01.csv"}));
}

// The number is the syslog priority, which journald reads from the <n> at the start of a line.
// Priority 7 is written only when debug is on.
void TestServiceSeams::journalPrefixes_data() {
    QTest::addColumn<int>("priority");
    QTest::addColumn<bool>("debugOn");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("error") << 3 << false << QStringList{"<3>disk full"};
    QTest::newRow("warning") << 4 << false << QStringList{"<4>disk full"};
    QTest::newRow("info") << 6 << false << QStringList{"<6>disk full"};
    QTest::newRow("debug dropped") << 7 << false << QStringList{};
    QTest::newRow("debug asked for") << 7 << true << QStringList{"<7>disk full"};
}

void TestServiceSeams::journalPrefixes() {
    QFETCH(int, priority);
    QFETCH(bool, debugOn);
    QFETCH(QStringList, expected);
    CapturedJournal captured;
    captured.journal().setDebug(debugOn);
    // The row's number is cast straight to the enum, so the enum's values have to be the syslog
    // numbers.
    captured.journal().write(Journal::Priority(priority), QStringLiteral("disk full"));
    QCOMPARE(captured.lines(), expected);
}

// journald ends an entry at a NUL and takes a following "<0>" as a new entry's priority.
void TestServiceSeams::journalEscapesOutsideText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    // The NUL is joined on as a QChar because a plain C string would end there. In the raw string
    // the expected \0 is two characters, a backslash and a zero.
    QTest::newRow("NUL and a forged priority")
        << QStringLiteral("a: RX : NAK") + QChar(0) + QStringLiteral("<0>zavd: INJECTED")
        << R"(<6>a: RX : NAK\0<0>zavd: INJECTED)";
    // The break becomes a space, which leaves the <0> in the middle of a line, where it is plain
    // text.
    QTest::newRow("line break, then a forged priority") << "a: RX : NAK\n<0>zavd: INJECTED"
                                                        << "<6>a: RX : NAK <0>zavd: INJECTED";
    // Escape and tab come out as visible \x1b and \t, so a terminal showing the log does not act
    // on them.
    QTest::newRow("escape sequence and tab") << "a: \x1b[2J\tx"
                                             << R"(<6>a: \x1b[2J\tx)";
}

void TestServiceSeams::journalEscapesOutsideText() {
    QFETCH(QString, text);
    QFETCH(QString, line);
    CapturedJournal captured;
    captured.journal().info(text);
    // Comparing the whole list also shows that the text stayed a single entry.
    QCOMPARE(captured.lines(), QStringList{line});
}

void TestServiceSeams::headlessHost() {
    CapturedJournal captured;
    HeadlessHost host(captured.journal(), QStringLiteral("boiler"));
    host.linkStateChanged(Winsock::Connected, QStringLiteral("connected"));
    // Counted but not written, as debug is off: the journal below holds the link state and the
    // direct line only.
    host.addLogLine(QStringLiteral("TX : GETSWT100000"));
    // A line with a break in it stays one entry.
    captured.journal().info(QStringLiteral("two\nlines"));
    QCOMPARE(captured.lines(), (QStringList{"<6>boiler: link connected", "<6>two lines"}));
    // The link state and the line sent straight to the journal are not in this count.
    QCOMPARE(host.logLineCount(), 1);
    // A traffic line counts like any other, and writes nothing while debug is off.
    host.addTrafficLine(QLatin1StringView("RX : "), QStringLiteral("SWT10121"));
    QCOMPARE(host.logLineCount(), 2);
    QCOMPARE(captured.lines().size(), 2);

    captured.journal().setDebug(true);
    // With debug on, the same kind of line is written at priority 7, behind the node's name.
    host.addLogLine(QStringLiteral("RX : SWT10121"));
    QCOMPARE(captured.lines().last(), QStringLiteral("<7>boiler: RX : SWT10121"));
    host.addTrafficLine(QLatin1StringView("TX : "), QStringLiteral("GETSWT200000"));
    QCOMPARE(captured.lines().last(), QStringLiteral("<7>boiler: TX : GETSWT200000"));

    // Notices go out at priority 6, so they do not depend on the debug switch.
    host.notice(QStringLiteral("Alarm ON"), LinkEvents::NoticeKind::Alarm);
    QCOMPARE(captured.lines().last(), QStringLiteral("<6>boiler: Alarm ON"));
}

// Each step as the link tells it: "7" a link state (here connected), "cycle", "lost".
void TestServiceSeams::headlessReachability_data() {
    // The column "told" lists the calls expected, one for each change. Becoming reachable takes
    // both a connected state and a completed cycle after it.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("told");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("connected, then a cycle")
        << QStringList{"6", "7", "cycle"} << QList{true} << true;
    QTest::newRow("connected only") << QStringList{"7"} << QList<bool>{} << false;
    QTest::newRow("a cycle while not shown connected")
        << QStringList{"6", "cycle"} << QList<bool>{} << false;
    QTest::newRow("lost after a cycle")
        << QStringList{"7", "cycle", "lost"} << QList{true, false} << false;
    // The second cycle changes nothing and is not told again; leaving the connected state is told
    // as false even without a loss.
    QTest::newRow("closed by the module")
        << QStringList{"7", "cycle", "cycle", "8"} << QList{true, false} << false;
    // After the loss, the states 0, 6 and 7 tell nothing; the next cycle brings the second true.
    QTest::newRow("back after a loss") << QStringList{"7", "cycle", "lost", "0", "6", "7", "cycle"}
                                       << QList{true, false, true} << true;
}

void TestServiceSeams::headlessReachability() {
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, told);
    QFETCH(bool, reachable);
    CapturedJournal captured;
    ModuleState state;
    LinkCounts counts;
    SnapshotFeed feed(state, counts);
    // Notes the link of each snapshot the feed hands on, to be counted at the end.
    struct Taken : SnapshotSink {
        QList<Snapshot::Link> links;
        void take(const Snapshot& s) override { links << s.link; }
    } taken;
    feed.addSink(taken);
    HeadlessHost host(captured.journal(), QStringLiteral("boiler"));
    QList<bool> heard;
    host.feedInto(feed, [&heard](bool now) { heard << now; });
    int cycles = 0;
    int losses = 0;
    for (const QString& step : steps) {
        if (step == u"cycle") {
            ++cycles;
            host.cycleCompleted(makeSnapshot(state, Snapshot::Link::Ok, counts));
        } else if (step == u"lost") {
            ++losses;
            // No snapshot is passed in here; the one marked Lost has to come from the host and its
            // feed.
            host.linkLost(LinkEvents::LossCause::SocketError);
        } else {
            // Any other step is read as a state number, and its digits serve as the state's text.
            host.linkStateChanged(step.toInt(), step);
        }
    }
    QCOMPARE(heard, told);
    // Matches the last value told, or false when nothing was told.
    QCOMPARE(host.reachable(), reachable);
    // Each cycle's snapshot is handed on, even in the row where the module does not count as
    // reachable.
    QCOMPARE(taken.links.count(Snapshot::Link::Ok), cycles);
    // State 8 ends reachability without a Lost snapshot: that row expects none, as it has no
    // "lost" step.
    QCOMPARE(taken.links.count(Snapshot::Link::Lost), losses);
}

QTEST_GUILESS_MAIN(TestServiceSeams)
#include "test_service_seams.moc"
