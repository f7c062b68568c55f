#include "core/HistorySettings.h"

#include "core/LogText.h"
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

// A flag is "0" or "1".
std::optional<bool> flag(const QString& text) {
    if (text == u"0" || text == u"1")
        return text == u"1";
    return std::nullopt;
}

std::optional<int> trendSide(const QString& text, int least) {
    return wholeNumber(text, least, 20000);
}

// One key into `field`: a stored text that does not parse keeps the default, with a line
// in the form the [Alarms] section's use. An absent key is no error.
template <typename T, typename Parse>
void readKey(const HistorySettings::LogLine& log, const char* key, T& field, Parse parse) {
    const QString text = get(key);
    if (text.isEmpty())
        return;
    if (const auto value = parse(text)) {
        field = *value;
        return;
    }
    if (log)
        log(QStringLiteral("History: %1 \"%2\" invalid, %3 used")
                .arg(QLatin1String(key), logtext::escaped(text), QString::number(int(field))));
}
std::optional<int> trendRange(const QString& text) {
    const auto range = wholeNumber(text, 1, *std::ranges::max_element(TrendRangeHours));
    if (range && std::ranges::find(TrendRangeHours, *range) != std::end(TrendRangeHours))
        return range;
    return std::nullopt;
}

// The trend window's keys: its own process has no event log, so the program says what
// it will not take.
void checkTrendKeys(const HistorySettings::LogLine& log) {
    TrendSettings trend;
    int width = trend.size.width();
    int height = trend.size.height();
    readKey(log, "TrendWidth", width, [](const QString& text) { return trendSide(text, 200); });
    readKey(log, "TrendHeight", height, [](const QString& text) { return trendSide(text, 150); });
    readKey(log, "TrendRange", trend.rangeHours, trendRange);
}
} // namespace

HistorySettings HistorySettings::read(const LogLine& log) {
    HistorySettings read;
    readKey(log, "Enabled", read.enabled, flag);
    readKey(log, "Days", read.days,
            [](const QString& text) { return wholeNumber(text, 0, MaxDays); });
    readKey(log, "Compress", read.compress, flag);
    checkTrendKeys(log);
    return read;
}

void HistorySettings::write() const {
    put("Enabled", enabled ? 1 : 0);
    // Clamped to the limits read() accepts; a larger number would come back as the default 90.
    put("Days", std::clamp(days, 0, MaxDays));
}

TrendSettings TrendSettings::read() {
    TrendSettings read;
    const auto width = trendSide(get("TrendWidth"), 200);
    const auto height = trendSide(get("TrendHeight"), 150);
    if (width && height)
        read.size = QSize(*width, *height);
    if (const auto range = trendRange(get("TrendRange")))
        read.rangeHours = *range;
    return read;
}

void TrendSettings::write() const {
    put("TrendWidth", size.width());
    put("TrendHeight", size.height());
    put("TrendRange", rangeHours);
}

} // namespace settings
