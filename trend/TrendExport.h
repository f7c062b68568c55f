#pragma once

#include "trend/TrendSource.h"

#include <QString>
#include <atomic>

// "Export range...": the records of [fromMs, toMs) from the day files, written as a
// CSV file of the day files' own columns and header, each with the address and alias
// it was recorded with, through the day files' own writer. Meant for a worker thread;
// the file is replaced whole or not at all.
struct TrendExportResult {
    qint64 rows = 0;
    bool cancelled = false;
    QString error; // empty when written
};

namespace trend {

TrendExportResult exportRange(const TrendSources& sources, qint64 fromMs, qint64 toMs,
                              const QString& path, const std::atomic_bool& cancel);

} // namespace trend
