/*
 * Builds the JSON texts and objects for modules, alarms, transitions and the fleet's counts from
 * the views it is handed, and keeps no state of its own. Small helpers turn enums, times and
 * device units into values; module() and alarm() assemble them, and keyOf() gathers the same
 * inputs raw for a cheap comparison. Alarm counts go through shared helpers, so the JSON, the key
 * and the summary agree.
 */
#include "web/ModuleJson.h"

#include "alarms/AlarmDisplay.h"
#include "core/Channels.h"
#include "core/DeviceUnits.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace webjson {

namespace {

// An invalid time becomes null. Qt writes a local time without its offset, so the time is first
// fixed to the offset it already has: the clock reading stays and the text gains, say, +02:00.
// Milliseconds are dropped.
QJsonValue timeText(const QDateTime& time) {
    if (!time.isValid())
        return QJsonValue::Null;
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

// Rounded to hundredths: 21.4567 becomes 2145.67, then 2146, then 21.46.
double celsius(qint16 device) {
    return std::round(devunits::toCelsius(device) * 100.0) / 100.0;
}

// Paused and lost win over reachability, which only decides between ok and connecting.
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
    // There is one entry per channel, unused ones included, so a position in the array is the
    // channel's index. The stream's changes name channels by that index.
    QJsonArray out;
    for (int i = 0; i < 3; ++i) {
        const sensors::ChannelKind kind = sensors::channelKind(s.sensorOption, i);
        QJsonObject c;
        switch (kind) {
        case sensors::ChannelKind::Unused:
            c.insert(QStringLiteral("kind"), QStringLiteral("unused"));
            out.append(c);
            // Goes on to the next channel, past the status and fault below: an unused channel
            // carries its kind alone.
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
        // When not live the fields stay present with null, so the set of fields depends on the
        // kind alone. The stream's comparison of channels relies on that.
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

// The last case leaves the switch for the final return. A condition added to the enum without a
// case here would go out as alarm_relay_implausible.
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

// The desktop's colours go by these names.
QString toneText(alarmdisplay::Tone tone) {
    using alarmdisplay::Tone;
    switch (tone) {
    case Tone::Red:
        return QStringLiteral("red");
    case Tone::Amber:
        return QStringLiteral("amber");
    case Tone::LightRed:
        return QStringLiteral("light_red");
    case Tone::LightAmber:
        return QStringLiteral("light_amber");
    case Tone::Muted:
        break;
    }
    return QStringLiteral("muted");
}

QString changeText(AlarmTransition::Kind kind) {
    switch (kind) {
    case AlarmTransition::Kind::Raised:
        return QStringLiteral("raised");
    case AlarmTransition::Kind::Cleared:
        return QStringLiteral("cleared");
    case AlarmTransition::Kind::Acknowledged:
        break;
    }
    return QStringLiteral("acknowledged");
}

QJsonObject alarm(const QString& node, const AlarmEntry& e) {
    QJsonObject a;
    a.insert(QStringLiteral("node"), node);
    // Unique across the fleet: each engine counts its own.
    a.insert(QStringLiteral("id"), alarmId(node, e.id));
    a.insert(QStringLiteral("condition"), conditionText(e.condition));
    // The number is derived from the condition, while the tone below takes the entry's own
    // severity together with its state, so acknowledging can change the tone but not the number.
    a.insert(QStringLiteral("severity"), int(severityOf(e.condition)));
    a.insert(QStringLiteral("tone"), toneText(alarmdisplay::toneOf(e.severity, e.state)));
    a.insert(QStringLiteral("channel"), int(e.channel));
    a.insert(QStringLiteral("description"), e.description);
    a.insert(QStringLiteral("since"), timeText(e.since));
    a.insert(QStringLiteral("state"), stateText(e.state));
    a.insert(QStringLiteral("acknowledged_at"), timeText(e.acknowledgedAt));
    a.insert(QStringLiteral("cleared_at"), timeText(e.clearedAt));
    return a;
}

int activeAlarms(const ModuleView& view) {
    return view.alarms ? view.alarms->activeCount() : 0;
}

// Counts cleared entries too while they wait for acknowledgement: one active unacknowledged, one
// active acknowledged and one cleared give 2.
int unacknowledgedAlarms(const ModuleView& view) {
    int unacknowledged = 0;
    if (view.alarms)
        for (const AlarmEntry& e : view.alarms->entries())
            unacknowledged += e.state != AlarmState::ActiveAcknowledged ? 1 : 0;
    return unacknowledged;
}

// The lowest value stands for an invalid time, so that it stays distinct from the epoch itself,
// which is 0.
qint64 instant(const QDateTime& time) {
    return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

// The view must hold a snapshot: it is read without a check. The alarms may be absent and then
// count as 0 with badge none.
QJsonObject module(const ModuleView& view) {
    const Snapshot& s = *view.last;
    // A link that is ok but has not completed a cycle has no readings yet, so it is treated like a
    // lost one.
    const bool live = s.link == Snapshot::Link::Ok && s.cycles > 0;
    QJsonObject o;
    o.insert(QStringLiteral("node"), view.node);
    o.insert(QStringLiteral("alias"), view.alias);
    o.insert(QStringLiteral("address"), view.address);
    o.insert(QStringLiteral("reachable"), view.reachable);
    o.insert(QStringLiteral("link"), linkText(view));
    o.insert(QStringLiteral("link_since"), timeText(view.linkSince));
    o.insert(QStringLiteral("time"), timeText(s.time));
    // Unlike the readings, this stays after a loss once a cycle has been completed.
    o.insert(QStringLiteral("sensor_option"),
             live || s.cycles > 0 ? QJsonValue(int(s.sensorOption)) : QJsonValue::Null);
    o.insert(QStringLiteral("channels"), channels(s, live));
    o.insert(QStringLiteral("warning_relay"), live ? QJsonValue(s.warningRelay) : QJsonValue::Null);
    o.insert(QStringLiteral("alarm_relay"), live ? QJsonValue(s.alarmRelay) : QJsonValue::Null);
    // Thresholds are temperatures, so they are null for sensor options that are not Pt100.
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

// The values are matched to ModuleKey's fields by position, so both orders must stay the same.
// Whatever module() starts to read must be added here as well, or the stream would take a changed
// module for an unchanged one. Readings go in raw, so keys may differ where the rounded JSON does
// not.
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

// Adds to what the array already holds, in the order of the entries and without the fleet's
// sorting.
void appendAlarms(const ModuleView& view, QJsonArray& out) {
    if (!view.alarms)
        return;
    for (const AlarmEntry& e : view.alarms->entries())
        out.append(alarm(view.node, e));
}

QJsonArray fleetAlarms(const FleetView& fleet) {
    // Holds copies, so sorting does not depend on the views once forEach has returned.
    struct Listed {
        QString node;
        AlarmEntry entry;
    };
    std::vector<Listed> all;
    fleet.forEach([&all](const ModuleView& view) {
        if (!view.alarms)
            return;
        for (const AlarmEntry& e : view.alarms->entries())
            all.push_back({view.node, e});
    });
    // Node order (the fleet's) decides between equals.
    std::stable_sort(all.begin(), all.end(), [](const Listed& a, const Listed& b) {
        return alarmdisplay::listedBefore(a.entry, b.entry);
    });
    QJsonArray out;
    for (const Listed& l : all)
        out.append(alarm(l.node, l.entry));
    return out;
}

QJsonObject transition(const QString& node, const AlarmTransition& t) {
    return {{QStringLiteral("time"), timeText(t.time)},
            {QStringLiteral("node"), node},
            {QStringLiteral("condition"), conditionText(t.condition)},
            {QStringLiteral("channel"), int(t.channel)},
            {QStringLiteral("change"), changeText(t.kind)},
            {QStringLiteral("text"), t.logLine}};
}

QString alarmId(const QString& node, quint64 id) {
    return node + u':' + QString::number(id);
}

// Splits at the last colon, because a node may contain colons itself: "a:b:12" gives "a:b" and 12.
// Refused are a text without a colon, an empty node as in ":5", and an id that is empty, not a
// number or too large for 64 bits.
std::optional<std::pair<QString, quint64>> parseAlarmId(const QString& text) {
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    bool ok = false;
    const quint64 id = text.mid(colon + 1).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return std::pair{text.left(colon), id};
}

QJsonObject Summary::json() const {
    return {{QStringLiteral("reachable"), reachable},
            {QStringLiteral("total"), total},
            {QStringLiteral("alarms"), alarms}};
}

// Unreachable modules count in the total too. Alarms are the active ones, so a cleared alarm still
// waiting for acknowledgement does not show in this count.
void Summary::add(const ModuleView& view) {
    ++total;
    reachable += view.reachable ? 1 : 0;
    alarms += activeAlarms(view);
}

} // namespace webjson
