/*
 * Converts between instants and the fixed 29-character time column, such as
 * "2024-03-05T14:30:00.250+01:00". timeText() writes local time with its UTC offset, and
 * parseTimeText() needs only that offset, not the zone, to get the instant back. The offset also
 * tells apart the two passes of an hour repeated when clocks go back.
 */
#include "history/HistoryTime.h"

#include <chrono>
#include <cstdio>

namespace history {

QByteArray timeText(const QDateTime& time, const QTimeZone& zone) {
    const QDateTime local = time.toTimeZone(zone);
    const QDate d = local.date();
    const QTime t = local.time();
    const int offsetMinutes = local.offsetFromUtc() / 60;
    // The sign is printed on its own, so hours and minutes come from the absolute value: -210
    // gives "-03:30".
    const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                                d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                                t.msec(), offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    // snprintf returns the length it wanted, or a negative number on error; the bound keeps the
    // copy inside the buffer.
    return QByteArray(text, qBound(0, n, int(sizeof text) - 1));
}

namespace {
// The number in text[at, at + count), all digits; -1 when any is not.
int digitsAt(QByteArrayView text, qsizetype at, int count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}
} // namespace

std::optional<qint64> parseTimeText(QByteArrayView text) {
    // The size test must come first, as the indexing here and in digitsAt() relies on it.
    if (text.size() != 29 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.' || text[26] != ':' ||
        (text[23] != '+' && text[23] != '-'))
        return std::nullopt;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2),
              hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2),
              second = digitsAt(text, 17, 2), msec = digitsAt(text, 20, 3),
              offsetHours = digitsAt(text, 24, 2), offsetMinutes = digitsAt(text, 27, 2);
    // Years far off are no clock's; within these the instant keeps a four-digit year
    // in any zone.
    if (year < 1900 || year > 9998 || month < 0 || day < 0 || msec < 0 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59 || offsetHours < 0 ||
        offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59)
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                              std::chrono::day(unsigned(day))};
    // Rejects what the range test lets through, such as month 13 or 29 February outside a leap
    // year.
    if (!date.ok())
        return std::nullopt;
    const qint64 days = sys_days(date).time_since_epoch().count();
    const qint64 offsetSeconds = (offsetHours * 60LL + offsetMinutes) * 60;
    const qint64 offset = text[23] == '-' ? -offsetSeconds : offsetSeconds;
    // Local time minus offset is UTC: 1970-01-02T00:30:00.250+01:00 gives 86400 + 1800 - 3600 =
    // 84600 seconds, so 84600250 ms.
    const qint64 seconds = days * 86400 + hour * 3600LL + minute * 60LL + second - offset;
    // Milliseconds count forward before 1970 as well: 23:59:59.750 UTC on 1969-12-31 is -1000 +
    // 750 = -250.
    return seconds * 1000 + msec;
}

} // namespace history
