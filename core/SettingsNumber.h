#pragma once

#include <QStringView>
#include <optional>

// The one reading of a number in every settings section, the desktop's store and the
// service's file alike. Each caller decides beforehand whether blanks around the value
// are allowed (trimming is the section's own rule), and what an unreadable value means.
namespace settings {

// A whole number as this program writes it: ASCII digits only, at most nine of them,
// within [lowest, highest]. A sign, a blank, a decimal point, an exponent or any other
// character makes it unreadable: "+5", " 7", "1e2" and "0x1" give nothing.
std::optional<int> wholeNumber(QStringView text, int lowest, int highest);

// A decimal number with "." as the decimal point whatever the locale, within
// [lowest, highest]; NaN and the infinities are outside every range.
std::optional<double> decimalNumber(QStringView text, double lowest, double highest);

} // namespace settings
