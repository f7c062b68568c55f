#pragma once

#include "history/HistoryReader.h"
#include "history/HistorySample.h"
#include "web/HistoryRange.h"

#include <QByteArray>
#include <atomic>
#include <optional>

namespace webhistory {

// The range of the module's day files, the latest snapshot after them, reduced to at
// most range.points buckets of equal width: per bucket the minimum, maximum and last
// value of each PT100 channel in use, the relays that were on, whether a gap (link
// lost or paused, or nothing recorded) or a sensor fault touched it; and the same
// marks joined into periods for shading. JSON, as packaging/web/openapi.json's
// History. Runs on a worker: it reads files only.
QByteArray chart(HistoryQuery files, const HistoryRange& range,
                 const std::optional<HistorySample>& latest, const std::atomic_bool& cancel);

} // namespace webhistory
