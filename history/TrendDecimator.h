#pragma once

#include "history/HistorySample.h"

#include <QtGlobal>
#include <array>
#include <limits>
#include <optional>
#include <vector>

// What the trend window draws per pixel column, reduced from any number of samples.
//
// Columns lie on a fixed grid: column boundaries are whole multiples of the column
// width since the epoch, so panning at one zoom shifts whole columns and a column's
// minimum and maximum never change with the view. Every PT100 sample in use counts
// for the column it falls in, so no extreme is lost however many share a column.
//
// A relay or a fault holds from the sample that reports it to the next sample, so a
// column narrower than a cycle still shows it. A gap is the time from a lost or
// paused row, or from a sample followed by nothing for longer than maxSilenceMs (the
// program was not running), to the next sample; every column it touches is flagged.
// A gap column is drawn on its own: the trend line is never joined through it.
struct TrendColumn {
    struct Range {
        double min = std::numeric_limits<double>::infinity();
        double max = -std::numeric_limits<double>::infinity();
        bool empty() const { return min > max; }
    };
    std::array<Range, 3> celsius; // PT100 channels in use only
    bool warningRelay = false;    // on at some moment within the column
    bool alarmRelay = false;
    bool gap = false;
    bool paused = false;               // the gap is a dialog pausing the link, not the link lost
    std::array<bool, 3> sensorFault{}; // wire breakage or short circuit, channel in use
};

struct TrendGrid {
    qint64 firstMs = 0; // start of column 0, a multiple of widthMs
    qint64 widthMs = 1;
    int columns = 0;

    // The grid of `columns` columns of widthMs that starts with the column holding
    // fromMs.
    static TrendGrid from(qint64 fromMs, qint64 widthMs, int columns);
    // Column index of a time; nothing outside the grid.
    std::optional<int> column(qint64 ms) const;
};

class TrendDecimator {
public:
    // A cycle takes about 4.5 s and a reconnection about 3 s; a minute with no row
    // at all means nobody was measuring.
    static constexpr qint64 DefaultMaxSilenceMs = 60 * 1000LL;

    explicit TrendDecimator(TrendGrid grid, qint64 maxSilenceMs = DefaultMaxSilenceMs);

    // Samples in time order. One from before the grid still tells what holds at its
    // start; one out of order counts for its own column only.
    void add(const HistorySample& sample);

    const TrendGrid& grid() const { return grid_; }
    const std::vector<TrendColumn>& columns() const { return columns_; }

private:
    // Columns touched by [fromMs, toMs), clipped to the grid.
    template <typename Mark> void markSpan(qint64 fromMs, qint64 toMs, Mark&& mark);
    void markState(TrendColumn& column, const HistorySample& sample) const;

    TrendGrid grid_;
    qint64 maxSilenceMs_;
    std::vector<TrendColumn> columns_;
    std::optional<HistorySample> previous_;
};
