#pragma once

#include "core/ScreenLog.h"
#include "link/LinkHost.h"

class Journal;

// A module's link as the service runs it, without a window: the on-screen log as
// debug lines, the link state and the notices as info lines.
class HeadlessHost final : public ScreenLog, public LinkHost {
public:
    HeadlessHost(const Journal& journal, QString node)
        : journal_(journal), node_(std::move(node)) {}

    void addLogLine(const QString& line) override;
    int logLineCount() const override { return lines_; }
    void clearLog() override { lines_ = 0; }

    void linkStateChanged(int state, const QString& text) override;
    // The service takes the snapshots from the feed.
    void cycleCompleted(const Snapshot&) override {}
    void notice(const QString& text, NoticeKind kind) override;

private:
    const Journal& journal_;
    const QString node_;
    int lines_ = 0;
};
