#include "core/Numbers.h"

#include "core/RuntimeError.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace num {

double roundHalfEven(double value) {
    // nearbyint honours the current rounding mode, which is to-nearest-even by default.
    return std::nearbyint(value);
}

namespace {
template <typename Int> Int toIntegral(double value) {
    if (!std::isfinite(value))
        throw RuntimeError::Overflow();
    const double r = roundHalfEven(value);
    if (r < double(std::numeric_limits<Int>::min()) || r > double(std::numeric_limits<Int>::max()))
        throw RuntimeError::Overflow();
    return static_cast<Int>(r);
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}
} // namespace

qint16 toInt16(double value) {
    return toIntegral<qint16>(value);
}
quint8 toByte(double value) {
    return toIntegral<quint8>(value);
}
qint32 toInt32(double value) {
    return toIntegral<qint32>(value);
}

qint16 addInt16(qint16 a, int b) {
    return toInt16(double(a) + double(b));
}
quint8 addByte(quint8 a, int b) {
    return toByte(double(a) + double(b));
}

bool isNumeric(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // The locale reader also takes "inf" and "nan"; a number needs a digit.
    if (!std::any_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    bool ok = false;
    const double v = QLocale::system().toDouble(t, &ok);
    return ok && std::isfinite(v);
}

double textToDouble(const QString& text) {
    if (!isNumeric(text))
        throw RuntimeError::TypeMismatch();
    return QLocale::system().toDouble(text.trimmed());
}

qint16 textToInt16(const QString& text) {
    return toInt16(textToDouble(text));
}
quint8 textToByte(const QString& text) {
    return toByte(textToDouble(text));
}
qint32 textToInt32(const QString& text) {
    return toInt32(textToDouble(text));
}

namespace {
// Collects the leading number of a text in the form from_chars reads: blanks dropped,
// "d" as exponent mark taken as "e".
class LeadingNumber {
public:
    explicit LeadingNumber(const QString& text) : text_(text) {}

    // Empty when the text has no digit before the first character that stops the number.
    QByteArray read() {
        skipBlanks();
        takeSign();
        int mantissa = takeDigits();
        if (atOneOf(u".")) {
            take('.');
            mantissa += takeDigits();
        }
        if (mantissa == 0)
            return {};
        if (atOneOf(u"eEdD"))
            takeExponent();
        return digits_;
    }

private:
    bool atOneOf(std::u16string_view marks) const {
        return i_ < text_.size() && marks.find(text_[i_].unicode()) != std::u16string_view::npos;
    }
    bool atDigit() const {
        return i_ < text_.size() && text_[i_].isDigit() && text_[i_].unicode() < 128;
    }
    void take(char c) {
        digits_ += c;
        ++i_;
    }
    void skipBlanks() {
        while (i_ < text_.size() && isBlank(text_[i_]))
            ++i_;
    }
    void takeSign() {
        if (atOneOf(u"-+"))
            take(char(text_[i_].unicode()));
    }
    // Blanks between digits and after the last one are skipped too.
    int takeDigits() {
        int count = 0;
        for (skipBlanks(); atDigit(); skipBlanks()) {
            take(char(text_[i_].unicode()));
            ++count;
        }
        return count;
    }
    // A mark without digits after it is no part of the number.
    void takeExponent() {
        const qsizetype keep = digits_.size();
        take('e');
        skipBlanks();
        takeSign();
        if (takeDigits() == 0)
            digits_.truncate(keep);
    }

    const QString& text_;
    qsizetype i_ = 0;
    QByteArray digits_;
};

double fromDigits(const QByteArray& digits) {
    // from_chars reads "." in every locale; it takes no plus sign.
    const char* first = digits.constData();
    const char* last = first + digits.size();
    if (*first == '+')
        ++first;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (ec == std::errc::result_out_of_range) {
        // Too large is an Overflow; too small for a double is simply 0.
        if (!digits.contains("e-"))
            throw RuntimeError::Overflow();
        return 0.0;
    }
    return ec == std::errc() && end == last ? v : 0.0;
}
} // namespace

double leadingValue(const QString& text) {
    const QByteArray digits = LeadingNumber(text).read();
    return digits.isEmpty() ? 0.0 : fromDigits(digits);
}

} // namespace num
