#include "service/Notify.h"
#include "service/ServiceHost.h"

// The Service Control Manager hears running and stop pending; it has no status text and
// no watchdog. Outside the manager, from a console, the reports do nothing.
Notify::Notify(QObject* parent) : QObject(parent) {}

void Notify::ready() {
    servicehost::reportRunning();
}

void Notify::status(const QString& /*text*/) {}

void Notify::stopping() {
    servicehost::reportStopping();
}

void Notify::send(const QByteArray& /*message*/) {}
