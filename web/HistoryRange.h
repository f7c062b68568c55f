#pragma once

#include <QString>
#include <QUrlQuery>
#include <QtGlobal>
#include <variant>

// The range a history request asks for: `from` and `to` in milliseconds since the
// epoch (from <= time < to), and for the chart how many buckets it is reduced to.
struct HistoryRange {
    static constexpr qint64 MaxSpanMs = 31 * 86'400'000LL;
    static constexpr qint64 DefaultSpanMs = 86'400'000LL;
    static constexpr int DefaultPoints = 1000;
    static constexpr int MaxPoints = 4000;

    qint64 fromMs = 0;
    qint64 toMs = 0;
    int points = DefaultPoints;
};

// The range of the query, `to` now and `from` a day before where they are not given;
// otherwise why it is refused.
std::variant<HistoryRange, QString> historyRange(const QUrlQuery& query, qint64 nowMs);
