/*
 * Reads the text form of a listen address strictly: the text is cut at its last colon and each
 * half is checked digit by digit. Both halves rely on one decimal parser that answers -1 for bad
 * input, so callers need a single comparison.
 */
#include "publish/ListenAddress.h"

#include <QStringList>

namespace publish {

namespace {

// 1-3 digits, no leading zero, at most max; -1 otherwise.
int decimalPart(const QString& part, int max) {
    // Five digits are room for the largest port, 65535, and keep the sum below at 99999 or less,
    // well inside an int. A lone "0" passes, "01" does not.
    if (part.isEmpty() || part.size() > 5 || (part.size() > 1 && part.front() == QLatin1Char('0')))
        return -1;
    int value = 0;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value <= max ? value : -1;
}

} // namespace

bool isIPv4(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.size() > 3 || decimalPart(part, 255) < 0)
            return false;
    }
    return true;
}

std::optional<ListenAddress> parseListenAddress(const QString& text, QString* error) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    const QString host = colon < 0 ? text : text.left(colon);
    if (colon < 0 || !isIPv4(host)) {
        *error = QStringLiteral("listen address \"%1\": expected host:port with an IPv4 host, "
                                "such as 127.0.0.1:9713")
                     .arg(text);
        return std::nullopt;
    }
    const int port = decimalPart(text.mid(colon + 1), 65535);
    if (port < 1) {
        *error = QStringLiteral("listen address \"%1\": the port must be a number from 1 to 65535")
                     .arg(text);
        return std::nullopt;
    }
    return ListenAddress{host, quint16(port)};
}

} // namespace publish
