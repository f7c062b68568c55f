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
    sessions_.removeIf([&](const auto& it) { return nowMs - it.value().lastUsedMs > idleMs_; });
}

QByteArray Sessions::open(const QString& user, qint64 nowMs) {
    dropExpired(nowMs);
    if (!sessions_.isEmpty() && sessions_.size() >= capacity_) {
        auto oldest = sessions_.begin();
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
            if (it->lastUsedMs < oldest->lastUsedMs)
                oldest = it;
        sessions_.erase(oldest);
    }
    QByteArray token = randomToken();
    sessions_.insert(token, {user, randomToken(), nowMs});
    return token;
}

const Sessions::Session* Sessions::find(const QByteArray& token, qint64 nowMs) {
    const auto it = sessions_.find(token);
    if (it == sessions_.end())
        return nullptr;
    if (nowMs - it->lastUsedMs > idleMs_) {
        sessions_.erase(it);
        return nullptr;
    }
    it->lastUsedMs = nowMs;
    return &*it;
}
