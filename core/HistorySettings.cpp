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
} // namespace

HistorySettings HistorySettings::read(const LogLine& log) {
    HistorySettings read;
    readKey(log, "Enabled", read.enabled, flag);
    readKey(log, "Days", read.days,
            [](const QString& text) { return wholeNumber(text, 0, MaxDays); });
    readKey(log, "Compress", read.compress, flag);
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
