#include "web/ModuleJson.h"

#include "core/Channels.h"
#include "core/DeviceUnits.h"

#include <QTimeZone>
#include <cmath>
#include <limits>

namespace webjson {

namespace {

QJsonValue timeText(const QDateTime& time) {
    if (!time.isValid())
        return QJsonValue::Null;
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

double celsius(qint16 device) {
    return std::round(devunits::toCelsius(device) * 100.0) / 100.0;
}

QString linkText(const ModuleView& view) {
    const Snapshot& s = *view.last;
    if (s.link == Snapshot::Link::Paused)
        return QStringLiteral("paused");
    if (s.link == Snapshot::Link::Lost)
        return QStringLiteral("lost");
    return view.reachable ? QStringLiteral("ok") : QStringLiteral("connecting");
}

QString ptcText(qint16 code) {
    if (code == sensors::PtcOn)
        return QStringLiteral("on");
    if (code == sensors::PtcOff)
        return QStringLiteral("off");
    return QStringLiteral("unknown");
}

// Stale values are null: the page must never show the last value before a loss as now.
QJsonArray channels(const Snapshot& s, bool live) {
    QJsonArray out;
    for (int i = 0; i < 3; ++i) {
        const sensors::ChannelKind kind = sensors::channelKind(s.sensorOption, i);
        QJsonObject c;
        switch (kind) {
        case sensors::ChannelKind::Unused:
            c.insert(QStringLiteral("kind"), QStringLiteral("unused"));
            out.append(c);
            continue;
        case sensors::ChannelKind::Pt100:
            c.insert(QStringLiteral("kind"), QStringLiteral("pt100"));
            c.insert(QStringLiteral("celsius"),
                     live ? QJsonValue(celsius(s.deviceValue.at(i))) : QJsonValue::Null);
            break;
        case sensors::ChannelKind::Ptc:
            c.insert(QStringLiteral("kind"), QStringLiteral("ptc"));
            c.insert(QStringLiteral("ptc"),
                     live ? QJsonValue(ptcText(s.deviceValue.at(i))) : QJsonValue::Null);
            break;
        }
        const quint8 status = s.sensorStatus.at(i);
        c.insert(QStringLiteral("status"), live ? QJsonValue(int(status)) : QJsonValue::Null);
        c.insert(QStringLiteral("fault"),
                 live ? QJsonValue(sensors::isSensorFault(status)) : QJsonValue::Null);
        out.append(c);
    }
    return out;
}

QString badgeText(Badge badge) {
    switch (badge) {
    case Badge::Red:
        return QStringLiteral("red");
    case Badge::Amber:
        return QStringLiteral("amber");
    case Badge::Cleared:
        return QStringLiteral("cleared");
    case Badge::None:
        break;
    }
    return QStringLiteral("none");
}

QString conditionText(Condition c) {
    switch (c) {
    case Condition::WarningRelay:
        return QStringLiteral("warning_relay");
    case Condition::AlarmRelay:
        return QStringLiteral("alarm_relay");
    case Condition::SensorFault:
        return QStringLiteral("sensor_fault");
    case Condition::Unreachable:
        return QStringLiteral("unreachable");
    case Condition::WarningRelayImplausible:
        return QStringLiteral("warning_relay_implausible");
    case Condition::WarningRelayFlapping:
        return QStringLiteral("warning_relay_flapping");
    case Condition::AlarmRelayFlapping:
        return QStringLiteral("alarm_relay_flapping");
    case Condition::MonitoringPaused:
        return QStringLiteral("monitoring_paused");
    case Condition::AlarmRelayImplausible:
        break;
    }
    return QStringLiteral("alarm_relay_implausible");
}

QString stateText(AlarmState state) {
    switch (state) {
    case AlarmState::ActiveUnacknowledged:
        return QStringLiteral("active_unacknowledged");
    case AlarmState::ActiveAcknowledged:
        return QStringLiteral("active_acknowledged");
    case AlarmState::ClearedUnacknowledged:
        break;
    }
    return QStringLiteral("cleared_unacknowledged");
}

int activeAlarms(const ModuleView& view) {
    return view.alarms ? view.alarms->activeCount() : 0;
}

int unacknowledgedAlarms(const ModuleView& view) {
    int unacknowledged = 0;
    if (view.alarms)
        for (const AlarmEntry& e : view.alarms->entries())
            unacknowledged += e.state != AlarmState::ActiveAcknowledged ? 1 : 0;
    return unacknowledged;
}

qint64 instant(const QDateTime& time) {
    return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

QJsonObject module(const ModuleView& view) {
    const Snapshot& s = *view.last;
    const bool live = s.link == Snapshot::Link::Ok && s.cycles > 0;
    QJsonObject o;
    o.insert(QStringLiteral("node"), view.node);
    o.insert(QStringLiteral("alias"), view.alias);
    o.insert(QStringLiteral("address"), view.address);
    o.insert(QStringLiteral("reachable"), view.reachable);
    o.insert(QStringLiteral("link"), linkText(view));
    o.insert(QStringLiteral("link_since"), timeText(view.linkSince));
    o.insert(QStringLiteral("time"), timeText(s.time));
    o.insert(QStringLiteral("sensor_option"),
             live || s.cycles > 0 ? QJsonValue(int(s.sensorOption)) : QJsonValue::Null);
    o.insert(QStringLiteral("channels"), channels(s, live));
    o.insert(QStringLiteral("warning_relay"), live ? QJsonValue(s.warningRelay) : QJsonValue::Null);
    o.insert(QStringLiteral("alarm_relay"), live ? QJsonValue(s.alarmRelay) : QJsonValue::Null);
    const bool thresholds = live && sensors::isPt100(s.sensorOption);
    o.insert(QStringLiteral("warning_threshold_celsius"),
             thresholds ? QJsonValue(celsius(s.devWarnThreshold)) : QJsonValue::Null);
    o.insert(QStringLiteral("alarm_threshold_celsius"),
             thresholds ? QJsonValue(celsius(s.devAlarmThreshold)) : QJsonValue::Null);
    QJsonObject alarms;
    alarms.insert(QStringLiteral("active"), activeAlarms(view));
    alarms.insert(QStringLiteral("unacknowledged"), unacknowledgedAlarms(view));
    alarms.insert(QStringLiteral("badge"),
                  badgeText(view.alarms ? view.alarms->badge() : Badge::None));
    o.insert(QStringLiteral("alarms"), alarms);
    return o;
}

ModuleKey keyOf(const ModuleView& view) {
    const Snapshot& s = *view.last;
    return {view.alias,
            view.address,
            view.reachable,
            instant(view.linkSince),
            instant(s.time),
            s.link,
            s.cycles > 0,
            s.sensorOption,
            s.deviceValue,
            s.sensorStatus,
            s.warningRelay,
            s.alarmRelay,
            s.devWarnThreshold,
            s.devAlarmThreshold,
            activeAlarms(view),
            unacknowledgedAlarms(view),
            view.alarms ? view.alarms->badge() : Badge::None};
}

void appendAlarms(const ModuleView& view, QJsonArray& out) {
    if (!view.alarms)
        return;
    for (const AlarmEntry& e : view.alarms->entries()) {
        QJsonObject a;
        a.insert(QStringLiteral("node"), view.node);
        a.insert(QStringLiteral("id"), QString::number(e.id));
        a.insert(QStringLiteral("condition"), conditionText(e.condition));
        a.insert(QStringLiteral("severity"), int(severityOf(e.condition)));
        a.insert(QStringLiteral("channel"), int(e.channel));
        a.insert(QStringLiteral("description"), e.description);
        a.insert(QStringLiteral("since"), timeText(e.since));
        a.insert(QStringLiteral("state"), stateText(e.state));
        a.insert(QStringLiteral("acknowledged_at"), timeText(e.acknowledgedAt));
        a.insert(QStringLiteral("cleared_at"), timeText(e.clearedAt));
        out.append(a);
    }
}

QJsonObject Summary::json() const {
    return {{QStringLiteral("reachable"), reachable},
            {QStringLiteral("total"), total},
            {QStringLiteral("alarms"), alarms}};
}

void Summary::add(const ModuleView& view) {
    ++total;
    reachable += view.reachable ? 1 : 0;
    alarms += activeAlarms(view);
}

} // namespace webjson
