/*
 * Builds the English wording of alarms, from the description of a condition to the lines for its
 * raise, clear, acknowledgement and reminder. A description is made once, by describe or by one of
 * the functions that take readings or counts, and the line functions then put a prefix before it.
 * Clears mostly use words of their own, because the description tells how the alarm began. The
 * functions keep no state.
 */
#include "alarms/AlarmTexts.h"

namespace alarmtexts {

// status matters only for a sensor fault and since only for Unreachable. Channel 2 with status 3
// gives "Channel 2 short circuit possible"; any other status reads as wire breakage, so call it
// for a fault only.
QString describe(Condition condition, quint8 channel, quint8 status, const QDateTime& since) {
    switch (condition) {
    case Condition::WarningRelay:
        return QStringLiteral("Warning relay on");
    case Condition::AlarmRelay:
        return QStringLiteral("Alarm relay on");
    case Condition::SensorFault:
        return QStringLiteral("Channel %1 %2")
            .arg(channel)
            .arg(status == 3 ? QStringLiteral("short circuit possible")
                             : QStringLiteral("wire breakage possible"));
    case Condition::Unreachable:
        // Time of day only, in the zone that since carries; an outage lasting past midnight shows
        // no date.
        return QStringLiteral("ZAV not reachable since ") +
               since.time().toString(QStringLiteral("HH:mm:ss"));
    // Listed one by one without a default, so that a compiler can warn when a new condition has no
    // text here.
    case Condition::WarningRelayImplausible:
    case Condition::AlarmRelayImplausible:
    case Condition::WarningRelayFlapping:
    case Condition::AlarmRelayFlapping:
    case Condition::MonitoringPaused:
        break;
    }
    // The others read as they are named.
    return conditionName(condition);
}

namespace {
// Whatever is not one of the three alarm relay conditions gets "Warning relay", even a condition
// without a relay, so pass only relay conditions.
QString relayName(Condition condition) {
    switch (condition) {
    case Condition::AlarmRelay:
    case Condition::AlarmRelayImplausible:
    case Condition::AlarmRelayFlapping:
        return QStringLiteral("Alarm relay");
    default:
        break;
    }
    return QStringLiteral("Warning relay");
}

QString degrees(int celsius) {
    return QString::number(celsius) + QStringLiteral(" \u00b0C");
}
} // namespace

// For example "Alarm relay off although channel 3 reads 85 °C (threshold 80 °C)". Each arg call
// fills the lowest marker left, so the order of the calls must follow the numbers; the last one
// fills %3 and %4 together.
QString implausibleOff(Condition condition, quint8 channel, int celsius, int thresholdCelsius) {
    return QStringLiteral("%1 off although channel %2 reads %3 (threshold %4)")
        .arg(relayName(condition))
        .arg(channel)
        .arg(degrees(celsius), degrees(thresholdCelsius));
}

// The list's position gives the channel number, index 0 being channel 1, so it must hold the
// channels in order with none left out. The readings are not compared with the threshold here: the
// caller must have found them below it.
QString implausibleOn(Condition condition, const QList<int>& celsius, int thresholdCelsius) {
    QStringList channels;
    for (int i = 0; i < celsius.size(); ++i)
        channels.append(QStringLiteral("channel %1 %2").arg(i + 1).arg(degrees(celsius[i])));
    return QStringLiteral("%1 on although every channel is below its threshold (%2): %3")
        .arg(relayName(condition), degrees(thresholdCelsius), channels.join(QStringLiteral(", ")));
}

QString flapping(Condition condition, int switches, int minutes) {
    return QStringLiteral("%1 flapping: %2 switches in %3 min")
        .arg(relayName(condition))
        .arg(switches)
        .arg(minutes);
}

QString monitoringPaused(int minutes) {
    return QStringLiteral("Monitoring paused: the options dialog has been open for %1 min")
        .arg(minutes);
}

QString raisedLine(const QString& description) {
    return QStringLiteral("Alarm: ") + description;
}

// Only a sensor fault and Unreachable repeat their description, as in "Cleared: Channel 2 short
// circuit possible"; for the others the parameter is unused.
QString clearedLine(Condition condition, const QString& description) {
    const QString cleared = QStringLiteral("Cleared: ");
    switch (condition) {
    case Condition::WarningRelay:
    case Condition::AlarmRelay:
        return cleared + relayName(condition) + QStringLiteral(" off again");
    case Condition::WarningRelayImplausible:
    case Condition::AlarmRelayImplausible:
        return cleared + relayName(condition) + QStringLiteral(" plausible again");
    case Condition::WarningRelayFlapping:
    case Condition::AlarmRelayFlapping:
        return cleared + relayName(condition) + QStringLiteral(" settled");
    case Condition::MonitoringPaused:
        return cleared + QStringLiteral("Monitoring resumed");
    case Condition::SensorFault:
    case Condition::Unreachable:
        break;
    }
    return cleared + description;
}

// Says that the check ended, not that the condition did: "off again" could be untrue when only the
// settings changed.
QString unwatchedLine(Condition condition) {
    return QStringLiteral("Cleared: ") + conditionName(condition) +
           QStringLiteral(", no longer checked");
}

QString acknowledgedLine(const QString& description) {
    return QStringLiteral("Acknowledged: ") + description;
}

// The alarm relay gets a short text of its own in place of "Alarm: Alarm relay on".
QString reminderBalloon(Condition condition, const QString& description) {
    if (condition == Condition::AlarmRelay)
        return QStringLiteral("Alarm ON");
    return raisedLine(description);
}

QString invalidSettingLine(const QString& key, const QString& stored, const QString& used) {
    // All three texts go in with one call, so a stored text that itself contains "%3" is shown as
    // it is and not filled in. A typical line: Alarms: ReminderMinutes "300" invalid, 15 used.
    return QStringLiteral("Alarms: %1 \"%2\" invalid, %3 used").arg(key, stored, used);
}

// The bare name, without channel or reading. describe falls back on it and unwatchedLine builds on
// it, so a changed name shows in both.
QString conditionName(Condition condition) {
    switch (condition) {
    case Condition::WarningRelay:
        return QStringLiteral("Warning relay");
    case Condition::AlarmRelay:
        return QStringLiteral("Alarm relay");
    case Condition::SensorFault:
        return QStringLiteral("Sensor fault");
    case Condition::Unreachable:
        return QStringLiteral("Unreachable");
    case Condition::WarningRelayImplausible:
        return QStringLiteral("Warning relay implausible");
    case Condition::AlarmRelayImplausible:
        return QStringLiteral("Alarm relay implausible");
    case Condition::WarningRelayFlapping:
        return QStringLiteral("Warning relay flapping");
    case Condition::AlarmRelayFlapping:
        return QStringLiteral("Alarm relay flapping");
    case Condition::MonitoringPaused:
        break;
    }
    return QStringLiteral("Monitoring paused");
}

} // namespace alarmtexts
