#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QTimeZone>
#include <optional>

namespace history {

// "2026-12-20T14:03:07.412+01:00": the time as a clock in `zone` shows it, with
// milliseconds and the offset from UTC, so the hour the clocks go back reads twice
// with two different offsets. The offset is written out by hand: Qt leaves it off
// the ISO text of a local time.
QByteArray timeText(const QDateTime& time, const QTimeZone& zone);

// Milliseconds since the epoch of a text of exactly that form; nothing otherwise.
std::optional<qint64> parseTimeText(QByteArrayView text);

} // namespace history
