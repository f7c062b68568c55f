#include "history/HistoryCsv.h"

#include "history/Channels.h"
#include "history/HistoryTime.h"

namespace history {

QByteArray csvField(QStringView text) {
    QByteArray field = text.toUtf8();
    if (!field.contains(',') && !field.contains('"') && !field.contains('\n') &&
        !field.contains('\r'))
        return field;
    field.replace('"', "\"\"");
    return '"' + field + '"';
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
} // namespace

QByteArray csvLine(const Snapshot& s, const QTimeZone& zone) {
    QByteArray line;
    line.reserve(128);
    line += timeText(s.time, zone);
    line += ',';
    line += csvField(s.moduleIP);
    line += ',';
    line += csvField(s.alias);
    line += ',';
    if (s.link != Snapshot::Link::Ok) {
        line += ",,,,,,,,,,,,"; // the twelve value columns
        line += linkWord(s.link);
        line += '\n';
        return line;
    }
    line += QByteArray::number(s.sensorOption);
    for (const qint16 value : s.deviceValue)
        line += ',' + QByteArray::number(value);
    for (int ch = 0; ch < 3; ++ch) {
        line += ',';
        if (channelKind(s.sensorOption, ch) == ChannelKind::Pt100)
            line += QByteArray::number(devToCelsius(s.deviceValue[ch]), 'f', 2);
    }
    for (const quint8 digit : s.sensorStatus)
        line += ',' + QByteArray::number(digit);
    line += s.warningRelay ? ",1" : ",0";
    line += s.alarmRelay ? ",1," : ",0,";
    line += linkWord(s.link);
    line += '\n';
    return line;
}

} // namespace history
