#include "alarms/AlarmTexts.h"

namespace alarmtexts {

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
        return QStringLiteral("ZAV not reachable since ") +
               since.time().toString(QStringLiteral("HH:mm:ss"));
    case Condition::WarningRelayImplausible:
        return QStringLiteral("Warning relay implausible");
    case Condition::AlarmRelayImplausible:
        return QStringLiteral("Alarm relay implausible");
    }
    return {};
}

QString raisedLine(const QString& description) {
    return QStringLiteral("Alarm: ") + description;
}

QString clearedLine(const QString& description) {
    return QStringLiteral("Cleared: ") + description;
}

QString unwatchedLine(const QString& description) {
    return clearedLine(description) + QStringLiteral(", no longer checked");
}

QString acknowledgedLine(const QString& description) {
    return QStringLiteral("Acknowledged: ") + description;
}

QString reminderBalloon(Condition condition, const QString& description) {
    if (condition == Condition::AlarmRelay)
        return QStringLiteral("Alarm ON");
    return raisedLine(description);
}

QString invalidSettingLine(const QString& key, const QString& stored, const QString& used) {
    return QStringLiteral("Alarms: %1 \"%2\" invalid, %3 used").arg(key, stored, used);
}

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
        break;
    }
    return QStringLiteral("Alarm relay implausible");
}

} // namespace alarmtexts
