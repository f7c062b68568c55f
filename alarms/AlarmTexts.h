#pragma once

#include "alarms/AlarmTypes.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Every text the alarms give to the event log and the balloons.
namespace alarmtexts {

// "Channel 2 wire breakage possible", "Alarm relay on", ...; `status` is the sensor
// status digit behind a sensor fault, `since` the last moment the module was reached.
QString describe(Condition condition, quint8 channel, quint8 status = 0,
                 const QDateTime& since = {});

// "Warning relay off although channel 1 reads 56 °C (threshold 40 °C)": the relay that
// failed to trip; `channel` 1..3 and the temperatures in whole degrees Celsius.
QString implausibleOff(Condition condition, quint8 channel, int celsius, int thresholdCelsius);
// "Alarm relay on although every channel is below its threshold (40 °C): channel 1 35 °C".
QString implausibleOn(Condition condition, const QList<int>& celsius, int thresholdCelsius);
// "Warning relay flapping: 9 switches in 10 min".
QString flapping(Condition condition, int switches, int minutes);
// "Monitoring paused: the options dialog has been open for 5 min".
QString monitoringPaused(int minutes);

QString raisedLine(const QString& description); // "Alarm: " ...
// "Cleared: " and a text that reads right on its own: a relay is "off again", an
// implausible one "plausible again"; the others repeat what was raised.
QString clearedLine(Condition condition, const QString& description);
// "Cleared: Warning relay implausible, no longer checked": the settings stopped watching it.
QString unwatchedLine(Condition condition);
QString acknowledgedLine(const QString& description); // "Acknowledged: " ...

// The balloon repeated while a condition stays active and unacknowledged: the alarm
// relay keeps its own notice, the others repeat their raise balloon.
QString reminderBalloon(Condition condition, const QString& description);

// The condition's name for peers and lists: "Sensor fault", "Unreachable", ...
QString conditionName(Condition condition);

// The event-log line for a stored setting that was not usable.
QString invalidSettingLine(const QString& key, const QString& stored, const QString& used);

} // namespace alarmtexts
