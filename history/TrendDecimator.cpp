/*
 * Reduces a stream of samples to a fixed number of time columns holding temperature extremes,
 * relay and fault flags, and gaps. add() compares each sample with the one before: the time
 * between them takes the earlier one's state, or counts as a gap. The sample then marks its own
 * column. Samples should come in time order, and the last one reaches no further than its own
 * column until another follows.
 */
#include "history/TrendDecimator.h"

#include "core/Channels.h"
#include "core/DeviceUnits.h"

#include <algorithm>

namespace {
// C++ division rounds toward zero, which would put times just before 0 into column 0: -1 / 1000
// gives 0, this gives -1.
qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
} // namespace

TrendGrid TrendGrid::from(qint64 fromMs, qint64 widthMs, int columns) {
    TrendGrid grid;
    grid.widthMs = std::max<qint64>(widthMs, 1);
    // Edges are multiples of the width, so they stay put as the range scrolls: from 2500 with
    // width 1000 starts at 2000.
    grid.firstMs = floorDiv(fromMs, grid.widthMs) * grid.widthMs;
    grid.columns = std::max(columns, 0);
    return grid;
}

std::optional<int> TrendGrid::column(qint64 ms) const {
    const qint64 index = floorDiv(ms - firstMs, widthMs);
    if (ms < firstMs || index >= columns)
        return std::nullopt;
    return int(index);
}

TrendDecimator::TrendDecimator(TrendGrid grid, qint64 maxSilenceMs)
    : grid_(grid), maxSilenceMs_(maxSilenceMs), columns_(std::size_t(grid.columns)) {}

template <typename Mark> void TrendDecimator::markSpan(qint64 fromMs, qint64 toMs, Mark&& mark) {
    const qint64 end = grid_.firstMs + grid_.widthMs * grid_.columns;
    fromMs = std::max(fromMs, grid_.firstMs);
    toMs = std::min(toMs, end);
    if (fromMs >= toMs)
        return;
    const int first = int((fromMs - grid_.firstMs) / grid_.widthMs);
    // toMs is exclusive, hence the - 1: with firstMs 0 and width 1000, the span 1000 to 2000 marks
    // column 1 only.
    const int last = int((toMs - 1 - grid_.firstMs) / grid_.widthMs);
    for (int c = first; c <= last; ++c)
        mark(columns_[std::size_t(c)]);
}

void TrendDecimator::markState(TrendColumn& column, const HistorySample& sample) const {
    column.warningRelay = column.warningRelay || sample.warningRelay;
    column.alarmRelay = column.alarmRelay || sample.alarmRelay;
    for (int ch = 0; ch < 3; ++ch)
        if (sensors::channelKind(sample.sensorOption, ch) != sensors::ChannelKind::Unused &&
            sensors::isSensorFault(sample.sensorStatus[ch]))
            column.sensorFault[ch] = true;
}

void TrendDecimator::add(const HistorySample& sample) {
    const bool ok = sample.link == Snapshot::Link::Ok;
    if (previous_ && sample.msecs > previous_->msecs) {
        const HistorySample& before = *previous_;
        // A row without a link starts a gap that lasts until the next sample; after a good row,
        // only a silence longer than maxSilenceMs_ makes one.
        const bool gap =
            before.link != Snapshot::Link::Ok || sample.msecs - before.msecs > maxSilenceMs_;
        const bool paused = before.link == Snapshot::Link::Paused;
        if (gap)
            markSpan(before.msecs, sample.msecs, [paused](TrendColumn& c) {
                c.gap = true;
                c.paused = c.paused || paused;
            });
        else
            markSpan(before.msecs, sample.msecs, [&](TrendColumn& c) { markState(c, before); });
    }
    if (const auto index = grid_.column(sample.msecs)) {
        TrendColumn& column = columns_[std::size_t(*index)];
        if (!ok) {
            column.gap = true;
            column.paused = column.paused || sample.link == Snapshot::Link::Paused;
        } else {
            markState(column, sample);
            for (int ch = 0; ch < 3; ++ch) {
                // Other channel kinds add no temperature, though markState() still notes their
                // sensor faults unless they are unused.
                if (sensors::channelKind(sample.sensorOption, ch) != sensors::ChannelKind::Pt100)
                    continue;
                const double c = devunits::toCelsius(sample.deviceValue[ch]);
                column.celsius[ch].min = std::min(column.celsius[ch].min, c);
                column.celsius[ch].max = std::max(column.celsius[ch].max, c);
            }
        }
    }
    // A late sample marks its own column but does not become the start of the next span; at equal
    // times the newer one takes over.
    if (!previous_ || sample.msecs >= previous_->msecs)
        previous_ = sample;
}
