#pragma once

#include "alarms/AlarmClock.h"
#include "alarms/AlarmEngine.h"

#include <QStringList>

// A clock that moves only when told: the wall time starts at 14:00:00.
class FakeClock final : public AlarmClock {
public:
    qint64 elapsedMs() const override { return ms_; }
    QDateTime now() const override { return start_.addMSecs(ms_); }
    void advance(qint64 ms) { ms_ += ms; }

private:
    QDateTime start_{QDate(2024, 5, 6), QTime(14, 0, 0)};
    qint64 ms_ = 0;
};

// A completed cycle: PT100 on three channels, all sensors ok, relays off, warning
// threshold 400, alarm threshold 500 (device units).
inline Snapshot okCycle() {
    Snapshot s;
    s.link = Snapshot::Link::Ok;
    s.sensorOption = 0;
    s.deviceValue = {300, 300, 300};
    s.sensorStatus = {1, 1, 1};
    s.devWarnThreshold = 400;
    s.devAlarmThreshold = 500;
    return s;
}

inline Snapshot linkEvent(Snapshot::Link link) {
    Snapshot s;
    s.link = link;
    return s;
}

// An engine on a fake clock that collects the event-log lines it is given.
struct AlarmRig {
    explicit AlarmRig(const AlarmSettings& settings = {})
        : engine(settings, clock, [this](const AlarmTransition& t) { lines << t.logLine; }) {}

    void cycle(const Snapshot& s, qint64 afterMs = 4000) {
        clock.advance(afterMs);
        engine.take(s);
    }
    void waitAndTick(qint64 ms) {
        clock.advance(ms);
        engine.tick();
    }
    // Every balloon the queue lets out, ticking each 500 ms for `ms`.
    QStringList drainBalloons(qint64 ms) {
        QStringList shown;
        for (qint64 t = 0; t < ms; t += 500) {
            waitAndTick(500);
            if (const auto b = engine.balloons().next(clock.elapsedMs()))
                shown << *b;
        }
        return shown;
    }

    // Every balloon the queue lets out, with a cycle each `everyMs` for `ms`.
    QStringList cycleBalloons(const Snapshot& s, qint64 ms, qint64 everyMs = 1000) {
        QStringList shown;
        for (qint64 t = 0; t < ms; t += everyMs) {
            cycle(s, everyMs);
            if (const auto b = engine.balloons().next(clock.elapsedMs()))
                shown << *b;
        }
        return shown;
    }

    FakeClock clock;
    QStringList lines;
    AlarmEngine engine;
};
