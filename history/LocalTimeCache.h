#pragma once

#include <QByteArray>
#include <QDate>
#include <QTimeZone>
#include <array>
#include <limits>

namespace history {

// The local date and the time column of instants in one zone, from the UTC offset
// held for the span between two of the zone's transitions: asking the zone for every
// line costs many times what the line itself does. The offset changes only at a
// transition, the date only at a local midnight, so within a span both are integer
// arithmetic; an instant outside the span (the next transition, a clock set back)
// looks the span up anew.
class LocalTimeCache {
public:
    explicit LocalTimeCache(const QTimeZone& zone);

    // The local date of the instant (milliseconds since the epoch).
    QDate date(qint64 utcMs);
    // What timeText(instant, zone) gives, byte for byte.
    QByteArray timeText(qint64 utcMs);

    const QTimeZone& zone() const { return zone_; }

private:
    static constexpr qint64 Never = std::numeric_limits<qint64>::max();

    // Milliseconds since the epoch as the local clock counts them.
    qint64 localMs(qint64 utcMs);
    void lookUpSpan(qint64 utcMs);
    void setDay(qint64 day);

    const QTimeZone zone_;
    // The offset holds from spanFrom_ up to, not including, spanUntil_ (UTC); empty
    // until the first look-up.
    qint64 spanFrom_ = Never;
    qint64 spanUntil_ = Never;
    int offsetSeconds_ = 0;
    std::array<char, 6> offsetText_{}; // "+01:00"
    // The local day (days since the epoch) of date_ and dayText_ ("2026-12-20").
    qint64 day_ = Never;
    QDate date_;
    std::array<char, 10> dayText_{};
    bool dayTextUsable_ = false; // a four-digit year, which the text has room for
};

} // namespace history
