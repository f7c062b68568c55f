#pragma once

#include "history/HistorySample.h"

#include <QIODevice>
#include <QString>
#include <QTimeZone>
#include <atomic>
#include <functional>

// Reads history back from day files for ranges the ring does not hold. Meant for a
// worker thread: it works on what it is given only, touches no shared state, and
// stops soon after the cancel flag is set. Records that do not parse (half lines,
// garbage, a stray header) are skipped one line at a time; a file whose header is
// another layout's is skipped whole, as its columns mean other things.
struct HistoryQuery {
    QString folder;
    quint8 moduleIndex = 1;
    qint64 fromMs = 0; // fromMs <= time < toMs
    qint64 toMs = 0;
    QTimeZone zone = QTimeZone::systemTimeZone(); // the one the files were written in
    QString namePrefix = {}; // before the files' names, as the store was given it
};

struct HistoryReadResult {
    qint64 samples = 0; // handed to the sink
    qint64 skipped = 0; // lines that were not records
    bool cancelled = false;
};

using HistorySampleSink = std::function<void(const HistorySample&)>;

namespace history {
struct HistoryRecord;
}
// A record with its address and alias fields; the views live for the call only.
using HistoryRecordSink = std::function<void(const history::HistoryRecord&)>;

namespace history {

// One day file's content, from the start of the device.
HistoryReadResult readRecords(QIODevice& device, qint64 fromMs, qint64 toMs,
                              const HistorySampleSink& sink, const std::atomic_bool& cancel);

// The module's day files that may hold the range, oldest first.
HistoryReadResult readHistory(const HistoryQuery& query, const HistorySampleSink& sink,
                              const std::atomic_bool& cancel);
// The same, each record with who recorded it, as the file holds it.
HistoryReadResult readHistoryRecords(const HistoryQuery& query, const HistoryRecordSink& sink,
                                     const std::atomic_bool& cancel);

} // namespace history
