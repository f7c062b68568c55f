/*
 * Two caches stand in a row: localMs adds the held offset to an instant, calling lookUpSpan first
 * when the instant lies outside the held span, and setDay rebuilds the date and its ten characters
 * when the local day differs from the held one. Both date and timeText take that path in that
 * order, since the day comes from the shifted milliseconds. Each may rewrite the members, so a
 * query is not a pure read.
 */
#include "history/LocalTimeCache.h"

#include "history/HistoryTime.h"

#include <QDateTime>
#include <cstdio>
#include <cstring>

namespace history {

namespace {
constexpr qint64 MsPerDay = 86'400'000;
// QDate's Julian day of 1970-01-01.
constexpr qint64 EpochJulianDay = 2'440'588;

// Rounds down for a positive divisor, where plain division rounds toward zero: -1 ms over a day
// gives -1, the day before the epoch, not 0.
qint64 floorDiv(qint64 value, qint64 divisor) {
    const qint64 q = value / divisor;
    return (value % divisor < 0) ? q - 1 : q;
}

// Fills from the right and pads with zeros, so 7 in two places gives "07". Digits beyond count are
// dropped, and value must not be negative.
void putDigits(char* at, int value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
}
} // namespace

LocalTimeCache::LocalTimeCache(const QTimeZone& zone) : zone_(zone) {}

qint64 LocalTimeCache::localMs(qint64 utcMs) {
    if (spanFrom_ == Never || utcMs < spanFrom_ || utcMs >= spanUntil_)
        lookUpSpan(utcMs);
    return utcMs + qint64(offsetSeconds_) * 1000;
}

void LocalTimeCache::lookUpSpan(qint64 utcMs) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs, zone_);
    offsetSeconds_ = at.offsetFromUtc();
    // The span is held only as far as the zone's transitions vouch for this offset;
    // where they do not, it is this instant alone, and the next one looks again.
    const QTimeZone::OffsetData previous = zone_.previousTransition(at.addMSecs(1));
    // The extra millisecond lets a transition at this very instant count as the previous one. With
    // none before it, the span is open downwards.
    if (!previous.atUtc.isValid())
        spanFrom_ = std::numeric_limits<qint64>::min();
    else if (previous.offsetFromUtc == offsetSeconds_)
        spanFrom_ = qMin(utcMs, previous.atUtc.toMSecsSinceEpoch());
    else
        spanFrom_ = utcMs;
    const QTimeZone::OffsetData next = zone_.nextTransition(at);
    if (!next.atUtc.isValid())
        spanUntil_ = Never;
    else
        spanUntil_ = qMax(utcMs + 1, next.atUtc.toMSecsSinceEpoch());

    // As the line has always shown it: whole minutes, the sign of the minutes.
    const int offsetMinutes = offsetSeconds_ / 60;
    // The magnitude is split, not the signed value, as putDigits needs: -12600 s is -210 minutes
    // and reads "-03:30".
    const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    offsetText_[0] = offsetMinutes < 0 ? '-' : '+';
    putDigits(&offsetText_[1], offset / 60, 2);
    offsetText_[3] = ':';
    putDigits(&offsetText_[4], offset % 60, 2);
}

void LocalTimeCache::setDay(qint64 day) {
    if (day == day_)
        return;
    day_ = day;
    date_ = QDate::fromJulianDay(day + EpochJulianDay);
    const int year = date_.year();
    dayTextUsable_ = year >= 1000 && year <= 9999;
    if (dayTextUsable_) {
        putDigits(&dayText_[0], year, 4);
        dayText_[4] = '-';
        putDigits(&dayText_[5], date_.month(), 2);
        dayText_[7] = '-';
        putDigits(&dayText_[8], date_.day(), 2);
    }
}

QDate LocalTimeCache::date(qint64 utcMs) {
    setDay(floorDiv(localMs(utcMs), MsPerDay));
    return date_;
}

QByteArray LocalTimeCache::timeText(qint64 utcMs) {
    const qint64 local = localMs(utcMs);
    const qint64 day = floorDiv(local, MsPerDay);
    setDay(day);
    // Years the text has no room for go the long way.
    if (!dayTextUsable_)
        return history::timeText(QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::utc()), zone_);
    // Not negative even before the epoch, because day was rounded down: a local time of -1 ms
    // gives day -1 and 86399999, shown as 23:59:59.999.
    const int msOfDay = int(local - day * MsPerDay);
    const int seconds = msOfDay / 1000;
    std::array<char, 29> text{};
    std::memcpy(text.data(), dayText_.data(), dayText_.size());
    text[10] = 'T';
    putDigits(&text[11], seconds / 3600, 2);
    text[13] = ':';
    putDigits(&text[14], seconds / 60 % 60, 2);
    text[16] = ':';
    putDigits(&text[17], seconds % 60, 2);
    text[19] = '.';
    putDigits(&text[20], msOfDay % 1000, 3);
    std::memcpy(&text[23], offsetText_.data(), offsetText_.size());
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace history
