/*
 * Carries one client's requests to the module and the replies back in order. Each read is split
 * into requests, and their replies, shaped by the fault switches, wait in outbox_ until pump
 * writes them. Closing takes two steps: closeReason_ stops further requests while queued parts
 * still go out, and ended_ keeps the session to one CLOSE line whichever side ends it. The
 * finished signal then tells the owner that the session can go.
 */
#include "SimSession.h"

#include "SimModule.h"
#include "TrafficLog.h"
#include "Wire.h"

#include <QTimer>

SimSession::SimSession(QTcpSocket* socket, int id, SimModule& module, FaultSwitches& faults,
                       traffic::Source log, QObject* parent)
    : QObject(parent), socket_(socket), id_(id), module_(module), faults_(faults),
      log_(std::move(log)) {
    // Until here the socket belongs to the QTcpServer; now it is deleted with the session and not
    // with the listener.
    socket->setParent(this);
    // The program's latency is measured against us: no Nagle delay on small replies.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, &SimSession::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &SimSession::onDisconnected);
    log_.event(QStringLiteral("CONNECT"), QStringLiteral("%1 %2:%3")
                                              .arg(id_)
                                              .arg(socket->peerAddress().toString())
                                              .arg(socket->peerPort()));
}

void SimSession::greet() {
    if (!faults_.helloEnabled()) {
        log_.event(QStringLiteral("FAULT"), QStringLiteral("no-hello"));
        return;
    }
    // The greeting can be shaped like a reply but does not count towards close-after.
    queue(faults_.shape({}, QByteArrayLiteral("ZAV1")), false);
}

void SimSession::onReadyRead() {
    if (!socket_) {
        return;
    }
    const QByteArray chunk = socket_->readAll();
    for (const QByteArray& request : wire::splitRequests(chunk)) {
        // Tested before each request because answering the previous one may have begun the close.
        if (!closeReason_.isEmpty() || ended_) {
            break; // requests behind "END" or a dropped line go nowhere
        }
        log_.bytes(QStringLiteral("RX"), request);
        answer(request);
    }
}

void SimSession::answer(const QByteArray& request) {
    const SimModule::Reply reply = module_.handle(request);
    if (reply.close) {
        if (!reply.text.isEmpty()) {
            // The closing reply goes out whole, past the fault switches and the reply count.
            queue({{reply.text}, {}, false}, false);
        }
        closeWhenSent(QStringLiteral("end"));
        return;
    }
    queue(faults_.shape(request, reply.text), true);
}

void SimSession::queue(const FaultSwitches::Delivery& delivery, bool countsAsReply) {
    if (!delivery.fault.isEmpty()) {
        log_.event(QStringLiteral("FAULT"), delivery.fault);
    }
    bool first = true;
    for (const QByteArray& part : delivery.parts) {
        // Only parts after the first wait: "SWT1" and "0117" are queued without and with a pause.
        outbox_.append({part, !first});
        first = false;
    }
    if (delivery.close) {
        closeWhenSent(QStringLiteral("fault"));
    } else if (countsAsReply && !delivery.parts.isEmpty()) {
        // Counts deliveries, not parts, and skips empty ones. With closeAfter 3 the third reply is
        // still sent before the close; 0 turns this off.
        ++replies_;
        if (faults_.closeAfter() > 0 && replies_ >= faults_.closeAfter()) {
            log_.event(QStringLiteral("FAULT"),
                       QStringLiteral("close-after %1").arg(faults_.closeAfter()));
            closeWhenSent(QStringLiteral("fault"));
        }
    }
    pump();
}

void SimSession::pump() {
    while (socket_ && !waiting_ && !outbox_.isEmpty()) {
        if (outbox_.constFirst().pauseBefore) {
            // Cleared before the wait, or the timer's call would pause again for the same part.
            // While waiting_ is set, later replies queue up behind it, which keeps the order.
            outbox_.first().pauseBefore = false;
            waiting_ = true;
            // Pushes the earlier part out now, so that the pause falls between the two on the
            // wire.
            socket_->flush();
            QTimer::singleShot(faults_.splitPauseMs(), this, [this] {
                waiting_ = false;
                pump();
            });
            return;
        }
        const QByteArray bytes = outbox_.takeFirst().bytes;
        log_.bytes(QStringLiteral("TX"), bytes);
        socket_->write(bytes);
    }
    if (socket_ && !waiting_ && outbox_.isEmpty() && !closeReason_.isEmpty() && !ended_) {
        ended_ = true;
        log_.event(QStringLiteral("CLOSE"), QStringLiteral("%1 %2").arg(id_).arg(closeReason_));
        socket_->disconnectFromHost(); // sends what is buffered first
    }
}

void SimSession::closeWhenSent(const QString& reason) {
    // The first reason stays, and it is the one logged.
    if (closeReason_.isEmpty()) {
        closeReason_ = reason;
    }
    pump();
}

void SimSession::drop(const QString& reason) {
    if (!ended_) {
        // Set before abort, which can emit disconnected at once and would make onDisconnected log
        // a second CLOSE. The finished signal may therefore come twice, which deleteLater
        // tolerates.
        ended_ = true;
        log_.event(QStringLiteral("CLOSE"), QStringLiteral("%1 %2").arg(id_).arg(reason));
    }
    outbox_.clear();
    if (socket_) {
        socket_->abort();
    }
    emit finished();
}

void SimSession::onDisconnected() {
    if (!ended_) {
        ended_ = true;
        log_.event(QStringLiteral("CLOSE"), QStringLiteral("%1 peer").arg(id_));
    }
    emit finished();
}
