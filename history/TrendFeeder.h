#pragma once

#include "history/TrendFeed.h"

#include <QByteArray>
#include <QTimeZone>
#include <optional>

class HistoryRing;
struct ModuleState;

// The program's side of the trend window's feed: everything the ring holds when the
// window starts, then, polled, the samples after the last one sent and the view when
// the unit, thresholds or option changed.
class TrendFeeder {
public:
    // Without a ring the window reads the day files only.
    TrendFeeder(const ModuleState& state, const HistoryRing* ring);

    QByteArray start(const QString& folder, quint8 moduleIndex, const QTimeZone& zone);
    // What changed since the last call; empty when nothing did.
    QByteArray poll();

private:
    QByteArray newSamples();

    const ModuleState& state_;
    const HistoryRing* ring_;
    std::optional<qint64> sentUntilMs_; // the newest sample sent
    trendfeed::View sentView_;
};
