#pragma once

#include "history/HistoryReader.h"
#include "history/HistoryRing.h"
#include "trend/TrendFrame.h"

#include <QString>
#include <QTimeZone>
#include <atomic>

// Where the trend window's samples come from: the recorder's ring for what it holds
// (the last day, since the program started), the day files for the rest.
struct TrendSources {
    const HistoryRing* ring = nullptr; // none: files only
    QString folder;
    quint8 moduleIndex = 1;
    QTimeZone zone = QTimeZone::systemTimeZone();
};

namespace trend {

// Whether the ring alone holds everything from fromMs on: its oldest sample is no
// later than fromMs, give or take the silence that still counts as measuring.
bool ringCovers(const HistoryRing& ring, qint64 fromMs);

// Feeds the ring's samples after the frame's newest one, or, for a frame that has
// none yet, from the last sample before the grid on, which tells what holds at its
// start. Returns how many it fed.
qsizetype feedFromRing(const HistoryRing& ring, TrendFrame& frame);

// Samples of the files for the frame's grid (and the minute before it, for the state at
// its start), read up to toMs into the frame; meant for a worker thread. The frame is
// made by the caller: what a worker allocates stays in its thread's malloc arena once
// freed, and the frame is by far the largest of it.
void readInto(TrendFrame& frame, const TrendSources& sources, qint64 toMs,
              const std::atomic_bool& cancel);

// The day files' query for [fromMs, toMs).
HistoryQuery queryFor(const TrendSources& sources, qint64 fromMs, qint64 toMs);

} // namespace trend
