/*
 * Fills a trend frame from memory or from day files; after a file read, feedFromRing adds what the
 * ring has gained since.
 */
#include "trend/TrendSource.h"

namespace trend {
bool ringCovers(const HistoryRing& ring, qint64 fromMs) {
    // The size test comes first, as an empty ring has no oldest sample; it covers nothing.
    return ring.size() > 0 && ring.at(0).msecs <= fromMs + TrendDecimator::DefaultMaxSilenceMs;
}

qsizetype feedFromRing(const HistoryRing& ring, TrendFrame& frame) {
    qsizetype first = 0;
    if (frame.last()) {
        // One millisecond on, so repeated calls never feed the newest sample twice.
        first = ring.firstFrom(frame.last()->msecs + 1);
    } else {
        first = ring.firstFrom(frame.grid().firstMs);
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
    // The frame is filled in place, so no other thread may touch it until this returns.
    history::readHistory(
        query, [&frame](const HistorySample& sample) { frame.add(sample); }, cancel);
}

} // namespace trend
