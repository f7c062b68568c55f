#pragma once

#include "core/Snapshot.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <array>
#include <cmath>

// Snapshots for the publisher tests: a completed cycle of module 1, and the link
// events that follow it.
inline QDateTime cycleTime(int secondsLater = 0) {
    return QDateTime::fromString(QStringLiteral("2024-03-01T12:00:00+01:00"), Qt::ISODate)
        .addSecs(secondsLater);
}

inline Snapshot cycle(quint8 sensorOption, std::array<qint16, 3> values,
                      std::array<quint8, 3> status = {1, 1, 1}, bool warning = false,
                      bool alarm = false) {
    Snapshot s;
    s.time = cycleTime();
    s.moduleIndex = 1;
    s.moduleIP = QStringLiteral("127.0.0.1");
    s.alias = QStringLiteral("Kessel 1");
    s.sensorOption = sensorOption;
    s.deviceValue = values;
    s.sensorStatus = status;
    s.warningRelay = warning;
    s.alarmRelay = alarm;
    s.devWarnThreshold = 400;
    s.devAlarmThreshold = 500;
    s.cycles = 7;
    return s;
}

inline Snapshot linkEvent(Snapshot::Link link, int secondsLater = 10) {
    Snapshot s = cycle(0, {300, 118, -100});
    s.link = link;
    s.time = cycleTime(secondsLater);
    return s;
}

// Device units to degrees Celsius, restated here so a changed formula is caught.
inline double celsius(qint16 deviceValue) {
    return deviceValue / 3.673 - 12.0;
}

// As the metrics carry it: two decimals.
inline double celsius2(qint16 deviceValue) {
    return std::round(celsius(deviceValue) * 100.0) / 100.0;
}

using Snapshots = QList<Snapshot>;
Q_DECLARE_METATYPE(Snapshot)
