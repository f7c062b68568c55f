// The history of the real main window while it polls the emulator: today's day file
// with one row per cycle, one gap row for a module that stays away, a paused row for
// the options dialog; the trend window fed live from the ring; recording switched off.
#include "core/DeviceUnits.h"
#include "history/HistoryCsv.h"
#include "history/HistoryRecorder.h"
#include "history/TrendFeeder.h"
#include "integration/Watching.h"
#include "integration/WindowRig.h"
#include "support/SimProcess.h"
#include "trend/TrendMirror.h"
#include "trend/TrendPlot.h"
#include "trend/frmTrend.h"

#include <QtTest>
#include <cmath>

namespace {
// The emulator answers with the same three device values every cycle, so each "ok" row can be
// compared as a whole and nothing but its time stamp varies.
const QStringList FixedValues{QStringLiteral("--value1"), QStringLiteral("100"),
                              QStringLiteral("--value2"), QStringLiteral("110"),
                              QStringLiteral("--value3"), QStringLiteral("120")};

// Turns device units into the text a day file row is expected to carry, always with two decimals.
// The trend test parses the same text back into a number, so both checks rest on one rounding.
QString celsius(qint16 device) {
    return QString::number(devunits::toCelsius(device), 'f', 2);
}

// The trend window as its own process makes it from the program's feed, here in the
// test's process, where it can be looked at: fed from the real window's recorder and
// state as often as the program feeds it.
class FedTrend {
public:
    // The recorder's ring and the window's state are handed to the feeder, so declare this object
    // after the rig: it is then destroyed first. The result of start() has to reach the mirror
    // before that of any poll(), which is why the timer starts last. The timer only fires while an
    // event loop runs, which the QTRY macros provide.
    explicit FedTrend(frmMain& window) : feeder_(window.state(), window.history()->ring()) {
        mirror_.feed(feeder_.start(watching::historyFolder(), 1, window.history()->store().zone()));
        QObject::connect(&poll_, &QTimer::timeout, [this] { mirror_.feed(feeder_.poll()); });
        poll_.start(500);
    }
    frmTrend* window() const { return mirror_.window(); }

private:
    TrendFeeder feeder_;
    TrendMirror mirror_;
    // Declared last so that it is destroyed first: its lambda uses mirror_ and feeder_, and the
    // connection has no context object other than the timer itself.
    QTimer poll_;
};

// Finds the newest real value of the graph named "Channel 1". NaN points are skipped, so a gap at
// the end of the curve does not hide the last measurement before it.
double lastChannel1(const frmTrend& trend) {
    TrendPlot& plot = *trend.plot();
    for (int i = 0; i < plot.graphCount(); ++i) {
        if (plot.graph(i)->name() != QStringLiteral("Channel 1"))
            continue;
        const auto data = plot.graph(i)->data();
        // constEnd() lies one past the last point, hence the step back before the first read. An
        // empty graph ends the loop at once.
        for (auto it = data->constEnd(); it != data->constBegin();) {
            --it;
            if (!std::isnan(it->value))
                return it->value;
        }
    }
    // Reached when there is no such graph, or when it holds no points or only NaN ones.
    return std::nan("");
}
} // namespace

class TestE2eHistory : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function. Rows left by an earlier test or run would
    // upset the row counts and the check for an empty folder.
    void init() { watching::removeHistory(); }
    void dayFileRowsOkLostPaused();
    void trendShowsLiveSamples();
    void recordingOffWritesNoFile();
};

void TestE2eHistory::dayFileRowsOkLostPaused() {
    SimProcess sim(QStringLiteral("127.0.0.218"), FixedValues);
    WindowRig rig(sim);
    QVERIFY2(rig.startError().isEmpty(), qPrintable(rig.startError()));
    QTRY_VERIFY_WITH_TIMEOUT(watching::okRows() >= 3, 8000);

    QStringList lines = watching::historyLines();
    QCOMPARE(lines.first(), QString::fromLatin1(history::HeaderLine));
    // Everything after the time stamp, which cannot be known in advance and is checked separately
    // below.
    const QString values = QStringList{QStringLiteral("127.0.0.218"),
                                       QStringLiteral("Integration"),
                                       QStringLiteral("0"),
                                       QStringLiteral("100"),
                                       QStringLiteral("110"),
                                       QStringLiteral("120"),
                                       celsius(100),
                                       celsius(110),
                                       celsius(120),
                                       QStringLiteral("1"),
                                       QStringLiteral("1"),
                                       QStringLiteral("1"),
                                       QStringLiteral("0"),
                                       QStringLiteral("0"),
                                       QStringLiteral("ok")}
                               .join(u',');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QVERIFY2(lines.at(i).section(u',', 1) == values, qPrintable(lines.at(i)));
        QVERIFY2(
            QDateTime::fromString(lines.at(i).section(u',', 0, 0), Qt::ISODateWithMs).isValid(),
            qPrintable(lines.at(i)));
    }

    // Away for several reconnection tries: one gap row.
    sim.stop();
    // This passes as soon as the first "lost" row appears. That no second one follows is shown by
    // the unchanged row count after two more tries.
    QTRY_COMPARE_WITH_TIMEOUT(
        watching::rowsEndingIn(watching::historyLines(), QStringLiteral("lost")), 1, 30000);
    const qsizetype rowsAway = watching::historyLines().size();
    const auto tries = [&] { return rig.screenLog().count(QStringLiteral("Reconnecting")); };
    const qsizetype triesBefore = tries();
    QTRY_VERIFY2_WITH_TIMEOUT(tries() >= triesBefore + 2, qPrintable(rig.screenLog().join(u'\n')),
                              60000);
    lines = watching::historyLines();
    QCOMPARE(lines.size(), rowsAway);
    // A gap row keeps time, address and name, and leaves every column up to the closing word
    // empty. Its own first three fields are reused because the time is not predictable.
    QCOMPARE(lines.last(), lines.last().section(u',', 0, 2) + QStringLiteral(",,,,,,,,,,,,,lost"));

    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    // The last row was the "lost" one until now, so an "ok" at the end must have been written
    // after the module came back.
    QTRY_VERIFY_WITH_TIMEOUT(watching::historyLines().last().endsWith(QStringLiteral(",ok")),
                             30000);

    rig.trigger("mnuFileProperties");
    QTRY_VERIFY_WITH_TIMEOUT(watching::historyLines().last().endsWith(QStringLiteral(",paused")),
                             3000);
    QCOMPARE(watching::rowsEndingIn(watching::historyLines(), QStringLiteral("paused")), 1);
    // Still one: opening the dialog pauses the recording and is not booked as another loss.
    QCOMPARE(watching::rowsEndingIn(watching::historyLines(), QStringLiteral("lost")), 1);
}

void TestE2eHistory::trendShowsLiveSamples() {
    SimProcess sim(QStringLiteral("127.0.0.219"), FixedValues);
    WindowRig rig(sim);
    QVERIFY2(rig.startError().isEmpty(), qPrintable(rig.startError()));
    const FedTrend fed(*rig.window);
    frmTrend* trend = fed.window();
    QVERIFY(trend);
    QVERIFY(trend->live());
    // Whole degrees shown, two decimals kept: the plot holds the unrounded value.
    QTRY_COMPARE_WITH_TIMEOUT(qRound(lastChannel1(*trend) * 100),
                              qRound(celsius(100).toDouble() * 100), 5000);
    QVERIFY(trend->frame().last());
    const qint64 first = trend->frame().last()->msecs;
    // The emulator's values never change, so only a later time stamp can show that new samples
    // keep arriving.
    QTRY_VERIFY_WITH_TIMEOUT(trend->frame().last()->msecs > first, 5000);
}

void TestE2eHistory::recordingOffWritesNoFile() {
    SimProcess sim(QStringLiteral("127.0.0.220"), FixedValues);
    // Only the recording is switched off. The trend takes its samples from the ring and must go on
    // without a day file.
    WindowRig rig(sim, {{QStringLiteral("History/Enabled"), QStringLiteral("0")}});
    QVERIFY2(rig.startError().isEmpty(), qPrintable(rig.startError()));
    const FedTrend fed(*rig.window);
    frmTrend* trend = fed.window();
    QVERIFY(trend);
    QTRY_VERIFY_WITH_TIMEOUT(trend->frame().last(), 5000);
    const qint64 first = trend->frame().last()->msecs;
    QTRY_VERIFY_WITH_TIMEOUT(trend->frame().last()->msecs > first, 5000);
    // Waits for a reply to REL1, the last of a cycle, so that the look at the folder comes after a
    // cycle that would otherwise have left a row.
    QVERIFY(sim.waitForLine(QStringLiteral("^TX REL1"), 5000).size() > 0);
    QVERIFY(!QFileInfo::exists(watching::historyFolder()) ||
            QDir(watching::historyFolder()).isEmpty());
}

QTEST_MAIN(TestE2eHistory)
#include "test_e2e_history.moc"
