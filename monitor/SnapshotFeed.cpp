#include "link/SnapshotFeed.h"

#include "core/ModuleState.h"

#include <QDateTime>

SnapshotFeed::SnapshotFeed(const ModuleState& state) : state_(state) {}

void SnapshotFeed::addSink(SnapshotSink& sink) {
    if (!sinks_.contains(&sink))
        sinks_.append(&sink);
}

void SnapshotFeed::removeSink(SnapshotSink& sink) {
    sinks_.removeAll(&sink);
}

void SnapshotFeed::cycleCompleted() {
    makeCycleSnapshot();
    handOutLast();
}

const Snapshot& SnapshotFeed::makeCycleSnapshot() {
    ++cycles_;
    make(Snapshot::Link::Ok);
    return last_;
}

void SnapshotFeed::linkLost(LossCause cause) {
    if (cause == LossCause::SocketError)
        ++socketErrors_;
    else if (cause == LossCause::Stall)
        ++stalls_;
    // A module that stays away fails every reconnection: one gap, not one per try.
    if (last_.link != Snapshot::Link::Lost)
        give(Snapshot::Link::Lost);
}

void SnapshotFeed::linkPaused() {
    if (last_.link != Snapshot::Link::Paused)
        give(Snapshot::Link::Paused);
}

void SnapshotFeed::reconnecting() {
    ++reconnects_;
}

void SnapshotFeed::give(Snapshot::Link link) {
    make(link);
    handOutLast();
}

void SnapshotFeed::make(Snapshot::Link link) {
    Snapshot s;
    s.time = QDateTime::currentDateTime();
    s.link = link;
    s.moduleIndex = state_.ModuleIndex;
    s.moduleIP = state_.ModuleIP;
    s.alias = state_.ModuleAlias;
    s.sensorOption = state_.SensorOption;
    s.deviceValue = state_.ChannelValue;
    s.sensorStatus = state_.SensorStatus;
    // Opposite senses on the wire: relay 1 (warning) is on at 0, relay 2 (alarm) at 1.
    s.warningRelay = state_.LastRelay1State == 0;
    s.alarmRelay = state_.LastRelay2State == 1;
    s.devWarnThreshold = state_.DevWarnThreshold;
    s.devAlarmThreshold = state_.DevAlarmThreshold;
    s.cycles = cycles_;
    s.socketErrors = socketErrors_;
    s.stalls = stalls_;
    s.reconnects = reconnects_;
    last_ = s;
}

void SnapshotFeed::handOutLast() {
    // A sink may remove itself while it takes the snapshot.
    const QList<SnapshotSink*> sinks = sinks_;
    for (SnapshotSink* sink : sinks)
        sink->take(last_);
}
