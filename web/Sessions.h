#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>

// The console's logins: a random cookie per session and its own CSRF token. A session
// idle for longer than the bound ends; at the bound on their number the one idle the
// longest makes room. Times are a monotonic clock's milliseconds, given by the caller.
class Sessions {
public:
    struct Session {
        QString user;
        QByteArray csrf;
        qint64 lastUsedMs = 0;
    };
    static constexpr qint64 DefaultIdleMs = 12LL * 60 * 60 * 1000;

    explicit Sessions(int capacity = 1000, qint64 idleMs = DefaultIdleMs)
        : capacity_(capacity), idleMs_(idleMs) {}

    // The new session's cookie value.
    QByteArray open(const QString& user, qint64 nowMs);
    // The live session of a cookie, its idle time restarted; null when there is none.
    const Session* find(const QByteArray& token, qint64 nowMs);
    void close(const QByteArray& token);
    // Every session's end, whichever way: closed, idle too long or pushed out.
    void onEnded(std::function<void(const QByteArray& token)> ended) { ended_ = std::move(ended); }
    // Ends the sessions idle too long, without waiting for anyone to look them up.
    void dropExpired(qint64 nowMs);
    int size() const { return int(sessions_.size()); }

    // 32 random bytes from the system's source, base64url without padding.
    static QByteArray randomToken();

private:
    void ended(const QByteArray& token) const {
        if (ended_)
            ended_(token);
    }

    const int capacity_;
    const qint64 idleMs_;
    QHash<QByteArray, Session> sessions_;
    std::function<void(const QByteArray&)> ended_;
};
