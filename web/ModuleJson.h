#pragma once

#include "web/FleetView.h"

#include <QJsonArray>
#include <QJsonObject>
#include <array>
#include <optional>
#include <utility>

// The API's JSON, as packaging/web/openapi.json describes it.
namespace webjson {

QJsonObject module(const ModuleView& view);

// Everything module() reads of a view but its node: equal keys give the same JSON, so
// the stream tells an unchanged module without building it. Times as instants: a new
// snapshot always moves its time.
struct ModuleKey {
    QString alias;
    QString address;
    bool reachable = false;
    qint64 linkSince = 0;
    qint64 time = 0;
    Snapshot::Link link = Snapshot::Link::Ok;
    bool cycled = false;
    quint8 sensorOption = 0;
    std::array<qint16, 3> deviceValue{};
    std::array<quint8, 3> sensorStatus{};
    bool warningRelay = false;
    bool alarmRelay = false;
    qint16 devWarnThreshold = 0;
    qint16 devAlarmThreshold = 0;
    int activeAlarms = 0;
    int unacknowledged = 0;
    Badge badge = Badge::None;

    bool operator==(const ModuleKey&) const = default;
};

ModuleKey keyOf(const ModuleView& view);

// Every active and cleared-unacknowledged condition of one module, with its node.
void appendAlarms(const ModuleView& view, QJsonArray& out);

// Those of the whole fleet in the desktop's order: what is active before what has
// cleared, the most severe first, then the newest.
QJsonArray fleetAlarms(const FleetView& fleet);

// One alarm transition of the module named, as the recent ones list it.
QJsonObject transition(const QString& node, const AlarmTransition& t);
// An alarm's id in the API: "<node>:<n>", unique across the fleet.
QString alarmId(const QString& node, quint64 id);
std::optional<std::pair<QString, quint64>> parseAlarmId(const QString& text);

// "reachable", "total", "alarms": the fleet page's count line.
struct Summary {
    int reachable = 0;
    int total = 0;
    int alarms = 0;
    QJsonObject json() const;
    void add(const ModuleView& view);
};

} // namespace webjson
