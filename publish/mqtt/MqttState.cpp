/*
 * Turns one snapshot into the JSON text published as a module's state. stateJson decides once
 * whether the link is live and passes that flag to the helpers for channels, thresholds and
 * relays, which write null instead of a reading when it is false. The keys are the same either
 * way, so a reader can rely on the shape whatever the link does. Nothing is kept between calls.
 */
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

constexpr const char* Null = "null";

QByteArray threshold(qint16 device, bool live) {
    if (!live)
        return JsonText().raw("device", Null).raw("celsius", Null).close();
    return JsonText().number("device", qint64(device)).raw("celsius", celsiusText(device)).close();
}

// Without a live cycle every value is null: a reader must never take a default or the
// last value before the loss for a temperature of now.
QByteArray channel(sensors::ChannelKind kind, qint16 device, quint8 status, bool live) {
    const bool pt100 = kind == sensors::ChannelKind::Pt100;
    JsonText c;
    c.text("kind", pt100 ? QStringLiteral("pt100") : QStringLiteral("ptc"));
    // The kind is written even without a live cycle, because it follows from the sensor option and
    // not from a reading. The four other keys match those of the live branch below.
    if (!live) {
        c.raw("device", Null).raw(pt100 ? "celsius" : "ptc", Null);
        return c.raw("status", Null).raw("fault", Null).close();
    }
    c.number("device", qint64(device));
    if (pt100)
        c.raw("celsius", celsiusText(device));
    else
        c.text("ptc", QString::fromLatin1(ptcState(device)));
    c.number("status", qint64(status)).boolean("fault", sensors::isSensorFault(status));
    return c.close();
}

// Returns the object it was given, so the call can stand inside a chain.
JsonText& relay(JsonText& o, const char* key, bool on, bool live) {
    return live ? o.boolean(key, on) : o.raw(key, Null);
}

} // namespace

QString isoTime(const QDateTime& time) {
    // An invalid time has no offset to write, so it gives an empty string.
    if (!time.isValid())
        return {};
    const int offset = time.offsetFromUtc();
    const QDateTime local = time.toOffsetFromUtc(offset);
    // The sign is written from offset itself, since qAbs drops it here. An offset of 7200 s is 120
    // minutes and becomes +02:00; -12600 s is 210 minutes, 3 hours and 30, and becomes -03:30.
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
    const bool live = s.link == Snapshot::Link::Ok;
    // A module that never completed a cycle has told us no option yet.
    const bool everReached = live || s.cycles > 0;
    JsonText o;
    o.text("time", isoTime(s.time));
    if (everReached)
        o.number("sensor_option", qint64(s.sensorOption));
    else
        o.raw("sensor_option", Null);
    o.boolean("reachable", live);
    static constexpr const char* keys[] = {"ch1", "ch2", "ch3"};
    for (int i = 0; i < 3; ++i) {
        // A channel the option leaves unused gets no key at all, which differs from a channel in
        // use whose values are null.
        const auto kind = sensors::channelKind(s.sensorOption, i);
        if (kind != sensors::ChannelKind::Unused)
            o.raw(keys[i], channel(kind, s.deviceValue[i], s.sensorStatus[i], live));
    }
    relay(o, "warning_relay", s.warningRelay, live);
    relay(o, "alarm_relay", s.alarmRelay, live);
    o.raw("warning_threshold", threshold(s.devWarnThreshold, live))
        .raw("alarm_threshold", threshold(s.devAlarmThreshold, live))
        .raw("counters", JsonText()
                             .number("cycles", s.cycles)
                             .number("socket_errors", s.socketErrors)
                             .number("stalls", s.stalls)
                             .number("reconnections", s.reconnects)
                             .close());
    return o.close();
}

} // namespace publish
