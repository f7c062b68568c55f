#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QtGlobal>

// Time as the engine sees it: a steady count for every duration (a wall clock set back
// must not postpone an alarm) and the wall time for the texts and the list.
class AlarmClock {
public:
    virtual ~AlarmClock() = default;
    virtual qint64 elapsedMs() const = 0;
    virtual QDateTime now() const = 0;
    // The same moment in UTC: what only needs the instant (a day file's date in its
    // own zone) is spared the look-up of the local time.
    virtual QDateTime nowUtc() const { return now().toUTC(); }
};

class SystemAlarmClock final : public AlarmClock {
public:
    SystemAlarmClock() { timer_.start(); }
    qint64 elapsedMs() const override { return timer_.elapsed(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }

private:
    QElapsedTimer timer_;
};

// Read once when its owner's tick begins and held until the tick ends: a fleet ticking
// a thousand modules in a row asks the system once, not a thousand times, and every
// module of the tick sees the same moment. Between ticks (replies arriving) it reads
// the source.
class TickClock final : public AlarmClock {
public:
    explicit TickClock(const AlarmClock& source) : source_(source) {}

    void hold() {
        heldMs_ = source_.elapsedMs();
        heldLocal_ = source_.now();
        heldUtc_ = heldLocal_.toUTC();
        held_ = true;
    }
    void release() { held_ = false; }

    qint64 elapsedMs() const override { return held_ ? heldMs_ : source_.elapsedMs(); }
    QDateTime now() const override { return held_ ? heldLocal_ : source_.now(); }
    QDateTime nowUtc() const override { return held_ ? heldUtc_ : source_.nowUtc(); }

private:
    const AlarmClock& source_;
    bool held_ = false;
    qint64 heldMs_ = 0;
    QDateTime heldUtc_;
    QDateTime heldLocal_;
};
