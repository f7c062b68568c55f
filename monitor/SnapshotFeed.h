#pragma once

#include "core/Snapshot.h"

#include <QList>

struct ModuleState;

// Turns what the link sees into snapshots for whoever takes them (history, alarms,
// publishers): a completed cycle, a link lost, a link paused by a dialog. The link
// and the window tell it; it reads the module state only.
class SnapshotFeed {
public:
    enum class LossCause { SocketError, Stall, ClosedByModule };

    explicit SnapshotFeed(const ModuleState& state);

    // Sinks are not owned and must outlive the feed or be removed first.
    void addSink(SnapshotSink& sink);
    void removeSink(SnapshotSink& sink);

    void cycleCompleted();
    // cycleCompleted() in its two steps, for the link to tell its host in between: the
    // snapshot is made (last() from then on), then the sinks take it.
    const Snapshot& makeCycleSnapshot();
    void handOutLast();
    // Counted each time; given once until the next completed cycle or pause.
    void linkLost(LossCause cause);
    // Given once until the link is used again.
    void linkPaused();
    void reconnecting();

    // The latest snapshot given out; a default one before the first.
    const Snapshot& last() const { return last_; }

private:
    void give(Snapshot::Link link);
    void make(Snapshot::Link link);

    const ModuleState& state_;
    QList<SnapshotSink*> sinks_;
    Snapshot last_;
    quint64 cycles_ = 0;
    quint64 socketErrors_ = 0;
    quint64 stalls_ = 0;
    quint64 reconnects_ = 0;
};
