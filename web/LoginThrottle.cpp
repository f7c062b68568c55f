/*
 * Slows down repeated logins in two separate ways: a wait per peer that doubles with its failures,
 * and a sliding one-second budget of verifications that all peers share. Asking for the wait
 * changes nothing; reporting a failure is what starts or extends it.
 */
#include "web/LoginThrottle.h"

#include <algorithm>

int LoginThrottle::retryAfterSeconds(const QString& peer, qint64 nowMs) const {
    const auto it = peers_.find(peer);
    if (it == peers_.end() || it->blockedUntilMs <= nowMs)
        return 0;
    // Rounded up: 1 ms left gives 1, since 0 would say the peer may try.
    return int((it->blockedUntilMs - nowMs + 999) / 1000);
}

bool LoginThrottle::failed(const QString& peer, qint64 nowMs) {
    auto it = peers_.find(peer);
    if (it != peers_.end() && nowMs - std::max(it->lastMs, it->blockedUntilMs) > limits_.forgetMs) {
        peers_.erase(it);
        it = peers_.end();
    }
    if (it == peers_.end()) {
        if (peers_.size() >= limits_.peers) {
            auto quietest = peers_.begin();
            for (auto p = peers_.begin(); p != peers_.end(); ++p)
                if (p->lastMs < quietest->lastMs)
                    quietest = p;
            peers_.erase(quietest);
        }
        it = peers_.insert(peer, {});
    }
    Peer& p = *it;
    const bool first = p.failures == 0;
    ++p.failures;
    p.lastMs = nowMs;
    // With the defaults the 5th failure waits 2 s, the 6th 4 s, the 7th 8 s. Doubling stops at the
    // bound, so a long run of failures cannot overflow.
    const int over = p.failures - limits_.freeFailures;
    if (over >= 0) {
        qint64 wait = limits_.firstWaitMs;
        for (int i = 0; i < over && wait < limits_.maxWaitMs; ++i)
            wait *= 2;
        p.blockedUntilMs = nowMs + std::min(wait, limits_.maxWaitMs);
    }
    return first;
}

bool LoginThrottle::takeVerification(qint64 nowMs) {
    while (!recent_.empty() && nowMs - recent_.front() >= 1000)
        recent_.pop_front();
    if (int(recent_.size()) >= limits_.verificationsPerSecond)
        return false;
    recent_.push_back(nowMs);
    return true;
}
