#pragma once

#include <QObject>
#include <mutex>

class SignalPipe;

// What the service manager asks of the running daemon, from whatever thread it asks:
// SIGTERM/SIGINT and SIGHUP on Linux, the Service Control Manager's handler on Windows.
// post() only records the request and queues one delivery to the owner's event loop;
// there requested() carries the outcome: an end asked for wins over a reload, several
// reloads queued up read the file once, and after an end nothing more is delivered.
class ServiceControl : public QObject {
    Q_OBJECT
public:
    enum class Request { Reload, Stop };

    explicit ServiceControl(QObject* parent = nullptr);

    // Safe from any thread, signal handlers excepted (they go through a SignalPipe).
    void post(Request request);
    // SIGTERM and SIGINT as a stop, any other signal of the pipe (SIGHUP) as a reload.
    void listenTo(const SignalPipe& signalPipe);

signals:
    void requested(ServiceControl::Request request);

private:
    void deliver();

    std::mutex mutex_;
    bool reloadPending_ = false;
    bool stopPending_ = false;
    bool queued_ = false;
    bool stopped_ = false;
};
