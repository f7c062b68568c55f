#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <array>

// What the module reported at one moment: one per completed standard cycle (the "REL1"
// reply that ends it) and one per link event. The history, the alarms and the publishers
// read only this, never the windows or the module state.
struct Snapshot {
    enum class Link : quint8 {
        Ok,     // a completed cycle: every value below is the module's own
        Lost,   // socket error, no reply, the module closing on its own: values are stale
        Paused, // a dialog took the link out of use: values are stale
    };

    QDateTime time; // local time with its UTC offset
    Link link = Link::Ok;
    quint8 moduleIndex = 1;
    QString moduleIP;
    QString alias;
    quint8 sensorOption = 0;              // what it puts on each channel: core/Channels.h
    std::array<qint16, 3> deviceValue{};  // device units, or the PTC codes 800/300
    std::array<quint8, 3> sensorStatus{}; // 1 ok, 2 wire breakage, 3 short circuit
    bool warningRelay = false;            // on, whatever the relay's own digit sense
    bool alarmRelay = false;
    qint16 devWarnThreshold = 0;
    qint16 devAlarmThreshold = 0;

    // Counts since the program started, for the publishers.
    quint64 cycles = 0;
    quint64 socketErrors = 0;
    quint64 stalls = 0;
    quint64 reconnects = 0;
};

// Anything that takes snapshots as they come.
class SnapshotSink {
public:
    virtual ~SnapshotSink() = default;
    virtual void take(const Snapshot& snapshot) = 0;
};
