/*
 * Fills a trend frame from samples and turns its columns into readout text. Each sample added goes
 * to the decimator, and the time since the previous sample is marked with that earlier sample's
 * PTC states, which is why samples must come in time order. Readouts choose the channels by sensor
 * option, take the nearest column with a value and convert from Celsius to the display unit only
 * when the text is made.
 */
#include "trend/TrendFrame.h"

#include "core/Channels.h"
#include "core/DeviceUnits.h"
#include "measure/Umrechnung.h"

#include <QStringList>
#include <algorithm>

namespace {

QString number(double value) {
    return QString::number(value, 'f', 1);
}

QString withUnit(const QString& value, quint8 unitCode) {
    const QString suffix = QString::fromUtf16(unitSuffixFor(unitCode));
    return suffix.isEmpty() ? value : value + u' ' + suffix;
}

QString ptcText(const TrendColumn::Range& state) {
    // Levels are 0 for off and 1 for on, so 0.5 parts them: a minimum of 0 with a maximum of 1
    // means both were seen. The caller passes a range that is not empty.
    if (state.min < 0.5 && state.max > 0.5)
        return QStringLiteral("ON/OFF");
    return state.max > 0.5 ? QStringLiteral("ON") : QStringLiteral("OFF");
}
} // namespace

// A negative column count would become a huge size_t without the clamp.
TrendFrame::TrendFrame(TrendGrid grid)
    : decimator_(grid), ptc_(std::size_t(std::max(grid.columns, 0))) {}

// Widens the on/off range of every column that [fromMs, toMs) touches, for each PTC channel of the
// sample. Cutting the time to the grid first keeps the indexes within ptc_; a grid without columns
// or width returns before the division.
void TrendFrame::markPtc(qint64 fromMs, qint64 toMs, const HistorySample& sample) {
    const TrendGrid& g = grid();
    fromMs = std::max(fromMs, g.firstMs);
    toMs = std::min(toMs, endMs());
    if (fromMs >= toMs)
        return;
    const int first = int((fromMs - g.firstMs) / g.widthMs);
    // toMs is exclusive: with 2000 ms columns from 0, the time 1000 to 4000 covers columns 0 and
    // 1, as 3999 / 2000 is 1. Without the -1 it would spill into column 2.
    const int last = int((toMs - 1 - g.firstMs) / g.widthMs);
    for (int ch = 0; ch < 3; ++ch) {
        if (sensors::channelKind(sample.sensorOption, ch) != sensors::ChannelKind::Ptc)
            continue;
        const qint16 code = sample.deviceValue[std::size_t(ch)];
        if (code != sensors::PtcOn && code != sensors::PtcOff)
            continue; // neither state: nothing to draw
        const double level = code == sensors::PtcOn ? 1.0 : 0.0;
        for (int c = first; c <= last; ++c) {
            TrendColumn::Range& state = ptc_[std::size_t(c)].state[std::size_t(ch)];
            state.min = std::min(state.min, level);
            state.max = std::max(state.max, level);
        }
    }
}

void TrendFrame::add(const HistorySample& sample) {
    decimator_.add(sample);
    const bool ok = sample.link == Snapshot::Link::Ok;
    if (last_ && sample.msecs < last_->msecs)
        return; // out of order: the decimator counts it, the states keep their order
    // A state holds until the next sample, as the decimator's relays do, unless the
    // two lie a gap apart.
    if (last_ && last_->link == Snapshot::Link::Ok &&
        sample.msecs - last_->msecs <= TrendDecimator::DefaultMaxSilenceMs)
        markPtc(last_->msecs, sample.msecs, *last_);
    // How long this state holds is known only when the next sample comes, so for now it marks one
    // millisecond, enough to show in its own column.
    if (ok) {
        markPtc(sample.msecs, sample.msecs + 1, sample);
        sensorOption_ = sample.sensorOption;
    }
    // A sample without a link is kept as well: it ends the hold, since the next call then finds no
    // state to carry on.
    last_ = sample;
}

TrendGrid trendGridFor(qint64 fromMs, qint64 toMs, int pixels, int aheadColumns) {
    pixels = std::max(pixels, 1);
    // The width is rounded up to a millisecond but then down to whole seconds, so there can be
    // more columns than pixels: one hour over 1000 pixels gives 3600 ms, hence 3000 ms columns and
    // about 1200 of them.
    const qint64 span = std::max<qint64>(toMs - fromMs, 1000);
    // Whole seconds, so grids of neighbouring views share their column edges.
    const qint64 width = std::max<qint64>((span + pixels - 1) / pixels / 1000, 1) * 1000;
    TrendGrid grid = TrendGrid::from(fromMs, width, 0);
    // Counted from the grid's own first edge rather than fromMs, and rounded up so that the last
    // column reaches toMs: 10000 ms in 3000 ms columns need 4.
    const qint64 needed = (toMs - grid.firstMs + width - 1) / width;
    grid.columns = int(needed) + std::max(aheadColumns, 0);
    return grid;
}

double celsiusToUnit(double celsius, quint8 unitCode) {
    // Codes 0, 1 and 2 are Celsius, Fahrenheit and Kelvin: 100 °C gives 100, 212 and 373.15.
    switch (unitCode) {
    case 0:
        return celsius;
    case 1:
        return celsius * 1.8 + 32.0;
    case 2:
        return celsius + 273.15;
    default:
        return devunits::fromCelsius(celsius);
    }
}

namespace {
// The nearest column within reach of `column` (itself first) where `has` holds.
template <typename Has>
std::optional<int> nearestColumn(int column, int count, int reach, Has&& has) {
    // The search goes outward and tries left before right, so the earlier column wins a tie.
    // Places outside the grid are skipped rather than ending the search, so a column just past the
    // edge can still find a value.
    for (int d = 0; d <= reach; ++d) {
        for (const int c : {column - d, column + d}) {
            if (c >= 0 && c < count && has(std::size_t(c)))
                return c;
        }
    }
    return std::nullopt;
}

QString channelValue(const TrendFrame& frame, int column, int ch, quint8 unitCode, int reach) {
    const auto channel = std::size_t(ch);
    const int count = int(frame.columns().size());
    if (sensors::channelKind(frame.sensorOption(), ch) == sensors::ChannelKind::Ptc) {
        const auto& ptc = frame.ptc();
        const auto c = nearestColumn(column, count, reach,
                                     [&](std::size_t i) { return !ptc[i].state[channel].empty(); });
        return c ? ptcText(ptc[std::size_t(*c)].state[channel]) : QStringLiteral("---");
    }
    const auto& columns = frame.columns();
    const auto c = nearestColumn(
        column, count, reach, [&](std::size_t i) { return !columns[i].celsius[channel].empty(); });
    if (!c)
        return QStringLiteral("---");
    const auto& range = columns[std::size_t(*c)].celsius[channel];
    const QString low = number(celsiusToUnit(range.min, unitCode));
    const QString high = number(celsiusToUnit(range.max, unitCode));
    // The rounded texts are compared, not the doubles: 70.31 to 70.34 reads as 70.3 and not as
    // 70.3 .. 70.3.
    return withUnit(low == high ? low : low + QStringLiteral(" .. ") + high, unitCode);
}
} // namespace

QString trendReadout(const TrendFrame& frame, int column, quint8 unitCode, int reach) {
    const auto& columns = frame.columns();
    const bool inGrid = column >= 0 && column < int(columns.size());
    QStringList parts;
    for (int ch = 0; ch < 3; ++ch) {
        if (sensors::channelKind(frame.sensorOption(), ch) == sensors::ChannelKind::Unused)
            continue;
        QString value = channelValue(frame, column, ch, unitCode, reach);
        // The fault, like the relays and the gap below, is read at the exact column, even where
        // the value came from a neighbour.
        if (inGrid && columns[std::size_t(column)].sensorFault[std::size_t(ch)])
            value += QStringLiteral(" (sensor fault)");
        parts << QStringLiteral("Channel %1: %2").arg(ch + 1).arg(value);
    }
    if (!inGrid)
        return parts.join(QStringLiteral("   "));
    const TrendColumn& at = columns[std::size_t(column)];
    if (at.warningRelay)
        parts << QStringLiteral("Warning relay ON");
    if (at.alarmRelay)
        parts << QStringLiteral("Alarm relay ON");
    if (at.gap)
        parts << (at.paused ? QStringLiteral("link paused") : QStringLiteral("no link"));
    return parts.join(QStringLiteral("   "));
}

QString sampleReadout(const HistorySample& sample, quint8 unitCode) {
    if (sample.link == Snapshot::Link::Paused)
        return QStringLiteral("link paused");
    // Paused has to be tested before this, or it would read as no link too.
    if (sample.link != Snapshot::Link::Ok)
        return QStringLiteral("no link");
    QStringList parts;
    for (int ch = 0; ch < 3; ++ch) {
        const auto kind = sensors::channelKind(sample.sensorOption, ch);
        const qint16 value = sample.deviceValue[std::size_t(ch)];
        QString text;
        if (kind == sensors::ChannelKind::Unused)
            continue;
        // PTC codes are states and are compared, not converted; other channels go from device
        // units through Celsius to the display unit.
        if (kind == sensors::ChannelKind::Ptc)
            text = value == sensors::PtcOn    ? QStringLiteral("ON")
                   : value == sensors::PtcOff ? QStringLiteral("OFF")
                                              : QStringLiteral("---");
        else
            text = withUnit(number(celsiusToUnit(devunits::toCelsius(value), unitCode)), unitCode);
        if (sensors::isSensorFault(sample.sensorStatus[std::size_t(ch)]))
            text += QStringLiteral(" (sensor fault)");
        parts << QStringLiteral("Channel %1: %2").arg(ch + 1).arg(text);
    }
    return parts.join(QStringLiteral("   "));
}
