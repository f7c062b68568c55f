#pragma once

#include "trend/TrendSource.h"

#include <QString>
#include <atomic>

// "Export range...": the samples of [fromMs, toMs) from the day files, written as a
// CSV file of the day files' own columns and header. The address and alias of the
// module now stand in each row, as the samples read back carry neither. Meant for a
// worker thread; the file is replaced whole or not at all.
struct TrendExportResult {
    qint64 rows = 0;
    bool cancelled = false;
    QString error; // empty when written
};

namespace trend {

struct ExportModule {
    QString moduleIP;
    QString alias;
};

TrendExportResult exportRange(const TrendSources& sources, const ExportModule& module,
                              qint64 fromMs, qint64 toMs, const QString& path,
                              const std::atomic_bool& cancel);

} // namespace trend
