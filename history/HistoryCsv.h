#pragma once

#include "core/Snapshot.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <QTimeZone>

namespace history {

// The first line of every day file. Its column names are what other programs read,
// so they only ever change together with the file name's part number (a new layout
// starts a file of its own).
inline constexpr char HeaderLine[] =
    "time,module_ip,alias,sensor_option,ch1_dev,ch2_dev,ch3_dev,ch1_c,ch2_c,ch3_c,"
    "ch1_status,ch2_status,ch3_status,relay_warning,relay_alarm,link";
inline constexpr int ColumnCount = 16;

// One line for the snapshot, ending in "\n", in UTF-8:
// - an ok row holds the sensor option, the three device values (PTC codes 800/300
//   as they came), the three status digits and the relays as 1 on / 0 off, all as
//   the module reported them, channels not in use included;
// - chN_c holds degrees Celsius with two decimals and "." in every locale, only for
//   PT100 channels in use: empty for PTC channels and channels not in use;
// - a lost or paused row holds time, address, alias and the link word only, as its
//   values would be stale.
QByteArray csvLine(const Snapshot& snapshot, const QTimeZone& zone);
// The same with the time column given, as timeText() makes it.
QByteArray csvLine(const Snapshot& snapshot, QByteArrayView time);

// The longest text a field holds, in UTF-16 units: the options dialog's limit for an
// alias. A longer one (a hand-edited settings file) is cut, so that every line written
// stays within what the reader takes back.
inline constexpr qsizetype MaxTextLength = 32767;

// The longest record the writer makes: two texts of MaxTextLength, each at most three
// bytes a unit in UTF-8 (a doubled quote is two), with their quotes and guard, and the
// rest of the columns with room to spare.
inline constexpr qsizetype MaxRecordBytes = 2 * (3 * MaxTextLength + 3) + 1024;

// A text as one field: with an apostrophe before it when a spreadsheet would take it
// for a formula; in double quotes, quotes doubled, when it holds a comma, a quote or a
// line break; as it is otherwise.
QByteArray csvField(QStringView text);
// The text of a field as csvField wrote it: quotes taken off, doubled ones undone.
QString csvText(QByteArrayView field);

} // namespace history
