#pragma once

#include <QObject>
#include <functional>

class QSessionManager;
class SignalPipe;

// Ending the program from outside: SIGTERM, SIGINT and the end of the desktop
// session run the same shutdown as "&Quit", on the GUI thread when the event loop
// reads the signal. One instance at a time.
class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    explicit ShutdownSignals(std::function<void()> shutdown, QObject* parent = nullptr);
    ~ShutdownSignals() override;

    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

private:
    void commitData(QSessionManager& manager);

    std::function<void()> shutdown_;
    SignalPipe* signals_ = nullptr;
};
