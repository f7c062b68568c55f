/*
 * Works out the value range and the time ticks of a trend view, without keeping state between
 * calls. dataSpan() gathers the extremes of the visible columns, and autoRange() turns them into
 * axis limits with room for nearby thresholds. localTicks() picks a step and lays ticks on the
 * local calendar, while panned() moves a view sideways.
 */
#include "trend/TrendScale.h"

#include "core/Channels.h"
#include "trend/TrendFrame.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cmath>

namespace trendscale {
namespace {
constexpr qint64 MinuteMs = 60'000;
constexpr qint64 HourMs = 60 * MinuteMs;
constexpr qint64 DayMs = 24 * HourMs;
} // namespace

std::optional<Span> dataSpan(const TrendFrame& frame, qint64 fromMs, qint64 toMs, quint8 unitCode) {
    std::optional<Span> span;
    const auto& columns = frame.columns();
    for (int c = 0; c < int(columns.size()); ++c) {
        const qint64 start = frame.columnStartMs(c);
        // The view is half-open: a column ending exactly at fromMs or starting at toMs is outside.
        if (start + frame.grid().widthMs <= fromMs || start >= toMs)
            continue;
        const TrendColumn& column = columns[std::size_t(c)];
        for (std::size_t ch = 0; ch < 3; ++ch) {
            // Columns with a sensor fault are left out, so a faulty reading cannot stretch the
            // axis.
            if (sensors::channelKind(frame.sensorOption(), int(ch)) !=
                    sensors::ChannelKind::Pt100 ||
                column.celsius[ch].empty() || column.sensorFault[ch])
                continue;
            const double low = celsiusToUnit(column.celsius[ch].min, unitCode);
            const double high = celsiusToUnit(column.celsius[ch].max, unitCode);
            span =
                span ? Span{std::min(span->low, low), std::max(span->high, high)} : Span{low, high};
        }
    }
    return span;
}

Span autoRange(std::optional<Span> data, const std::vector<double>& thresholds) {
    if (!data)
        return {0, 100};
    Span range = *data;
    // Reach is measured from the data alone, so one threshold taken in does not bring a farther
    // one into reach. With data from 20 to 80 and MinSpan no more than 60, a threshold of 140 is
    // included and 141 is not.
    const double reach = std::max(data->high - data->low, MinSpan);
    for (const double t : thresholds)
        if (t >= data->low - reach && t <= data->high + reach)
            range = {std::min(range.low, t), std::max(range.high, t)};
    // At least 1 on either side, so a flat line still gets a range with height.
    const double margin = std::max((range.high - range.low) * 0.08, 1.0);
    return {range.low - margin, range.high + margin};
}

std::vector<qint64> localTicks(qint64 fromMs, qint64 toMs, const QTimeZone& zone, int count) {
    std::vector<qint64> ticks;
    if (toMs <= fromMs || count < 1)
        return ticks;
    // Must stay ascending for the binary search below.
    static constexpr std::array Steps{MinuteMs,      2 * MinuteMs,  5 * MinuteMs, 10 * MinuteMs,
                                      15 * MinuteMs, 30 * MinuteMs, HourMs,       2 * HourMs,
                                      3 * HourMs,    6 * HourMs,    12 * HourMs,  DayMs,
                                      2 * DayMs,     7 * DayMs,     14 * DayMs};
    // The first step no shorter than this is taken: 24 hours with a count of 8 gives 3 hours.
    // Beyond 14 days the longest step stays, and the ticks grow more numerous.
    const qint64 wanted = (toMs - fromMs) / count;
    const auto found = std::lower_bound(Steps.begin(), Steps.end(), wanted);
    const qint64 step = found == Steps.end() ? Steps.back() : *found;

    const QDateTime first = QDateTime::fromMSecsSinceEpoch(fromMs, zone);
    if (step < DayMs) {
        // Counted on the wall clock from the local midnight, so an offset of 5:30
        // still gives 18:00, 20:00; each tick is made from its wall time, so one that
        // a change of daylight saving time skips lands on the next valid moment.
        const QDate startDay = first.date();
        const qint64 sinceMidnight = qint64(first.time().msecsSinceStartOfDay());
        // Rounded down to a whole step: 20:30 with 3-hour steps starts at 18:00, which the check
        // against fromMs then drops.
        qint64 wall = sinceMidnight / step * step;
        for (int guard = 0; guard < 10'000; ++guard, wall += step) {
            // The wall count runs on past midnight: 27 hours is 03:00 on the next day.
            const QDate day = startDay.addDays(wall / DayMs);
            const QTime time = QTime::fromMSecsSinceStartOfDay(int(wall % DayMs));
            const qint64 ms = QDateTime(day, time, zone).toMSecsSinceEpoch();
            if (ms >= toMs)
                break;
            // Where clocks skip from 02:00 to 03:00, both hourly ticks fall on the same moment;
            // only the first is kept.
            if (ms >= fromMs && (ticks.empty() || ms > ticks.back()))
                ticks.push_back(ms);
        }
        return ticks;
    }
    const qint64 days = step / DayMs;
    QDate day = first.date();
    // Weekly ticks on Mondays; others on days counted from the epoch, so a pan keeps them.
    if (days == 7 || days == 14)
        day = day.addDays(1 - day.dayOfWeek());
    else
        day = day.addDays(-(day.toJulianDay() % days));
    for (int guard = 0; guard < 10'000; ++guard, day = day.addDays(days)) {
        // The day's first valid moment, even where a clock change skips midnight.
        const qint64 ms = day.startOfDay(zone).toMSecsSinceEpoch();
        if (ms >= toMs)
            break;
        if (ms >= fromMs)
            ticks.push_back(ms);
    }
    return ticks;
}

std::pair<qint64, qint64> panned(qint64 fromMs, qint64 toMs, double fraction) {
    // One rounded shift for both ends keeps the view's width exact; a negative fraction moves it
    // to earlier times.
    const qint64 shift = qint64(std::llround(double(toMs - fromMs) * fraction));
    return {fromMs + shift, toMs + shift};
}

} // namespace trendscale
