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
};

class SystemAlarmClock final : public AlarmClock {
public:
    SystemAlarmClock() { timer_.start(); }
    qint64 elapsedMs() const override { return timer_.elapsed(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }

private:
    QElapsedTimer timer_;
};
