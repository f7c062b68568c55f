/*
 * Reduces a snapshot to its history row; without an ok link only time and link are copied, and the
 * values keep their zero defaults.
 */
#include "history/HistorySample.h"

HistorySample sampleOf(const Snapshot& snapshot) {
    HistorySample sample;
    sample.msecs = snapshot.time.toMSecsSinceEpoch();
    sample.link = snapshot.link;
    if (snapshot.link != Snapshot::Link::Ok)
        return sample;
    sample.deviceValue = snapshot.deviceValue;
    sample.sensorStatus = snapshot.sensorStatus;
    sample.sensorOption = snapshot.sensorOption;
    sample.warningRelay = snapshot.warningRelay;
    sample.alarmRelay = snapshot.alarmRelay;
    return sample;
}
