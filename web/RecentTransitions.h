#pragma once

#include "alarms/AlarmTypes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <deque>

// The fleet's last alarm transitions, newest first, up to a bound: what came and went
// lately, kept as the API gives it out.
class RecentTransitions {
public:
    static constexpr int DefaultLimit = 200;

    explicit RecentTransitions(int limit = DefaultLimit) : limit_(limit) {}

    void add(const QString& node, const AlarmTransition& t);
    QJsonArray json() const;
    int size() const { return int(recent_.size()); }

private:
    int limit_;
    std::deque<QJsonObject> recent_; // newest in front
};
