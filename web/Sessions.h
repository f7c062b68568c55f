#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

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
    void close(const QByteArray& token) { sessions_.remove(token); }
    int size() const { return int(sessions_.size()); }

    // 32 random bytes from the system's source, base64url without padding.
    static QByteArray randomToken();

private:
    void dropExpired(qint64 nowMs);

    const int capacity_;
    const qint64 idleMs_;
    QHash<QByteArray, Session> sessions_;
};
