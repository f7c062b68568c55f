#include "app/ShutdownSignals.h"

#include <QGuiApplication>

// Windows has no SIGTERM to catch from a windowed program: ending it from outside is
// the session's end (log off, shut down), which Qt reports as a commit request.
ShutdownSignals::ShutdownSignals(std::function<void()> shutdown, QObject* parent)
    : QObject(parent), shutdown_(std::move(shutdown)) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &ShutdownSignals::commitData);
}

ShutdownSignals::~ShutdownSignals() = default;

void ShutdownSignals::commitData(QSessionManager&) {
    shutdown_();
}
