/*
 * Joins the signals from SignalPipe and Qt's session commit request in one stored callback, run
 * anew for each.
 */
#include "app/ShutdownSignals.h"

#include "core/SignalPipe.h"

#include <QGuiApplication>
#include <csignal>

ShutdownSignals::ShutdownSignals(std::function<void()> shutdown, QObject* parent)
    : QObject(parent), shutdown_(std::move(shutdown)),
      signals_(new SignalPipe({SIGTERM, SIGINT}, this)) {
    connect(signals_, &SignalPipe::received, this, [this] { shutdown_(); });
    // Null under a plain QCoreApplication or before one exists; then only the signals trigger the
    // shutdown.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &ShutdownSignals::commitData);
}

ShutdownSignals::~ShutdownSignals() = default;

void ShutdownSignals::commitData(QSessionManager&) {
    shutdown_();
}
