// zav-bench-trend-probe FOLDER: what the trend window costs on a month of day files
// (as zav-history-gen writes them for module 1), printed one "NAME value" a line:
//   RSS_BEFORE_KIB, RSS_OPEN_KIB, RSS_CLOSED_KIB, RSS_AGAIN_KIB  the program's resident
//                            memory before the trend is opened, with its window's
//                            process on 30 days, after that window is closed, and after
//                            a second open and close;
//   TREND_PROCESS_KIB        the window's own process, resident with 30 days loaded;
//   GAP_WALL_MS, GAP_CPU_MS  the longest time between two runs of a 10 ms timer while
//                            the window loads 30 days, on the clock and in this thread's
//                            own CPU time (a busy machine can hold a thread back without
//                            it working): the window here in the probe, as its own
//                            process runs it;
//   TREND24_REDRAW_MS        the 24 h range's replot, median of several;
//   MAIN_REDRAW_MS           the main window's repaint, median of several, for scale.
// Every resident figure of the program is taken after a few event-loop turns and
// malloc_trim, so pages glibc keeps for later are not counted as the program's.
#include "app/TrendProcess.h"
#include "app/frmMain.h"
#include "core/HistorySettings.h"
#include "core/ModuleState.h"
#include "core/MsgBox.h"
#include "history/Retention.h"
#include "trend/TrendPlot.h"
#include "trend/frmTrend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <vector>

namespace {

qint64 threadCpuUs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

long rssKib(const QString& process = QStringLiteral("self")) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void turns(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// User and system CPU time of a process, in clock ticks.
long cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command's name, which may hold blanks, in parentheses.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}

long settledRss() {
    turns(500);
    malloc_trim(0);
    return rssKib();
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

bool click(const QWidget& window, const char* name) {
    auto* button = window.findChild<QAbstractButton*>(QLatin1String(name));
    if (button)
        button->click();
    return button != nullptr;
}

double medianMs(const std::function<void()>& draw) {
    draw(); // the first fills caches
    std::vector<qint64> ns;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer clock;
        clock.start();
        draw();
        ns.push_back(clock.nsecsElapsed());
    }
    std::sort(ns.begin(), ns.end());
    return double(ns[ns.size() / 2]) / 1e6;
}

struct Gap {
    double wallMs = -1;
    double cpuMs = -1;
};

// Opens the trend, loads 30 days and measures the longest gap of a 10 ms timer while
// it does; the 24 h redraw too when asked. Closes the window and waits until it is gone.
bool openLoadClose(const ModuleState& state, const TrendSources& sources, Gap* gap,
                   double* redraw24) {
    QPointer<frmTrend> window = new frmTrend(state, sources);
    window->show();
    if (!waitFor([&] { return !window->reading(); }, 60000))
        return false;
    turns(300);

    QElapsedTimer clock;
    clock.start();
    qint64 lastWall = 0;
    qint64 lastCpu = threadCpuUs();
    Gap longest{0, 0};
    const auto beat = [&] {
        const qint64 wall = clock.nsecsElapsed() / 1000;
        const qint64 cpu = threadCpuUs();
        longest.wallMs = std::max(longest.wallMs, double(wall - lastWall) / 1000);
        longest.cpuMs = std::max(longest.cpuMs, double(cpu - lastCpu) / 1000);
        lastWall = wall;
        lastCpu = cpu;
    };
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, beat);
    timer.start(10);
    bool wasReading = false;
    QTimer::singleShot(0, [&] {
        beat();
        click(*window, "cmdRange30d");
        wasReading = window->reading();
    });
    turns(20);
    if (!waitFor([&] { return !window->reading(); }, 60000) || !wasReading)
        return false;
    turns(100); // the drawing after the read
    beat();
    timer.stop();
    if (gap)
        *gap = longest;
    if (redraw24) {
        click(*window, "cmdRange24h");
        if (!waitFor([&] { return !window->reading(); }, 60000))
            return false;
        turns(300);
        *redraw24 = medianMs([&] { window->plot()->replot(QCustomPlot::rpImmediateRefresh); });
    }
    window->close();
    return waitFor([&] { return window.isNull(); }, 10000);
}

// Until the process has used at most a tick of CPU time in each of two half seconds in
// a row: the read and drawing done.
bool waitQuiet(qint64 pid) {
    int quiet = 0;
    long last = cpuTicks(pid);
    QElapsedTimer clock;
    clock.start();
    while (quiet < 2 && last >= 0 && clock.elapsed() < 60000) {
        turns(500);
        const long now = cpuTicks(pid);
        quiet = now >= 0 && now - last <= 1 ? quiet + 1 : 0;
        last = now;
    }
    return quiet >= 2;
}

// The program's trend: its window's process on 30 days, until it has drawn them, then
// closed. The window's resident memory while open when asked.
bool openProcessClose(TrendProcess& trend, const QString& folder, long* windowKib, long* rssOpen) {
    const QString error = trend.open(folder, 1, nullptr, QTimeZone::systemTimeZone());
    if (!error.isEmpty()) {
        std::fprintf(stderr, "trend-probe: %s\n", qPrintable(error));
        return false;
    }
    const qint64 pid = trend.processId();
    if (!waitQuiet(pid))
        return false;
    if (windowKib)
        *windowKib = rssKib(QString::number(pid));
    if (rssOpen)
        *rssOpen = settledRss();
    trend.close();
    return waitFor([&] { return !trend.running(); }, 10000);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zav-bench-trend-probe FOLDER\n");
        return 2;
    }
    setMsgBoxHandler([](const MsgBoxCall&) {}); // a message box would wait for nobody

    // The main window, not loaded (no timer, no link), for its redraw and as the
    // program's state before the trend is opened.
    frmMain main(QCoreApplication::applicationDirPath(), {QStringLiteral("zav")});
    main.setProcessEnd([] {});
    main.show();
    turns(500);
    const double mainRedraw = medianMs([&] { main.repaint(); });

    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The program's recorder prunes its day files at start (the day files are listed by
    // pattern, paging in the pattern library): the program has that behind it before any
    // trend is opened.
    history::pruneDayFiles(folder, 1, QDate::currentDate(), settings::HistorySettings::DefaultDays);
    // The window opens on the range it last showed.
    settings::TrendSettings{settings::TrendSettings::DefaultSize, 30 * 24}.write();

    TrendProcess& trend = *main.trendProcess();
    const long before = settledRss();
    long windowKib = -1;
    long open = -1;
    if (!openProcessClose(trend, folder, &windowKib, &open)) {
        std::fprintf(stderr, "trend-probe: the trend window did not load 30 days\n");
        return 1;
    }
    const long closed = settledRss();
    if (!openProcessClose(trend, folder, nullptr, nullptr)) {
        std::fprintf(stderr, "trend-probe: the second opening did not load\n");
        return 1;
    }
    const long again = settledRss();

    // The window itself, here, for what its thread does while 30 days load.
    ModuleState state;
    state.ModuleIndex = 1;
    state.DevWarnThreshold = 338; // 80 °C and 90 °C, as the generator's module has them
    state.DevAlarmThreshold = 375;
    TrendSources sources;
    sources.folder = folder;
    settings::TrendSettings{settings::TrendSettings::DefaultSize, 24}.write();
    Gap gap;
    double redraw24 = -1;
    if (!openLoadClose(state, sources, &gap, &redraw24)) {
        std::fprintf(stderr, "trend-probe: the trend window here did not load 30 days\n");
        return 1;
    }

    std::printf("GAP_WALL_MS %.2f\nGAP_CPU_MS %.2f\nTREND24_REDRAW_MS %.3f\nMAIN_REDRAW_MS %.3f\n"
                "RSS_BEFORE_KIB %ld\nRSS_OPEN_KIB %ld\nRSS_CLOSED_KIB %ld\nRSS_AGAIN_KIB %ld\n"
                "TREND_PROCESS_KIB %ld\n",
                gap.wallMs, gap.cpuMs, redraw24, mainRedraw, before, open, closed, again,
                windowKib);
    return 0;
}
