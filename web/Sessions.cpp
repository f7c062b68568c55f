/*
 * Keeps sessions in one hash from cookie value to user, CSRF token and time of last use. open()
 * first clears expired sessions, then evicts the least recently used one if the table is still
 * full. Each removal is followed by ended(), so the listener runs when the session is already
 * gone.
 */
#include "web/Sessions.h"

#include <QRandomGenerator>
#include <array>

QByteArray Sessions::randomToken() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words))
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

void Sessions::dropExpired(qint64 nowMs) {
    // Collected first, as removing during the walk would invalidate the iterator.
    QList<QByteArray> expired;
    for (auto it = sessions_.cbegin(); it != sessions_.cend(); ++it)
        if (nowMs - it->lastUsedMs > idleMs_)
            expired << it.key();
    for (const QByteArray& token : expired) {
        sessions_.remove(token);
        ended(token);
    }
}

void Sessions::close(const QByteArray& token) {
    if (sessions_.remove(token))
        ended(token);
}

QByteArray Sessions::open(const QString& user, qint64 nowMs) {
    dropExpired(nowMs);
    // With a capacity of zero, an empty table has no oldest entry to erase.
    if (!sessions_.isEmpty() && sessions_.size() >= capacity_) {
        auto oldest = sessions_.begin();
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
            if (it->lastUsedMs < oldest->lastUsedMs)
                oldest = it;
        const QByteArray token = oldest.key();
        sessions_.erase(oldest);
        ended(token);
    }
    QByteArray token = randomToken();
    sessions_.insert(token, {user, randomToken(), nowMs});
    return token;
}

const Sessions::Session* Sessions::find(const QByteArray& token, qint64 nowMs) {
    const auto it = sessions_.find(token);
    if (it == sessions_.end())
        return nullptr;
    // Idle for exactly idleMs_ still counts as live; one millisecond more ends it.
    if (nowMs - it->lastUsedMs > idleMs_) {
        sessions_.erase(it);
        ended(token);
        return nullptr;
    }
    it->lastUsedMs = nowMs;
    // Points into the hash: use it before the next open, close or expiry.
    return &*it;
}
