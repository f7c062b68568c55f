/*
 * Turns a snapshot into a CSV line and handles the quoting of single text fields. The overload
 * with a time zone formats the time and hands over to the one that builds the line, where texts go
 * through csvField and numbers straight into the buffer. A good link and a lost or paused one must
 * both give the columns of HeaderLine in its order, as split in HistoryParse.cpp refuses any other
 * count.
 */
#include "history/HistoryCsv.h"

#include "core/Channels.h"
#include "core/DeviceUnits.h"
#include "history/HistoryTime.h"

#include <array>
#include <charconv>

namespace history {

QByteArray csvField(QStringView text) {
    QByteArray field = text.toUtf8();
    if (!field.contains(',') && !field.contains('"') && !field.contains('\n') &&
        !field.contains('\r'))
        return field;
    // Doubled before the outer quotes go on, or those would be doubled too: a"b becomes "a""b".
    field.replace('"', "\"\"");
    return '"' + field + '"';
}

QString csvText(QByteArrayView field) {
    // A lone quote both starts and ends with one; without the size test sliced would get a length
    // of -1.
    if (field.size() < 2 || !field.startsWith('"') || !field.endsWith('"'))
        return QString::fromUtf8(field);
    QByteArray inner = field.sliced(1, field.size() - 2).toByteArray();
    inner.replace("\"\"", "\"");
    return QString::fromUtf8(inner);
}

namespace {
const char* linkWord(Snapshot::Link link) {
    switch (link) {
    case Snapshot::Link::Ok:
        return "ok";
    case Snapshot::Link::Lost:
        return "lost";
    case Snapshot::Link::Paused:
        return "paused";
    }
    return "lost";
}

// Numbers appended in place: a temporary per field cost more than the rest of the line.
void appendNumber(QByteArray& line, int value) {
    // Room for the longest int, -2147483648, at 11 characters.
    std::array<char, 12> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    line.append(digits.data(), end - digits.data());
}

// Two decimals, as QByteArray::number(value, 'f', 2) gives them for every device value.
void appendCelsius(QByteArray& line, double value) {
    std::array<char, 32> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                   std::chars_format::fixed, 2)
                         .ptr;
    line.append(digits.data(), end - digits.data());
}
} // namespace

QByteArray csvLine(const Snapshot& s, const QTimeZone& zone) {
    return csvLine(s, timeText(s.time, zone));
}

QByteArray csvLine(const Snapshot& s, QByteArrayView time) {
    QByteArray line;
    line.reserve(128);
    line += time;
    line += ',';
    line += csvField(s.moduleIP);
    line += ',';
    line += csvField(s.alias);
    line += ',';
    if (s.link != Snapshot::Link::Ok) {
        // The comma before this ended alias, so these close twelve empty columns and link stays
        // the sixteenth: 3 + 12 + 1.
        line += ",,,,,,,,,,,,"; // the twelve value columns
        line += linkWord(s.link);
        line += '\n';
        return line;
    }
    appendNumber(line, s.sensorOption);
    for (const qint16 value : s.deviceValue) {
        line += ',';
        appendNumber(line, value);
    }
    for (int ch = 0; ch < 3; ++ch) {
        // Written before the kind is tested, so a channel without degrees still keeps its empty
        // column.
        line += ',';
        if (sensors::channelKind(s.sensorOption, ch) == sensors::ChannelKind::Pt100)
            appendCelsius(line, devunits::toCelsius(s.deviceValue[ch]));
    }
    for (const quint8 digit : s.sensorStatus) {
        line += ',';
        appendNumber(line, digit);
    }
    line += s.warningRelay ? ",1" : ",0";
    line += s.alarmRelay ? ",1," : ",0,";
    line += linkWord(s.link);
    line += '\n';
    return line;
}

} // namespace history
