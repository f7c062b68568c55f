#pragma once

#include <QDateTime>
#include <functional>

// The local time snapshots are stamped with. By default the system's, for which the C
// library looks at the zone's file on each call; a program stamping thousands of
// snapshots holds the zone itself and puts its own clock here before any module runs.
// Read and set on the thread that runs the modules.
namespace localclock {

using Source = std::function<QDateTime()>;

// An empty source puts the system's back.
void setSource(Source source);
QDateTime now();

} // namespace localclock
