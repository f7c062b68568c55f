#pragma once

#include "core/Snapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

namespace publish {

// An alarm transition as the publisher takes it; whoever owns the alarms fills it in.
struct AlarmNotice {
    enum class Change : quint8 { Raised, Cleared, Acknowledged };
    QString kind; // the condition's name, as the alarm list shows it
    QString text;
    Change change = Change::Raised;
    QDateTime time;
};

QByteArray alarmEventJson(const AlarmNotice& notice);

// The events a run of snapshots carries: a relay switching on or off (a relay already
// on at the first cycle counts as switching on, as its notice does), the module lost,
// and the module back at the first completed cycle after a loss. A pause (a dialog)
// neither loses the module nor brings it back.
class EventTracker {
public:
    std::vector<QByteArray> take(const Snapshot& snapshot);

private:
    bool warning_ = false;
    bool alarm_ = false;
    bool lost_ = false;
};

} // namespace publish
