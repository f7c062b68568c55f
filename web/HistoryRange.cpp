/*
 * Turns the from, to and points items of a query into a checked range, or into a text that says
 * what is wrong. Missing items take defaults, which depend on each other: to falls back to the
 * current time, and from to a fixed span before to.
 */
#include "web/HistoryRange.h"

#include <optional>

namespace {

// A whole number of digits only: no sign, no blanks, no exponent.
std::optional<qint64> number(const QString& text) {
    // Fifteen digits stay far below the limit of qint64, so neither the conversion nor the
    // subtractions later can overflow.
    if (text.isEmpty() || text.size() > 15)
        return std::nullopt;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return text.toLongLong();
}

} // namespace

std::variant<HistoryRange, QString> historyRange(const QUrlQuery& query, qint64 nowMs) {
    HistoryRange range;
    // A missing item is no problem and leaves into as it was, so the caller sets the default
    // first. A returned text means the item was there but unreadable.
    const auto take = [&query](const char* name, qint64& into) -> std::optional<QString> {
        const QString key = QString::fromLatin1(name);
        if (!query.hasQueryItem(key))
            return std::nullopt;
        const auto value = number(query.queryItemValue(key, QUrl::FullyDecoded));
        if (!value)
            return key + QStringLiteral(" is not a time in milliseconds since the epoch");
        into = *value;
        return std::nullopt;
    };
    range.toMs = nowMs;
    // Stands for "not given"; number() takes no sign, so a query can't produce it.
    qint64 from = -1;
    if (auto problem = take("to", range.toMs))
        return *problem;
    if (auto problem = take("from", from))
        return *problem;
    range.fromMs = from >= 0 ? from : range.toMs - HistoryRange::DefaultSpanMs;
    if (query.hasQueryItem(QStringLiteral("points"))) {
        const auto points = number(query.queryItemValue(QStringLiteral("points")));
        // Text and numbers out of bounds get the same answer: "abc", "0" and "-5" all fail here.
        // After this check the value fits an int.
        if (!points || *points < 1 || *points > HistoryRange::MaxPoints)
            return QStringLiteral("points must be 1 to %1").arg(HistoryRange::MaxPoints);
        range.points = int(*points);
    }
    // Equal times are refused too, as toMs is not part of the range and the result would be empty.
    // The chart's bucket arithmetic relies on a span above zero.
    if (range.fromMs >= range.toMs)
        return QStringLiteral("from must be before to");
    if (range.toMs - range.fromMs > HistoryRange::MaxSpanMs)
        return QStringLiteral("the range is at most 31 days");
    return range;
}
