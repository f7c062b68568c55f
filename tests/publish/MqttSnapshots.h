#pragma once

#include "core/Snapshot.h"

#include <QTimeZone>

// A completed cycle of module 2: PT100 values 300, 118, -100 (69.68, 20.13, -39.23 °C),
// the sensor of channel 2 reporting wire breakage, the warning relay on.
inline Snapshot cycleSnapshot(quint8 option = 0) {
    Snapshot s;
    s.time = QDateTime(QDate(2024, 7, 1), QTime(14, 30, 5), QTimeZone("Europe/Berlin"));
    s.moduleIndex = 2;
    s.alias = QStringLiteral("Kessel");
    s.sensorOption = option;
    s.deviceValue = {300, 118, -100};
    s.sensorStatus = {1, 2, 1};
    s.warningRelay = true;
    s.devWarnThreshold = 400;
    s.devAlarmThreshold = 500;
    s.cycles = 12;
    return s;
}
