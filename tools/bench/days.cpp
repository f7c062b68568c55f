// zav-bench-days: days of a fleet's samples through the monitors as the service runs
// them (history with the folder's retention, no ring, alarms), on a clock of its own
// that steps a cycle at a time, so ten days take minutes. Prints the heap in use
// (mallinfo2) per module at the end of the days asked for, after the folder's worker
// has caught up.
//   --modules N (100)  --days D (10)  --folder DIR (required, emptied first)
//   --keep-days K (2)  --compress 0|1 (1)  --period-ms P (4500)  --report "0 1 5 10"
#include "Args.h"
#include "alarms/AlarmClock.h"
#include "core/ModuleState.h"
#include "history/FolderRetention.h"
#include "link/LinkSnapshot.h"
#include "monitor/ModuleMonitor.h"

#include <QDir>
#include <QTimeZone>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace {

// Wall time that moves only when told, in the zone of the run.
class SteppedClock final : public AlarmClock {
public:
    explicit SteppedClock(qint64 startUtcMs) : startUtcMs_(startUtcMs) {}
    void advance(qint64 ms) { elapsedMs_ += ms; }
    qint64 elapsedMs() const override { return elapsedMs_; }
    QDateTime now() const override { return nowUtc().toTimeZone(zone_); }
    QDateTime nowUtc() const override {
        return QDateTime::fromMSecsSinceEpoch(startUtcMs_ + elapsedMs_, QTimeZone::utc());
    }

private:
    const qint64 startUtcMs_;
    qint64 elapsedMs_ = 0;
    const QTimeZone zone_ = QTimeZone::systemTimeZone();
};

struct Module {
    ModuleState state;
    LinkCounts counts;
    std::unique_ptr<ModuleMonitor> monitor;
    QString ip;
    QString alias;
};

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

} // namespace

int main(int argc, char** argv) {
    const Args args(argc, argv);
    const int modules = int(args.number("--modules", 100));
    const int days = int(args.number("--days", 10));
    const int keepDays = int(args.number("--keep-days", 2));
    const bool compress = args.number("--compress", 1) != 0;
    const qint64 periodMs = args.number("--period-ms", 4500);
    const QString folder = QString::fromStdString(args.text("--folder"));
    std::set<int> report;
    std::istringstream reportDays(args.text("--report", "0 1 5 10"));
    for (int day = 0; reportDays >> day;)
        report.insert(day);
    if (folder.isEmpty() || modules < 1 || days < 0 || periodMs < 500) {
        std::fprintf(stderr, "usage: zav-bench-days --folder DIR [--modules N] [--days D] "
                             "[--keep-days K] [--compress 0|1] [--period-ms P] [--report "
                             "\"0 1 5 10\"]\n");
        return 2;
    }
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);

    // The first cycle an hour after a local midnight, so that each day reported is whole.
    const QDate first = QDate::currentDate().addDays(-days - 1);
    SteppedClock clock(
        QDateTime(first, QTime(1, 0), QTimeZone::systemTimeZone()).toMSecsSinceEpoch());
    const std::size_t empty = heapInUse();
    auto retention = std::make_unique<history::FolderRetention>(folder, compress);
    std::vector<std::unique_ptr<Module>> fleet;
    int failures = 0;
    for (int i = 0; i < modules; ++i) {
        auto module = std::make_unique<Module>();
        module->ip = QStringLiteral("127.3.%1.%2").arg((i + 1) / 256).arg((i + 1) % 256);
        module->alias = QStringLiteral("Module %1").arg(i);
        module->state.ModuleIndex = 1;
        module->state.ModuleIP = module->ip;
        module->state.ModuleAlias = module->alias;
        module->monitor = std::make_unique<ModuleMonitor>(module->state, module->counts);
        HistoryRecorder::Setup setup;
        setup.folder = folder;
        setup.keepDays = keepDays;
        setup.namePrefix = QStringLiteral("m%1_").arg(i, 4, 10, QChar(u'0'));
        setup.retention = retention.get();
        setup.ringLimit = 0;
        ModuleMonitor::Hooks hooks;
        hooks.historyFailed = [&failures](const QString& message) {
            if (failures++ < 5)
                std::fprintf(stderr, "%s\n", qPrintable(message));
        };
        module->monitor->start(clock, setup, std::move(hooks), [] { return AlarmSettings{}; });
        module->monitor->alarms().keepTransitions(0); // as the service has it
        fleet.push_back(std::move(module));
    }

    const qint64 cyclesPerDay = 86400000 / periodMs;
    constexpr qint64 TickMs = 500;
    std::printf("%d modules, %lld cycles a day each, %d days\n", modules,
                static_cast<long long>(cyclesPerDay), days);
    std::printf("%6s %14s %16s %16s\n", "day", "heap (KiB)", "per module (KiB)",
                "since day 0 (KiB)");
    qint64 cycle = 0;
    const auto oneCycle = [&] {
        for (qint64 t = 0; t < periodMs; t += TickMs) {
            clock.advance(TickMs);
            for (auto& module : fleet)
                module->monitor->tick();
        }
        const QDateTime now = clock.now();
        for (int i = 0; i < modules; ++i) {
            Module& module = *fleet[std::size_t(i)];
            ++module.counts.cycles;
            Snapshot snapshot;
            snapshot.time = now;
            snapshot.moduleIP = module.ip;
            snapshot.alias = module.alias;
            snapshot.sensorStatus = {1, 1, 1};
            snapshot.deviceValue = {qint16(200 + (cycle + i) % 50), qint16(210), qint16(220)};
            // Now and then the relays switch, and the alarms come and go.
            snapshot.warningRelay = (cycle + i) % 400 < 20;
            snapshot.alarmRelay = (cycle + i) % 1600 < 10;
            snapshot.devWarnThreshold = 240;
            snapshot.devAlarmThreshold = 260;
            snapshot.cycles = module.counts.cycles;
            module.monitor->feed().cycleCompleted(snapshot);
            while (module.monitor->nextBalloon()) {
            }
        }
        ++cycle;
    };
    // Day 0: every module has its first line written.
    oneCycle();
    double perModule0 = 0;
    for (int day = 0; day <= days; ++day) {
        if (day > 0)
            for (qint64 c = 0; c < cyclesPerDay; ++c)
                oneCycle();
        if (!report.contains(day) && day != days)
            continue;
        retention->waitUntilIdle(600000);
        const double perModule = double(heapInUse() - empty) / modules / 1024;
        if (day == 0)
            perModule0 = perModule;
        std::printf("%6d %14.1f %16.2f %16.3f\n", day, double(heapInUse()) / 1024, perModule,
                    perModule - perModule0);
        std::fflush(stdout);
    }
    if (failures > 0)
        std::fprintf(stderr, "%d lines not written\n", failures);
    return failures > 0 ? 1 : 0;
}
