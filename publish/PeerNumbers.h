#pragma once

#include <QByteArray>

namespace publish {

// Numbers as peers read them: "." as decimal point whatever the locale, as a machine
// on the other side parses them with its own rules.
QByteArray decimalText(double value, int decimals);

} // namespace publish
