// The trend window, headless: its own process started from the menu and ended with its
// feed, the window its feed makes, live samples from the recorder's ring, the unit of
// the options, its ranges remembered, a month of generated day files read on a worker
// while the window keeps answering, image and export.
#include "TrendRig.h"
#include "app/TrendProcess.h"
#include "config/frmPreferences.h"
#include "core/HistorySettings.h"
#include "history/HistoryCsv.h"
#include "history/HistoryRecorder.h"
#include "history/TrendFeeder.h"
#include "support/EventLogTexts.h"
#include "trend/TrendMirror.h"
#include "trend/TrendPlot.h"
#include "trend/frmTrend.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QWheelEvent>
#include <csignal>
#include <ctime>

namespace {
const QString Address = QStringLiteral("127.0.0.63");
constexpr qint64 HourMs = 3600 * 1000;

Snapshot snapshot(qint64 ms, qint16 ch1, Snapshot::Link link = Snapshot::Link::Ok) {
    Snapshot s;
    s.time = QDateTime::fromMSecsSinceEpoch(ms);
    s.link = link;
    s.moduleIP = Address;
    s.alias = QStringLiteral("Prüfstand");
    s.deviceValue = {ch1, 375, 0};
    s.sensorStatus = {1, 1, 1};
    return s;
}

// The recorder of a running program on a folder of its own, and the module state the
// window reads the unit and thresholds from.
struct Recording {
    static HistoryRecorder::Setup setupIn(const QString& folder) {
        HistoryRecorder::Setup setup;
        setup.folder = folder;
        return setup;
    }
    Recording()
        : recorder(
              setupIn(folder.path()), [] { return QDateTime::currentDateTime(); },
              [](const QString&) {}) {
        state.ModuleIndex = 1;
        state.ModuleIP = Address;
        state.ModuleAlias = QStringLiteral("Prüfstand");
        state.DevWarnThreshold = 375;  // 90 °C
        state.DevAlarmThreshold = 448; // 110 °C
    }
    TrendSources sources(bool withRing = true) const {
        TrendSources s;
        s.ring = withRing ? recorder.ring() : nullptr;
        s.folder = folder.path();
        return s;
    }

    QTemporaryDir folder;
    ModuleState state;
    HistoryRecorder recorder;
};

QCPGraph* graphNamed(TrendPlot& plot, const QString& name) {
    for (int i = 0; i < plot.graphCount(); ++i)
        if (plot.graph(i)->name() == name)
            return plot.graph(i);
    return nullptr;
}

QStringList legendNames(const TrendPlot& plot) {
    QStringList names;
    for (int i = 0; i < plot.legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(plot.legend->item(i)))
            names << item->plottable()->name();
    return names;
}

QStringList itemTexts(TrendPlot& plot) {
    QStringList texts;
    for (int i = 0; i < plot.itemCount(); ++i)
        if (auto* text = qobject_cast<QCPItemText*>(plot.item(i)))
            texts << text->text();
    return texts;
}

double lastValue(const QCPGraph* graph) {
    const auto data = graph->data();
    for (auto it = data->constEnd(); it != data->constBegin();) {
        --it;
        if (!std::isnan(it->value))
            return it->value;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// The frame of the view on show, also where it is read from the files first.
void awaitFrame(frmTrend& window) {
    if (window.reading()) {
        QSignalSpy shown(&window, &frmTrend::frameShown);
        QVERIFY(shown.wait(10000));
    }
}

void click(const QWidget& window, const char* name) {
    auto* button = window.findChild<QAbstractButton*>(QLatin1String(name));
    QVERIFY2(button, name);
    button->click();
}

// How long the window's thread went without running a 5 ms timer from `start` (run by
// the event loop once the timer runs) until `done`: the
// longest such time in which it worked (its own CPU time), the longest in which it
// slept (neither working nor waiting for a CPU), and the longest in all.
// On a busy machine the scheduler alone can hold a thread back for any time, so the
// window's own work is measured by its CPU time; a thread that waited for the reader
// would not work but sleep for the whole read.
struct Stall {
    qint64 workMs = -1;
    qint64 asleepMs = -1;
    qint64 wallMs = -1;
};

qint64 threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The time the thread spent runnable but waiting for a CPU, as the scheduler counts it
// (the second field of its schedstat); 0 where the kernel keeps none.
qint64 threadQueuedMs() {
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    return stat.readAll().split(' ').value(1).toLongLong() / 1000000;
}

Stall longestStall(const std::function<void()>& start, const std::function<bool()>& done,
                   int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastWall = 0;
    qint64 lastCpu = threadCpuMs();
    qint64 lastQueued = threadQueuedMs();
    Stall longest{0, 0, 0};
    const auto beat = [&] {
        const qint64 cpu = threadCpuMs();
        const qint64 queued = threadQueuedMs();
        const qint64 wall = clock.elapsed();
        longest.workMs = std::max(longest.workMs, cpu - lastCpu);
        longest.asleepMs =
            std::max(longest.asleepMs, (wall - lastWall) - (cpu - lastCpu) - (queued - lastQueued));
        longest.wallMs = std::max(longest.wallMs, wall - lastWall);
        lastCpu = cpu;
        lastQueued = queued;
        lastWall = wall;
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, beat);
    timer.start(5);
    bool started = false;
    QTimer::singleShot(0, [&] {
        start();
        started = true;
    });
    while (!(started && done()) && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    beat();
    return started && done() ? longest : Stall{};
}
} // namespace

class TestTrendWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { seedModuleSettings(Address); }
    void opensFromTheMenuOnce();
    void feedMakesTheWindow();
    void feedThatCannotBeRead_data();
    void feedThatCannotBeRead();
    void liveSamplesInTheDisplayUnit();
    void rangesAreRemembered();
    void monthOfFilesWithoutBlocking();
    void imageAndExport();
    void faultySpikeLeavesTheValuesReadable();
    void keysMoveTheView();
    void legendAndLabelsBesideTheData_data();
    void legendAndLabelsBesideTheData();
    void folderWithoutAnOpener();

private:
    QTemporaryDir generated_;
    bool haveGenerated_ = false;
};

void TestTrendWindow::initTestCase() {
    const QString tool = qEnvironmentVariable("ZAV_BUILD_DIR") + QStringLiteral("/zav-history-gen");
    QProcess gen;
    // A month at the program's usual cycle, as the day files of a running program.
    gen.start(tool, {generated_.path(), QStringLiteral("30"), QStringLiteral("4.5"),
                     QStringLiteral("1")});
    haveGenerated_ = gen.waitForFinished(240000) && gen.exitCode() == 0;
}

void TestTrendWindow::opensFromTheMenuOnce() {
    MainWindowRig rig(Address);
    Recording recording;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    recording.recorder.take(snapshot(now - 24 * HourMs + 30000, 300));
    recording.recorder.take(snapshot(now, 300));
    rig.window->setHistory(&recording.recorder);
    const QString log = rig.folder.filePath(QStringLiteral("Log.txt"));
    rig.window->state().LogFilePath = log;
    TrendProcess& trend = *rig.window->trendProcess();
    trend.setProgram(TrendProcess::programBeside(qEnvironmentVariable("ZAV_BUILD_DIR")));
    QList<MsgBoxCall> boxes;
    const MsgBoxHandler answered =
        setMsgBoxHandler([&boxes](const MsgBoxCall& call) { boxes << call; });
    QSignalSpy finished(&trend, &TrendProcess::finished);

    rig.trigger("mnuTrend");
    QVERIFY(trend.running());
    const qint64 first = trend.processId();
    rig.trigger("mnuTrend"); // to the front, not a second one
    QCOMPARE(trend.processId(), first);
    // The window takes its feed to the end: an unreadable one ends it with status 2.
    trend.close();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QVERIFY(!trend.running());

    QVERIFY(eventLogTexts(log).isEmpty());

    rig.trigger("mnuTrend");
    QVERIFY(trend.running());
    const qint64 second = trend.processId();
    QVERIFY(second != first);
    // One that vanishes leaves a line in the event log; the menu starts the next.
    QCOMPARE(::kill(pid_t(second), SIGKILL), 0);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(1).at(0).toInt(), -1);
    QCOMPARE(eventLogTexts(log), QStringList{"Trend window ended unexpectedly: crashed"});
    rig.trigger("mnuTrend");
    const qint64 third = trend.processId();
    QVERIFY(third != 0 && third != second);
    // The program's end ends the window's process as well.
    rig.window.reset();
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(third)));
    setMsgBoxHandler(answered);
    QVERIFY(boxes.isEmpty());
}

// The window's process reads what the program's feeder sends: the window stands once the
// ring's samples are in, draws the last day from them at once, and follows the view.
void TestTrendWindow::feedMakesTheWindow() {
    Recording recording;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    recording.recorder.take(snapshot(now - 24 * HourMs + 30000, 300));
    for (int i = 10; i > 0; --i)
        recording.recorder.take(snapshot(now - i * 4500, 300));
    settings::TrendSettings{settings::TrendSettings::DefaultSize, 24}.write();
    TrendFeeder feeder(recording.state, recording.recorder.ring());
    const QByteArray start = feeder.start(recording.folder.path(), 1, QTimeZone::systemTimeZone());

    TrendMirror mirror;
    // Cut where the pipe may cut it: the window waits for the last sample of the ring.
    QVERIFY(mirror.feed(QByteArrayView(start).first(start.size() - 1)));
    QVERIFY(!mirror.window());
    QVERIFY(mirror.feed(QByteArrayView(start).last(1)));
    frmTrend* window = mirror.window();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Trend - Prüfstand"));
    QVERIFY(!window->reading());
    QCOMPARE(mirror.ring().size(), recording.recorder.ring()->size());
    QVERIFY(window->frame().last());
    QCOMPARE(window->frame().last()->msecs, recording.recorder.ring()->at(10).msecs);

    recording.recorder.take(snapshot(now, 301));
    recording.state.UnitCode = 1;
    QVERIFY(mirror.feed(feeder.poll()));
    window->tick();
    QCOMPARE(window->frame().last()->deviceValue[0], qint16(301));
    QCOMPARE(mirror.state().UnitCode, quint8(1));
    QCOMPARE(window->plot()->yAxis->label(), QStringLiteral("°F"));
}

void TestTrendWindow::feedThatCannotBeRead_data() {
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QString>("error");
    QTest::newRow("no hello first")
        << trendfeed::raise() << "the feed did not begin with its hello";
    QTest::newRow("hello twice") << trendfeed::hello({}) + trendfeed::hello({})
                                 << "the feed said hello twice";
    QTest::newRow("out of step") << trendfeed::hello({}) + QByteArray(8, '\xff')
                                 << "the feed holds a frame of 4294967295 bytes";
}

void TestTrendWindow::feedThatCannotBeRead() {
    QFETCH(QByteArray, feed);
    QFETCH(QString, error);
    TrendMirror mirror;
    QVERIFY(!mirror.feed(feed));
    QCOMPARE(mirror.error(), error);
    QVERIFY(!mirror.feed(trendfeed::raise()));

    // The process says so and ends with status 2, its window gone with it.
    QProcess process;
    process.start(TrendProcess::programBeside(qEnvironmentVariable("ZAV_BUILD_DIR")));
    QVERIFY(process.waitForStarted());
    // The end right behind it changes nothing.
    process.write(feed);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(process.readAllStandardError().contains(error.toUtf8()),
             qPrintable(process.errorString()));
}

void TestTrendWindow::liveSamplesInTheDisplayUnit() {
    Recording recording;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The program has run for more than the hour shown: the ring holds all of it.
    recording.recorder.take(snapshot(now - HourMs - 10000, 300));
    for (int i = 10; i > 0; --i)
        recording.recorder.take(snapshot(now - i * 4500, 300)); // 69.68 °C
    frmTrend window(recording.state, recording.sources());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    click(window, "cmdRange1h");
    QVERIFY(!window.reading());
    QVERIFY(window.live());
    TrendPlot& plot = *window.plot();
    QCPGraph* channel1 = graphNamed(plot, QStringLiteral("Channel 1"));
    QVERIFY(channel1);
    QCOMPARE(qRound(lastValue(channel1) * 100), 6968);
    QVERIFY(itemTexts(plot).contains(QStringLiteral("Warning 90 °C")));
    QVERIFY(itemTexts(plot).contains(QStringLiteral("Alarm 110 °C")));
    QVERIFY(graphNamed(plot, QStringLiteral("Channel 3")));

    // A new sample shows at the next tick, with its relay period.
    Snapshot hot = snapshot(now + 200, 375); // 90.10 °C
    hot.warningRelay = true;
    recording.recorder.take(hot);
    window.tick();
    channel1 = graphNamed(plot, QStringLiteral("Channel 1"));
    QCOMPARE(qRound(lastValue(channel1) * 100), 9010);
    QCOMPARE(window.frame().last()->msecs, now + 200);
    QVERIFY(legendNames(plot).contains(QStringLiteral("Warning relay on")));
    const QString latest = window.findChild<QLabel*>("lblTrendReadout")->text();
    QVERIFY2(latest.startsWith(QStringLiteral("Latest: ")) &&
                 latest.endsWith(QStringLiteral("Channel 1: 90.1 °C   Channel 2: 90.1 °C   "
                                                "Channel 3: -12.0 °C")),
             qPrintable(latest));

    // The unit chosen in the options dialog, at once.
    recording.state.UnitCode = 1;
    window.tick();
    channel1 = graphNamed(plot, QStringLiteral("Channel 1"));
    QCOMPARE(qRound(lastValue(channel1) * 100), 19417);
    QCOMPARE(plot.yAxis->label(), QStringLiteral("°F"));
    QVERIFY(itemTexts(plot).contains(QStringLiteral("Warning 194 °F")));

    // A lost link: the gap runs on to the present; the readout says so.
    recording.recorder.take(snapshot(now + 400, 0, Snapshot::Link::Lost));
    window.tick();
    QVERIFY(legendNames(plot).contains(QStringLiteral("No link")));
    QVERIFY(window.readoutAt(now + 400).endsWith(QStringLiteral("no link")));
    QVERIFY(window.readoutAt(now + 200).contains(QStringLiteral("Channel 1: 194.2 °F")));

    // PTC: on/off steps instead of degrees, no thresholds; a fault marked all the same.
    Snapshot ptc = snapshot(now + 5000, 800);
    ptc.sensorOption = 3;
    ptc.deviceValue = {800, 300, 800};
    ptc.sensorStatus = {1, 3, 1};
    recording.state.SensorOption = 3;
    recording.recorder.take(ptc);
    window.tick();
    channel1 = graphNamed(plot, QStringLiteral("Channel 1"));
    QCOMPARE(channel1->lineStyle(), QCPGraph::lsStepLeft);
    QVERIFY(!itemTexts(plot).join(u' ').contains(QStringLiteral("Warning")));
    QVERIFY(window.readoutAt(now + 5000).contains(QStringLiteral("Channel 2: OFF (sensor fault)")));
    QVERIFY(legendNames(plot).contains(QStringLiteral("Sensor fault")));
}

void TestTrendWindow::rangesAreRemembered() {
    Recording recording;
    QPointer<frmTrend> window = new frmTrend(recording.state, recording.sources());
    window->show();
    click(*window, "cmdRange8h");
    QCOMPARE(window->plot()->viewToMs() - window->plot()->viewFromMs(), 8 * HourMs);
    window->resize(700, 450);
    window->close(); // and gone
    QTRY_VERIFY(window.isNull());
    QCOMPARE(settings::TrendSettings::read(), (settings::TrendSettings{QSize(700, 450), 8}));

    window = new frmTrend(recording.state, recording.sources());
    QCOMPARE(window->size(), QSize(700, 450));
    QVERIFY(window->findChild<QAbstractButton*>("cmdRange8h")->isChecked());
    // Older than the ring: from the files, on a worker.
    click(*window, "cmdRange30d");
    QVERIFY(window->reading());
    QSignalSpy shown(window.data(), &frmTrend::frameShown);
    QVERIFY(shown.wait(10000));
    QVERIFY(!window->reading());
    QCOMPARE(settings::TrendSettings::read().rangeHours, 720);
    delete window;
}

void TestTrendWindow::monthOfFilesWithoutBlocking() {
    if (!haveGenerated_)
        QFAIL("zav-history-gen did not write its month of day files");
    ModuleState state;
    state.ModuleIndex = 1;
    state.DevWarnThreshold = 338; // 80 °C, as the generator's module has them
    state.DevAlarmThreshold = 375;
    TrendSources sources;
    sources.folder = generated_.path();
    frmTrend window(state, sources);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The first day's read of the opening and its first drawing are done.
    QTRY_VERIFY(!window.reading());
    QTest::qWait(300);

    for (const char* range : {"cmdRange30d", "cmdRange7d"}) {
        bool wasReading = false;
        const Stall stall = longestStall(
            [&] {
                click(window, range);
                wasReading = window.reading();
            },
            [&] { return !window.reading(); }, 60000);
        QVERIFY(wasReading);
        QVERIFY2(stall.wallMs >= 0, "the read did not end");
        const QString figures = QStringLiteral("%1: the window worked %2 ms at a stretch, slept "
                                               "%3 ms, stood still for %4 ms")
                                    .arg(QLatin1String(range))
                                    .arg(stall.workMs)
                                    .arg(stall.asleepMs)
                                    .arg(stall.wallMs);
        QVERIFY2(stall.workMs < 50, qPrintable(figures));
        QVERIFY2(stall.asleepMs < 1000, qPrintable(figures));
        const TrendFrame& frame = window.frame();
        const auto& columns = frame.columns();
        const auto filled = std::count_if(columns.begin(), columns.end(), [](const TrendColumn& c) {
            return !c.celsius[2].empty();
        });
        // Nearly every column up to now has a value; the generator's peaks, faults and
        // lost links all show.
        QVERIFY2(filled > window.plot()->plotWidth() * 8 / 10, qPrintable(QString::number(filled)));
        QVERIFY(!columnRuns(columns, [](const TrendColumn& c) { return c.alarmRelay; }).empty());
        QVERIFY(!columnRuns(columns, [](const TrendColumn& c) { return c.gap; }).empty());
        QVERIFY(!columnRuns(columns, [](const TrendColumn& c) {
                     return c.sensorFault[0] || c.sensorFault[1];
                 }).empty());
        const QStringList legend = legendNames(*window.plot());
        for (const char* name : {"Channel 1", "Channel 3", "Warning relay on", "Alarm relay on",
                                 "No link", "Sensor fault"})
            QVERIFY2(legend.contains(QLatin1String(name)), name);
    }
}

void TestTrendWindow::imageAndExport() {
    Recording recording;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 20; i > 0; --i)
        recording.recorder.take(snapshot(now - i * 4500, qint16(300 + i)));
    frmTrend window(recording.state, recording.sources());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    click(window, "cmdRange1h");
    QVERIFY(!legendNames(*window.plot()).contains(QStringLiteral("No link")));

    const QString image = recording.folder.filePath(QStringLiteral("trend.png"));
    QVERIFY(window.saveImage(image));
    QFile png(image);
    QVERIFY(png.open(QIODevice::ReadOnly));
    QCOMPARE(png.read(8), QByteArray("\x89PNG\r\n\x1a\n"));

    const QString csv = recording.folder.filePath(QStringLiteral("range.csv"));
    QSignalSpy finished(&window, &frmTrend::exportFinished);
    window.exportRange(csv);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().at(0).toLongLong(), qint64(20));
    QCOMPARE(finished.first().at(1).toString(), QString());
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readLine(), QByteArray(history::HeaderLine) + '\n');
    QCOMPARE(file.readAll().count('\n'), 20);

    // Ten minutes without a sample: nobody is measuring, the gap runs to the present.
    window.setClock([now] { return now + 10 * 60 * 1000; });
    QTRY_VERIFY(legendNames(*window.plot()).contains(QStringLiteral("No link")));
}

// An open PT100 reading 2710 °C among values near 70 °C: marked, but the values keep
// their range; the thresholds far above are left out. Ctrl and the wheel zoom the
// values, which then stay until Fit.
void TestTrendWindow::faultySpikeLeavesTheValuesReadable() {
    Recording recording;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 40; i > 0; --i) {
        Snapshot s = snapshot(now - i * 4500, qint16(300 + i % 5));
        s.deviceValue = {qint16(300 + i % 5), 302, 301}; // 69.7 to 70.8 °C
        if (i == 20) {
            s.deviceValue[0] = 9998; // 2710 °C
            s.sensorStatus[0] = 3;
        }
        recording.recorder.take(s);
    }
    frmTrend window(recording.state, recording.sources());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    click(window, "cmdRange1h");
    awaitFrame(window);
    TrendPlot& plot = *window.plot();
    QVERIFY2(legendNames(plot).contains(QStringLiteral("Sensor fault")),
             qPrintable(legendNames(plot).join(u',')));
    // The sound values, not 2710 °C, and not the thresholds at 90 and 110 °C.
    const QCPRange automatic = plot.yAxis->range();
    QVERIFY2(automatic.lower > 60 && automatic.upper < 80 && automatic.contains(69.7) &&
                 automatic.contains(70.8),
             qPrintable(QStringLiteral("%1 .. %2").arg(automatic.lower).arg(automatic.upper)));

    plot.replot(); // laid out, for the wheel to find the plotting area
    const QPointF centre = plot.axisRect()->rect().center();
    QWheelEvent wheel(centre, plot.mapToGlobal(centre), {}, QPoint(0, 240), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot, &wheel);
    QVERIFY(plot.valuesChosen());
    const QCPRange zoomed = plot.yAxis->range();
    QVERIFY(zoomed.size() < automatic.size() * 0.9);
    window.tick();
    Snapshot next = snapshot(now, 301);
    next.deviceValue = {301, 302, 301};
    recording.recorder.take(next);
    window.tick();
    QCOMPARE(plot.yAxis->range(), zoomed);
    click(window, "cmdFitValues");
    QVERIFY(!plot.valuesChosen());
    QCOMPARE(plot.yAxis->range(), automatic);
    // A zoom of the values ends with a change of unit.
    QApplication::sendEvent(&plot, &wheel);
    QVERIFY(plot.valuesChosen());
    recording.state.UnitCode = 1;
    window.tick();
    QVERIFY(!plot.valuesChosen());
    QVERIFY(plot.yAxis->range().contains(158.0) && plot.yAxis->range().upper < 170);
}

// Arrows on the plot a tenth of the view, Page Up a whole view back; a day from the
// date picker is local midnight to midnight.
void TestTrendWindow::keysMoveTheView() {
    Recording recording;
    frmTrend window(recording.state, recording.sources());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    click(window, "cmdRange8h");
    TrendPlot& plot = *window.plot();
    const qint64 from = plot.viewFromMs();
    const qint64 to = plot.viewToMs();
    plot.setFocus();
    QTRY_VERIFY(plot.hasFocus());
    QTest::keyClick(&plot, Qt::Key_Left);
    QCOMPARE(plot.viewFromMs(), from - 48 * 60 * 1000);
    QVERIFY(!window.live());
    QTest::keyClick(&plot, Qt::Key_Right);
    QCOMPARE(plot.viewFromMs(), from);
    QTest::keyClick(&plot, Qt::Key_PageUp);
    QCOMPARE(plot.viewToMs(), from);
    QCOMPARE(plot.viewFromMs(), from - (to - from));
    QTest::keyClick(&plot, Qt::Key_PageDown);
    QCOMPARE(plot.viewFromMs(), from);

    QVERIFY(window.findChild<QAbstractButton*>("cmdGoToDate"));
    const QDate day(2026, 12, 1);
    window.showDay(day);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    QCOMPARE(plot.viewFromMs(), day.startOfDay(zone).toMSecsSinceEpoch());
    QCOMPARE(plot.viewToMs(), day.addDays(1).startOfDay(zone).toMSecsSinceEpoch());
    QVERIFY(!window.findChild<QAbstractButton*>("cmdRange8h")->isChecked());
}

// At the window's narrowest the legend wraps and stays whole; the threshold labels
// lie right of the plotting area, never over a line.
void TestTrendWindow::legendAndLabelsBesideTheData_data() {
    QTest::addColumn<bool>("wholeDay");
    QTest::newRow("the last hour") << false;
    // A day holds a night: its band adds the legend's widest entry.
    QTest::newRow("a whole day") << true;
}

void TestTrendWindow::legendAndLabelsBesideTheData() {
    QFETCH(bool, wholeDay);
    Recording recording;
    const QDate yesterday = QDate::currentDate().addDays(-1);
    const qint64 end = wholeDay ? QDateTime(yesterday, QTime(23, 30)).toMSecsSinceEpoch()
                                : QDateTime::currentMSecsSinceEpoch();
    for (int i = 40; i > 0; --i) {
        Snapshot s =
            snapshot(end - i * 4500, 370, i < 10 ? Snapshot::Link::Lost : Snapshot::Link::Ok);
        s.warningRelay = i % 3 == 0;
        s.alarmRelay = i % 4 == 0;
        s.sensorStatus[1] = i == 20 ? 3 : 1;
        recording.recorder.take(s);
    }
    frmTrend window(recording.state, recording.sources());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    if (wholeDay)
        window.showDay(yesterday);
    else
        click(window, "cmdRange1h");
    awaitFrame(window);
    window.resize(window.minimumSizeHint());
    QApplication::processEvents();
    TrendPlot& plot = *window.plot();
    plot.replot();
    QVERIFY(legendNames(plot).size() >= 6);
    if (wholeDay)
        QVERIFY(legendNames(plot).contains(QStringLiteral("Night 22-6 h")));
    for (int i = 0; i < plot.legend->elementCount(); ++i)
        if (QCPLayoutElement* entry = plot.legend->elementAt(i))
            QVERIFY2(
                plot.rect().contains(entry->outerRect()) &&
                    entry->outerRect().width() >= entry->minimumOuterSizeHint().width(),
                qPrintable(QStringLiteral("entry %1 at a width of %2").arg(i).arg(plot.width())));
    int labels = 0;
    for (int i = 0; i < plot.itemCount(); ++i) {
        auto* text = qobject_cast<QCPItemText*>(plot.item(i));
        if (!text || !text->text().startsWith(QStringLiteral("Warning ")))
            continue;
        ++labels;
        QVERIFY(text->position->pixelPosition().x() >= plot.axisRect()->rect().right());
        QVERIFY(text->position->pixelPosition().x() +
                    QFontMetrics(text->font()).horizontalAdvance(text->text()) <=
                plot.width());
    }
    QCOMPARE(labels, 1);
}

// "Open history folder" and the History page's "Open" say so where no program opens a
// folder, naming the folder.
void TestTrendWindow::folderWithoutAnOpener() {
    Recording recording;
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyPath.path()));
    QStringList messages;
    const auto previous = setMsgBoxHandler([&](const MsgBoxCall& call) { messages << call.text; });
    frmTrend window(recording.state, recording.sources());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    click(window, "cmdOpenHistoryFolder");
    HistoryPreferencesPage page(recording.folder.path(), [](int) { return 0; });
    click(page, "cmdOpenHistoryFolder");
    setMsgBoxHandler(previous);
    qputenv("PATH", path);
    QCOMPARE(messages.size(), 2);
    for (const QString& text : messages)
        QVERIFY2(text.startsWith(QStringLiteral("No program to open folders")) &&
                     text.contains(QDir::toNativeSeparators(recording.folder.path())),
                 qPrintable(text));
}

QTEST_MAIN(TestTrendWindow)
#include "test_trendwindow.moc"
