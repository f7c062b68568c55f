#pragma once

#include "web/FleetView.h"

#include <QJsonArray>
#include <QJsonObject>
#include <optional>
#include <utility>

// The API's JSON, as packaging/web/openapi.json describes it.
namespace webjson {

QJsonObject module(const ModuleView& view);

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
