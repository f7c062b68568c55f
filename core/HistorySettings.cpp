#include "core/HistorySettings.h"

#include "core/Settings.h"
#include "core/SettingsNumber.h"

#include <algorithm>
#include <optional>

namespace settings {
namespace {
QString section() {
    return QString::fromLatin1(HistorySection);
}

QString get(const char* key) {
    return GetSetting(section(), QLatin1String(key), {});
}

void put(const char* key, int value) {
    SaveSetting(section(), QLatin1String(key), QString::number(value));
}
} // namespace

HistorySettings HistorySettings::read() {
    HistorySettings read;
    const QString enabled = get("Enabled");
    if (enabled == u"0" || enabled == u"1")
        read.enabled = enabled == u"1";
    read.days = wholeNumber(get("Days"), 0, MaxDays).value_or(DefaultDays);
    read.compress = get("Compress") == u"1";
    return read;
}

void HistorySettings::write() const {
    put("Enabled", enabled ? 1 : 0);
    put("Days", std::clamp(days, 0, MaxDays));
}

TrendSettings TrendSettings::read() {
    TrendSettings read;
    const auto width = wholeNumber(get("TrendWidth"), 200, 20000);
    const auto height = wholeNumber(get("TrendHeight"), 150, 20000);
    if (width && height)
        read.size = QSize(*width, *height);
    const auto range =
        wholeNumber(get("TrendRange"), 1, *std::ranges::max_element(TrendRangeHours));
    if (range && std::ranges::find(TrendRangeHours, *range) != std::end(TrendRangeHours))
        read.rangeHours = *range;
    return read;
}

void TrendSettings::write() const {
    put("TrendWidth", size.width());
    put("TrendHeight", size.height());
    put("TrendRange", rangeHours);
}

} // namespace settings
