#pragma once

#include "core/ScreenLog.h"
#include "link/LinkHost.h"

#include <functional>

class Journal;
class SnapshotFeed;

// A module's link as the service runs it, without a window: the on-screen log as
// debug lines, the link state and the notices as info lines; the snapshots go to the
// module's feed. It tells whether the module is reachable: connected, and its last
// cycle completed since the link was last lost.
class HeadlessHost final : public ScreenLog, public LinkHost {
public:
    HeadlessHost(const Journal& journal, QString node)
        : journal_(journal), node_(std::move(node)) {}

    // Where the snapshots go from now on, and who hears each change of reachable().
    void feedInto(SnapshotFeed& feed, std::function<void(bool reachable)> reachableChanged);
    bool reachable() const { return connected_ && measured_; }

    void addLogLine(const QString& line) override;
    void addTrafficLine(QLatin1StringView head, const QString& tail) override;
    int logLineCount() const override { return lines_; }
    void clearLog() override { lines_ = 0; }

    void linkStateChanged(int state, const QString& text) override;
    void cycleCompleted(const Snapshot& snapshot) override;
    void linkLost(LossCause cause) override;
    void notice(const QString& text, NoticeKind kind) override;

private:
    // Each step that may change reachable() goes through here.
    void reach(bool connected, bool measured);

    const Journal& journal_;
    const QString node_;
    int lines_ = 0;
    SnapshotFeed* feed_ = nullptr;
    std::function<void(bool)> reachableChanged_;
    bool connected_ = false;
    bool measured_ = false;
};
