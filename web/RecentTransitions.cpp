/*
 * Stores each transition as finished JSON, so json() only copies; past the limit the oldest
 * entries drop off the back.
 */
#include "web/RecentTransitions.h"

#include "web/ModuleJson.h"

void RecentTransitions::add(const QString& node, const AlarmTransition& t) {
    recent_.push_front(webjson::transition(node, t));
    while (int(recent_.size()) > limit_)
        recent_.pop_back();
}

QJsonArray RecentTransitions::json() const {
    QJsonArray out;
    for (const QJsonObject& o : recent_)
        out.append(o);
    return out;
}
