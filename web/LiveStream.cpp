#include "web/LiveStream.h"

#include "web/ModuleJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>
#include <algorithm>

namespace {
QByteArray compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The compact form QJsonDocument writes, its keys in order, put together from the
// modules' texts already made: each module is written once.
QByteArray streamMessage(QLatin1StringView type, const QByteArrayList& modules,
                         const QJsonArray* removed, const QByteArray& summary) {
    QByteArray out;
    qsizetype size = 64 + summary.size();
    for (const QByteArray& m : modules)
        size += m.size() + 1;
    out.reserve(size);
    out += R"({"modules":[)";
    out += modules.join(',');
    out += ']';
    if (removed) {
        out += R"(,"removed":)";
        out += QJsonDocument(*removed).toJson(QJsonDocument::Compact);
    }
    out += R"(,"summary":)";
    out += summary;
    out += R"(,"type":")";
    out += type;
    out += R"("})";
    return out;
}
} // namespace

LiveStream::LiveStream(const FleetView& fleet, QObject* parent) : QObject(parent), fleet_(fleet) {
    timer_.setInterval(BatchMs);
    connect(&timer_, &QTimer::timeout, this, &LiveStream::batch);
}

LiveStream::~LiveStream() {
    // A socket going with the clients signals its end: not to a stream half gone.
    for (const Client& c : clients_)
        c.socket->disconnect(this);
}

QByteArray LiveStream::fullMessage() {
    QByteArrayList modules;
    webjson::Summary summary;
    sent_.clear();
    fleet_.forEach([&](const ModuleView& view) {
        const QByteArray text = compact(webjson::module(view));
        sent_.insert(view.node, {webjson::keyOf(view), text, batches_});
        modules.append(text);
        summary.add(view);
    });
    sentSummary_ = compact(summary.json());
    return streamMessage(QLatin1StringView("full"), modules, nullptr, sentSummary_);
}

void LiveStream::add(std::unique_ptr<QWebSocket> socket) {
    QWebSocket* raw = socket.get();
    connect(raw, &QWebSocket::disconnected, this, [this, raw] { drop(raw); });
    connect(raw, &QWebSocket::bytesWritten, this, [this, raw](qint64 written) {
        for (Client& c : clients_)
            if (c.socket.get() == raw)
                c.backlog = std::max<qint64>(0, c.backlog - written);
    });
    // The others hear what changed up to now first: the newcomer's whole picture is
    // where everyone's next batch starts from.
    if (!clients_.empty())
        batch();
    const QByteArray full = fullMessage();
    clients_.push_back({std::move(socket), 0});
    send(clients_.back(), full);
    if (!timer_.isActive())
        timer_.start();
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
    QByteArrayList changed;
    webjson::Summary summary;
    const quint64 batch = ++batches_;
    fleet_.forEach([&](const ModuleView& view) {
        summary.add(view);
        Sent& sent = sent_[view.node];
        sent.batch = batch;
        webjson::ModuleKey key = webjson::keyOf(view);
        if (!sent.text.isEmpty() && sent.key == key)
            return;
        sent.key = std::move(key);
        QByteArray text = compact(webjson::module(view));
        if (sent.text != text)
            changed.append(text);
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
    const QByteArray summaryText = compact(summary.json());
    if (changed.isEmpty() && removed.isEmpty() && summaryText == sentSummary_)
        return;
    sentSummary_ = summaryText;
    const QByteArray changes =
        streamMessage(QLatin1StringView("changes"), changed, &removed, summaryText);
    // What still waits from earlier batches counts, not this one: a large fleet's
    // batch may pass the bound alone.
    std::vector<QWebSocket*> stuck;
    for (Client& c : clients_) {
        if (c.backlog > MaxBacklog)
            stuck.push_back(c.socket.get());
        else
            send(c, changes);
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
    it->socket.release()->deleteLater();
    clients_.erase(it);
    // Nobody listens: what they heard is of no use to the next one, who gets it whole.
    if (clients_.empty()) {
        sent_ = {};
        sentSummary_.clear();
    }
}
