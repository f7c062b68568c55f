/*
 * Fills a trend frame with samples from the ring in memory or from the day files. ringCovers()
 * tells whether the ring reaches back far enough for a start time, feedFromRing() adds only what
 * the frame lacks and so can be repeated, and readInto() queries the files.
 */
#include "app/TrendSource.h"

namespace trend {
namespace {
// First index of the ring whose sample is at or after ms (the ring is in time order).
qsizetype lowerBound(const HistoryRing& ring, qint64 ms) {
    // Halves [low, high) until it is empty: for times 10, 20, 30 and ms 20 it returns 1, and
    // size() when all are earlier.
    qsizetype low = 0;
    qsizetype high = ring.size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (ring.at(mid).msecs < ms)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}
} // namespace

bool ringCovers(const HistoryRing& ring, qint64 fromMs) {
    return ring.size() > 0 && ring.at(0).msecs <= fromMs + TrendDecimator::DefaultMaxSilenceMs;
}

qsizetype feedFromRing(const HistoryRing& ring, TrendFrame& frame) {
    qsizetype first = 0;
    if (frame.last()) {
        // The 1 ms keeps the last sample from being added twice.
        first = lowerBound(ring, frame.last()->msecs + 1);
    } else {
        // An empty frame also gets the one sample before its grid, where the ring has it.
        first = lowerBound(ring, frame.grid().firstMs);
        if (first > 0)
            --first;
    }
    for (qsizetype i = first; i < ring.size(); ++i)
        frame.add(ring.at(i));
    return ring.size() - first;
}

HistoryQuery queryFor(const TrendSources& sources, qint64 fromMs, qint64 toMs) {
    HistoryQuery query;
    query.folder = sources.folder;
    query.moduleIndex = sources.moduleIndex;
    query.fromMs = fromMs;
    query.toMs = toMs;
    query.zone = sources.zone;
    return query;
}

void readInto(TrendFrame& frame, const TrendSources& sources, qint64 toMs,
              const std::atomic_bool& cancel) {
    const HistoryQuery query =
        queryFor(sources, frame.grid().firstMs - TrendDecimator::DefaultMaxSilenceMs, toMs);
    history::readHistory(
        query, [&frame](const HistorySample& sample) { frame.add(sample); }, cancel);
}

} // namespace trend
