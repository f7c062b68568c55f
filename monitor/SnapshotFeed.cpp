#include "monitor/SnapshotFeed.h"

SnapshotFeed::SnapshotFeed(const ModuleState& state, const LinkCounts& counts)
    : state_(state), counts_(counts) {}

void SnapshotFeed::addSink(SnapshotSink& sink) {
    if (!sinks_.contains(&sink))
        sinks_.append(&sink);
}

void SnapshotFeed::removeSink(SnapshotSink& sink) {
    sinks_.removeAll(&sink);
}

void SnapshotFeed::cycleCompleted(const Snapshot& snapshot) {
    last_ = snapshot;
    handOutLast();
}

void SnapshotFeed::linkLost() {
    // A module that stays away fails every reconnection: one gap, not one per try.
    if (last_.link != Snapshot::Link::Lost)
        give(Snapshot::Link::Lost);
}

void SnapshotFeed::linkPaused() {
    if (last_.link != Snapshot::Link::Paused)
        give(Snapshot::Link::Paused);
}

void SnapshotFeed::give(Snapshot::Link link) {
    last_ = makeSnapshot(state_, link, counts_);
    handOutLast();
}

void SnapshotFeed::handOutLast() {
    // A sink may remove itself while it takes the snapshot.
    const QList<SnapshotSink*> sinks = sinks_;
    for (SnapshotSink* sink : sinks)
        sink->take(last_);
}
