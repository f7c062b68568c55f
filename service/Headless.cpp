/*
 * Turns a module's link events into journal lines and feed calls, and keeps two flags that
 * together make it reachable; link state, completed cycles and losses all end in reach(), which
 * reports only real changes.
 */
#include "service/Headless.h"

#include "link/Winsock.h"
#include "monitor/SnapshotFeed.h"
#include "service/Journal.h"

void HeadlessHost::feedInto(SnapshotFeed& feed, std::function<void(bool)> reachableChanged) {
    feed_ = &feed;
    reachableChanged_ = std::move(reachableChanged);
}

void HeadlessHost::addLogLine(const QString& line) {
    ++lines_;
    if (journal_.debug())
        journal_.debugLine(node_ + QStringLiteral(": ") + line);
}

void HeadlessHost::addTrafficLine(QLatin1StringView head, const QString& tail) {
    ++lines_;
    if (journal_.debug())
        journal_.debugLine(node_ + QStringLiteral(": ") + head + tail);
}

void HeadlessHost::linkStateChanged(int state, const QString& text) {
    journal_.info(node_ + QStringLiteral(": link ") + text);
    reach(state == Winsock::Connected, measured_);
}

void HeadlessHost::cycleCompleted(const Snapshot& snapshot) {
    if (feed_)
        feed_->cycleCompleted(snapshot);
    // The feed has the snapshot before the callback hears of the change.
    reach(connected_, true);
}

void HeadlessHost::linkLost(LossCause) {
    if (feed_)
        feed_->linkLost();
    reach(connected_, false);
}

void HeadlessHost::notice(const QString& text, NoticeKind) {
    journal_.info(node_ + QStringLiteral(": ") + text);
}

void HeadlessHost::reach(bool connected, bool measured) {
    // Fleet adds or subtracts one per call, so repeats must stay silent: connecting after a loss
    // leaves false, the first completed cycle gives true and one call.
    const bool was = reachable();
    connected_ = connected;
    measured_ = measured;
    if (reachable() != was && reachableChanged_)
        reachableChanged_(reachable());
}
