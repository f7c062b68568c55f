#pragma once

#include "web/FleetView.h"

#include <QByteArray>
#include <QHttpServerResponder>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <map>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;
class QTcpSocket;

// /api/v1/modules/<node>/history and its CSV twin. Reading a month of day files takes
// longer than a measuring cycle, so it runs on a few workers of its own while the event
// loop goes on, and the answer is written when they are done; past a bound of requests
// waiting, more are refused with 503 rather than queued without end.
class HistoryApi : public QObject {
    Q_OBJECT
public:
    static constexpr int Workers = 2;
    static constexpr int MaxWaiting = 8; // running included
    // A month of one module at the normal cycle is about 60 MiB.
    static constexpr qint64 MaxCsvBytes = qint64(96) << 20;

    using Decorate = std::function<void(QHttpServerResponse&)>;
    HistoryApi(const FleetView& fleet, Decorate decorate, QObject* parent = nullptr);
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
    };

    void answer(const QString& node, const QHttpServerRequest& request,
                QHttpServerResponder&& responder, bool csv);
    void send(QHttpServerResponder&& responder, const Reply& reply);
    void finish(quint64 id, const Reply& reply);

    const FleetView& fleet_;
    const Decorate decorate_;
    std::map<quint64, Pending> pending_;
    quint64 nextId_ = 0;
    std::atomic_bool cancel_ = false;
    QThreadPool pool_; // last: waits for its workers before the rest goes
};
