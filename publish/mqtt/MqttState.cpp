#include "publish/mqtt/MqttState.h"

#include "core/Channels.h"
#include "core/DeviceUnits.h"
#include "publish/PeerNumbers.h"
#include "publish/mqtt/JsonText.h"

namespace publish {

namespace {

QByteArray celsiusText(qint16 device) {
    return decimalText(devunits::toCelsius(device), 2);
}

QByteArray threshold(qint16 device) {
    return JsonText().number("device", qint64(device)).raw("celsius", celsiusText(device)).close();
}

QByteArray channel(sensors::ChannelKind kind, qint16 device, quint8 status) {
    JsonText c;
    if (kind == sensors::ChannelKind::Pt100)
        c.text("kind", QStringLiteral("pt100"))
            .number("device", qint64(device))
            .raw("celsius", celsiusText(device));
    else
        c.text("kind", QStringLiteral("ptc"))
            .number("device", qint64(device))
            .text("ptc", QString::fromLatin1(ptcState(device)));
    c.number("status", qint64(status)).boolean("fault", sensors::isSensorFault(status));
    return c.close();
}

} // namespace

QString isoTime(const QDateTime& time) {
    if (!time.isValid())
        return {};
    const int offset = time.offsetFromUtc();
    const QDateTime local = time.toOffsetFromUtc(offset);
    const int minutes = qAbs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

const char* ptcState(qint16 code) {
    switch (code) {
    case sensors::PtcOn:
        return "on";
    case sensors::PtcOff:
        return "off";
    default:
        return "unknown";
    }
}

QByteArray stateJson(const Snapshot& s) {
    JsonText o;
    o.text("time", isoTime(s.time))
        .number("sensor_option", qint64(s.sensorOption))
        .boolean("reachable", s.link == Snapshot::Link::Ok);
    static constexpr const char* keys[] = {"ch1", "ch2", "ch3"};
    for (int i = 0; i < 3; ++i) {
        const auto kind = sensors::channelKind(s.sensorOption, i);
        if (kind != sensors::ChannelKind::Unused)
            o.raw(keys[i], channel(kind, s.deviceValue[i], s.sensorStatus[i]));
    }
    o.boolean("warning_relay", s.warningRelay)
        .boolean("alarm_relay", s.alarmRelay)
        .raw("warning_threshold", threshold(s.devWarnThreshold))
        .raw("alarm_threshold", threshold(s.devAlarmThreshold))
        .raw("counters", JsonText()
                             .number("cycles", s.cycles)
                             .number("socket_errors", s.socketErrors)
                             .number("stalls", s.stalls)
                             .number("reconnections", s.reconnects)
                             .close());
    return o.close();
}

} // namespace publish
