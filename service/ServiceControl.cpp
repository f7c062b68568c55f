/*
 * Gathers requests from several threads into flags under one mutex, with a single queued call that
 * takes and clears them together on this object's thread.
 */
#include "service/ServiceControl.h"

#include "core/SignalPipe.h"

#include <csignal>

ServiceControl::ServiceControl(QObject* parent) : QObject(parent) {}

void ServiceControl::post(Request request) {
    {
        const std::lock_guard lock(mutex_);
        if (stopped_)
            return;
        (request == Request::Stop ? stopPending_ : reloadPending_) = true;
        if (queued_)
            return;
        // Until the queued call clears this, further requests only set their flag and share that
        // delivery.
        queued_ = true;
    }
    QMetaObject::invokeMethod(this, &ServiceControl::deliver, Qt::QueuedConnection);
}

void ServiceControl::deliver() {
    Request request = Request::Reload;
    {
        const std::lock_guard lock(mutex_);
        queued_ = false;
        if (stopPending_) {
            stopped_ = true;
            request = Request::Stop;
        }
        stopPending_ = reloadPending_ = false;
    }
    // Emitted with the mutex released, since a slot that calls post() would otherwise deadlock on
    // it.
    emit requested(request);
}

void ServiceControl::listenTo(const SignalPipe& signalPipe) {
    connect(&signalPipe, &SignalPipe::received, this, [this](const QList<int>& arrived) {
        const bool end = arrived.contains(SIGTERM) || arrived.contains(SIGINT);
        post(end ? Request::Stop : Request::Reload);
    });
}
