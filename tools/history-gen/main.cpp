// zav-history-gen FOLDER DAYS CYCLE_SECONDS MODULE_INDEX [--compress]
//
// Writes the day files the program would have written over the last DAYS days up to
// now, one cycle every CYCLE_SECONDS (a little jitter, as ticks are), through the
// program's own store: three PT100 channels drifting around a daily curve, each day
// a few load peaks on channel 3 that switch the warning relay (80 °C) and the alarm
// relay (90 °C), a sensor fault, a lost link with minutes of silence, and every other
// day a dialog pausing the link. The same arguments always give the same values.
// With --compress the days before today are then compressed as the service keeps them.
#include "history/DayFileGzip.h"
#include "history/HistoryFiles.h"
#include "history/HistoryStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

enum class Kind { LoadPeak, WireBreakage, ShortCircuit, Lost, Paused };

// Half open: main counts an episode as running from fromMs up to, but not including, toMs.
struct Episode {
    qint64 fromMs;
    qint64 toMs;
    Kind kind;
};

// Lays out the episodes day by day at random starts: six on even days, counted from 0, and five on
// odd ones. They come out unsorted and may overlap or run into the next day, so main sorts them
// before use. The draws follow a fixed order; adding or moving one shifts the values drawn after
// it, in main as well, because both share one generator.
std::vector<Episode> episodes(qint64 startMs, int days, QRandomGenerator& random) {
    constexpr qint64 Day = 86400 * 1000LL;
    constexpr qint64 Minute = 60 * 1000LL;
    std::vector<Episode> list;
    const auto within = [&](qint64 dayStart) { return dayStart + qint64(random.bounded(Day)); };
    for (int d = 0; d < days; ++d) {
        const qint64 dayStart = startMs + d * Day;
        for (int peak = 0; peak < 3; ++peak) {
            const qint64 from = within(dayStart);
            // 20 to 44 minutes. main passes over an episode an hour after its start, so none may
            // be made longer than that.
            list.push_back({from, from + (20 + random.bounded(25)) * Minute, Kind::LoadPeak});
        }
        const qint64 fault = within(dayStart);
        list.push_back({fault, fault + (2 + random.bounded(10)) * Minute,
                        d % 2 ? Kind::ShortCircuit : Kind::WireBreakage});
        const qint64 lost = within(dayStart);
        list.push_back({lost, lost + (1 + random.bounded(15)) * Minute, Kind::Lost});
        if (d % 2 == 0) {
            const qint64 paused = within(dayStart);
            list.push_back({paused, paused + (30 + random.bounded(150)) * 1000LL, Kind::Paused});
        }
    }
    return list;
}

// Degrees to the raw units the snapshot holds, rounded to the nearest: 80 gives 92 * 3.673 =
// 337.9, so 338, and 90 gives 374.6, so 375.
qint16 toDevice(double celsius) {
    return qint16(std::lround((celsius + 12.0) * 3.673));
}

int usage() {
    std::fprintf(stderr,
                 "usage: zav-history-gen FOLDER DAYS CYCLE_SECONDS MODULE_INDEX [--compress]\n"
                 "  DAYS 1..3650, CYCLE_SECONDS 0.5..3600, MODULE_INDEX 0..255\n");
    return 2;
}

// The days before today as the service keeps them; how many could not be.
int compressFinishedDays(const QString& folder, quint8 moduleIndex) {
    const QDate today = QDate::currentDate();
    const std::atomic_bool never{false};
    int failures = 0;
    for (const history::DayFile& file : history::listDayFiles(folder, moduleIndex)) {
        QString error;
        if (!file.compressed && file.day < today &&
            !history::compressDayFile(file.path, error, never)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file.path), qPrintable(error));
            ++failures;
        }
    }
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool compress = args.size() == 5 && args[4] == u"--compress";
    if (compress)
        args.removeLast();
    if (args.size() != 4)
        return usage();
    bool daysOk = false, cycleOk = false, indexOk = false;
    const int days = args[1].toInt(&daysOk);
    const double cycleSeconds = args[2].toDouble(&cycleOk);
    const int moduleIndex = args[3].toInt(&indexOk);
    if (!daysOk || !cycleOk || !indexOk || days < 1 || days > 3650 || !(cycleSeconds >= 0.5) ||
        cycleSeconds > 3600 || moduleIndex < 0 || moduleIndex > 255)
        return usage();

    int failures = 0;
    HistoryStore store(args[0], quint8(moduleIndex), QTimeZone::systemTimeZone(),
                       [&failures](const QString& message) {
                           ++failures;
                           std::fprintf(stderr, "%s\n", qPrintable(message));
                       });
    QRandomGenerator random(quint32(20261220 + moduleIndex));
    const qint64 endMs = QDateTime::currentMSecsSinceEpoch();
    const qint64 startMs = endMs - days * 86400 * 1000LL;
    std::vector<Episode> events = episodes(startMs, days, random);
    std::sort(events.begin(), events.end(),
              [](const Episode& a, const Episode& b) { return a.fromMs < b.fromMs; });

    Snapshot s;
    s.moduleIndex = quint8(moduleIndex);
    s.moduleIP = QStringLiteral("127.0.0.%1").arg(moduleIndex);
    s.alias = QStringLiteral("ZAV %1").arg(moduleIndex);
    s.devWarnThreshold = toDevice(80);
    s.devAlarmThreshold = toDevice(90);
    const double base[3] = {20.0, 45.0, 65.0};
    double drift[3] = {0, 0, 0};
    const qint64 cycleMs = qint64(cycleSeconds * 1000);
    qint64 lines = 0;
    std::size_t firstActive = 0;
    qint64 silentUntil = 0;
    for (qint64 t = startMs; t < endMs;
         t += cycleMs + qint64(random.bounded(cycleMs / 10 + 1)) - cycleMs / 20) {
        // Episodes last an hour at most and are sorted by their start.
        while (firstActive < events.size() && events[firstActive].fromMs < t - 3600 * 1000LL)
            ++firstActive;
        s.time = QDateTime::fromMSecsSinceEpoch(t);
        if (t < silentUntil)
            continue;
        double peak = 0;
        std::array<quint8, 3> status{1, 1, 1};
        bool linkEvent = false;
        for (std::size_t i = firstActive; i < events.size() && events[i].fromMs <= t; ++i) {
            const Episode& e = events[i];
            if (t >= e.toMs)
                continue;
            switch (e.kind) {
            case Kind::LoadPeak: // up, held, down: a triangle of 32 degrees at its top
                peak = std::max(peak, 32.0 * (1.0 - std::abs(2.0 * double(t - e.fromMs) /
                                                                 double(e.toMs - e.fromMs) -
                                                             1.0)));
                break;
            case Kind::WireBreakage:
                status[1] = 2;
                break;
            case Kind::ShortCircuit:
                status[0] = 3;
                break;
            case Kind::Lost:
            case Kind::Paused:
                s.link = e.kind == Kind::Lost ? Snapshot::Link::Lost : Snapshot::Link::Paused;
                silentUntil = e.toMs;
                linkEvent = true;
                break;
            }
        }
        if (!linkEvent) {
            s.link = Snapshot::Link::Ok;
            const double hourOfDay = double((t / 1000) % 86400) / 3600.0;
            const double daily = 5.0 * std::sin((hourOfDay - 9.0) / 24.0 * 2.0 * std::numbers::pi);
            for (int ch = 0; ch < 3; ++ch) {
                drift[ch] =
                    std::clamp(drift[ch] + (random.generateDouble() - 0.5) * 0.04, -8.0, 8.0);
                const double noise = (random.generateDouble() - 0.5) * 0.2;
                s.deviceValue[ch] =
                    toDevice(base[ch] + daily + drift[ch] + noise + (ch == 2 ? peak : 0.0));
            }
            s.sensorStatus = status;
            s.warningRelay = s.deviceValue[2] >= s.devWarnThreshold;
            s.alarmRelay = s.deviceValue[2] >= s.devAlarmThreshold;
        }
        if (store.append(s))
            ++lines;
    }
    std::printf("%lld lines in %s over %d days\n", static_cast<long long>(lines),
                qPrintable(args[0]), days);
    if (compress)
        failures += compressFinishedDays(args[0], quint8(moduleIndex));
    return failures == 0 ? 0 : 1;
}
