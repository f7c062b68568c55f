#pragma once

#include "history/HistorySample.h"
#include "history/TrendDecimator.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <vector>

// What the trend window draws, on one fixed grid of pixel columns: the decimator's
// columns (PT100 minimum and maximum, relays, gaps, faults) and beside them the PTC
// channels' states on the same grid, which the decimator leaves out. Plain data, so a
// worker can fill it and hand it over whole.
class TrendFrame {
public:
    // Per column and PTC channel in use: off 0, on 1; both when it switched within.
    struct PtcColumn {
        std::array<TrendColumn::Range, 3> state;
    };

    explicit TrendFrame(TrendGrid grid = {});

    // Samples in time order, as for the decimator.
    void add(const HistorySample& sample);

    const TrendGrid& grid() const { return decimator_.grid(); }
    const std::vector<TrendColumn>& columns() const { return decimator_.columns(); }
    const std::vector<PtcColumn>& ptc() const { return ptc_; }
    // The newest sample taken, so later ones can follow without repeats.
    const std::optional<HistorySample>& last() const { return last_; }
    // The sensor option of the newest sample with a link: what the channels carry now.
    quint8 sensorOption() const { return sensorOption_; }

    qint64 endMs() const { return grid().firstMs + grid().widthMs * grid().columns; }
    qint64 columnStartMs(int column) const { return grid().firstMs + grid().widthMs * column; }

private:
    void markPtc(qint64 fromMs, qint64 toMs, const HistorySample& sample);

    TrendDecimator decimator_;
    std::vector<PtcColumn> ptc_;
    std::optional<HistorySample> last_;
    quint8 sensorOption_ = 0;
};

// The grid for a view of [fromMs, toMs) over `pixels` columns, whole seconds wide at
// least. `aheadColumns` more are added past toMs, so a live view takes new samples
// for a while before it needs a grid of its own.
TrendGrid trendGridFor(qint64 fromMs, qint64 toMs, int pixels, int aheadColumns = 0);

// A Celsius value in the display unit, unrounded; an unknown unit gives device units,
// as the main window shows values unconverted then.
double celsiusToUnit(double celsius, quint8 unitCode);

// Runs of columns with a flag set, as [first, last] column pairs.
struct ColumnRun {
    int first = 0;
    int last = 0;
};
template <typename Flag>
std::vector<ColumnRun> columnRuns(const std::vector<TrendColumn>& columns, Flag&& flag) {
    std::vector<ColumnRun> runs;
    for (int c = 0; c < int(columns.size()); ++c) {
        if (!flag(columns[std::size_t(c)]))
            continue;
        if (!runs.empty() && runs.back().last == c - 1)
            runs.back().last = c;
        else
            runs.push_back({c, c});
    }
    return runs;
}

// The readout at a column: "Channel 1: 70.3 °C", "69.8 .. 71.0 °C" where the column
// holds both, PTC "ON"/"OFF"/"ON/OFF", "---" for no value; channels not in use under
// the frame's sensor option are left out. Then a relay that was on ("Warning relay ON")
// and a gap as "no link" or, where a dialog paused the link, "link paused". Looks up to `reach`
// columns to either side for one with a value, as columns may be narrower than a cycle.
QString trendReadout(const TrendFrame& frame, int column, quint8 unitCode, int reach = 3);

// The same for one sample, as it was measured: "no link" for a lost row, "link paused"
// for a paused one.
QString sampleReadout(const HistorySample& sample, quint8 unitCode);
