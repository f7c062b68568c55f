#include "service/Notify.h"

// No service manager on Windows reads these: the notes go nowhere and no watchdog runs.
Notify::Notify(QObject* parent) : QObject(parent) {}

void Notify::ready() {}

void Notify::status(const QString& /*text*/) {}

void Notify::stopping() {}

void Notify::send(const QByteArray& /*message*/) {}
