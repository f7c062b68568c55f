#include "core/SettingsNumber.h"

#include <QLocale>
#include <algorithm>

namespace settings {

namespace {
// Nine digits always fit an int, so the range check sees the whole value.
constexpr qsizetype MaxDigits = 9;
} // namespace

std::optional<int> wholeNumber(QStringView text, int lowest, int highest) {
    if (text.isEmpty() || text.size() > MaxDigits ||
        !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    int value = 0;
    for (const QChar c : text)
        value = value * 10 + (c.unicode() - u'0');
    if (value < lowest || value > highest)
        return std::nullopt;
    return value;
}

std::optional<double> decimalNumber(QStringView text, double lowest, double highest) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !(value >= lowest && value <= highest)) // also refuses NaN
        return std::nullopt;
    return value;
}

} // namespace settings
