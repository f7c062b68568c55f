#pragma once

#include <QString>
#include <QtGlobal>

// The program's number rules: bytes and signed 16-bit integers that raise an
// Overflow when they leave their range, halves rounded to even, and the two
// readings of a number in a text (the locale's numeric test and the leading number).
namespace num {

// Nearest integer, ties to the even neighbour (2.5 -> 2, 3.5 -> 4).
double roundHalfEven(double value);

// Rounded and range-checked; NaN and infinities are an Overflow.
qint16 toInt16(double value);
quint8 toByte(double value);
qint32 toInt32(double value);

// Checked integer arithmetic for counters.
qint16 addInt16(qint16 a, int b);
quint8 addByte(quint8 a, int b);

// True when the whole text (blanks around allowed) reads as a number in the user's
// locale: sign, digits, the locale's decimal separator, an exponent. Empty is not.
bool isNumeric(const QString& text);

// The locale-aware conversion of a text to a double; a text that is not numeric
// raises Type mismatch.
double textToDouble(const QString& text);

// Text conversions: not numeric -> Type mismatch (13), out of range -> Overflow (6).
qint16 textToInt16(const QString& text);
quint8 textToByte(const QString& text);
qint32 textToInt32(const QString& text);

// The number at the start of the text, "." as decimal point in any locale; blanks
// are skipped, reading stops at the first character that cannot continue the
// number; no leading number gives 0. A value too large for a double is an Overflow.
double leadingValue(const QString& text);

} // namespace num
