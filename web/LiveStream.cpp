#include "web/LiveStream.h"

#include "core/GiveBack.h"
#include "web/ModuleChange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>
#include <algorithm>

namespace {
QByteArray compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// What a change is computed against: the fields a change leaves out are not kept.
QByteArray keptText(QJsonObject o) {
    for (auto it = o.begin(); it != o.end();)
        it = webjson::repeatedOnlyOnRequest(it.key()) ? o.erase(it) : it + 1;
    return compact(o);
}

// The module's time moves every cycle and reaches the clients only with other news:
// a module whose key differs in its time alone has nothing to send.
webjson::ModuleKey streamKey(const ModuleView& view) {
    webjson::ModuleKey key = webjson::keyOf(view);
    key.time = 0;
    return key;
}
} // namespace

LiveStream::LiveStream(const FleetView& fleet, QObject* parent) : QObject(parent), fleet_(fleet) {
    timer_.setInterval(BatchMs);
    connect(&timer_, &QTimer::timeout, this, &LiveStream::batch);
}

LiveStream::~LiveStream() {
    // A socket's last signals, sent as it is destroyed, must not reach clients_ while
    // it is being torn down.
    for (const Client& c : clients_)
        disconnect(c.socket.get(), nullptr, this, nullptr);
}

QByteArray LiveStream::fullMessage() {
    QByteArray modules;
    webjson::Summary summary;
    sent_.clear();
    fleet_.forEach([&](const ModuleView& view) {
        QJsonObject o = webjson::module(view);
        if (!modules.isEmpty())
            modules += ',';
        modules += compact(o);
        sent_.insert(view.node, {streamKey(view), keptText(std::move(o)), batches_});
        summary.add(view);
    });
    sentSummary_ = summary.json();
    // The document of type, summary and modules as QJsonDocument writes it (keys in
    // order), from the texts already made rather than from a second array of the fleet.
    return "{\"modules\":[" + modules + "],\"summary\":" + compact(sentSummary_) +
           ",\"type\":\"full\"}";
}

void LiveStream::add(std::unique_ptr<QWebSocket> socket, const QByteArray& session) {
    QWebSocket* raw = socket.get();
    connect(raw, &QWebSocket::disconnected, this, [this, raw] { drop(raw); });
    connect(raw, &QWebSocket::bytesWritten, this, [this, raw](qint64 written) {
        for (Client& c : clients_) {
            if (c.socket.get() != raw)
                continue;
            c.backlog = std::max<qint64>(0, c.backlog - written);
            // The whole fleet's text and its frames were made for this one client: what
            // they used goes back to the system, not only to the allocator.
            if (c.backlog == 0 && c.picturePending) {
                c.picturePending = false;
                memory::giveBack();
            }
        }
    });
    // The others hear what changed up to now first: the newcomer's whole picture is
    // where everyone's next batch starts from.
    if (!clients_.empty())
        batch();
    const QByteArray full = fullMessage();
    clients_.push_back({std::move(socket), 0, session, true});
    send(clients_.back(), full);
    if (!timer_.isActive())
        timer_.start();
}

void LiveStream::endSession(const QByteArray& session) {
    if (session.isEmpty())
        return;
    // Closing may drop the client at once: pick them first.
    std::vector<QWebSocket*> ended;
    for (const Client& c : clients_)
        if (c.session == session)
            ended.push_back(c.socket.get());
    for (QWebSocket* socket : ended)
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                      QStringLiteral("the session ended"));
}

void LiveStream::send(Client& client, const QByteArray& message) {
    if (message.isEmpty())
        return;
    client.backlog += client.socket->sendTextMessage(QString::fromUtf8(message));
}

void LiveStream::batch() {
    if (clients_.empty()) {
        timer_.stop();
        return;
    }
    QJsonArray added;
    QJsonArray changed;
    webjson::Summary summary;
    const quint64 batch = ++batches_;
    fleet_.forEach([&](const ModuleView& view) {
        summary.add(view);
        webjson::ModuleKey key = streamKey(view);
        const auto found = sent_.find(view.node);
        if (found == sent_.end()) {
            QJsonObject o = webjson::module(view);
            sent_.insert(view.node, {std::move(key), keptText(o), batch});
            added.append(std::move(o));
            return;
        }
        Sent& sent = *found;
        sent.batch = batch;
        if (sent.key == key)
            return;
        sent.key = std::move(key);
        const QJsonObject o = webjson::module(view);
        QByteArray text = keptText(o);
        if (text == sent.text)
            return;
        const QJsonObject change =
            webjson::moduleChange(QJsonDocument::fromJson(sent.text).object(), o);
        if (!change.isEmpty())
            changed.append(change);
        sent.text = std::move(text);
    });
    QJsonArray removed;
    for (auto it = sent_.begin(); it != sent_.end();) {
        if (it->batch == batch) {
            ++it;
        } else {
            removed.append(it.key());
            it = sent_.erase(it);
        }
    }
    const QJsonObject summaryJson = summary.json();
    if (added.isEmpty() && changed.isEmpty() && removed.isEmpty() && summaryJson == sentSummary_)
        return;
    sentSummary_ = summaryJson;
    const QByteArray message = compact({{QStringLiteral("type"), QStringLiteral("changes")},
                                        {QStringLiteral("summary"), summaryJson},
                                        {QStringLiteral("modules"), added},
                                        {QStringLiteral("changed"), changed},
                                        {QStringLiteral("removed"), removed}});
    // What still waits from earlier batches counts, not this one: a large fleet's
    // batch may pass the bound alone.
    std::vector<QWebSocket*> stuck;
    for (Client& c : clients_) {
        if (c.backlog > MaxBacklog)
            stuck.push_back(c.socket.get());
        else
            send(c, message);
    }
    for (QWebSocket* socket : stuck)
        socket->abort();
}

void LiveStream::drop(QWebSocket* socket) {
    const auto it = std::find_if(clients_.begin(), clients_.end(),
                                 [socket](const Client& c) { return c.socket.get() == socket; });
    if (it == clients_.end())
        return;
    // Not from inside its own signal.
    QWebSocket* leaving = it->socket.release();
    leaving->deleteLater();
    clients_.erase(it);
    // Nobody listens: what they heard is of no use to the next one, who gets it whole.
    // Its memory and the last socket's buffers go back once that socket is gone too.
    if (clients_.empty()) {
        sent_ = {};
        sentSummary_ = {};
        connect(leaving, &QObject::destroyed, this, [] { memory::giveBack(); });
    }
}
