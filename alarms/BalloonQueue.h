#pragma once

#include "alarms/AlarmTypes.h"

#include <QString>
#include <optional>
#include <vector>

// Balloons wait here so that at most one is shown per spacing, the most severe first
// (in the order they came within one severity). The owner's tick drains it.
class BalloonQueue {
public:
    static constexpr qint64 SpacingMs = 10'000;
    // A relay that flaps every cycle must not grow the queue without end.
    static constexpr std::size_t Capacity = 32;

    struct Balloon {
        QString text;
        BalloonIcon icon = BalloonIcon::Information;
    };

    // `owner` ties a balloon to an alarm entry so it can be taken back; 0 for none.
    // A balloon already waiting with the same text and owner is not queued twice.
    void push(Severity severity, const QString& text, quint64 owner = 0,
              BalloonIcon icon = BalloonIcon::Information);

    // The balloon to show now, if the spacing since the last one allows it.
    std::optional<Balloon> take(qint64 nowMs);
    // Its text alone.
    std::optional<QString> next(qint64 nowMs) {
        auto b = take(nowMs);
        return b ? std::optional<QString>(std::move(b->text)) : std::nullopt;
    }

    // Takes back every waiting balloon of `owner`.
    void discard(quint64 owner);

    std::size_t size() const { return items_.size(); }

private:
    struct Item {
        Severity severity;
        QString text;
        quint64 owner;
        quint64 order;
        BalloonIcon icon;
    };
    std::vector<Item> items_;
    quint64 nextOrder_ = 0;
    std::optional<qint64> lastShownMs_;
};
