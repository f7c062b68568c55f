#pragma once

#include "history/HistorySample.h"

#include <QByteArrayView>
#include <QString>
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
    QByteArrayView text; // the whole record, its inner line breaks included
};
std::optional<HistoryRecord> parseFullRecord(QByteArrayView record);

// A record with its texts, as csvField wrote them: for a reader that shows or
// checks the address and alias as well.
struct HistoryRow {
    HistorySample sample;
    QString moduleIP;
    QString alias;
};
std::optional<HistoryRow> parseRow(QByteArrayView record);

// The text of one field: unquoted with its quotes undoubled, and without the
// apostrophe the writer puts before a text a spreadsheet would take for a formula.
QString fieldText(QByteArrayView field);

} // namespace history
