/*
 * Passes state lines to the service manager through sd_notify and, if it asks for a watchdog,
 * sends the keep-alive from a timer on the event loop.
 */
#include "service/Notify.h"

#include <algorithm>
#include <cstdint>
#include <systemd/sd-daemon.h>

Notify::Notify(QObject* parent) : QObject(parent) {
    uint64_t usec = 0;
    // Also false when WATCHDOG_PID names another process.
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        // usec is in microseconds, so 30000000 / 2000 gives 15000 ms, half the interval. The
        // minimum of 1 avoids a zero interval, which would fire on every pass of the event loop.
        watchdog_.setInterval(int(std::max<uint64_t>(1, usec / 2000)));
        watchdog_.setTimerType(Qt::PreciseTimer);
        connect(&watchdog_, &QTimer::timeout, this, [] { send("WATCHDOG=1"); });
        watchdog_.start();
    }
}

void Notify::ready() {
    send("READY=1");
}

void Notify::status(const QString& text) {
    send("STATUS=" + text.toUtf8());
}

void Notify::stopping() {
    send("STOPPING=1");
}

void Notify::send(const QByteArray& message) {
    sd_notify(0, message.constData());
}
