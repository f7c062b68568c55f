#pragma once

#include "history/HistorySample.h"

#include <QByteArrayView>
#include <optional>

namespace history {

// The sample of one record of a day file, without its line end (a quoted alias may
// hold line breaks, so a record can span lines). Nothing when it is not a record of
// the layout the store writes: a header, a half line, garbage, a value out of range.
// The Celsius columns are not read back: the device values are the record.
std::optional<HistorySample> parseRecord(QByteArrayView record);

// A record with who recorded it: the address and alias fields as the file holds them,
// quotes included where the writer quoted them (views into the record).
struct HistoryRecord {
    HistorySample sample;
    QByteArrayView moduleIP;
    QByteArrayView alias;
};
std::optional<HistoryRecord> parseFullRecord(QByteArrayView record);

} // namespace history
