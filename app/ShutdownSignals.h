#pragma once

#include <QObject>
#include <functional>

class QSessionManager;
class QSocketNotifier;

// Ending the program from outside: SIGTERM, SIGINT and the end of the desktop
// session run the same shutdown as "&Quit". The signal handler only writes a byte to
// a pipe; the shutdown itself runs on the GUI thread when the event loop reads it.
// One instance at a time; the signals get their default action back when it goes.
class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    explicit ShutdownSignals(std::function<void()> shutdown, QObject* parent = nullptr);
    ~ShutdownSignals() override;

    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

private:
    void readSignal();
    void commitData(QSessionManager& manager);

    std::function<void()> shutdown_;
    QSocketNotifier* notifier_ = nullptr;
};
