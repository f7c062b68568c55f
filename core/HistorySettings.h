#pragma once

#include <QSize>
#include <QString>
#include <functional>

// The section "History" of the settings store: the recording switch, how many days of
// files are kept, whether finished days are compressed, and what the trend window
// remembers. The sections of the module
// settings are never touched here. A stored text that is not one of the allowed values
// reads as its default, with one line to `log` when one is given.
namespace settings {

inline constexpr auto HistorySection = "History";

struct HistorySettings {
    static constexpr int DefaultDays = 90;
    static constexpr int MaxDays = 36500; // a hundred years: more is a typing slip

    bool enabled = true;    // "Enabled" 1/0
    int days = DefaultDays; // "Days"; 0 keeps every file
    // "Compress" 1/0: finished days kept as .csv.gz. Off, as a spreadsheet opens the
    // plain files; set by hand, never written, and taken at the program's start.
    bool compress = false;

    using LogLine = std::function<void(const QString& line)>;
    static HistorySettings read(const LogLine& log = {});
    void write() const;
    bool operator==(const HistorySettings&) const = default;
};

// The trend window's size and its range in hours (one of trendRanges()).
struct TrendSettings {
    static constexpr int DefaultRangeHours = 24;
    static constexpr QSize DefaultSize{960, 600};

    QSize size = DefaultSize;           // "TrendWidth", "TrendHeight"
    int rangeHours = DefaultRangeHours; // "TrendRange"

    static TrendSettings read();
    void write() const;
    bool operator==(const TrendSettings&) const = default;
};

// The ranges the trend window offers, in hours: 1 h, 8 h, 24 h, 7 d, 30 d.
inline constexpr int TrendRangeHours[] = {1, 8, 24, 7 * 24, 30 * 24};

} // namespace settings
