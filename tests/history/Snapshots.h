/*
 * Builds the snapshots that the history tests write and read back. okSnapshot() fills in a
 * complete reading; linkSnapshot() changes just the link of one, so the channel values stay in
 * place.
 */
#pragma once

#include "core/Snapshot.h"

#include <QDateTime>
#include <QTimeZone>

// Snapshots for the history tests, at wall-clock times in Berlin, a zone with a
// daylight-saving change.
inline const QTimeZone& berlin() {
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}

inline QDateTime berlinTime(const char* isoLocal) {
    QDateTime time = QDateTime::fromString(QString::fromLatin1(isoLocal), Qt::ISODateWithMs);
    // Sets the zone and keeps the clock reading: 14:00 stays 14:00, in December at +01:00.
    time.setTimeZone(berlin());
    return time;
}

inline Snapshot okSnapshot(const QDateTime& time, qint16 ch1 = 300, qint16 ch2 = 118,
                           qint16 ch3 = -100) {
    Snapshot s;
    s.time = time;
    s.moduleIndex = 1;
    s.moduleIP = QStringLiteral("127.0.0.1");
    s.alias = QStringLiteral("ZAV 1");
    s.sensorOption = 0;
    s.deviceValue = {ch1, ch2, ch3};
    s.sensorStatus = {1, 1, 1};
    return s;
}

inline Snapshot linkSnapshot(const QDateTime& time, Snapshot::Link link) {
    Snapshot s = okSnapshot(time);
    s.link = link;
    return s;
}
