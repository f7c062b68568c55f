#pragma once

#include <QTimeZone>
#include <QtGlobal>
#include <optional>
#include <vector>

class TrendFrame;

// The trend's scales, apart from any drawing: the automatic value range, the time
// ticks on the local clock, and the view moved by a key.
namespace trendscale {

struct Span {
    double low = 0;
    double high = 0;
    bool operator==(const Span&) const = default;
};

// The values drawn between fromMs and toMs, in the display unit, over the PT100
// channels in use. A column marked with a sensor fault counts for nothing: one open
// sensor reading 2710 °C would flatten every other line.
std::optional<Span> dataSpan(const TrendFrame& frame, qint64 fromMs, qint64 toMs, quint8 unitCode);

// The axis range for the data with a margin; a threshold widens it only when it lies
// within one data span (and at least MinSpan) of the data, so a far one never
// squeezes the lines. Nothing to show: 0 to 100.
inline constexpr double MinSpan = 5.0;
Span autoRange(std::optional<Span> data, const std::vector<double>& thresholds);

// Tick times between fromMs and toMs on the zone's wall clock, about `count` of them:
// whole hours stay whole hours also where the zone is half an hour off UTC, and day
// ticks fall on local midnight across a change of daylight saving time.
std::vector<qint64> localTicks(qint64 fromMs, qint64 toMs, const QTimeZone& zone, int count);

// The view [fromMs, toMs) moved by `fraction` of its span (negative: earlier).
std::pair<qint64, qint64> panned(qint64 fromMs, qint64 toMs, double fraction);

} // namespace trendscale
