#pragma once

#include <QByteArray>

namespace publish {

// Numbers as peers read them: "." as decimal point whatever the locale, as a machine
// on the other side parses them with its own rules.
QByteArray decimalText(double value, int decimals);

// The value as decimalText writes it, for peers that take numbers rather than text: a
// temperature then reads the same in every adapter.
double rounded(double value, int decimals);

} // namespace publish
