#pragma once

#include "core/Snapshot.h"

#include <QtGlobal>
#include <array>

// One row of the history as the ring keeps it and the reader gives it back: a few
// bytes, no texts, so a day of samples stays small. Module address and alias live in
// the files only.
struct HistorySample {
    qint64 msecs = 0; // since the epoch
    std::array<qint16, 3> deviceValue{};
    std::array<quint8, 3> sensorStatus{};
    quint8 sensorOption = 0;
    Snapshot::Link link = Snapshot::Link::Ok;
    bool warningRelay = false;
    bool alarmRelay = false;

    bool operator==(const HistorySample&) const = default;
};
static_assert(sizeof(HistorySample) <= 24, "the ring holds a day of these");

// The sample of a snapshot; rows without a link carry no values, as in the files.
HistorySample sampleOf(const Snapshot& snapshot);
