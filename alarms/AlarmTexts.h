#pragma once

#include "alarms/AlarmTypes.h"

#include <QDateTime>
#include <QString>

// Every text the alarms give to the event log and the balloons.
namespace alarmtexts {

// "Channel 2 wire breakage possible", "Alarm relay on", ...; `status` is the sensor
// status digit behind a sensor fault, `since` the last moment the module was reached.
QString describe(Condition condition, quint8 channel, quint8 status = 0,
                 const QDateTime& since = {});

QString raisedLine(const QString& description);  // "Alarm: " ...
QString clearedLine(const QString& description); // "Cleared: " ...
// "Cleared: " ... ", no longer checked": the settings stopped watching it.
QString unwatchedLine(const QString& description);
QString acknowledgedLine(const QString& description); // "Acknowledged: " ...

// The balloon repeated while a condition stays active and unacknowledged: the alarm
// relay keeps its own notice, the others repeat their raise balloon.
QString reminderBalloon(Condition condition, const QString& description);

// The condition's name for peers and lists: "Sensor fault", "Unreachable", ...
QString conditionName(Condition condition);

// The event-log line for a stored setting that was not usable.
QString invalidSettingLine(const QString& key, const QString& stored, const QString& used);

} // namespace alarmtexts
