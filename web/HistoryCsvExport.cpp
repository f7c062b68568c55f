/*
 * Copies the stored records of a time range into one CSV text in memory, up to a size limit. Each
 * record is checked against the cancel flag and the limit before it is added, and either one stops
 * the reader.
 */
#include "web/HistoryCsvExport.h"

#include "history/HistoryCsv.h"
#include "history/HistoryParse.h"

namespace webhistory {

std::optional<QByteArray> csv(HistoryQuery files, const HistoryRange& range, qint64 maxBytes,
                              const std::atomic_bool& cancel) {
    QByteArray out = QByteArray(history::HeaderLine) + '\n';
    if (files.folder.isEmpty())
        return out;
    files.fromMs = range.fromMs;
    files.toMs = range.toMs;
    bool tooLong = false;
    // Reading stops soon once the bound is passed.
    std::atomic_bool stop = false;
    history::readHistoryRecords(
        files,
        [&](const history::HistoryRecord& r) {
            if (cancel.load(std::memory_order_relaxed)) {
                stop = true;
                return;
            }
            // The 1 is the line break. Checked before appending, so no record takes the text past
            // maxBytes.
            if (out.size() + r.text.size() + 1 > maxBytes) {
                tooLong = true;
                stop = true;
                return;
            }
            out += r.text;
            out += '\n';
        },
        stop);
    // A partial text is never returned: both cases give nothing, and the caller can't tell them
    // apart from the result alone.
    if (tooLong || cancel)
        return std::nullopt;
    return out;
}

} // namespace webhistory
