#pragma once

#include "core/Snapshot.h"
#include "link/LinkSnapshot.h"

#include <QList>

struct ModuleState;

// Hands the link's snapshots to whoever takes them (history, alarms, publishers, a
// window's tip): each completed cycle, a link lost, a link paused by a dialog. The
// host tells it what the link told the host; the snapshots of a lost or paused link
// it makes itself, from the module state and the link's counts.
class SnapshotFeed {
public:
    // The state and the counts outlive the feed.
    SnapshotFeed(const ModuleState& state, const LinkCounts& counts);

    // Sinks are not owned and must outlive the feed or be removed first. They take
    // each snapshot in the order they were added.
    void addSink(SnapshotSink& sink);
    void removeSink(SnapshotSink& sink);

    void cycleCompleted(const Snapshot& snapshot);
    // Given once until the next completed cycle or pause.
    void linkLost();
    // Given once until the link is used again.
    void linkPaused();

    // The latest snapshot given out; a default one before the first.
    const Snapshot& last() const { return last_; }

private:
    void give(Snapshot::Link link);
    void handOutLast();

    const ModuleState& state_;
    const LinkCounts& counts_;
    QList<SnapshotSink*> sinks_;
    Snapshot last_;
};
