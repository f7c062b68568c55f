#pragma once

#include "web/FleetView.h"
#include "web/ModuleJson.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

class QWebSocket;

// The pages' live stream: a new client gets the whole fleet, then once a second what
// changed in each module since the last batch, the modules that came or went, and the
// count line. A client that stops reading is dropped when
// what waits for it passes the bound, so a stuck browser never grows the service. A
// client read under a login is closed when that login ends.
class LiveStream : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 MaxBacklog = 1024 * 1024;
    static constexpr int BatchMs = 1000;

    explicit LiveStream(const FleetView& fleet, QObject* parent = nullptr);
    ~LiveStream() override;

    // `session` is the login the client reads under, empty when reading is open.
    void add(std::unique_ptr<QWebSocket> socket, const QByteArray& session = {});
    // Closes the streams read under a session that ended (policy violation, 1008).
    void endSession(const QByteArray& session);
    int clientCount() const { return int(clients_.size()); }
    // The modules whose last sent form is kept: none while nobody listens.
    int heldModules() const { return int(sent_.size()); }

private:
    struct Client {
        std::unique_ptr<QWebSocket> socket;
        qint64 backlog = 0;
        QByteArray session;
        // Its whole picture is still being written.
        bool picturePending = false;
    };

    void batch();
    void send(Client& client, const QByteArray& message);
    void drop(QWebSocket* socket);
    QByteArray fullMessage();

    const FleetView& fleet_;
    std::vector<Client> clients_;
    // What the clients last heard of each module, to send only what changed; the key
    // (its time left out) spares building the JSON of a module with nothing to send. The
    // compact text is a seventh of the object's size and is parsed back only for a
    // module that moved.
    struct Sent {
        webjson::ModuleKey key;
        QByteArray text;
        quint64 batch = 0;
    };
    QHash<QString, Sent> sent_;
    quint64 batches_ = 0;
    QJsonObject sentSummary_;
    QTimer timer_;
};
