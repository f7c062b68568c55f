#include "core/Numbers.h"

#include "core/RuntimeError.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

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

double leadingValue(const QString& text) {
    QByteArray digits;
    int i = 0;
    const int n = int(text.size());
    auto skipBlanks = [&] {
        while (i < n && isBlank(text[i]))
            ++i;
    };
    auto takeDigits = [&] {
        int count = 0;
        for (skipBlanks(); i < n && text[i].isDigit() && text[i].unicode() < 128; skipBlanks()) {
            digits += char(text[i++].unicode());
            ++count;
        }
        return count;
    };
    skipBlanks();
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        digits += char(text[i++].unicode());
    int mantissa = takeDigits();
    if (i < n && text[i] == u'.') {
        ++i;
        digits += '.';
        mantissa += takeDigits();
    }
    if (mantissa == 0)
        return 0.0;
    if (i < n && (text[i] == u'e' || text[i] == u'E' || text[i] == u'd' || text[i] == u'D')) {
        const int mark = i;
        const qsizetype keep = digits.size();
        ++i;
        QByteArray exponent = "e";
        skipBlanks();
        if (i < n && (text[i] == u'-' || text[i] == u'+'))
            exponent += char(text[i++].unicode());
        digits += exponent;
        if (takeDigits() == 0) {
            digits.truncate(keep);
            i = mark;
        }
    }
    // from_chars reads "." in every locale; it takes no plus sign.
    const char* first = digits.constData();
    const char* last = first + digits.size();
    if (*first == '+')
        ++first;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (ec == std::errc::result_out_of_range) {
        // Too large is an Overflow; too small for a double is simply 0.
        const bool tiny = digits.contains("e-");
        if (!tiny)
            throw RuntimeError::Overflow();
        return 0.0;
    }
    return ec == std::errc() && end == last ? v : 0.0;
}

} // namespace num
