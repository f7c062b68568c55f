#pragma once

#include <QHash>
#include <QString>
#include <deque>

// Failed logins counted per peer: past a few, the peer waits before it may try again,
// longer at each further failure up to a bound. The table of peers is bounded too: at
// the bound the peer quiet the longest is forgotten. Times are monotonic milliseconds.
class LoginThrottle {
public:
    struct Limits {
        int freeFailures = 5;
        qint64 firstWaitMs = 2000;
        qint64 maxWaitMs = 5 * 60 * 1000;
        qint64 forgetMs = 15 * 60 * 1000; // quiet this long after its wait, a peer starts anew
        int peers = 4096;
        // Verifications a second over all peers: each holds the event loop ~15 ms.
        int verificationsPerSecond = 8;
    };

    LoginThrottle() : LoginThrottle(Limits{}) {}
    explicit LoginThrottle(Limits limits) : limits_(limits) {}

    // Whole seconds the peer must still wait; 0 when it may try.
    int retryAfterSeconds(const QString& peer, qint64 nowMs) const;
    // Counts a failure; true when it starts a burst, the one failure worth a log line.
    bool failed(const QString& peer, qint64 nowMs);
    void succeeded(const QString& peer) { peers_.remove(peer); }
    // Takes one verification from this second's budget; false when it is spent.
    bool takeVerification(qint64 nowMs);
    int failuresOf(const QString& peer) const { return peers_.value(peer).failures; }
    int peerCount() const { return int(peers_.size()); }

private:
    struct Peer {
        int failures = 0;
        qint64 lastMs = 0;
        qint64 blockedUntilMs = 0;
    };

    const Limits limits_;
    QHash<QString, Peer> peers_;
    std::deque<qint64> recent_; // the verifications of the last second
};
