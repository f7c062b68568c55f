#pragma once

#include "history/HistoryReader.h"
#include "web/HistoryRange.h"

#include <QByteArray>
#include <atomic>
#include <optional>

namespace webhistory {

// The records of the range as the module's day files hold them, under their header:
// the download of the module page. Nothing when it would be longer than maxBytes.
// Runs on a worker: it reads files only.
std::optional<QByteArray> csv(HistoryQuery files, const HistoryRange& range, qint64 maxBytes,
                              const std::atomic_bool& cancel);

} // namespace webhistory
