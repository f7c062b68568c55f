#pragma once

#include "web/FleetView.h"

#include <QByteArray>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QHttpServer;
class QHttpServerRequest;
class QTcpSocket;

// /api/v1/modules/<node>/history and its CSV twin. Reading a month of day files takes
// longer than a measuring cycle, so it runs on a few workers of its own while the event
// loop goes on, and the answer is written when they are done; past a bound of requests
// waiting, more are refused with 503 rather than queued without end. A client that
// leaves frees its place at once, and the reading for it stops.
class HistoryApi : public QObject {
    Q_OBJECT
public:
    static constexpr int Workers = 2;
    static constexpr int MaxWaiting = 8; // running included
    // A month of one module at the normal cycle is about 60 MiB.
    static constexpr qint64 MaxCsvBytes = qint64(96) << 20;

    using Decorate = std::function<void(QHttpServerResponse&)>;
    // The refusal of a request that may not read, or nothing.
    using Gate = std::function<std::optional<QHttpServerResponse>(const QHttpServerRequest&)>;
    HistoryApi(const FleetView& fleet, Decorate decorate, Gate gate = {},
               QObject* parent = nullptr);
    ~HistoryApi() override;

    void addRoutes(QHttpServer& http);
    int waiting() const { return int(pending_.size()); }

private:
    struct Reply {
        QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
        QByteArray type;
        QByteArray body;
        QByteArray disposition;
    };
    struct Pending {
        QPointer<QTcpSocket> socket; // gone when the client left before the answer
        QHttpServerResponder responder;
        // Set when the client leaves or the console goes: the worker stops reading.
        std::shared_ptr<std::atomic_bool> cancel;
        QMetaObject::Connection left; // to the socket's disconnected(), until answered
    };

    void answer(const QString& node, const QHttpServerRequest& request,
                QHttpServerResponder&& responder, bool csv);
    void send(QHttpServerResponder&& responder, const Reply& reply);
    void finish(quint64 id, const Reply& reply);
    void drop(quint64 id);

    const FleetView& fleet_;
    const Decorate decorate_;
    const Gate gate_;
    std::map<quint64, Pending> pending_;
    quint64 nextId_ = 0;
    QThreadPool pool_; // last: waits for its workers before the rest goes
};
