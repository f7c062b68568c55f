/*
 * Serves a module's history as chart JSON or as a CSV download without holding up the event loop.
 * A request is checked on the loop, entered in pending_ under a new id, and handed to the pool
 * with copies of what it needs. The worker builds a Reply and posts it back to finish(), which
 * writes it if the entry is still there. A disconnect calls drop(), which sets the cancel flag and
 * removes the entry, so a late result finds nothing to answer. Workers never touch pending_
 * themselves.
 */
#include "web/HistoryApi.h"

#include "web/HistoryChart.h"
#include "web/HistoryCsvExport.h"
#include "web/HistoryRange.h"

#include <QDateTime>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace {

using Status = QHttpServerResponder::StatusCode;

QByteArray errorBody(const QString& text) {
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), text}})
        .toJson(QJsonDocument::Compact);
}

// What the service holds beyond its day files: the module's last snapshot, once it has
// one (a module not yet measured or lost has a time only after its first event).
std::optional<HistorySample> latestOf(const ModuleView& view) {
    if (!view.last || !view.last->time.isValid())
        return std::nullopt;
    // A good link with no cycle done has no measurement to show yet. A lost link passes even with
    // zero cycles, as its time alone marks the gap.
    if (view.last->link == Snapshot::Link::Ok && view.last->cycles == 0)
        return std::nullopt;
    return sampleOf(*view.last);
}

// The range excludes toMs, so the name shows the last millisecond inside it: node "pump 1" from 0
// to 86400000 gives "pump_1_19700101T000000Z_19700101T235959Z.csv". Only ASCII letters, digits,
// "-" and "_" are kept from the node, so it can't end the quoted file name in the header.
QByteArray fileName(const QString& node, const HistoryRange& range) {
    const auto day = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
            .toString(u"yyyyMMdd'T'HHmmss'Z'");
    };
    // The node is a name the configuration allows; anything else becomes "_".
    QString safe;
    for (const QChar c : node)
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_' ? c : u'_';
    return (safe + u'_' + day(range.fromMs) + u'_' + day(range.toMs - 1) + QStringLiteral(".csv"))
        .toLatin1();
}

} // namespace

HistoryApi::HistoryApi(const FleetView& fleet, Decorate decorate, Gate gate, QObject* parent)
    : QObject(parent), fleet_(fleet), decorate_(std::move(decorate)), gate_(std::move(gate)) {
    pool_.setMaxThreadCount(Workers);
}

HistoryApi::~HistoryApi() {
    // The flags are set before the wait, or it would last until each queued and running read was
    // complete. The wait itself is needed because workers hold this and post to it.
    for (auto& [id, pending] : pending_)
        *pending.cancel = true;
    pool_.waitForDone();
}

void HistoryApi::addRoutes(QHttpServer& http) {
    using Method = QHttpServerRequest::Method;
    http.route(QStringLiteral("/api/v1/modules/<arg>/history"), Method::Get,
               [this](const QString& node, const QHttpServerRequest& request,
                      QHttpServerResponder&& responder) {
                   answer(node, request, std::move(responder), false);
               });
    http.route(QStringLiteral("/api/v1/modules/<arg>/history.csv"), Method::Get,
               [this](const QString& node, const QHttpServerRequest& request,
                      QHttpServerResponder&& responder) {
                   answer(node, request, std::move(responder), true);
               });
}

void HistoryApi::answer(const QString& node, const QHttpServerRequest& request,
                        QHttpServerResponder&& responder, bool csv) {
    if (gate_) {
        // The gate comes before the node lookup, so a caller who may not read gets the same
        // refusal whether the module exists or not.
        if (std::optional<QHttpServerResponse> refused = gate_(request)) {
            decorate_(*refused);
            refused->write(std::move(responder));
            return;
        }
    }
    const std::optional<ModuleView> view = fleet_.find(node);
    if (!view)
        return send(
            std::move(responder),
            {Status::NotFound, "application/json", errorBody(QStringLiteral("not found")), {}});
    auto parsed = historyRange(request.query(), QDateTime::currentMSecsSinceEpoch());
    if (const QString* problem = std::get_if<QString>(&parsed))
        return send(std::move(responder),
                    {Status::BadRequest, "application/json", errorBody(*problem), {}});
    // Entries count from acceptance until answered or dropped, running ones included: with 8 in
    // the map, a ninth request gets 503. Refusals above never take a place.
    if (int(pending_.size()) >= MaxWaiting)
        return send(std::move(responder),
                    {Status::ServiceUnavailable,
                     "application/json",
                     errorBody(QStringLiteral("too many history requests at once, try again")),
                     {}});

    const HistoryRange range = std::get<HistoryRange>(parsed);
    const quint64 id = nextId_++;
    // Taken before the responder is moved into the map, as the moved-from one can no longer be
    // asked for it.
    QPointer<QTcpSocket> socket = responder.socket();
    // Shared by the map entry and the worker, so the flag outlives an entry that drop() erases
    // while the worker is still reading.
    auto cancel = std::make_shared<std::atomic_bool>(false);
    const auto left = connect(socket, &QTcpSocket::disconnected, this, [this, id] { drop(id); });
    pending_.emplace(id, Pending{socket, std::move(responder), cancel, left});
    // Everything the worker needs, copied here: it touches nothing of the fleet.
    const HistoryQuery files = view->history;
    const std::optional<HistorySample> latest = latestOf(*view);
    pool_.start([this, id, csv, files, range, latest, cancel, name = fileName(node, range)] {
        // Returning without finish() leaves no entry behind: the flag is set only by drop(), which
        // erases the entry itself, and by the destructor.
        if (*cancel)
            return;
        Reply reply;
        if (csv) {
            // Also empty when cancelled. The 413 built then is not sent, because finish() no
            // longer finds the id.
            const auto body = webhistory::csv(files, range, MaxCsvBytes, *cancel);
            if (body)
                reply = {Status::Ok, "text/csv; charset=utf-8", *body,
                         "attachment; filename=\"" + name + '"'};
            else
                reply = {Status::PayloadTooLarge,
                         "application/json",
                         errorBody(QStringLiteral("the range is too large for one download")),
                         {}};
        } else {
            reply = {Status::Ok,
                     "application/json",
                     webhistory::chart(files, range, latest, *cancel),
                     {}};
        }
        // The queued call moves the result to this object's thread, where the map and the socket
        // are handled. Calling finish() straight from the worker would race with answer() and
        // drop().
        QMetaObject::invokeMethod(
            this, [this, id, reply = std::move(reply)] { finish(id, reply); },
            Qt::QueuedConnection);
    });
}

void HistoryApi::finish(quint64 id, const Reply& reply) {
    const auto it = pending_.find(id);
    if (it == pending_.end())
        return;
    // Moved out and erased before the write, so the place is free by then. The disconnect ends the
    // watch on the socket, which may go on to carry other requests.
    Pending pending = std::move(it->second);
    pending_.erase(it);
    disconnect(pending.left);
    if (pending.socket)
        send(std::move(pending.responder), reply);
}

void HistoryApi::drop(quint64 id) {
    const auto it = pending_.find(id);
    if (it == pending_.end())
        return;
    *it->second.cancel = true;
    pending_.erase(it);
}

// decorate_ runs last, so it sees the response with its disposition header already set.
void HistoryApi::send(QHttpServerResponder&& responder, const Reply& reply) {
    QHttpServerResponse response(reply.type, reply.body, reply.status);
    if (!reply.disposition.isEmpty())
        response.setHeader("Content-Disposition", reply.disposition);
    decorate_(response);
    response.write(std::move(responder));
}
